#pragma once

#include "Explorer/RemoteExplorerModel.h"
#include "Shell/RemoteContext.h"
#include "Support/Cancellation.h"
#include "UI/Explorer/RemoteExplorerPanel.h"

#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace ovix {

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
class RemoteContextExplorerView final : public RemoteExplorerPanel
{
    Q_OBJECT

public:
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

    // `directory`, else the context's folder.
    QString shownFolder() const;
    // The model's unavailable status, when it names this context's alias.
    bool unavailableHere() const;
    bool atPrompt() const;

    void load(const QString &path) override;
    void reload();
    void open(const RemoteEntry &entry) override;

    // The model's operations, replaceable by tests.
    Operation<RemoteListing> listFolder;
    Operation<RemoteResolution> resolveLink;
    Operation<QString> readFile;

    // Parts, for tests and the window's layout probe.
    QToolButton *changeDirectoryButton() const { return m_cdButton; }
    QLabel *footerLabel() const { return m_footer; }
    RemoteUnavailableView *nestedView() const { return m_nested; }
    RemoteUnavailableView *modelUnavailableView() const { return m_modelUnavailable; }
    RemoteUnavailableView *failureView() const { return m_failure; }
    RemoteProgressView *progressView() const { return m_progress; }

protected:
    void restyle() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void render() override;

private:
    // --- following and requests (RemoteContextExplorerFollow.cpp) ---
    void startFollowing();
    void stopFollowing();
    static QCoro::Task<> follow(QPointer<RemoteContextExplorerView> view, bool wait, CancellationToken cancel);
    static QCoro::Task<> awaitListing(QPointer<RemoteContextExplorerView> view, std::uint64_t ticket,
                                      QCoro::Task<RemoteExplorerModel::Outcome<RemoteListing>> task);
    static QCoro::Task<> awaitResolution(QPointer<RemoteContextExplorerView> view, std::uint64_t ticket,
                                         RemoteEntry entry,
                                         QCoro::Task<RemoteExplorerModel::Outcome<RemoteResolution>> task);
    static QCoro::Task<> awaitPreview(QPointer<RemoteContextExplorerView> view, std::uint64_t ticket,
                                      QString entryID, QCoro::Task<RemoteExplorerModel::Outcome<QString>> task);
    void finishResolution(std::uint64_t ticket, const RemoteEntry &entry,
                          RemoteExplorerModel::Outcome<RemoteResolution> outcome);
    void openPreview(const RemoteEntry &entry);
    void readPreview(const RemoteEntry &entry);
    void forgetState();

    QPointer<RemoteExplorerModel> m_model;
    RemoteContext m_context;
    QPointer<TerminalSession> m_session;
    PathAction m_changeDirectory;

    // The following step's cancellation, while the view is on screen.
    std::optional<CancellationSource> m_follow;

    QToolButton *m_cdButton;
    RemoteUnavailableView *m_nested;
    RemoteUnavailableView *m_modelUnavailable;
};

} // namespace ovix
