#pragma once

#include "Explorer/RemoteMasterLink.h"
#include "Explorer/SFTPConnection.h"
#include "Shell/RemoteContext.h"
#include "Support/Cancellation.h"
#include "Support/MainThread.h"
#include "Support/OneShot.h"
#include "Support/Result.h"
#include "Support/StopFlag.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

namespace ovix {

// Why a remote explorer operation failed: the SFTP client's failure, no
// master for the destination, or the link's folder could not be made.
struct RemoteExplorerError {
    std::variant<RemoteFailure, RemoteMasterUnavailable, FileError> reason;

    bool isUnavailable() const { return std::holds_alternative<RemoteMasterUnavailable>(reason); }
    bool isCancelled() const;
    QString description() const;
};

// What a path resolves to. (An Expected<bool, …> cannot be a coroutine's
// result: its converting constructor takes the coroutine handle itself.)
enum class RemoteResolution : std::uint8_t { other, directory };

// The explorer that follows an ssh typed in a local tab: the owner of the
// tab's private SSH master (at most one link at a time, reused for every
// request of the same destination and options) and the status its view
// shows.
//
// Threads: a main-thread object; `status`, the link and its key are touched
// there only. Each request's body (`ensure`, one fresh SFTP connection, the
// operation, `close`) runs on a detached thread of its own; its result is
// posted back to the main thread and dropped when the model is gone.
class RemoteExplorerModel final : public QObject
{
    Q_OBJECT

public:
    struct Status {
        enum class Kind : std::uint8_t { unavailable, idle, ready };
        Kind kind = Kind::idle;
        QString alias;   // unavailable only
        QString message; // unavailable only

        static Status unavailable(QString alias, QString message)
        {
            return {Kind::unavailable, std::move(alias), std::move(message)};
        }
        static Status idle() { return {}; }
        static Status ready() { return {Kind::ready, {}, {}}; }

        friend bool operator==(const Status &, const Status &) = default;
    };

    template <class T>
    using Outcome = Expected<T, RemoteExplorerError>;
    // The operation a request runs once the master listens, on its thread.
    template <class T>
    using Body = std::function<Expected<T, RemoteFailure>(SFTPConnection &connection)>;
    // Makes the link for a context; the seam tests replace.
    using LinkFactory = std::function<RemoteMasterLink::Created(const QString &destination, const QStringList &options,
                                                                const QString &workingDirectory)>;

    explicit RemoteExplorerModel(QObject *parent = nullptr);

    const Status &status() const { return m_status; }
    const std::shared_ptr<RemoteMasterLink> &currentLink() const { return m_link; }

    // The alias, then each option, then the local folder the ssh ran in
    // (when known), joined by U+001F: a relative option means another file
    // in another folder.
    static QString key(const RemoteContext &context);

    // The link for `context`: the current one when its key matches, else a
    // new one after `shutdown`.
    RemoteMasterLink::Created link(const RemoteContext &context);
    // Back to idle; the view then loads again.
    void retry();
    // Lets go of the link and goes idle; the dropped link's master is
    // stopped and its folder removed in the background (see
    // RemoteMasterLink::stopDropped).
    void shutdown();

    QCoro::Task<Outcome<RemoteListing>> list(QString path, RemoteContext context, CancellationToken cancel = {});
    QCoro::Task<Outcome<RemoteResolution>> resolvesToDirectory(QString path, RemoteContext context,
                                                               CancellationToken cancel = {});
    QCoro::Task<Outcome<QString>> preview(QString path, RemoteContext context, CancellationToken cancel = {});

    // The shared procedure: the link, then `body` over a fresh connection
    // on a thread of its own; the status follows the outcome. A cancelled
    // `cancel` reaches both the master's start and the SFTP wait.
    template <class T>
    QCoro::Task<Outcome<T>> perform(RemoteContext context, Body<T> body, CancellationToken cancel);

    LinkFactory makeLink = [](const QString &destination, const QStringList &options,
                              const QString &workingDirectory) {
        return RemoteMasterLink::create(destination, options, RemoteMasterLink::root(), workingDirectory);
    };

signals:
    void statusChanged();

private:
    void setStatus(Status status);
    // Applied on the main thread when a request's outcome is back.
    void settle(const RemoteContext &context, const std::shared_ptr<RemoteMasterLink> &link,
                const RemoteExplorerError *failure);

    template <class T>
    static Outcome<T> runBody(RemoteMasterLink &link, const Body<T> &body, const StopFlag &stop);

    Status m_status;
    std::shared_ptr<RemoteMasterLink> m_link;
    std::optional<QString> m_key;
};

template <class T>
RemoteExplorerModel::Outcome<T> RemoteExplorerModel::runBody(RemoteMasterLink &link, const Body<T> &body,
                                                             const StopFlag &stop)
{
    const auto ensured = link.ensure([stop] { return stop.isStopped(); });
    if (!ensured)
        return Unexpected(RemoteExplorerError{ensured.error()});
    SFTPOptions options;
    options.stop = stop;
    auto connection = SFTPConnection::connect(link.socketPath(), link.destination(), options);
    if (!connection)
        return Unexpected(RemoteExplorerError{connection.error()});
    auto result = body(**connection);
    (*connection)->close();
    if (!result)
        return Unexpected(RemoteExplorerError{result.error()});
    return std::move(*result);
}

template <class T>
QCoro::Task<RemoteExplorerModel::Outcome<T>> RemoteExplorerModel::perform(RemoteContext context, Body<T> body,
                                                                          CancellationToken cancel)
{
    auto made = link(context);
    if (!made) {
        setStatus(Status::unavailable(context.alias, made.error().description));
        co_return Outcome<T>(Unexpected(RemoteExplorerError{made.error()}));
    }
    const std::shared_ptr<RemoteMasterLink> current = *made;
    StopFlag stop;
    const CancellationRegistration following = stop.follow(cancel);
    // The result travels through the application object, which outlives the
    // model, so this coroutine always resumes and then looks for the model.
    OneShot<Outcome<T>> done;
    std::thread([current, body = std::move(body), stop, done] {
        Outcome<T> outcome = runBody<T>(*current, body, stop);
        postToMainThread([done, outcome = std::move(outcome)]() mutable { done.complete(std::move(outcome)); });
    }).detach();
    QPointer<RemoteExplorerModel> self(this);
    Outcome<T> outcome = co_await done;
    if (!self)
        co_return Outcome<T>(Unexpected(RemoteExplorerError{RemoteFailure::cancelled()}));
    self->settle(context, current, outcome ? nullptr : &outcome.error());
    co_return outcome;
}

} // namespace ovix
