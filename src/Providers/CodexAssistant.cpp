/*
 * Runs a child program spoken to with JSON-RPC over its pipes. start lets concurrent callers share
 * one launch: each parks a OneShot waiter under a UUID, the first caller runs runStart, and its
 * outcome resumes every waiter. startProcess connects a test transport from Hooks or spawns the
 * child, feeds its output to m_rpc->receive and its input through a pipe writer, then sends
 * initialize and the initialized notification. Callbacks carry a generation UUID that stopped
 * replaces, so those of an earlier child are dropped. stopped ends all waiters, pending requests,
 * the active turn and any login with one error.
 */
#include "Providers/CodexAssistant.h"

#include "Providers/CodexProgram.h"
#include "Platform/Desktop.h"
#include "Platform/UserDefaults.h"
#include "Shell/ShellLaunchPlan.h"
#include "Support/MainThread.h"
#include "Support/OVIXPaths.h"
#include "Support/PrivateFiles.h"
#include "Support/SystemErrorText.h"

#include <QDir>
#include <QPointer>
#include <QProcessEnvironment>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace ovix {

namespace {

// A waiter resumes from the event loop, never from inside our own
// bookkeeping (a teardown may be halfway through when it is told).
void resumeStartWaiter(OneShot<Expected<void, CodexError>> waiter, Expected<void, CodexError> outcome)
{
    postToMainThread([waiter, outcome = std::move(outcome)] { waiter.complete(outcome); });
}

CodexError connectionEnded()
{
    return AssistantFailure::message(CodexAssistant::connectionEndedText());
}

// The desktop's default browser, through xdg-open, whose exit status says
// whether a browser took the page.
bool openInBrowser(const QUrl &url, std::function<void()> failed)
{
    return Desktop::openWithDefaultApplication(url, std::move(failed));
}

QString defaultHome()
{
    return OVIXPaths::support() + QStringLiteral("/AssistantCodex");
}

// Copies every variable of this process's environment into a map for CodexProgram::environment.
QMap<QString, QString> inheritedEnvironment()
{
    QMap<QString, QString> environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &name : system.keys())
        environment.insert(name, system.value(name));
    return environment;
}

} // namespace

namespace {
// Made on first use and kept for the whole run, like the child it owns.
CodexAssistant *g_sharedCodexAssistant = nullptr;
} // namespace

CodexAssistant &CodexAssistant::shared()
{
    if (!g_sharedCodexAssistant)
        g_sharedCodexAssistant = new CodexAssistant(defaultHome());
    return *g_sharedCodexAssistant;
}

// Does nothing when shared() was never called, so quitting does not create the assistant just to
// stop it.
void CodexAssistant::shutdownShared()
{
    if (g_sharedCodexAssistant)
        g_sharedCodexAssistant->shutdown();
}

// Owns its CodexRPC and launches a real child; the Hooks constructor below borrows the RPC and
// connects the hooks' transport instead.
CodexAssistant::CodexAssistant(const QString &home, QObject *parent)
    : QObject(parent)
    , m_ownedRpc(std::make_unique<CodexRPC>())
    , m_rpc(m_ownedRpc.get())
    , m_home(home)
    , m_workspace(home + QStringLiteral("/Workspace"))
{
    openURL = openInBrowser;
}

CodexAssistant::CodexAssistant(CodexRPC *rpc, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_rpc(rpc)
    , m_transportStart(std::move(hooks.startTransport))
    , m_transportStop(std::move(hooks.stopTransport))
    , m_afterInitialize(std::move(hooks.afterInitialize))
    , m_startupWaiterRegistered(std::move(hooks.startupWaiterRegistered))
    , m_cleanupTimeout(hooks.cleanupTimeout)
    , m_home(defaultHome())
    , m_workspace(m_home + QStringLiteral("/Workspace"))
{
    openURL = openInBrowser;
}

CodexAssistant::~CodexAssistant()
{
    // The child is given up, not ended (see the class comment); nobody is
    // left waiting for good.
    for (auto &entry : std::exchange(m_startupWaiters, {}))
        resumeStartWaiter(entry.second, Unexpected(CodexError::cancelled()));
    if (m_startTask)
        m_startTask->cancel();
    if (m_inputWriter)
        m_inputWriter->cancel();
    if (m_process)
        m_process->setTerminationHandler({});
    // The RPC callbacks are cleared so nothing calls back into this object once it is gone.
    m_rpc->write = nullptr;
    m_rpc->onNotification = nullptr;
    // A borrowed RPC outlives this object, so its pending requests are failed here; an owned one
    // is destroyed along with this object.
    if (!m_ownedRpc)
        m_rpc->failAll(CodexError::cancelled());
    if (m_cleanupTask)
        m_cleanupTask->cancel.cancel();
    if (m_active && m_active->continuation)
        m_active->continuation->finish(CodexError::cancelled());
    // The login waiter is completed from the event loop, and only if it is still pending.
    if (m_loginContinuation) {
        const OneShot<Outcome> waiting = *m_loginContinuation;
        postToMainThread([waiting] { waiting.completeIfPending(Unexpected(CodexError::cancelled())); });
    }
}

void CodexAssistant::setCleanupTimeout(double seconds)
{
    if (m_cleanupTimeout == seconds)
        return;
    m_cleanupTimeout = seconds;
    emit cleanupTimeoutChanged();
}

void CodexAssistant::setStatus(const QString &status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

QJsonObject CodexAssistant::initializeParams(const QString &version)
{
    const QJsonObject clientInfo{{QStringLiteral("name"), QStringLiteral("ovix")},
                                 {QStringLiteral("title"), QStringLiteral("OVIX")},
                                 {QStringLiteral("version"), version}};
    return QJsonObject{{QStringLiteral("clientInfo"), clientInfo}};
}

// Starts the child when needed, joining a launch already under way, then sends one request. A
// failed start returns without sending any request.
QCoro::Task<Expected<QJsonObject, CodexError>> CodexAssistant::call(QString method, QJsonObject params,
                                                                  double timeoutSeconds, CancellationToken cancel)
{
    const StartOutcome started = co_await start(cancel);
    if (!started)
        co_return Unexpected(started.error());
    Expected<QJsonObject, CodexError> answer = co_await m_rpc->request(method, params, timeoutSeconds, cancel);
    co_return answer;
}

void CodexAssistant::shutdown()
{
    stop(CodexError::cancelled(), std::nullopt);
}

QCoro::Task<CodexAssistant::StartOutcome> CodexAssistant::start(CancellationToken cancel)
{
    if (cancel.isCancelled())
        co_return Unexpected(CodexError::cancelled());
    bool starter = false;
    // With no launch under way, a running child or a connected test transport means success at
    // once. Otherwise this caller creates the start task and becomes the starter, and later
    // callers only add waiters.
    if (!m_startTask) {
        if ((m_process && m_process->isRunning()) || m_fixtureConnected)
            co_return StartOutcome();
        // A fresh start ID lets cancellations and runStart tell this launch apart from any later
        // one.
        m_startID = QUuid::createUuid();
        m_startTask.emplace();
        starter = true;
    }
    const QUuid startID = m_startID;
    const QUuid waiterID = QUuid::createUuid();
    OneShot<StartOutcome> waiter;
    m_startupWaiters.emplace(waiterID, waiter);
    if (m_startupWaiterRegistered)
        m_startupWaiterRegistered();

    QPointer<CodexAssistant> self(this);
    CancellationRegistration registration;
    // A token that is already cancelled by now removes the waiter at once instead of subscribing.
    if (cancel.isCancelled()) {
        cancelStartupWaiter(waiterID, startID);
    } else {
        // The callback only posts work, so cancelStartupWaiter never runs inside the token's
        // cancel(). The QPointer covers this object being destroyed before the posted work runs.
        registration = cancel.subscribe([self, waiterID, startID] {
            postTo(self.data(), [self, waiterID, startID] {
                if (self)
                    self->cancelStartupWaiter(waiterID, startID);
            });
        });
    }
    // The waiter is in place before the start runs: a start that fails at
    // once still finds it to tell.
    if (starter && m_startTask && m_startID == startID)
        runStart(startID, m_startTask->token());

    StartOutcome outcome = co_await waiter;
    registration.reset();
    if (!outcome)
        co_return outcome;
    // A successful outcome still counts as cancelled when the caller's token fired, this object is
    // gone, or a newer start replaced this one.
    if (cancel.isCancelled() || !self || self->m_startID != startID)
        co_return Unexpected(CodexError::cancelled());
    co_return StartOutcome();
}

QCoro::Task<> CodexAssistant::runStart(QUuid startID, CancellationToken cancel)
{
    QPointer<CodexAssistant> self(this);
    const StartOutcome outcome = co_await startProcess(cancel);
    // When the start ID changed in the meantime, stopped has already resumed these waiters, so
    // nothing is touched.
    if (!self || self->m_startID != startID)
        co_return;
    m_startTask.reset();
    for (auto &entry : std::exchange(m_startupWaiters, {}))
        resumeStartWaiter(entry.second, outcome);
}

// Fails one caller's waiter with cancelled. Example: two callers share a start. The first cancels
// and only its waiter fails. When the second cancels too, no waiter is left and the half-started
// child is stopped.
void CodexAssistant::cancelStartupWaiter(QUuid waiter, QUuid startID)
{
    if (m_startID != startID)
        return;
    const auto found = m_startupWaiters.find(waiter);
    if (found == m_startupWaiters.end())
        return;
    const OneShot<StartOutcome> shot = found->second;
    m_startupWaiters.erase(found);
    resumeStartWaiter(shot, Unexpected(CodexError::cancelled()));
    // Nobody wants the start any more: the half-started child goes.
    if (m_startupWaiters.empty() && m_startTask)
        stop(CodexError::cancelled(), std::nullopt);
}

QCoro::Task<CodexAssistant::StartOutcome> CodexAssistant::startProcess(CancellationToken cancel)
{
    if (cancel.isCancelled())
        co_return Unexpected(CodexError::cancelled());
    // Each attempt gets a fresh generation, and the callbacks installed below drop anything tagged
    // with an older one.
    const QUuid generation = QUuid::createUuid();
    m_generation = generation;
    QPointer<CodexAssistant> self(this);

    // With test hooks no process is spawned; m_fixtureConnected makes later starts succeed at once
    // until stopped clears it.
    if (m_transportStart) {
        m_fixtureConnected = true;
        m_rpc->onNotification = [self, generation](const QString &method, const QJsonObject &params) {
            if (self && self->m_generation == generation)
                self->notification(method, params);
        };
        m_transportStart(*m_rpc);
    } else {
        const StartOutcome launched = launchProcess(generation);
        if (!launched) {
            if (m_generation == generation)
                stop(launched.error(), std::nullopt);
            co_return launched;
        }
    }

    const QJsonObject params = initializeParams(ShellIntegration::appVersion());
    const Expected<QJsonObject, CodexError> answer =
        co_await m_rpc->request(QStringLiteral("initialize"), params, kInitializeTimeout, cancel);
    // This object may have been destroyed during the request; nothing of it is touched then.
    if (!self)
        co_return Unexpected(CodexError::cancelled());
    StartOutcome outcome = answer ? StartOutcome() : StartOutcome(Unexpected(answer.error()));
    if (outcome && m_afterInitialize) {
        // The hook is copied before it is awaited, so the running call does not depend on the
        // member staying unchanged.
        const std::function<QCoro::Task<>()> hook = m_afterInitialize;
        co_await hook();
        if (!self)
            co_return Unexpected(CodexError::cancelled());
    }
    // A cancel or a newer generation turns a successful initialize into cancelled, so a superseded
    // child gets no initialized notification.
    if (outcome && (cancel.isCancelled() || m_generation != generation))
        outcome = Unexpected(CodexError::cancelled());
    if (outcome) {
        const QJsonObject initialized{{QStringLiteral("method"), QStringLiteral("initialized")},
                                      {QStringLiteral("params"), QJsonObject()}};
        outcome = m_rpc->send(initialized);
        if (outcome)
            co_return outcome;
    }
    // Every failed path stops the child, unless a newer generation already owns the state.
    if (m_generation == generation)
        stop(outcome.error(), std::nullopt);
    co_return outcome;
}

CodexAssistant::StartOutcome CodexAssistant::launchProcess(QUuid generation)
{
    // The program is located from the user's path preference and the home directory.
    const auto program = CodexProgram::locate(UserDefaults::standard().string(QString::fromLatin1(CodexProgram::kPathPreference)),
                                              QDir::homePath());
    if (!program)
        return Unexpected(CodexError(program.error()));
    // The workspace inside the home is created private first; the home is then forced to
    // owner-only access.
    if (const std::optional<FileError> error = createPrivateFolder(m_workspace))
        return Unexpected(CodexError(CodexSystemFailure{error->error, error->description}));
    // Also when the folder was there before, perhaps with wider permissions.
    if (::chmod(m_home.toLocal8Bit().constData(), 0700) != 0) {
        const int error = errno;
        return Unexpected(CodexError(CodexSystemFailure{
            error, QStringLiteral("chmod %1: %2").arg(m_home, systemErrorText(error))}));
    }

    QPointer<CodexAssistant> self(this);
    m_rpc->onNotification = [self, generation](const QString &method, const QJsonObject &params) {
        if (self && self->m_generation == generation)
            self->notification(method, params);
    };

    const CodexChild::Request request{*program, CodexProgram::arguments(),
                                      CodexProgram::environment(m_home, *program, inheritedEnvironment()), m_workspace};
    auto child = CodexChild::spawn(request);
    if (!child)
        return Unexpected(CodexError(child.error()));
    m_process = std::move(child).value();

    // An empty chunk is taken as the end of output and stops this generation; a chunk the RPC
    // cannot take stops it too.
    m_output = CodexOutputReader::start(m_process->takeOutput(), [self, generation](const QByteArray &chunk) {
        if (!self || self->m_generation != generation)
            return;
        if (chunk.isEmpty()) {
            self->stop(connectionEnded(), generation);
            return;
        }
        const Expected<void, CodexError> received = self->m_rpc->receive(chunk);
        if (!received)
            self->stop(received.error(), generation);
    });
    // The child's exit ends this generation through stopped, with the connection-ended error.
    m_process->setTerminationHandler([self, generation] {
        if (self && self->m_generation == generation)
            self->stopped(connectionEnded());
    });

    // Pipe failures are handed to this scheduler, which posts the resulting stop to the main
    // thread instead of running it inside the writer's callback.
    const FailureScheduler onMainThread = [](std::function<void()> work) { postToMainThread(std::move(work)); };
    return bindInput(m_process->takeInput(), onMainThread);
}

CodexAssistant::StartOutcome CodexAssistant::bindInput(int descriptor, FailureScheduler scheduleFailure)
{
    // Captured now, so a failure of this writer cannot stop a later child.
    const QUuid generation = m_generation;
    QPointer<CodexAssistant> self(this);
    auto created = CodexPipeWriter::create(
        descriptor, kMaxBufferedBytes, kMaxBufferedMessages, [self, generation, scheduleFailure](CodexPipeFailure failure) {
            scheduleFailure([self, generation, failure] {
                if (self && self->m_generation == generation)
                    self->stop(failure, generation);
            });
        });
    // The descriptor is closed on both paths. A close failure after a successful create is
    // reported with its errno, and the new writer is not installed.
    if (!created) {
        ::close(descriptor);
        return Unexpected(CodexError(created.error()));
    }
    std::shared_ptr<CodexPipeWriter> writer = std::move(created).value();
    if (::close(descriptor) != 0) {
        const int error = errno;
        return Unexpected(CodexError(CodexSystemFailure{
            error, QStringLiteral("close: %1").arg(systemErrorText(error))}));
    }
    if (m_inputWriter)
        m_inputWriter->cancel();
    m_inputWriter = writer;
    // Each RPC line is queued on the writer; a refusal by the writer becomes a CodexError for the
    // sender.
    m_rpc->write = [writer](const QByteArray &line) -> Expected<void, CodexError> {
        const Expected<void, CodexPipeFailure> accepted = writer->enqueue(line);
        if (!accepted)
            return Unexpected(CodexError(accepted.error()));
        return {};
    };
    return {};
}

void CodexAssistant::stop(const CodexError &error, std::optional<QUuid> generation)
{
    // A stop tagged with an old generation is ignored; an untagged stop always applies.
    if (generation && *generation != m_generation)
        return;
    // Taken out first, so that its end, which the termination below causes,
    // is not reported a second time.
    CodexChildHandle child = std::move(m_process);
    if (child)
        child->setTerminationHandler({});
    stopped(error);
    if (child && child->isRunning())
        child->terminate();
}

// Resets everything tied to the current child. New generation and start IDs make outstanding
// callbacks stale. Then every start waiter, pending request, cleanup, active turn and login is
// ended with the same error, and the status becomes disconnected.
void CodexAssistant::stopped(const CodexError &error)
{
    if (m_fixtureConnected) {
        m_fixtureConnected = false;
        if (m_transportStop)
            m_transportStop();
    }
    m_generation = QUuid::createUuid();
    if (m_startTask) {
        m_startTask->cancel();
        m_startTask.reset();
    }
    m_startID = QUuid::createUuid();
    for (auto &entry : std::exchange(m_startupWaiters, {}))
        resumeStartWaiter(entry.second, Unexpected(error));
    m_output.reset();
    if (m_inputWriter) {
        m_inputWriter->cancel();
        m_inputWriter.reset();
    }
    if (m_process) {
        m_process->setTerminationHandler({});
        m_process.reset();
    }
    m_rpc->write = nullptr;
    m_rpc->onNotification = nullptr;
    m_rpc->failAll(error);
    m_turnTimer.cancel();
    // Each pending piece is exchanged out before it is finished, so anything that re-enters sees
    // it already empty.
    if (const std::optional<Cleanup> cleanup = std::exchange(m_cleanupTask, std::nullopt))
        cleanup->cancel.cancel();
    if (const std::optional<ActiveTurn> turn = std::exchange(m_active, std::nullopt); turn && turn->continuation)
        turn->continuation->finish(error);
    m_loginTimer.cancel();
    if (m_loginContinuation) {
        const OneShot<Outcome> waiting = *std::exchange(m_loginContinuation, std::nullopt);
        postToMainThread([waiting, error] { waiting.completeIfPending(Unexpected(error)); });
    }
    m_loginID.reset();
    setStatus(disconnectedStatus());
}

} // namespace ovix
