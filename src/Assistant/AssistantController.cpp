/*
 * The controller the assistant's view observes. It holds the messages, models, loading flag,
 * error, note, phase, turn status and connection status, and each setter emits its change signal
 * only when the value differs. The connection status follows the ChatGPT account or the API
 * status, depending on the selected provider and on whether the account is connecting. The
 * constructor wires the account's signals and its own signals to followAccount so that status
 * stays current. The hooks for tokens, effort, style, endpoints and the ChatGPT link are callable
 * members given defaults here, which can be replaced. Sends report through sendMessage's posted
 * callback, and cancel and clear stop the running task.
 */
#include "Assistant/AssistantController.h"

#include "Account/AccountStore.h"
#include "Account/OVIXBackend.h"
#include "Models/OVIXAIModel.h"
#include "Platform/UserDefaults.h"
#include "Providers/CodexAssistant.h"
#include "Support/MainThread.h"

#include <atomic>

namespace ovix {

namespace {

// A task that yields the connection-ended setup failure without touching the account. It is used
// once the account object is gone.
template <class T>
QCoro::Task<Expected<T, CodexError>> codexGone()
{
    co_return Unexpected(CodexError(AssistantFailure::setup(CodexAssistant::connectionEndedText())));
}

// Awaits the send and hands its outcome to `done`.
QCoro::Task<> deliver(QCoro::Task<AssistantSendOutcome> send, AssistantController::SendDone done)
{
    const AssistantSendOutcome outcome = co_await std::move(send);
    done(outcome);
}

AssistantEndpoints standardEndpoints()
{
    // Endpoints come from the standard defaults. A missing project URL or client key becomes an
    // empty value.
    const UserDefaults &defaults = UserDefaults::standard();
    OVIXAIEndpoint ovixAI{OVIXBackend::projectURL(defaults).value_or(QUrl()),
                          OVIXBackend::clientKey(defaults).value_or(QString())};
    return AssistantEndpoints::fromDefaults(defaults, std::move(ovixAI));
}

} // namespace

ChatGPTLink ChatGPTLink::over(CodexAssistant &account)
{
    // A QPointer becomes null when the account is destroyed. Each lambda below then returns the
    // connection-ended failure instead of calling into the account.
    const QPointer<CodexAssistant> codex(&account);
    ChatGPTLink link;
    link.stream = [codex](QString model, std::vector<ChatMessage> messages, AssistantContext context,
                          TextCallback onText, CancellationToken cancel,
                          StatusCallback onStatus) -> QCoro::Task<Expected<void, CodexError>> {
        if (!codex)
            return codexGone<void>();
        return codex->stream(std::move(model), std::move(messages), std::move(context), std::move(onText),
                             std::move(cancel), std::move(onStatus));
    };
    link.models = [codex]() -> QCoro::Task<Expected<QList<AIModel>, CodexError>> {
        return codex ? codex->models() : codexGone<QList<AIModel>>();
    };
    link.connect = [codex](CancellationToken cancel) -> QCoro::Task<Expected<void, CodexError>> {
        return codex ? codex->connect(std::move(cancel)) : codexGone<void>();
    };
    link.disconnect = [codex]() -> QCoro::Task<Expected<void, CodexError>> {
        return codex ? codex->disconnect() : codexGone<void>();
    };
    link.signedIn = [codex]() -> QCoro::Task<Expected<void, CodexError>> {
        return codex ? codex->checkSignedIn() : codexGone<void>();
    };
    return link;
}

const QSet<QString> &AssistantController::cutStopReasons()
{
    static const QSet<QString> reasons{QStringLiteral("ovix_time_limit"), QStringLiteral("max_tokens")};
    return reasons;
}

QString AssistantController::shortName(AssistantProvider provider)
{
    switch (provider) {
    case AssistantProvider::openAI: return QStringLiteral("OpenAI");
    case AssistantProvider::anthropic: return QStringLiteral("Anthropic");
    case AssistantProvider::chatGPT: return QStringLiteral("ChatGPT");
    case AssistantProvider::ovixAI: return QStringLiteral("OVIX AI");
    }
    // A provider value outside the switch gives an empty name.
    return {};
}

QString AssistantController::tooLongNote(AssistantProvider provider)
{
    return QStringLiteral("A resposta foi longa demais para o ") + shortName(provider)
        + QStringLiteral(" terminar; peça um recorte menor.");
}

QString AssistantController::unfinishedNote(AssistantProvider provider)
{
    // Only Anthropic's note names the token limit and asks for less. The others suggest a lower
    // effort. For example, anthropic gives "O Anthropic não terminou a resposta antes do limite de
    // tokens. …".
    const QString rest = provider == AssistantProvider::anthropic
        ? QStringLiteral(" não terminou a resposta antes do limite de tokens. Tente de novo pedindo menos.")
        : QStringLiteral(" não terminou a resposta antes do limite. Tente de novo com esforço menor.");
    return QStringLiteral("O ") + shortName(provider) + rest;
}

QList<AIModel> AssistantController::ovixAIModels()
{
    QList<AIModel> models;
    // One model is listed for each OVIXAIModel case, in allCases order, with `false` as its third
    // argument.
    for (const OVIXAIModel model : allCases<OVIXAIModel>())
        models.append(AIModel(rawValue(model), title(model), false));
    return models;
}

AssistantController::AssistantController(QObject *parent)
    : AssistantController(CodexAssistant::shared(), parent)
{
}

AssistantController::AssistantController(CodexAssistant &account, QObject *parent)
    : QObject(parent)
    , m_workspace(UserDefaults::standard())
    , m_account(account)
{
    // The defaults are: the agent is off, the effort is "high" and the style is "standard". Tokens
    // and unauthorized replies go to the shared account store.
    ovixAITokenProvider = [] { return AccountStore::shared().validAccessToken(); };
    ovixAIUnauthorized = [](QString failedToken) { return AccountStore::shared().handleUnauthorized(failedToken); };
    agentEnabled = [] { return false; };
    ovixAIEffort = [] { return QStringLiteral("high"); };
    responseStyle = [] { return QStringLiteral("standard"); };
    endpoints = standardEndpoints;
    chatGPT = ChatGPTLink::over(account);
    // The status is taken before the connections are made, so that followAccount emits only on a
    // real change.
    m_connectionStatus = connectionStatus();
    connect(&m_account, &CodexAssistant::statusChanged, this, &AssistantController::followAccount);
    connect(&m_account, &CodexAssistant::isConnectingChanged, this, &AssistantController::followAccount);
    connect(&m_account, &CodexAssistant::statusChanged, this, &AssistantController::chatGPTStatusChanged);
    connect(&m_account, &CodexAssistant::signInAddressChanged, this, &AssistantController::chatGPTSignInAddressChanged);
    // connectionStatus also depends on the API status and on the selected provider, so changes to
    // either recompute it.
    for (auto signal : {&AssistantController::apiStatusChanged, &AssistantController::selectedProviderChanged})
        connect(this, signal, this, &AssistantController::followAccount);
}

AssistantController::~AssistantController()
{
    // The send's network transfer and waits end with it; the send itself
    // then finds the controller gone and touches nothing.
    if (m_task)
        m_task->cancel();
}

// --- observed state ---

std::uint64_t AssistantController::newTextEpoch()
{
    // The counter is shared by every controller and is atomic, so each call yields a new value,
    // starting at 1.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

void AssistantController::setMessages(std::vector<ChatMessage> messages)
{
    // An equal list changes neither the epoch nor any signal.
    if (messages == m_messages)
        return;
    m_messages = std::move(messages);
    m_textEpoch = newTextEpoch();
    emit messagesChanged();
    // The agent line depends on both the messages and the loading flag, so it is recomputed after
    // either changes.
    const std::optional<AgentLine> line = agentLine();
    if (line != m_agentLine) {
        m_agentLine = line;
        emit agentLineChanged();
    }
}

void AssistantController::replaceMessages(std::vector<ChatMessage> messages)
{
    setMessages(std::move(messages));
}

void AssistantController::setModels(QList<AIModel> models)
{
    if (models == m_models)
        return;
    m_models = std::move(models);
    emit modelsChanged();
}

void AssistantController::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
    const std::optional<AgentLine> line = agentLine();
    if (line != m_agentLine) {
        m_agentLine = line;
        emit agentLineChanged();
    }
}

void AssistantController::clearError()
{
    setError(std::nullopt);
}

void AssistantController::setError(std::optional<QString> error, std::optional<AssistantErrorAction> action)
{
    // The action is cleared along with the error, so an action never remains without an error.
    if (!error)
        action = std::nullopt;
    if (error != m_error) {
        m_error = std::move(error);
        emit errorChanged();
    }
    if (action != m_errorAction) {
        m_errorAction = action;
        emit errorActionChanged();
    }
}

void AssistantController::setNote(std::optional<QString> note)
{
    if (note == m_note)
        return;
    m_note = std::move(note);
    emit noteChanged();
}

void AssistantController::setRunningToolUseID(std::optional<QString> id)
{
    if (id == m_runningToolUseID)
        return;
    m_runningToolUseID = std::move(id);
    emit runningToolUseIDChanged();
}

void AssistantController::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void AssistantController::setTurnStatus(std::optional<QString> status)
{
    if (status == m_turnStatus)
        return;
    m_turnStatus = std::move(status);
    emit turnStatusChanged();
}

void AssistantController::setSelectedProvider(AssistantProvider provider)
{
    if (provider == m_selectedProvider)
        return;
    m_selectedProvider = provider;
    emit selectedProviderChanged();
}

void AssistantController::setAPIStatus(QString status)
{
    if (status == m_apiStatus)
        return;
    m_apiStatus = std::move(status);
    emit apiStatusChanged();
}

void AssistantController::followAccount()
{
    const QString status = connectionStatus();
    if (status == m_connectionStatus)
        return;
    m_connectionStatus = status;
    emit connectionStatusChanged();
}

std::optional<AgentLine> AssistantController::agentLine() const
{
    // There is no agent line while loading or when there are no messages. Otherwise it is derived
    // from the last message.
    if (m_isLoading || m_messages.empty())
        return std::nullopt;
    return AgentLine::after(m_messages.back());
}

QString AssistantController::connectionStatus() const
{
    // While the account is connecting, its status is shown whichever provider is selected.
    if (m_account.isConnecting() || m_selectedProvider == AssistantProvider::chatGPT)
        return m_account.status();
    return m_apiStatus;
}

QString AssistantController::chatGPTStatus() const
{
    return m_account.status();
}

bool AssistantController::chatGPTSignedIn() const
{
    return m_account.status() == CodexAssistant::connectedStatus();
}

std::optional<QUrl> AssistantController::chatGPTSignInAddress() const
{
    return m_account.signInAddress();
}

// --- failures ---

bool AssistantController::SendFailure::isCancellation() const
{
    // The error variant is visited: each alternative answers isCancellation and description
    // itself.
    return std::visit([](const auto &value) { return value.isCancellation(); }, error);
}

QString AssistantController::SendFailure::description() const
{
    return std::visit([](const auto &value) { return value.description(); }, error);
}

AssistantErrorAction AssistantController::SendFailure::action() const
{
    if (const auto *provider = std::get_if<ProviderError>(&error))
        return ovix::errorAction(*provider);
    if (const auto *codex = std::get_if<CodexError>(&error))
        return ovix::errorAction(codex->failure());
    // Any other alternative takes the action for a null failure.
    return ovix::errorAction(nullptr);
}

void AssistantController::fail(const SendFailure &failure)
{
    setError(failure.description(), failure.action());
}

// --- sending, from outside ---

void AssistantController::sendMessage(const QString &text, const std::vector<ImageAttachment> &images,
                                      const AssistantContext &context, const AssistantConfiguration &configuration,
                                      SendDone done)
{
    // A send that ends before its first wait would call back from inside
    // this call; the posted hop keeps the promise.
    SendDone later = [done = std::move(done)](AssistantSendOutcome outcome) {
        // The callback is always posted to the main thread, even when the send has already
        // finished, so `done` runs after sendMessage returns.
        postToMainThread([done, outcome] { done(outcome); });
    };
    deliver(send(text, images, context, configuration), std::move(later));
}

void AssistantController::cancel()
{
    // The task is marked first: a runner may answer from inside the
    // interrupt, and the send must then already see that it was cancelled.
    const bool commandRuns = m_runningToolUseID.has_value();
    if (m_task)
        m_task->cancel();
    // The interrupt goes out only when a tool use was running and an interrupt hook is set.
    if (commandRuns && agentInterrupt)
        agentInterrupt();
}

void AssistantController::clear()
{
    cancel();
    // After cancelling, a fresh request ID is drawn and every observed value is reset, each setter
    // emitting only what actually changes.
    m_requestID = QUuid::createUuid();
    setMessages({});
    setLoading(false);
    setError(std::nullopt);
    setNote(std::nullopt);
    // The task is released only after cancel() has marked it.
    m_task.reset();
    setRunningToolUseID(std::nullopt);
    setPhase(Phase::idle());
    setTurnStatus(std::nullopt);
}

void AssistantController::shutdown()
{
    // This acts on shared objects (the shared ChatGPT account and the shared network), not on this
    // controller alone.
    CodexAssistant::shutdownShared();
    AssistantHTTP::dropSharedNetwork();
}

} // namespace ovix
