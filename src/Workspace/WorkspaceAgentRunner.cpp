// The agent's run_command in a tab: the shell integrated and at its prompt
// first, the command typed there as the user would type it, its block
// awaited and its output read back, redacted and cut.
//
// Main thread only. A run is one coroutine that holds the workspace, the
// tab and the session through guards and checks them after every wait; it
// ends with a result in every case. Cancelling the run ends the integration
// wait at once and the block wait after a short grace, in which the
// interrupted command may end; no waiter stays behind in the session.

#include "Workspace/WorkspaceAgentRunner.h"

#include "Assistant/AssistantCommand.h"
#include "Assistant/AssistantPreferences.h"
#include "Support/Delay.h"
#include "Support/OneShot.h"
#include "Terminal/OVIXTerminalView.h"
#include "Terminal/TerminalSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QPointer>

#include <algorithm>

namespace ovix {

// Named outside the anonymous namespace: the run's coroutine frame holds one.
namespace agentrun {

// Where the command will show: the anchor is the newest block past its
// prompt, the prompt the first block after it that still prompts.
struct CommandAnchor {
    std::optional<std::uint64_t> after;
    std::optional<std::uint64_t> promptBlock;
};

} // namespace agentrun

namespace {

using agentrun::CommandAnchor;

constexpr Duration kAgentCommandTimeout = std::chrono::seconds(600);
// How long an interrupted command gets to end before it is reported as
// running on: programs that heed Ctrl+C end well within it.
constexpr Duration kInterruptGrace = std::chrono::seconds(3);

const QString kTabClosed = QStringLiteral("A aba foi fechada.");
const QString kShellEnded = QStringLiteral("O terminal foi encerrado antes de o comando terminar.");
const QString kRemoteNotIntegrated =
    QStringLiteral("O shell remoto desta aba ainda não está integrado; o agente só roda depois da integração.");
const QString kShellBusy = QStringLiteral(
    "O shell não está pronto: há um comando rodando, uma senha pedida ou um programa em tela cheia.");
const QString kNotIntegrated = QStringLiteral(
    "O shell desta aba não tem a integração do OVIX (zsh ou bash integrados); sem ela o agente não lê a saída.");
const QString kBlocksOff = QStringLiteral(
    "Os blocos estão desligados em Ajustes › Terminal; sem eles o agente não lê a saída do comando.");
const QString kBlankCommand = QStringLiteral("O comando está vazio.");
const QString kNotRun = QStringLiteral("O shell não rodou o comando (erro de sintaxe?). Confira aspas e parênteses.");
const QString kOutputOmitted = QStringLiteral("[saída omitida: ocultar segredos demorou demais]");
const QString kInterrupted = QStringLiteral("Interrompido pela pessoa.");

AgentCommandResult refused(const QString &why)
{
    AgentCommandResult result;
    result.errorMessage = why;
    return result;
}

bool shellEnded(const TerminalSession &session)
{
    return !session.isRunning() || session.presentation() == TerminalPresentation::exited;
}

bool isNewer(const Block &block, std::optional<std::uint64_t> after)
{
    return !after || block.id > *after;
}

CommandAnchor anchorIn(const QList<Block> &blocks)
{
    CommandAnchor anchor;
    const auto last = std::find_if(blocks.crbegin(), blocks.crend(),
                                   [](const Block &block) { return !block.isPrompting(); });
    if (last != blocks.crend())
        anchor.after = last->id;
    const auto prompting = std::find_if(blocks.cbegin(), blocks.cend(), [&anchor](const Block &block) {
        return isNewer(block, anchor.after) && block.isPrompting();
    });
    if (prompting != blocks.cend())
        anchor.promptBlock = prompting->id;
    return anchor;
}

std::optional<Block> firstNewer(const QList<Block> &blocks, std::optional<std::uint64_t> after)
{
    const auto first =
        std::find_if(blocks.cbegin(), blocks.cend(), [after](const Block &block) { return isNewer(block, after); });
    return first != blocks.cend() ? std::optional<Block>(*first) : std::nullopt;
}

// The integration wait goes on: the shell is not at its prompt yet, still
// runs, and the time and the caller allow.
bool stillIntegrating(const AgentReadiness::Shell &shell, const CancellationToken &cancel, Instant deadline)
{
    const std::optional<AgentShellState> now = shell.state();
    return now && now->presentation != TerminalPresentation::prompt && now->isRunning && !cancel.isCancelled()
        && Clock::current().now() < deadline;
}

QCoro::Task<> deliverAgentResult(QCoro::Task<AgentCommandResult> run, AssistantController::AgentDone done)
{
    AgentCommandResult result = co_await std::move(run);
    done(std::move(result));
}

// The first finished block newer than `after`, or none: the wait's answer,
// ended early (and the session's waiter dropped) when `stop` is cancelled.
QCoro::Task<std::optional<Block>> waitForCommandBlock(QPointer<TerminalSession> session,
                                                      std::optional<std::uint64_t> after, Duration timeout,
                                                      CancellationToken stop)
{
    OneShot<std::optional<Block>> waited;
    const std::optional<QUuid> wait =
        session->waitForBlock(after, timeout, [waited](std::optional<Block> block) {
            waited.completeIfPending(std::move(block));
        });
    const CancellationRegistration registration = stop.subscribe([waited, session, wait] {
        if (session && wait)
            session->cancelBlockWait(*wait);
        waited.completeIfPending(std::nullopt);
    });
    co_return co_await waited;
}

} // namespace

// --- readiness ---

AgentShellState AgentShellState::of(const TerminalSession &session)
{
    AgentShellState state;
    state.isRunning = session.isRunning();
    state.presentation = session.presentation();
    state.awaitsSecretAnswer = session.awaitsSecretAnswer();
    state.alternateScreen = session.isAlternateScreenActive();
    state.foregroundLaunchesShell = session.foregroundLaunchesShell();
    state.canOfferIntegration = session.canOfferShellIntegration();
    state.activationPending = session.isIntegrationInFlight();
    state.awaitingAutoIntegration = session.isAwaitingAutoIntegration();
    return state;
}

bool AgentReadiness::mayIntegrate(const AgentShellState &shell)
{
    return shell.isRunning && shell.presentation != TerminalPresentation::prompt
        && shell.presentation != TerminalPresentation::starting && shell.canOfferIntegration
        && !shell.activationPending && !shell.awaitsSecretAnswer && !shell.awaitingAutoIntegration;
}

QString AgentReadiness::refusal(const AgentShellState &shell)
{
    if (shell.presentation == TerminalPresentation::exited)
        return kShellEnded;
    if (!shell.awaitsSecretAnswer && shell.presentation == TerminalPresentation::foreground
        && shell.foregroundLaunchesShell)
        return kRemoteNotIntegrated;
    if (shell.awaitsSecretAnswer || !shell.canOfferIntegration)
        return kShellBusy;
    return kNotIntegrated;
}

bool AgentReadiness::readyToType(const AgentShellState &shell)
{
    return shell.presentation == TerminalPresentation::prompt && !shell.awaitsSecretAnswer && !shell.alternateScreen;
}

QCoro::Task<> AgentReadiness::integrate(Shell shell, CancellationToken cancel)
{
    std::optional<AgentShellState> state = shell.state();
    if (!state || !state->isRunning || state->presentation == TerminalPresentation::prompt)
        co_return;
    if (mayIntegrate(*state))
        shell.activate();
    state = shell.state();
    if (!state
        || !(state->activationPending || state->presentation == TerminalPresentation::starting
             || state->awaitingAutoIntegration))
        co_return;

    Instant deadline = Clock::current().now() + kIntegrationWindow;
    while (stillIntegrating(shell, cancel, deadline)) {
        co_await delayFor(kIntegrationPoll, cancel);
        // Nothing left that could bring the prompt: no activation, no
        // automatic integration, and the terminal used raw.
        state = shell.state();
        if (!state
            || !(state->activationPending || state->presentation != TerminalPresentation::raw
                 || state->awaitingAutoIntegration))
            break;
    }

    state = shell.state();
    if (!state || cancel.isCancelled() || state->presentation == TerminalPresentation::prompt
        || !mayIntegrate(*state))
        co_return;
    shell.activate();
    deadline = Clock::current().now() + kIntegrationWindow;
    while (stillIntegrating(shell, cancel, deadline))
        co_await delayFor(kIntegrationPoll, cancel);
}

// --- the runner ---

bool Workspace::agentMayIntegrate(const TerminalSession &session)
{
    return AgentReadiness::mayIntegrate(AgentShellState::of(session));
}

void Workspace::runAgentRequest(const QPointer<Workspace> &workspace, const QPointer<TerminalTab> &tab,
                                const AgentCommandRequest &request, const CancellationToken &cancel,
                                AssistantController::AgentDone done)
{
    if (!workspace || !tab) {
        done(refused(kTabClosed));
        return;
    }
    deliverAgentResult(workspace->runAgentCommand(request.command, request.note, *tab, kAgentCommandTimeout, cancel),
                       std::move(done));
}

QCoro::Task<> Workspace::integrateForAgent(TerminalSession &session, CancellationToken cancel)
{
    const QPointer<TerminalSession> guarded(&session);
    AgentReadiness::Shell shell;
    shell.state = [guarded]() -> std::optional<AgentShellState> {
        if (!guarded)
            return std::nullopt;
        return AgentShellState::of(*guarded);
    };
    shell.activate = [guarded] {
        if (guarded)
            guarded->enableShellIntegration();
    };
    co_await AgentReadiness::integrate(std::move(shell), std::move(cancel));
}

QCoro::Task<AgentCommandResult> Workspace::runAgentCommand(QString command, std::optional<QString> note,
                                                           TerminalTab &tab, Duration timeout,
                                                           CancellationToken cancel)
{
    const QPointer<Workspace> self(this);
    const QPointer<TerminalTab> guardedTab(&tab);
    const QPointer<TerminalSession> session(&tab.session());
    // The caller's cancellation, or the session going away under the run
    // (its waits would never answer then).
    const CancellationSource stop(cancel);
    // The block wait outlives the caller's cancel by a short grace, so that
    // the result says whether the interrupt ended the command.
    const CancellationSource blockStop;
    const QMetaObject::Connection sessionGone =
        connect(session.data(), &QObject::destroyed, [stop, blockStop] {
            stop.cancel();
            blockStop.cancel();
        });
    co_await integrateForAgent(*session, stop.token());
    if (!self || !guardedTab || !session) {
        disconnect(sessionGone);
        co_return refused(kTabClosed);
    }

    const AgentShellState shell = AgentShellState::of(*session);
    std::optional<QString> refusal;
    if (!AgentReadiness::readyToType(shell))
        refusal = AgentReadiness::refusal(shell);
    else if (!session->blocksEnabled())
        refusal = kBlocksOff;
    else if (command.trimmed().isEmpty())
        refusal = kBlankCommand;
    else
        refusal = AssistantCommand::agentBlock(command);
    if (refusal) {
        disconnect(sessionGone);
        co_return refused(*refusal);
    }
    const QString text = AssistantCommand::runnableText(command);

    const CommandAnchor anchor = anchorIn(session->blocks());

    // The integration wait may have ended on a cancel just as the prompt
    // came: nothing is typed for a caller that has stopped waiting.
    if (cancel.isCancelled()) {
        disconnect(sessionGone);
        co_return refused(kInterrupted);
    }
    const auto typed = submitAtPrompt(text, tab);
    if (!typed) {
        disconnect(sessionGone);
        co_return refused(errorDescription(typed.error()));
    }
    tab.setAgentCommand(TerminalTab::AgentCommandState::running);
    if (note && anchor.promptBlock)
        session->setAgentNote(*note, *anchor.promptBlock);
    if (OVIXTerminalView *view = session->terminalView())
        view->scrollToBottom();

    const CancellationRegistration graceOnCancel = cancel.subscribe([session, blockStop] {
        if (!session) {
            blockStop.cancel();
            return;
        }
        Clock::current().schedule(kInterruptGrace, session.data(), [blockStop] { blockStop.cancel(); });
    });
    const std::optional<Block> finished =
        co_await waitForCommandBlock(session, anchor.after, timeout, blockStop.token());
    disconnect(sessionGone);
    if (!self || !guardedTab || !session)
        co_return refused(kTabClosed);
    if (shellEnded(*session))
        co_return refused(kShellEnded);

    const std::optional<Block> current = finished ? finished : firstNewer(session->blocks(), anchor.after);
    const bool backAtPrompt =
        !finished && session->presentation() == TerminalPresentation::prompt && !(current && current->isRunning());
    const bool interrupted = cancel.isCancelled();
    if (interrupted && (finished || backAtPrompt))
        co_return refused(kInterrupted);
    if (backAtPrompt)
        co_return refused(kNotRun);
    if (note && current)
        session->setAgentNote(*note, current->id);

    QString raw;
    if (current && !session->isAlternateScreenActive()) {
        if (const std::optional<BlockText::Excerpt> excerpt =
                session->blockText(current->id, false, BlockText::Rows::joiningWraps))
            raw = excerpt->text;
    }
    const AgentOutput::Cut output = co_await agentOutput(std::move(raw));

    AgentCommandResult result;
    if (finished)
        result.exitCode = finished->exitStatus();
    result.output = output.text;
    result.truncated = output.truncated;
    result.stillRunning = !finished;
    result.interrupted = interrupted;
    co_return result;
}

QCoro::Task<AgentOutput::Cut> Workspace::agentOutput(QString raw)
{
    // Without preferences to say otherwise, secrets are hidden.
    const bool redact = !assistantPreferences || assistantPreferences->redactSecrets();
    if (!redact || raw.isEmpty())
        co_return AgentOutput::cut(raw);
    SecretRedactor::Pass pass = assistantRedactor;
    const std::optional<RedactionResult> redacted =
        co_await SecretRedactor::redact(std::move(raw), assistantRedactionTimeout, std::move(pass));
    if (!redacted)
        co_return AgentOutput::Cut{kOutputOmitted, false};
    co_return AgentOutput::cut(redacted->text);
}

} // namespace ovix
