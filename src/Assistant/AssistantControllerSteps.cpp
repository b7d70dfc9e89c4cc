/*
 * Carries out the steps of one send's turn loop and the ways a send can end. nextTurn builds a
 * request from the whole message list and then appends an empty assistant placeholder. Streamed
 * text fills that placeholder. cutTurn handles a turn that was cut off by adding a continuation
 * message and asking again. runTools and runTool await the agent runner once per tool call, and
 * toolStepEnd appends their results and starts the next turn. ending, failurePath and finish close
 * the send, and each one first compares m_requestID with send.id so that a send that has been
 * replaced only reports an interruption.
 */
#include "Assistant/AssistantController.h"

#include "Assistant/AssistantCommand.h"
#include "Assistant/AssistantControllerSend.h"
#include "Assistant/AssistantMessageParser.h"
#include "Assistant/TextUnits.h"
#include "Support/OneShot.h"

#include <algorithm>

namespace ovix {

namespace {

const QString kContinueText = QStringLiteral("Continue exatamente de onde parou, sem repetir o que já escreveu.");
const QString kCutResult = QStringLiteral("A resposta foi cortada antes de rodar este comando.");
const QString kAgentOff = QStringLiteral("O modo agente está desligado.");
const QString kInterrupted = QStringLiteral("Interrompido pela pessoa.");

// True when at least one block is a ToolUse block.
bool hasToolUse(const std::vector<AssistantBlock> &blocks)
{
    return std::any_of(blocks.begin(), blocks.end(),
                       [](const AssistantBlock &block) { return block.as<AssistantBlock::ToolUse>() != nullptr; });
}

bool blankWithoutToolUse(const ChatMessage &answer)
{
    return textunits::isBlank(answer.text) && !hasToolUse(answer.blocks);
}

AssistantBlock errorResult(const QString &toolUseID, const QString &content)
{
    return AssistantBlock::toolResult(toolUseID, content, true);
}

} // namespace

// Catches a turn where the model wrote a shell command as text instead of calling the tool. This
// needs the agent to be on, a stop reason of end_turn, no tool use, and a shell-language code part
// that is not blank. For example, a bash fence around "ls" that ends the turn returns true, while
// an empty bash fence returns false.
bool needsNudge(const AssistantTurn &turn, bool agentOn)
{
    if (!agentOn || turn.stopReason != QStringLiteral("end_turn") || hasToolUse(turn.blocks))
        return false;
    for (const AssistantMessagePart &part : AssistantMessageParser::parse(turn.text())) {
        const AssistantMessagePart::Code *code = part.code();
        if (code && AssistantCommand::isShellLanguage(code->language.toLower()) && !code->text.trimmed().isEmpty())
            return true;
    }
    return false;
}

// If the last message is an assistant message, each of its tool uses gets an error result saying
// the agent is off, so that no tool use is left without a result. Otherwise the list is empty.
std::vector<AssistantBlock> closingResults(const std::vector<ChatMessage> &messages)
{
    std::vector<AssistantBlock> results;
    if (messages.empty() || messages.back().role != ChatMessage::Role::assistant)
        return results;
    for (const AssistantBlock &block : messages.back().blocks) {
        if (const auto *use = block.as<AssistantBlock::ToolUse>())
            results.push_back(errorResult(use->id, kAgentOff));
    }
    return results;
}

// --- messages ---

bool AssistantController::holds(const QUuid &id) const
{
    return message(id) != nullptr;
}

const ChatMessage *AssistantController::message(const QUuid &id) const
{
    // Linear search by id. The pointer it returns points into m_messages and stops being valid
    // once setMessages replaces the vector.
    const auto found =
        std::find_if(m_messages.begin(), m_messages.end(), [&id](const ChatMessage &each) { return each.id == id; });
    return found == m_messages.end() ? nullptr : &*found;
}

ChatMessage *AssistantController::mutableMessage(const QUuid &id)
{
    return const_cast<ChatMessage *>(message(id));
}

bool AssistantController::removeAnswer(const QUuid &id)
{
    // Edits a copy and commits it once through setMessages.
    std::vector<ChatMessage> messages = m_messages;
    const auto found =
        std::find_if(messages.begin(), messages.end(), [&id](const ChatMessage &each) { return each.id == id; });
    if (found == messages.end())
        return false;
    auto first = found;
    // A continuation prompt that sits just before the answer is removed together with the answer,
    // so the request to continue is not left behind on its own.
    if (found != messages.begin() && std::prev(found)->kind == ChatMessage::Kind::continuation)
        first = std::prev(found);
    messages.erase(first, std::next(found));
    setMessages(std::move(messages));
    return true;
}

void AssistantController::appendPlaceholder(Send &send)
{
    ChatMessage answer;
    // The new id is stored in send.answerID, and streamed chunks and later steps find the answer
    // through it.
    answer.id = QUuid::createUuid();
    answer.role = ChatMessage::Role::assistant;
    send.answerID = answer.id;
    std::vector<ChatMessage> messages = m_messages;
    messages.push_back(std::move(answer));
    setMessages(std::move(messages));
}

void AssistantController::appendText(const QUuid &sendID, const QUuid &answerID, const QString &chunk)
{
    // Chunks from a send that is no longer the current request, and empty chunks, are dropped.
    if (m_requestID != sendID || chunk.isEmpty())
        return;
    if (ChatMessage *answer = mutableMessage(answerID)) {
        textunits::appendGrowing(answer->text, chunk);
        announceText();
    }
    // The first chunk switches the phase to writing, and later chunks leave it unchanged.
    if (m_phase.kind != Phase::Kind::writing)
        setPhase(Phase::writing());
}

void AssistantController::announceText()
{
    // A stream may bring thousands of pieces a second: the views hear of
    // them once a frame, so a burst costs one render, not one per piece.
    if (m_textFrame.isPending())
        return;
    const Instant now = Clock::current().now();
    // Announces at once if nothing was announced yet, if a whole frame has passed, or if the clock
    // went backwards. Otherwise it waits for the rest of the frame. With a 16 ms frame and the
    // last announcement 10 ms ago, the timer fires after 6 ms.
    if (!m_textAnnounced || now - *m_textAnnounced >= kTextFrame || now < *m_textAnnounced) {
        m_textAnnounced = now;
        emit messagesChanged();
        return;
    }
    m_textFrame.start(kTextFrame - (now - *m_textAnnounced), [this] {
        m_textAnnounced = Clock::current().now();
        emit messagesChanged();
    });
}

void AssistantController::providerThought(const QUuid &sendID)
{
    if (m_requestID != sendID)
        return;
    // Thinking only replaces the writing or continuing phase. A running command, for example,
    // keeps its phase.
    if (m_phase.kind == Phase::Kind::writing || m_phase.kind == Phase::Kind::continuing)
        setPhase(Phase::thinking(Clock::current().now()));
}

bool AssistantController::currentAgentState(AssistantProvider provider) const
{
    // agentEnabled is a callable, and it is checked for being set before it is called.
    return supportsAgent(provider) && agentEnabled && agentEnabled();
}

std::optional<QString> AssistantController::agentNotice(const Send &send) const
{
    // Gives nullopt when the provider has no agent support, so turnNotice can tell "no agent"
    // apart from "off".
    const std::optional<bool> state =
        supportsAgent(send.provider) ? std::optional<bool>(agentEnabled && agentEnabled()) : std::nullopt;
    return AssistantWire::turnNotice(state, send.style);
}

ChatMessage AssistantController::resultsMessage(std::vector<AssistantBlock> results,
                                                std::optional<QString> notice) const
{
    // Tool results go back to the model as a user message of kind toolResults.
    ChatMessage message;
    message.id = QUuid::createUuid();
    message.role = ChatMessage::Role::user;
    message.blocks = std::move(results);
    message.kind = ChatMessage::Kind::toolResults;
    message.modeNotice = std::move(notice);
    return message;
}

Expected<AssistantRequest, AssistantFailure> AssistantController::nextRequest(const Send &send) const
{
    // The request is built from all of m_messages, so it must be built before the placeholder is
    // appended.
    return AssistantWire::request(endpoints(), send.provider, send.model, m_messages, send.context, QString(),
                                  m_workspace.id(), requestBudget, send.effort);
}

bool AssistantController::nextTurn(Send &send, AssistantSendOutcome &outcome)
{
    auto request = nextRequest(send);
    // On failure the outcome is filled in by failurePath and no placeholder is added.
    if (!request) {
        outcome = failurePath(send, {ProviderError(request.error())});
        return false;
    }
    send.request = std::move(request).value();
    appendPlaceholder(send);
    return true;
}

bool AssistantController::progressed(const Send &send) const
{
    // True once the send has completed a tool step, a continuation or a counted step, which is
    // when its earlier output must be kept.
    return send.steps > 0 || send.continuations > 0 || send.toolStepRan;
}

// --- the loop's steps ---

AssistantSendOutcome AssistantController::cutTurn(Send &send, const AssistantTurn &turn, bool &next)
{
    next = false;
    // A cut turn that has no text and no tool use can't be continued. On the send's first turn the
    // messages are restored to how they were before the send and the send fails. On a later turn
    // only the empty answer is removed.
    if (turn.text().trimmed().isEmpty() && !hasToolUse(turn.blocks)) {
        setNote(unfinishedNote(send.provider));
        if (send.steps == 0 && send.continuations == 0) {
            setMessages(send.earlier);
            return ending(send, false, AssistantSendOutcome::failed());
        }
        removeAnswer(send.answerID);
        return ending(send, false);
    }
    // The answer keeps the blocks of the cut turn, tool uses included.
    if (ChatMessage *answer = mutableMessage(send.answerID)) {
        answer->blocks = turn.blocks;
        emit messagesChanged();
    }
    std::vector<AssistantBlock> cut;
    // None of the cut turn's tool uses ran, so each one gets an error result saying it was cut.
    for (const AssistantBlock &block : turn.blocks) {
        if (const auto *use = block.as<AssistantBlock::ToolUse>())
            cut.push_back(errorResult(use->id, kCutResult));
    }
    // At most two continuations are allowed. A third cut ends the send with a too-long note, and
    // the cut results are still appended so that every tool use has a result.
    if (send.continuations == 2) {
        setNote(tooLongNote(send.provider));
        if (!cut.empty()) {
            std::vector<ChatMessage> messages = m_messages;
            messages.push_back(resultsMessage(std::move(cut), std::nullopt));
            setMessages(std::move(messages));
        }
        return ending(send);
    }
    setPhase(Phase::continuing());
    ChatMessage continuation;
    continuation.id = QUuid::createUuid();
    continuation.role = ChatMessage::Role::user;
    continuation.text = kContinueText;
    // The continuation prompt carries the cut results as well, in the same user message.
    continuation.blocks = std::move(cut);
    continuation.kind = ChatMessage::Kind::continuation;
    continuation.modeNotice = agentNotice(send);
    std::vector<ChatMessage> messages = m_messages;
    messages.push_back(std::move(continuation));
    setMessages(std::move(messages));
    send.continuations += 1;
    if (send.cancel.isCancelled())
        return failurePath(send, {ProviderError(ProviderCancelled{})});
    AssistantSendOutcome failed;
    if (!nextTurn(send, failed))
        return failed;
    // Keeps the step limit at no less than 50 and no less than the steps already taken. With 60
    // steps it becomes 60.
    send.stepLimit = std::max(50, send.steps);
    next = true;
    return AssistantSendOutcome::completed();
}

QCoro::Task<std::vector<AssistantBlock>> AssistantController::runTools(Send &send,
                                                                        std::vector<AssistantTurn::ToolCall> calls)
{
    // Once the send is cancelled, the calls still waiting get an interrupted result without
    // running, so each call still gets a result. If the controller is destroyed during a run, the
    // results gathered so far are returned.
    const QPointer<AssistantController> owner = send.owner;
    std::vector<AssistantBlock> results;
    for (const AssistantTurn::ToolCall &call : calls) {
        if (send.cancel.isCancelled()) {
            results.push_back(errorResult(call.id, kInterrupted));
            continue;
        }
        AssistantBlock result = co_await runTool(send, call);
        if (!owner)
            co_return results;
        results.push_back(std::move(result));
    }
    co_return results;
}

QCoro::Task<AssistantBlock> AssistantController::runTool(Send &send, AssistantTurn::ToolCall call)
{
    // run_command is the only tool. Any other name gets an error result.
    if (call.name != QStringLiteral("run_command")) {
        co_return errorResult(call.id, QStringLiteral("Ferramenta desconhecida: ") + call.name
                                           + QStringLiteral(". Só existe run_command."));
    }
    // Reads the command field from the call's JSON input. If there is no command, the call gets an
    // error result.
    const std::optional<QString> command = AssistantBlock::toolUse(call.id, call.name, call.inputJSON).runCommand();
    if (!command)
        co_return errorResult(call.id, QStringLiteral("Entrada inválida: run_command espera {\"command\": \"…\"}."));
    if (!(agentEnabled && agentEnabled()))
        co_return errorResult(call.id, kAgentOff);
    if (!agentRunner)
        co_return errorResult(call.id, QStringLiteral("O terminal desta aba não está disponível para o agente."));

    // The owner is taken before the await, because the controller may be gone when the await
    // resumes.
    const QPointer<AssistantController> owner = send.owner;
    setRunningToolUseID(call.id);
    setPhase(Phase::runningCommand());
    OneShot<AgentCommandResult> ran;
    const AgentRunner runner = agentRunner;
    // A copy of the runner is called. completeIfPending keeps only the first result that reaches
    // the one-shot.
    runner(AgentCommandRequest{*command, call.note}, send.cancel, [ran](AgentCommandResult result) {
        ran.completeIfPending(std::move(result));
    });
    const AgentCommandResult result = co_await ran;
    // The running marker is cleared only while the controller is alive and this send is still
    // current.
    if (owner && m_requestID == send.id)
        setRunningToolUseID(std::nullopt);
    // A command that ran on after the interrupt is told as it is: still
    // running, with what it printed so far.
    if (send.cancel.isCancelled() && !(result.interrupted && !result.errorMessage))
        co_return errorResult(call.id, kInterrupted);
    // The result counts as an error when the runner reported an error message.
    co_return AssistantBlock::toolResult(call.id, result.toolResultText(), result.errorMessage.has_value());
}

AssistantSendOutcome AssistantController::toolStepEnd(Send &send, std::vector<AssistantBlock> results, bool &next)
{
    next = false;
    // Set before the current-request check, so progressed counts the step even when the send is
    // interrupted.
    send.toolStepRan = true;
    if (m_requestID != send.id)
        return interruption(send);
    std::vector<ChatMessage> messages = m_messages;
    messages.push_back(resultsMessage(std::move(results), agentNotice(send)));
    setMessages(std::move(messages));
    // The agent setting is read again after the tools ran. If it is now off, the results stay in
    // the list for the next message and the send ends.
    if (agentEnabled && agentEnabled()) {
        if (send.cancel.isCancelled())
            return failurePath(send, {ProviderError(ProviderCancelled{})});
        AssistantSendOutcome failed;
        if (!nextTurn(send, failed))
            return failed;
        // A step is counted only once the next turn has been started.
        send.steps += 1;
        next = true;
        return AssistantSendOutcome::completed();
    }
    setNote(QStringLiteral("Agente desligado: o resultado do comando vai com a sua próxima mensagem."));
    return ending(send);
}

// --- how a send ends ---

AssistantSendOutcome AssistantController::failurePath(Send &send, const SendFailure &failure)
{
    if (m_requestID != send.id)
        return interruption(send);
    const bool cancelled = failure.isCancellation();
    if (cancelled)
        setNote(QStringLiteral("Resposta interrompida. Seu rascunho foi preservado."));
    else
        fail(failure);
    // After progress, the answer is removed if it is blank with no tool use, or if the failure is
    // a refusal. Without progress, a blank answer or a refusal restores the messages from before
    // the send, which removes the user message too.
    if (const ChatMessage *answer = message(send.answerID)) {
        const bool blank = textunits::isBlank(answer->text);
        if (progressed(send)) {
            if ((blank && !hasToolUse(answer->blocks)) || failure.refusal)
                removeAnswer(send.answerID);
        } else if (blank || failure.refusal) {
            setMessages(send.earlier);
        }
    }
    // A cancellation is reported as an interruption, and any other failure as failed.
    return finish(send, cancelled ? interruption(send) : AssistantSendOutcome::failed());
}

AssistantSendOutcome AssistantController::ending(Send &send, bool checkEmpty, AssistantSendOutcome outcome)
{
    if (m_requestID != send.id)
        return interruption(send);
    if (send.cancel.isCancelled())
        return failurePath(send, {ProviderError(ProviderCancelled{})});
    if (checkEmpty) {
        const ChatMessage *answer = message(send.answerID);
        // A blank answer on a send with no progress becomes a failure. On a send that has
        // progressed, the blank answer is only removed.
        if (answer && blankWithoutToolUse(*answer)) {
            if (!progressed(send)) {
                return failurePath(send, {ProviderError(AssistantFailure::message(QStringLiteral(
                                             "O modelo concluiu sem texto. Tente outro modelo ou reformule a mensagem.")))});
            }
            removeAnswer(send.answerID);
        }
    }
    return finish(send, outcome);
}

AssistantSendOutcome AssistantController::finish(Send &send, AssistantSendOutcome outcome)
{
    if (m_requestID != send.id)
        return interruption(send);
    // Clears the running tool, the task, the phase, the turn status and loading, in that order,
    // and only for the current send.
    setRunningToolUseID(std::nullopt);
    m_task.reset();
    setPhase(Phase::idle());
    setTurnStatus(std::nullopt);
    setLoading(false);
    return outcome;
}

AssistantSendOutcome AssistantController::interruption(const Send &send) const
{
    // Tells the caller whether the send's user message is still in the list.
    return AssistantSendOutcome::interrupted(holds(send.userMessageID));
}

} // namespace ovix
