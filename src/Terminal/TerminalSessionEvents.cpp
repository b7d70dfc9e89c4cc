/*
 * Turns batches of shell-integration reports into session state: the shell bookkeeping in
 * m_shells, the block tracker, the connection phase and the command history. receive drops reports
 * whose nonce is neither the tab's own nor a registered remote one, then dispatches each report by
 * kind. handleBegan files a pending CommandRecord per nonce, handleCompleted stamps its exit code,
 * and handlePrompt hands finished records to onCommandCompleted and erases them. handlePrompt also
 * keeps contextStack, the nonces of nested shells; a prompt from a shell lower in the stack
 * retires every shell above it. A completion may arrive before the matching start, so both
 * handlers look at the submitted record as well as the pending ones.
 */
#include "Terminal/TerminalSession.h"

#include "Models/Timestamp.h"
#include "Support/Clock.h"
#include "Support/StartupTrace.h"
#include "Terminal/OVIXTerminalView.h"

#include <utility>
#include <variant>

namespace ovix {

namespace {

// Host shown for a remote report that carries no host when the session has no SSH target either.
const QString kRemoteHost = QStringLiteral("remoto");

// Erases whatever the user typed ahead from the new prompt line.
constexpr char kEraseLine = 0x15;

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

// Only an empty reported host counts as missing; the session's SSH target comes next, then
// kRemoteHost.
QString TerminalSession::reportHost(const QString &reported) const
{
    if (!reported.isEmpty())
        return reported;
    return sshTarget().value_or(kRemoteHost);
}

void TerminalSession::receive(const std::vector<ShellEvent> &events)
{
    // m_acceptingEvents is checked before every event rather than once per batch, because a
    // handler's hook may stop the session; the rest of the batch is then dropped.
    for (const ShellEvent &event : events) {
        // A hook may end the session in the middle of a batch.
        if (!m_acceptingEvents)
            return;
        // Reports from a nonce that is not registered are skipped silently, and that includes a
        // nonce removed by retireContext.
        if (event.nonce != m_shells.localNonce && !m_shells.remoteNonces.contains(event.nonce))
            continue;
        std::visit(Overloaded{
                       [&](const ShellEvent::Prompt &prompt) { handlePrompt(event, prompt); },
                       [&](const ShellEvent::Began &began) { handleBegan(event, began); },
                       [&](const ShellEvent::Completed &completed) { handleCompleted(event, completed); },
                       [&](const ShellEvent::Unsupported &unsupported) {
                           // Without an active nonce, submit refuses commands until a later prompt
                           // sets one again.
                           m_shells.activeNonce.reset();
                           setIntegrationStatus(unsupported.message);
                           setPresentation(TerminalPresentation::raw);
                       },
                       [&](const ShellEvent::SecondaryPrompt &) {
                           // The submitted record is dropped, so the unfinished line is never
                           // filed as a completed command.
                           m_shells.submitted.reset();
                           setIntegrationStatus(
                               QStringLiteral("O shell aguarda continuação; conclua ou cancele no terminal."));
                           setPresentation(TerminalPresentation::raw);
                       },
                   },
                   event.kind);
    }
}

// Records a command start. It feeds the block tracker, notes whether the command opens a remote
// shell, and for the tab's own shell stores the parsed SSH launch and its directory. When the
// local shell starts a remote shell, auto-integration is armed and a connection attempt is
// reported, with a fixed fallback target when no alias is found. The record for this nonce is
// submit's, if submit aimed at this nonce. Otherwise a fresh record is built from the report,
// unless one is already pending or the command is blank.
void TerminalSession::handleBegan(const ShellEvent &event, const ShellEvent::Began &began)
{
    const bool local = event.nonce == m_shells.localNonce;
    const QString host = reportHost(began.host);
    trackBlock(event, host);
    const bool launchesShell = RemotePromptDetector::launchesRemoteShell(began.command);
    assign(m_foregroundLaunchesShell, launchesShell, &TerminalSession::foregroundLaunchesShellChanged);
    if (local) {
        // The tracker is edited as a copy and then stored as a whole through assign.
        RemoteContextTracker tracker = m_remoteTracker;
        tracker.launch = RemoteSSHCommand::parse(began.command);
        tracker.launchDirectory = began.directory;
        assign(m_remoteTracker, tracker, &TerminalSession::remoteTrackerChanged);
    }
    setPresentation(TerminalPresentation::foreground);
    if (local && launchesShell) {
        armAutoIntegration();
        const QString target = ConnectionTarget::alias(began.command).value_or(QStringLiteral("servidor"));
        connectionEvent(ConnectionEvent::launched(ConnectionAttempt{target, Clock::current().now(), began.command}));
    }

    // Moving submit's record into pending keeps the id and time of the user's submission instead
    // of making new ones.
    if (m_shells.submitted && m_shells.submitted->first == event.nonce) {
        m_shells.pending.insert(event.nonce, m_shells.submitted->second);
        m_shells.submitted.reset();
    } else if (!m_shells.pending.contains(event.nonce) && !began.command.trimmed().isEmpty()) {
        m_shells.pending.insert(event.nonce,
                                CommandRecord{QUuid::createUuid(), m_profile.id, began.command, began.directory,
                                              local ? localHostName() : host,
                                              local ? HistoryContext::local() : HistoryContext::remote(host),
                                              Timestamp::now(), std::nullopt});
    }
}

void TerminalSession::handleCompleted(const ShellEvent &event, const ShellEvent::Completed &completed)
{
    const bool local = event.nonce == m_shells.localNonce;
    trackBlock(event, QString());
    if (local) {
        // The phase learns the exit status and the last remote output as plain text, which can
        // explain why a connection ended.
        assign(m_connectionPhase,
               m_connectionPhase.applying(ConnectionEvent::ended(
                   completed.status, RemotePromptDetector::plainText(m_remotePromptDetector.tail()),
                   Clock::current().now())),
               &TerminalSession::connectionPhaseChanged);
        if (m_autoIntegrationArmed)
            disarmAutoIntegration();
        if (m_pendingActivationNonce) {
            // An activation nonce whose shell never reached contextStack is unregistered, so later
            // reports from it are ignored.
            if (!m_shells.contextStack.contains(*m_pendingActivationNonce))
                m_shells.remoteNonces.remove(*m_pendingActivationNonce);
            m_pendingActivationNonce.reset();
        }
        m_shells.pendingRemoteDirectory.reset();
        // The rest of the remote bookkeeping starts over once the local shell's command ends.
        retireAutoActivationNonces();
        assign(m_offersRemoteIntegration, false, &TerminalSession::offersRemoteIntegrationChanged);
        assign(m_remoteTracker, RemoteContextTracker{}, &TerminalSession::remoteTrackerChanged);
    }

    std::optional<CommandRecord> record;
    // The exit code is stored in the record, and the record stays in pending until this nonce's
    // next prompt passes it to onCommandCompleted.
    if (auto found = m_shells.pending.find(event.nonce); found != m_shells.pending.end()) {
        record = found.value();
    } else if (m_shells.submitted && m_shells.submitted->first == event.nonce) {
        // The report overtook the one of the command's start.
        record = m_shells.submitted->second;
        m_shells.submitted.reset();
    }
    if (record) {
        record->exitCode = completed.status;
        m_shells.pending.insert(event.nonce, *record);
    }

    // updateInputMode(true) also drops the user's explicit focus on the terminal.
    if (m_longRunningCommand || m_longRunningTask.isPending()) {
        endLongRunningCommand();
        updateInputMode(true);
    }
}

// The block tracker always receives the prompt, even a stale one. Everything after that needs a
// prompt ID greater than the last one seen for this nonce, or greater than 0 if none was seen. For
// example, with a last ID of 7, IDs 7 and 5 return early and ID 8 goes on and is stored.
void TerminalSession::handlePrompt(const ShellEvent &event, const ShellEvent::Prompt &prompt)
{
    // The static is shared by every session, so only the first prompt in the whole process is
    // marked.
    static bool firstPrompt = true;
    if (std::exchange(firstPrompt, false))
        StartupTrace::mark("first prompt report");
    const bool local = event.nonce == m_shells.localNonce;
    const QString host = reportHost(prompt.host);
    const HistoryContext contextBefore = m_historyContext;
    m_blockTracker.apply(
        BlockEvent::promptReady(event.nonce, local, prompt.shell, event.promptID, prompt.directory, host));

    if (event.promptID) {
        if (*event.promptID <= m_shells.lastPromptIDs.value(event.nonce, 0))
            return;
        m_shells.lastPromptIDs.insert(event.nonce, *event.promptID);
    }

    // Example: with the stack [L, A, B], a prompt from A retires B and leaves [L, A]. A prompt
    // from an unstacked C then gives [L, A, C].
    if (const qsizetype at = m_shells.contextStack.indexOf(event.nonce); at >= 0) {
        while (m_shells.contextStack.size() > at + 1)
            retireContext(m_shells.contextStack.takeLast());
    } else {
        m_shells.contextStack.append(event.nonce);
    }
    if (m_pendingActivationNonce == event.nonce)
        m_pendingActivationNonce.reset();
    // A prompt from a remote shell means it integrated, so auto-integration and the offer to
    // integrate end.
    if (!local) {
        disarmAutoIntegration();
        assign(m_offersRemoteIntegration, false, &TerminalSession::offersRemoteIntegrationChanged);
        connectionEvent(ConnectionEvent::remotePrompt(prompt.shell, host));
    }

    std::optional<CommandRecord> finished;
    // Only a record with an exit code is reported. A record that saw a start but no completion is
    // discarded here.
    if (auto found = m_shells.pending.find(event.nonce); found != m_shells.pending.end()) {
        if (found.value().exitCode)
            finished = found.value();
        m_shells.pending.erase(found);
    }

    // submit sends to activeNonce and uses integratedShell to build its packet.
    m_shells.activeNonce = event.nonce;
    m_shells.lastContextNonce = event.nonce;
    m_shells.integratedShell = prompt.shell;
    assign(m_workingDirectory, prompt.directory, &TerminalSession::workingDirectoryChanged);
    assign(m_host, local ? localHostName() : host, &TerminalSession::hostChanged);
    assign(m_historyContext, local ? HistoryContext::local() : HistoryContext::remote(host),
           &TerminalSession::historyContextChanged);

    RemoteContextTracker tracker = m_remoteTracker;
    tracker.prompt(local ? PromptOrigin::localShell : PromptOrigin::remoteShell, host, prompt.directory);
    assign(m_remoteTracker, tracker, &TerminalSession::remoteTrackerChanged);

    setPresentation(TerminalPresentation::prompt);
    // kEraseLine clears text typed ahead during the command from the new prompt line.
    if (m_shells.typedAhead) {
        m_shells.typedAhead = false;
        if (m_view)
            m_view->send(QByteArray(1, kEraseLine));
    }
    setIntegrationStatus(prompt.shell + QStringLiteral(" integrado · ") + (local ? localHostName() : host));

    // The hooks run last, so they see the updated directory, host and history context.
    if (finished && onCommandCompleted)
        onCommandCompleted(*finished);
    if (m_historyContext != contextBefore && onHistoryContextChanged)
        onHistoryContextChanged();
    if (onPrompt)
        onPrompt();
}

// Forgets a shell that left the stack. Its reports are ignored from now on, and its pending
// records and prompt ID go with it.
void TerminalSession::retireContext(const QString &nonce)
{
    m_shells.remoteNonces.remove(nonce);
    m_shells.pending.remove(nonce);
    m_shells.lastPromptIDs.remove(nonce);
}

void TerminalSession::trackBlock(const ShellEvent &event, const QString &host)
{
    // Only start and completion reports reach the tracker here; handlePrompt applies prompts
    // itself.
    if (const auto *began = std::get_if<ShellEvent::Began>(&event.kind))
        m_blockTracker.apply(
            BlockEvent::began(event.nonce, began->command, began->directory, host, event.observedAt));
    else if (const auto *completed = std::get_if<ShellEvent::Completed>(&event.kind))
        m_blockTracker.apply(BlockEvent::completed(event.nonce, completed->status, event.observedAt));
}

void TerminalSession::connectionEvent(const ConnectionEvent &event)
{
    assign(m_connectionPhase, m_connectionPhase.applying(event), &TerminalSession::connectionPhaseChanged);
}

void TerminalSession::retryConnection()
{
    // A retry needs a failed phase that offers a retry command and a shell at its prompt. The
    // command then goes through submit's usual checks.
    const auto *failed = std::get_if<ConnectionPhase::Failed>(&m_connectionPhase.value());
    if (!failed || !failed->failure.retryCommand || m_presentation != TerminalPresentation::prompt)
        return;
    // A refusal here has nothing to show: the status line offered the retry.
    (void)submit(*failed->failure.retryCommand);
}

} // namespace ovix
