#pragma once

#include "Explorer/RemoteEntry.h"
#include "Explorer/SFTPConnection.h"
#include "Support/StopFlag.h"
#include "UI/Composer/ThemedView.h"

#include <QPointer>
#include <QUuid>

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

// The read-only file explorer beside a tab whose profile is an SSH session.
// Every listing, link test and preview opens a fresh SFTP connection over
// the control socket of the tab's own master and closes it again.
//
// Threads: all state lives on the main thread. Each SFTP operation runs on
// a detached thread of its own; its result is posted back and applied only
// while its ticket is still the newest of its slot (`request` for listings
// and link tests, the sheet's own for previews) and the view still exists.
// A newer request stops the older one's SFTP wait through its StopFlag.
class RemoteFileExplorerView final : public ThemedView
{
    Q_OBJECT

public:
    using InsertPath = std::function<void(const QString &path)>;

    static QString missingSessionText();

    RemoteFileExplorerView(TerminalSession *session, InsertPath insertPath, QWidget *parent = nullptr);
    ~RemoteFileExplorerView() override;

    // The same view handed another tab's session: a session with another id
    // lists its home folder; nothing else of the state is reset.
    void setSession(TerminalSession *session, InsertPath insertPath);
    TerminalSession *session() const { return m_session; }

    const QString &directory() const { return m_directory; }
    const QList<RemoteEntry> &entries() const { return m_entries; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    bool requestRunning() const { return m_request.has_value(); }
    const std::optional<RemoteEntry> &selected() const { return m_selected; }
    const std::optional<QString> &preview() const { return m_preview; }
    const std::optional<QString> &previewError() const { return m_previewError; }
    bool showHidden() const { return m_showHidden; }

    // The path "Pasta acima" lists: `directory` without its last component,
    // "/" when nothing is left.
    static QString parentFolder(const QString &directory);

    // The row menu of the visible entry at `row`: empty for a repaired name.
    QMenu *rowMenu(int row, QWidget *parent);

    void load(const QString &path);
    void open(const RemoteEntry &entry);
    void setShowHidden(bool show);

    // Parts, for tests and the window's layout probe.
    QListView *listView() const { return m_list; }
    RemoteEntryListModel *listModel() const { return m_model; }
    QToolButton *refreshButton() const { return m_refresh; }
    QToolButton *parentButton() const { return m_parent; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *pathLabel() const { return m_path; }
    QCheckBox *hiddenToggle() const { return m_hidden; }
    QWidget *shownContent() const;
    RemoteUnavailableView *unavailableView() const { return m_unavailable; }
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
        StopFlag stop;
    };
    struct Session {
        QString controlPath;
        QString target;
    };

    std::optional<Session> remoteSession() const;
    void startListingTask();
    void cancelRequest();
    Slot &startRequest();
    void finishListing(std::uint64_t ticket, Expected<RemoteListing, RemoteFailure> result);
    void finishResolution(std::uint64_t ticket, const RemoteEntry &entry, Expected<bool, RemoteFailure> result);
    void openPreview(const RemoteEntry &entry);
    void readPreview(const RemoteEntry &entry);
    void finishPreview(std::uint64_t ticket, const QString &entryID, Expected<QString, RemoteFailure> result);
    void closePreview();
    void insertFromSheet();
    void copyPath(const QString &path);
    void showRowMenu(const QPoint &position);
    void render();

    QPointer<TerminalSession> m_session;
    InsertPath m_insertPath;
    // The session whose home the listing task last started for.
    std::optional<QUuid> m_listedSession;

    QString m_directory;
    QList<RemoteEntry> m_entries;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<Slot> m_request;
    std::uint64_t m_nextTicket = 0;
    std::optional<RemoteEntry> m_selected;
    std::optional<QString> m_preview;
    std::optional<QString> m_previewError;
    std::optional<Slot> m_previewTask;
    bool m_showHidden = false;

    AssistantSymbolView *m_symbol;
    QLabel *m_title;
    QToolButton *m_refresh;
    QToolButton *m_parent;
    QLabel *m_path;
    QStackedWidget *m_content;
    RemoteProgressView *m_progress;
    RemoteUnavailableView *m_unavailable;
    QListView *m_list;
    RemoteEntryListModel *m_model;
    RemoteEntryDelegate *m_delegate;
    QCheckBox *m_hidden;
    QLabel *m_footer;
    RemotePreviewSheet *m_sheet;
    std::vector<QMetaObject::Connection> m_sessionConnections;
};

} // namespace ovix
