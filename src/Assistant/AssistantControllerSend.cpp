/*
 * Starts a send and runs it to its end. send() checks the input and setup, builds the user message
 * and an empty answer placeholder, shows both, and hands a Send record to runSend. ChatGPT streams
 * through the ChatGPTLink in one call; the HTTP providers go through runTurns, which streams one
 * turn at a time with streamTurn and loops while a tool step, a nudge or a cut turn asks for
 * another. After every wait the code checks the QPointer and, where it writes state, whether the
 * send's id is still m_requestID. missingStep is shared with checkSetup, so both name the same
 * first missing step.
 */
#include "Assistant/AssistantController.h"

#include "Assistant/AssistantControllerSend.h"
#include "Assistant/AssistantTurnNotes.h"
#include "Assistant/TextUnits.h"
#include "Support/MainThread.h"
#include "Support/RawValue.h"

#include <QPointer>

namespace ovix {

namespace {

const QString kNudgeText = QStringLiteral(
    "Modo agente ligado: rode você mesmo com run_command, agora, um comando de cada vez.");
const QString kChooseModel = QStringLiteral("Escolha ou informe um modelo nas configurações do perfil.");
const QString kSaveKey = QStringLiteral("Salve a API key deste provedor nas configurações do assistente.");


// Sets `name` on a copy of the request, replacing a value already there.
void setHeader(AssistantRequest &request, const QByteArray &name, const QByteArray &value)
{
    for (AssistantRequest::Header &header : request.headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    request.headers.append({name, value});
}

} // namespace

QCoro::Task<AssistantSendOutcome> AssistantController::send(QString text, std::vector<ImageAttachment> images,
                                                            AssistantContext context,
                                                            AssistantConfiguration configuration,
                                                            CancellationToken cancel)
{
    // These early returns come before any state changes, so the error and note stay as they were.
    if (cancel.isCancelled())
        co_return AssistantSendOutcome::interrupted(false);
    // One send at a time: a second one while loading fails and leaves the running one alone.
    if (m_isLoading)
        co_return AssistantSendOutcome::failed();
    if (textunits::isBlank(text) && images.empty())
        co_return AssistantSendOutcome::failed();

    const AssistantProvider provider = configuration.provider;
    setSelectedProvider(provider);
    setError(std::nullopt);
    setNote(std::nullopt);
    if (provider != AssistantProvider::ovixAI && textunits::isBlank(configuration.model)) {
        // A missing sign-in or key is named before the model: it comes first
        // in the settings, and without it no model can be listed.
        const QPointer<AssistantController> owner(this);
        const std::optional<SendFailure> missing = co_await missingStep(configuration);
        // A controller destroyed during the check ends as an interruption that kept no message.
        if (!owner)
            co_return AssistantSendOutcome::interrupted(false);
        fail(missing.value_or(SendFailure{ProviderError(AssistantFailure::setup(kChooseModel))}));
        co_return AssistantSendOutcome::failed();
    }
    if (auto valid = AssistantWire::validate(images); !valid) {
        fail({ProviderError(valid.error())});
        co_return AssistantSendOutcome::failed();
    }
    // A provider change with messages present clears the conversation and says so in the note. The
    // first send only records m_lastProvider.
    if (m_lastProvider && *m_lastProvider != provider && !m_messages.empty() && !m_isLoading) {
        clear();
        setNote(QStringLiteral("Conversa nova: o provedor mudou."));
    }
    m_lastProvider = provider;
    // The new identity makes the coroutine of any earlier send find itself stale at its next
    // check.
    m_requestID = QUuid::createUuid();

    Send send;
    send.owner = this;
    send.id = m_requestID;
    send.provider = provider;
    send.model = configuration.model;
    send.context = context;

    ChatMessage user;
    user.id = QUuid::createUuid();
    user.role = ChatMessage::Role::user;
    user.text = text;
    user.images = images;
    user.contextSummary = context.summary;
    // Works on a copy, so the live messages stay unchanged until the new list is shown below.
    std::vector<ChatMessage> base = m_messages;
    // For Anthropic-shaped providers, a trailing tool-results or continuation message is folded
    // into the new user message: its blocks move into user.blocks and the message is dropped.
    // Otherwise closingResults supplies results for tool calls left open in the last assistant
    // message.
    if (isAnthropicShaped(provider)) {
        user.contextText = context.messageText();
        const bool folds = !base.empty()
            && (base.back().kind == ChatMessage::Kind::toolResults
                || base.back().kind == ChatMessage::Kind::continuation);
        if (folds) {
            user.blocks = base.back().blocks;
            base.pop_back();
        } else {
            user.blocks = closingResults(base);
        }
    }
    // An unset slot or an unrecognised raw value falls back to the standard style.
    send.style = fromRawValue<AssistantStyle>(responseStyle ? responseStyle() : QString())
                     .value_or(AssistantStyle::standard);
    // None for providers without agent support; otherwise the slot's answer, which is false when
    // the slot is unset.
    const std::optional<bool> agentState =
        supportsAgent(provider) ? std::optional<bool>(agentEnabled && agentEnabled()) : std::nullopt;
    user.modeNotice = AssistantWire::turnNotice(agentState, send.style);
    send.userMessageID = user.id;

    ChatMessage answer;
    answer.id = QUuid::createUuid();
    answer.role = ChatMessage::Role::assistant;
    send.answerID = answer.id;
    send.conversation = std::move(base);
    send.conversation.push_back(std::move(user));
    if (provider == AssistantProvider::ovixAI)
        send.effort = ovixAIEffort ? ovixAIEffort() : QStringLiteral("high");

    // The HTTP request is built once here. streamTurn sets the key or bearer token on a copy of it
    // for each turn.
    if (provider != AssistantProvider::chatGPT) {
        auto request = AssistantWire::request(endpoints(), provider, send.model, send.conversation, context, QString(),
                                              m_workspace.id(), requestBudget, send.effort);
        // A request that cannot be built fails before anything is shown.
        if (!request) {
            fail({ProviderError(request.error())});
            co_return AssistantSendOutcome::failed();
        }
        send.request = std::move(request).value();
    }

    // send.earlier keeps the messages from before this send. The shown list adds the user message
    // and the empty answer to the conversation.
    send.earlier = m_messages;
    std::vector<ChatMessage> shown = send.conversation;
    shown.push_back(std::move(answer));
    setMessages(std::move(shown));
    setLoading(true);
    setPhase(Phase::thinking(Clock::current().now()));
    // runTurns treats agent mode as on for the whole send when this is true, even if the slot
    // later says off.
    send.agentAtStart = supportsAgent(provider) && agentEnabled && agentEnabled();

    // m_task is built from the caller's token, and the send's waits use the token of m_task; from
    // here on hasTask() is true.
    m_task.emplace(cancel);
    send.cancel = m_task->token();
    co_return co_await runSend(std::move(send));
}

// Checks in the order the settings show them: the sign-in or key first, the model last. A
// controller destroyed during a wait yields a cancellation failure. ChatGPT without a signedIn
// function skips the sign-in check.
QCoro::Task<std::optional<AssistantController::SendFailure>>
AssistantController::missingStep(AssistantConfiguration configuration)
{
    const QPointer<AssistantController> owner(this);
    const SendFailure gone{ProviderError(ProviderCancelled{})};
    switch (configuration.provider) {
    case AssistantProvider::ovixAI:
        // Chosen only while the account is signed in, with a model of ours.
        co_return std::nullopt;
    case AssistantProvider::chatGPT:
        if (auto check = chatGPT.signedIn) {
            const Expected<void, CodexError> signedIn = co_await check();
            if (!owner)
                co_return gone;
            if (!signedIn)
                co_return SendFailure{signedIn.error()};
        }
        break;
    case AssistantProvider::openAI:
    case AssistantProvider::anthropic: {
        const AssistantKeychain keys = m_keys;
        const auto stored = co_await keys.contains(configuration.provider);
        if (!owner)
            co_return gone;
        if (!stored)
            co_return SendFailure{ProviderError(stored.error())};
        // Only a stored presence passes; any other presence asks for the key to be saved.
        if (*stored != AssistantKeychain::Presence::stored)
            co_return SendFailure{ProviderError(AssistantFailure::setup(kSaveKey))};
        break;
    }
    }
    if (textunits::isBlank(configuration.model))
        co_return SendFailure{ProviderError(AssistantFailure::setup(kChooseModel))};
    co_return std::nullopt;
}

void AssistantController::checkSetup(const AssistantConfiguration &configuration, std::function<void(bool ready)> done)
{
    runSetupCheck(QPointer<AssistantController>(this), configuration, std::move(done));
}

// Static, so the coroutine holds only a QPointer and looks at it again after the wait. While a
// send is loading, the error and note belong to that send and stay, but readiness is still
// reported; ready is false once the controller is gone.
QCoro::Task<> AssistantController::runSetupCheck(QPointer<AssistantController> owner,
                                                 AssistantConfiguration configuration,
                                                 std::function<void(bool ready)> done)
{
    const std::optional<SendFailure> missing = co_await owner->missingStep(configuration);
    const bool ready = owner && !missing;
    if (owner && !owner->m_isLoading) {
        // As a send would: an earlier error goes, the missing step shows.
        owner->setSelectedProvider(configuration.provider);
        owner->setNote(std::nullopt);
        if (missing)
            owner->fail(*missing);
        else
            owner->setError(std::nullopt);
    }
    // The answer never comes from inside checkSetup() itself.
    if (done)
        postToMainThread([done = std::move(done), ready] { done(ready); });
}

// ChatGPT needs no prepared request. For the others, a missing request ends as an invalid
// response.
QCoro::Task<AssistantSendOutcome> AssistantController::runSend(Send send)
{
    if (send.provider == AssistantProvider::chatGPT)
        co_return co_await runChatGPT(send);
    if (!send.request)
        co_return failurePath(send, {ProviderError(AssistantFailure::invalidResponse())});
    co_return co_await runTurns(send);
}

// Adds the answer's pieces to the send's answer while the controller lives.
std::function<void(const QString &)> AssistantController::textAppender(const Send &send)
{
    // Captures the QPointer and both ids by value, so the callback outlives the Send. It does
    // nothing once the controller is gone.
    return [owner = send.owner, sendID = send.id, answerID = send.answerID](const QString &chunk) {
        if (owner)
            owner->appendText(sendID, answerID, chunk);
    };
}

QCoro::Task<AssistantSendOutcome> AssistantController::runChatGPT(Send &send)
{
    QPointer<AssistantController> owner = send.owner;
    auto stream = chatGPT.stream;
    // Status from a send that is no longer current is dropped by comparing its id with
    // m_requestID.
    ChatGPTLink::StatusCallback onStatus = [owner, sendID = send.id](const std::optional<QString> &status) {
        if (owner && owner->m_requestID == sendID)
            owner->setTurnStatus(status);
    };
    auto result = co_await stream(send.model, send.conversation, send.context, textAppender(send), send.cancel,
                                  std::move(onStatus));
    // Order matters: the controller's absence first, then the send's cancellation, then the link's
    // error. A cancelled send therefore ends as a cancellation even if the stream also failed.
    if (!owner)
        co_return AssistantSendOutcome::interrupted(false);
    if (send.cancel.isCancelled())
        co_return failurePath(send, {ProviderError(ProviderCancelled{})});
    if (!result)
        co_return failurePath(send, {result.error()});
    co_return ending(send);
}

// Streams one turn of an HTTP provider, with credentials set on a copy of the prepared request.
// ovixAI takes a bearer token from the account slot; openAI and Anthropic read their key from the
// keychain. Any wait that finds the controller gone returns a cancellation.
QCoro::Task<AssistantController::TurnResult> AssistantController::streamTurn(Send &send)
{
    QPointer<AssistantController> owner = send.owner;
    const QUuid sendID = send.id;
    AssistantHTTP::TextCallback onText = textAppender(send);
    AssistantHTTP::ThinkingCallback onThinking = [owner, sendID] {
        if (owner)
            owner->providerThought(sendID);
    };
    const SendFailure gone{ProviderError(ProviderCancelled{})};
    // Copies: a closed tab takes the controller, not the turn's tools.
    AssistantHTTP http = m_http;
    const AssistantProvider provider = send.provider;

    if (provider == AssistantProvider::ovixAI) {
        const SendFailure signIn{
            ProviderError(AssistantFailure::setup(QStringLiteral("Entre na sua conta em Ajustes › Conta.")))};
        auto tokenProvider = ovixAITokenProvider;
        if (!tokenProvider)
            co_return Unexpected(signIn);
        auto unauthorized = ovixAIUnauthorized;
        // Limits renewal to one try. Trace: the first 401 asks ovixAIUnauthorized; if that renews,
        // a fresh token is fetched and sent. A second 401 skips renewal and ends as an ovixAI
        // failure with status 401.
        bool retried = false;
        for (;;) {
            auto token = co_await tokenProvider();
            if (!owner)
                co_return Unexpected(gone);
            if (!token) {
                // An expired session is shown as the sign-in step rather than as the account
                // error.
                if (token.error().kind() == AccountError::Kind::SessionExpired)
                    co_return Unexpected(signIn);
                co_return Unexpected(SendFailure{token.error()});
            }
            AssistantRequest request = *send.request;
            setHeader(request, QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token->toUtf8());
            auto result = co_await http.stream(std::move(request), provider, onText, onThinking, send.cancel);
            if (!owner)
                co_return Unexpected(gone);
            if (result)
                co_return std::move(result).value();
            const AssistantFailure *failure = result.error().failure();
            const AssistantFailure::Http *refused = failure ? failure->as<AssistantFailure::Http>() : nullptr;
            // Only HTTP refusals become ovixAI's own status failure; any other error passes
            // through unchanged.
            if (!refused)
                co_return Unexpected(SendFailure{result.error()});
            if (refused->status == 401 && !retried && unauthorized) {
                const bool renewed = co_await unauthorized(*token);
                if (!owner)
                    co_return Unexpected(gone);
                if (renewed) {
                    retried = true;
                    continue;
                }
            }
            co_return Unexpected(SendFailure{ProviderError(AssistantFailure::ovixAI(refused->status))});
        }
    }

    const AssistantKeychain keys = m_keys;
    auto key = co_await keys.read(provider);
    if (!owner)
        co_return Unexpected(gone);
    if (!key)
        co_return Unexpected(SendFailure{ProviderError(key.error())});
    if (!*key || (*key)->isEmpty()) {
        co_return Unexpected(SendFailure{ProviderError(AssistantFailure::setup(
            QStringLiteral("Salve a API key deste provedor nas configurações do assistente.")))});
    }
    AssistantRequest request = *send.request;
    // OpenAI takes the key as a bearer token; the other keyed provider takes it in x-api-key.
    if (provider == AssistantProvider::openAI)
        setHeader(request, QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + (*key)->toUtf8());
    else
        setHeader(request, QByteArrayLiteral("x-api-key"), (*key)->toUtf8());
    auto result = co_await http.stream(std::move(request), provider, onText, onThinking, send.cancel);
    if (!owner)
        co_return Unexpected(gone);
    if (!result)
        co_return Unexpected(SendFailure{result.error()});
    co_return std::move(result).value();
}

// Streams one turn per pass until a turn ends the send. After each stream, it checks in order: the
// owner, a failure, an empty turn, cancellation, staleness. It then sorts the turn by stop reason:
// a refusal or context overflow fails, cut reasons go to cutTurn, a missed run_command gets one
// nudge, tool_use with agent mode runs the tools, and anything else ends the send.
QCoro::Task<AssistantSendOutcome> AssistantController::runTurns(Send &send)
{
    const QPointer<AssistantController> owner = send.owner;
    for (;;) {
        // A continuing phase from the previous pass is kept; any other phase restarts the thinking
        // clock.
        if (m_phase.kind != Phase::Kind::continuing)
            setPhase(Phase::thinking(Clock::current().now()));
        auto streamed = co_await streamTurn(send);
        if (!owner)
            co_return AssistantSendOutcome::interrupted(false);
        if (!streamed)
            co_return failurePath(send, streamed.error());
        // Any successful stream, even one that yields no turn, marks the provider as connected.
        setAPIStatus(QStringLiteral("Conectado a ") + shortName(send.provider));
        // No turn value means nothing to sort; the send ends normally.
        if (!*streamed)
            co_return ending(send);
        if (send.cancel.isCancelled())
            co_return failurePath(send, {ProviderError(ProviderCancelled{})});
        // clear() or a newer send replaced the id, or the answer placeholder is gone, so the turn
        // is not applied.
        if (m_requestID != send.id || !holds(send.answerID))
            co_return interruption(send);

        const AssistantTurn turn = **streamed;
        const QString stopReason = turn.stopReason.value_or(QString());
        if (stopReason == QStringLiteral("refusal")) {
            SendFailure refusal{ProviderError(AssistantFailure::message(QStringLiteral("O modelo recusou este pedido.")))};
            refusal.refusal = true;
            co_return failurePath(send, refusal);
        }
        if (stopReason == QStringLiteral("model_context_window_exceeded")) {
            co_return failurePath(send, {ProviderError(AssistantFailure::message(QStringLiteral(
                                            "A resposta atingiu o limite do modelo. O texto parcial foi preservado.")))});
        }
        // cutTurn decides through `next` whether another turn streams or its outcome ends the
        // send.
        if (turn.stopReason && cutStopReasons().contains(stopReason)) {
            bool next = false;
            const AssistantSendOutcome outcome = cutTurn(send, turn, next);
            if (next)
                continue;
            co_return outcome;
        }

        if (ChatMessage *answer = mutableMessage(send.answerID)) {
            answer->blocks = turn.blocks;
            emit messagesChanged();
        }

        // At most one nudge per send. It adds a continuation message and streams another turn. The
        // nudge counts as a step, and stepLimit becomes max(50, steps): steps 3 gives 50, steps 60
        // gives 60.
        if (!send.nudged && needsNudge(turn, currentAgentState(send.provider))) {
            send.steps += 1;
            ChatMessage nudge;
            nudge.id = QUuid::createUuid();
            nudge.role = ChatMessage::Role::user;
            nudge.text = kNudgeText;
            nudge.kind = ChatMessage::Kind::continuation;
            nudge.modeNotice = AssistantWire::turnNotice(true, send.style);
            std::vector<ChatMessage> messages = m_messages;
            messages.push_back(std::move(nudge));
            setMessages(std::move(messages));
            AssistantSendOutcome failed;
            // When nextTurn returns false, the send ends with the outcome it wrote into `failed`.
            if (!nextTurn(send, failed))
                co_return failed;
            send.nudged = true;
            send.stepLimit = std::max(50, send.steps);
            continue;
        }

        const std::vector<AssistantTurn::ToolCall> calls = AssistantTurnNotes::toolCalls(turn);
        // On if it was on when the send began or is on now, so switching agent mode off mid-send
        // does not stop a tool step.
        const bool agentOn = send.agentAtStart || (agentEnabled && agentEnabled());
        if (stopReason == QStringLiteral("tool_use") && !calls.empty() && agentOn) {
            // At the step limit, each pending call still gets an error result with the stop text
            // before the send ends.
            if (send.steps == send.stepLimit) {
                std::vector<AssistantBlock> stops;
                for (const AssistantTurn::ToolCall &call : calls)
                    stops.push_back(AssistantBlock::toolResult(call.id, QStringLiteral("O agente parou depois de 50 passos."), true));
                std::vector<ChatMessage> messages = m_messages;
                messages.push_back(resultsMessage(std::move(stops), std::nullopt));
                setMessages(std::move(messages));
                setNote(QStringLiteral("O agente parou depois de 50 passos."));
                co_return ending(send);
            }
            std::vector<AssistantBlock> results = co_await runTools(send, calls);
            if (!owner)
                co_return AssistantSendOutcome::interrupted(false);
            // toolStepEnd decides through `next` whether another turn streams after the tool
            // results.
            bool next = false;
            const AssistantSendOutcome outcome = toolStepEnd(send, std::move(results), next);
            if (next)
                continue;
            co_return outcome;
        }

        // Tool calls while agent mode is off: only an answer with no text gets the explanation.
        // That text replaces the answer instead of growing it, so textEpoch is renewed.
        if (!calls.empty()) {
            ChatMessage *answer = mutableMessage(send.answerID);
            if (answer && textunits::isBlank(answer->text)) {
                answer->text = QStringLiteral("O modelo pediu para rodar um comando, mas o modo agente está desligado.");
                m_textEpoch = newTextEpoch();
                emit messagesChanged();
            }
        }
        co_return ending(send);
    }
}

} // namespace ovix
