#pragma once

#include "Explorer/RemoteEntry.h"
#include "Explorer/RemoteExplorerModel.h"
#include "Shell/RemoteContext.h"
#include "Support/Cancellation.h"
#include "UI/Composer/ThemedView.h"

#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace ovix {

class AssistantSymbolView;
class RemoteEntryDelegate;
class RemoteEntryListModel;
class RemotePreviewSheet;
class RemoteProgressView;
class RemoteUnavailableView;
class TerminalSession;

// The read-only file explorer beside a local tab whose shell went to another
// host through a typed ssh. It follows the session's remote context: it
// lists the remote folder the shell reports, lists again 0.3 s after the
// folder (or the host, or the nested flag) last changed, rests while the
// shell sits on a further host, and offers one action on the terminal: a
// button that sends the shown folder to `changeDirectory`. Every remote
// operation goes through the tab's RemoteExplorerModel.
//
// Threads: main thread only. The following step, the listing or link
// resolution (one `request` slot) and the preview read are coroutines on
// the main thread; each holds a cancellation and a ticket, and a result
// whose ticket is no longer the newest of its slot, or whose view is gone,
// changes nothing.
class RemoteContextExplorerView final : public ThemedView
{
    Q_OBJECT

public:
    using PathAction = std::function<void(const QString &path)>;
    template <class T>
    using Operation = std::function<QCoro::Task<RemoteExplorerModel::Outcome<T>>(QString path, RemoteContext context,
                                                                                 CancellationToken cancel)>;

    // What the following compares: a change of options or host alone does
    // not list again.
    struct Follow {
        QString alias;
        QString cwd;
        bool nested = false;

        static Follow of(const RemoteContext &context) { return {context.alias, context.cwd, context.isNested}; }
        friend bool operator==(const Follow &, const Follow &) = default;
    };

    static constexpr std::chrono::milliseconds kFollowDelay{300};

    RemoteContextExplorerView(RemoteExplorerModel *model, RemoteContext context, TerminalSession *session,
                              PathAction changeDirectory, PathAction insertPath, QWidget *parent = nullptr);
    ~RemoteContextExplorerView() override;

    // The session's newer context for the same tab: the view state stays;
    // a new Follow key restarts the following while the view is shown.
    void setContext(const RemoteContext &context);
    const RemoteContext &context() const { return m_context; }

    const QString &directory() const { return m_directory; }
    const QList<RemoteEntry> &entries() const { return m_entries; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    bool requestRunning() const { return m_request.has_value(); }
    const std::optional<RemoteEntry> &selected() const { return m_selected; }
    const std::optional<QString> &preview() const { return m_preview; }
    const std::optional<QString> &previewError() const { return m_previewError; }
    bool showHidden() const { return m_showHidden; }
    // `directory`, else the context's folder.
    QString shownFolder() const;
    // The model's unavailable status, when it names this context's alias.
    bool unavailableHere() const;
    bool atPrompt() const;

    void load(const QString &path);
    void reload();
    void open(const RemoteEntry &entry);
    void setShowHidden(bool show);
    QMenu *rowMenu(int row, QWidget *parent);

    // The model's operations, replaceable by tests.
    Operation<RemoteListing> listFolder;
    Operation<RemoteResolution> resolveLink;
    Operation<QString> readFile;

    // Parts, for tests and the window's layout probe.
    QLabel *titleLabel() const { return m_title; }
    QToolButton *refreshButton() const { return m_refresh; }
    QToolButton *parentButton() const { return m_parent; }
    QLabel *pathLabel() const { return m_path; }
    QToolButton *changeDirectoryButton() const { return m_cdButton; }
    QListView *listView() const { return m_list; }
    RemoteEntryListModel *listModel() const { return m_listModel; }
    QCheckBox *hiddenToggle() const { return m_hidden; }
    QLabel *footerLabel() const { return m_footer; }
    QWidget *shownContent() const;
    RemoteUnavailableView *nestedView() const { return m_nested; }
    RemoteUnavailableView *modelUnavailableView() const { return m_modelUnavailable; }
    RemoteUnavailableView *failureView() const { return m_failure; }
    RemoteProgressView *progressView() const { return m_progress; }
    RemotePreviewSheet *previewSheet() const { return m_sheet; }

signals:
    // After every change of what the view shows.
    void stateChanged();

protected:
    void restyle() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Slot {
        std::uint64_t ticket = 0;
        CancellationSource cancel;
    };

    // --- following and requests (RemoteContextExplorerFollow.cpp) ---
    void startFollowing();
    void stopFollowing();
    static QCoro::Task<> follow(QPointer<RemoteContextExplorerView> view, bool wait, CancellationToken cancel);
    void cancelRequest();
    Slot &startRequest();
    static QCoro::Task<> awaitListing(QPointer<RemoteContextExplorerView> view, std::uint64_t ticket,
                                      QCoro::Task<RemoteExplorerModel::Outcome<RemoteListing>> task);
    static QCoro::Task<> awaitResolution(QPointer<RemoteContextExplorerView> view, std::uint64_t ticket,
                                         RemoteEntry entry,
                                         QCoro::Task<RemoteExplorerModel::Outcome<RemoteResolution>> task);
    static QCoro::Task<> awaitPreview(QPointer<RemoteContextExplorerView> view, std::uint64_t ticket,
                                      QString entryID, QCoro::Task<RemoteExplorerModel::Outcome<QString>> task);
    void finishListing(std::uint64_t ticket, RemoteExplorerModel::Outcome<RemoteListing> outcome);
    void finishResolution(std::uint64_t ticket, const RemoteEntry &entry,
                          RemoteExplorerModel::Outcome<RemoteResolution> outcome);
    void openPreview(const RemoteEntry &entry);
    void readPreview(const RemoteEntry &entry);
    void finishPreview(std::uint64_t ticket, const QString &entryID, RemoteExplorerModel::Outcome<QString> outcome);
    void closePreview();
    void forgetState();

    // --- the view ---
    void insertFromSheet();
    void showRowMenu(const QPoint &position);
    void render();

    QPointer<RemoteExplorerModel> m_model;
    RemoteContext m_context;
    QPointer<TerminalSession> m_session;
    PathAction m_changeDirectory;
    PathAction m_insertPath;

    QString m_directory;
    QList<RemoteEntry> m_entries;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<Slot> m_request;
    std::optional<RemoteEntry> m_selected;
    std::optional<QString> m_preview;
    std::optional<QString> m_previewError;
    std::optional<Slot> m_previewTask;
    bool m_showHidden = false;

    // The following step's cancellation, while the view is on screen.
    std::optional<CancellationSource> m_follow;
    std::uint64_t m_nextTicket = 0;

    AssistantSymbolView *m_symbol;
    QLabel *m_title;
    QToolButton *m_refresh;
    QToolButton *m_parent;
    QLabel *m_path;
    QToolButton *m_cdButton;
    QStackedWidget *m_content;
    RemoteUnavailableView *m_nested;
    RemoteUnavailableView *m_modelUnavailable;
    RemoteProgressView *m_progress;
    RemoteUnavailableView *m_failure;
    QListView *m_list;
    RemoteEntryListModel *m_listModel;
    RemoteEntryDelegate *m_delegate;
    QCheckBox *m_hidden;
    QLabel *m_footer;
    RemotePreviewSheet *m_sheet;
};

} // namespace ovix
