#pragma once

#include "Account/AccountError.h"
#include "Assistant/AgentCommand.h"
#include "Assistant/AgentLine.h"
#include "Assistant/AssistantErrorAction.h"
#include "Models/AIModel.h"
#include "Models/AssistantConfiguration.h"
#include "Models/AssistantContext.h"
#include "Models/AssistantProvider.h"
#include "Models/AssistantStyle.h"
#include "Models/AssistantTurn.h"
#include "Models/ChatMessage.h"
#include "Models/ImageAttachment.h"
#include "Providers/AnthropicWorkspaceStore.h"
#include "Providers/AssistantEndpoints.h"
#include "Providers/AssistantHTTP.h"
#include "Providers/AssistantKeychain.h"
#include "Providers/AssistantWire.h"
#include "Providers/CodexError.h"
#include "Support/Cancellation.h"
#include "Support/Clock.h"
#include "Support/Coroutine.h"
#include "Support/DelayedTask.h"
#include "Support/Result.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace ovix {

class CodexAssistant;

// How one send to the assistant ended.
struct AssistantSendOutcome {
    enum class Kind : std::uint8_t { interrupted, completed, failed };
    Kind kind = Kind::completed;
    bool keptMessage = false; // interrupted: the conversation holds the user's message

    static AssistantSendOutcome interrupted(bool keptMessage) { return {Kind::interrupted, keptMessage}; }
    static AssistantSendOutcome completed() { return {Kind::completed, false}; }
    static AssistantSendOutcome failed() { return {Kind::failed, false}; }
    friend bool operator==(const AssistantSendOutcome &, const AssistantSendOutcome &) = default;
};

// The ChatGPT operations as the controller needs them; a test may put its
// own in their place.
struct ChatGPTLink {
    using TextCallback = std::function<void(const QString &)>;
    // The turn's status while the program retries; none when it is over.
    using StatusCallback = std::function<void(const std::optional<QString> &)>;
    std::function<QCoro::Task<Expected<void, CodexError>>(QString model, std::vector<ChatMessage> messages,
                                                          AssistantContext context, TextCallback onText,
                                                          CancellationToken cancel, StatusCallback onStatus)>
        stream;
    std::function<QCoro::Task<Expected<QList<AIModel>, CodexError>>()> models;
    // Cancelling `cancel` ends a pending sign-in at the program.
    std::function<QCoro::Task<Expected<void, CodexError>>(CancellationToken cancel)> connect;
    std::function<QCoro::Task<Expected<void, CodexError>>()> disconnect;
    // Succeeds when ChatGPT is signed in; fails with the step that is
    // missing. None: the sign-in is not checked ahead of a turn.
    std::function<QCoro::Task<Expected<void, CodexError>>()> signedIn;

    // Through a Codex connection; once it is gone, each ends as a closed one.
    static ChatGPTLink over(CodexAssistant &account);
};

// The assistant of one tab (or of the settings screen): its conversation,
// the state the views observe, and the one send that may run at a time with
// its turn loop, plus the provider operations of the settings.
//
// Main thread only. A send is one coroutine that holds the controller
// through a QPointer and, after every wait, checks that its request identity
// is still current before it touches anything; `clear()` and every new send
// replace that identity. Observed values signal only real changes.
class AssistantController final : public QObject
{
    Q_OBJECT

public:
    // What the controller is doing now.
    struct Phase {
        enum class Kind : std::uint8_t { thinking, idle, writing, runningCommand, continuing };
        Kind kind = Kind::idle;
        Instant since{}; // thinking: when this wait began

        static Phase thinking(Instant since) { return {Kind::thinking, since}; }
        static Phase idle() { return {Kind::idle, {}}; }
        static Phase writing() { return {Kind::writing, {}}; }
        static Phase runningCommand() { return {Kind::runningCommand, {}}; }
        static Phase continuing() { return {Kind::continuing, {}}; }

        friend bool operator==(const Phase &a, const Phase &b)
        {
            return a.kind == b.kind && (a.kind != Kind::thinking || a.since == b.since);
        }
    };

    using SendDone = std::function<void(AssistantSendOutcome)>;
    using AgentDone = std::function<void(AgentCommandResult)>;
    // Runs one run_command call; `cancel` is the send's, so a stopped send
    // ends the runner's waits too.
    using AgentRunner = std::function<void(const AgentCommandRequest &, const CancellationToken &, AgentDone)>;

    static const QSet<QString> &cutStopReasons();
    static QString shortName(AssistantProvider provider);
    static QString tooLongNote(AssistantProvider provider);
    static QString unfinishedNote(AssistantProvider provider);
    // The model ids and titles of our own service, which lists no models.
    static QList<AIModel> ovixAIModels();

    explicit AssistantController(QObject *parent = nullptr);
    // With another Codex connection than the shared one.
    AssistantController(CodexAssistant &account, QObject *parent = nullptr);
    ~AssistantController() override;

    // --- observed state ---
    const std::vector<ChatMessage> &messages() const { return m_messages; }
    // While this stays the same, the messages' texts only grow at their
    // end (an answer streaming): a view that saw a text under it takes
    // what was added without comparing what came before. Any other change
    // of the messages gives a new one, unique in the process; never 0.
    std::uint64_t textEpoch() const { return m_textEpoch; }
    void setMessages(std::vector<ChatMessage> messages);
    const QList<AIModel> &models() const { return m_models; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    std::optional<AssistantErrorAction> errorAction() const { return m_errorAction; }
    const std::optional<QString> &note() const { return m_note; }
    const std::optional<QString> &runningToolUseID() const { return m_runningToolUseID; }
    Phase phase() const { return m_phase; }
    // What the running turn waits for, in the provider's words ("Reconnecting...
    // 2/5" while ChatGPT retries); none otherwise.
    const std::optional<QString> &turnStatus() const { return m_turnStatus; }
    AssistantProvider selectedProvider() const { return m_selectedProvider; }
    const QString &apiStatus() const { return m_apiStatus; }
    // None while a send runs; else the line of the last message.
    std::optional<AgentLine> agentLine() const;
    // The Codex status while signing in or with ChatGPT chosen, else apiStatus.
    QString connectionStatus() const;
    // ChatGPT's own status, the Codex connection's, whatever provider the
    // controller has: what a ChatGPT row shows.
    QString chatGPTStatus() const;
    // The Codex program last said that ChatGPT is signed in.
    bool chatGPTSignedIn() const;
    // The ChatGPT sign-in page while a sign-in waits without a browser.
    std::optional<QUrl> chatGPTSignInAddress() const;
    // A send task exists.
    bool hasTask() const { return m_task.has_value(); }

    // --- sending ---
    // Runs one user message to its end. Cancelling `cancel` cancels the send.
    QCoro::Task<AssistantSendOutcome> send(QString text, std::vector<ImageAttachment> images, AssistantContext context,
                                           AssistantConfiguration configuration, CancellationToken cancel = {});
    // Whether `configuration` can send now. When it cannot, the first step
    // still missing (the ChatGPT sign-in or the provider's key before the
    // model) shows as the error with its remedy, as a send would show it,
    // and `done` hears false; on the main thread, never before this returns.
    void checkSetup(const AssistantConfiguration &configuration, std::function<void(bool ready)> done);
    // The same for callers with callbacks: `done` hears how it ended, on the
    // main thread and never before this returns.
    void sendMessage(const QString &text, const std::vector<ImageAttachment> &images,
                     const AssistantContext &context, const AssistantConfiguration &configuration, SendDone done);
    // Stops the current send: the agent's command first, then the task.
    void cancel();
    // A new, empty conversation; a send still running ends untouched.
    void clear();
    // Drops the error and its remedy (after the sign-in the remedy asked for).
    void clearError();

    // --- provider operations ---
    // A cancelled listing leaves the models, status and error as they are
    // when it ends.
    QCoro::Task<> refreshModels(AssistantConfiguration configuration, CancellationToken cancel = {});
    // Cancelling `cancel` ends the sign-in as cancelled.
    QCoro::Task<> connectChatGPT(CancellationToken cancel = {});
    QCoro::Task<> disconnectChatGPT();
    QCoro::Task<Expected<void, AssistantFailure>> saveAPIKey(QString key, AssistantProvider provider);
    // Whether a key is stored (a plain bool in a task trips QCoro 0.8's
    // handle comparison under g++ 12, hence the keychain's own value).
    QCoro::Task<Expected<AssistantKeychain::Presence, AssistantFailure>> hasAPIKey(AssistantProvider provider);
    std::optional<QString> workspaceID() const;
    Expected<void, AssistantFailure> saveWorkspaceID(const QString &text);

    // At quit: the shared Codex connection and the shared network go.
    static void shutdown();

    // --- slots, filled by the tab, the workspace and the account store ---
    std::function<QCoro::Task<Expected<QString, AccountError>>()> ovixAITokenProvider;
    std::function<QCoro::Task<bool>(QString failedToken)> ovixAIUnauthorized;
    std::function<bool()> agentEnabled;
    AgentRunner agentRunner;
    std::function<QString()> ovixAIEffort;
    std::function<QString()> responseStyle;
    std::function<void()> agentInterrupt;
    // Where the HTTP providers live; read again for every request.
    std::function<AssistantEndpoints()> endpoints;
    ChatGPTLink chatGPT;

    AssistantRequestBudget requestBudget;

    // Streamed text is announced at most once in this time: the first
    // piece at once, the pieces after it together at the frame's end.
    static constexpr Duration kTextFrame = std::chrono::milliseconds(16);

signals:
    void messagesChanged();
    void modelsChanged();
    void isLoadingChanged();
    void errorChanged();
    void errorActionChanged();
    void noteChanged();
    void runningToolUseIDChanged();
    void phaseChanged();
    void turnStatusChanged();
    void selectedProviderChanged();
    void apiStatusChanged();
    void agentLineChanged();
    void connectionStatusChanged();
    void chatGPTStatusChanged();
    void chatGPTSignInAddressChanged();

private:
    // Why a send failed: a provider's or the account's error, the Codex
    // program's, or the send's own cancellation.
    struct SendFailure {
        std::variant<ProviderError, AccountError, CodexError> error;
        bool refusal = false;

        bool isCancellation() const;
        QString description() const;
        AssistantErrorAction action() const;
    };
    struct Send;
    using TurnResult = Expected<std::optional<AssistantTurn>, SendFailure>;

    void setModels(QList<AIModel> models);
    void setLoading(bool loading);
    void setError(std::optional<QString> error, std::optional<AssistantErrorAction> action = std::nullopt);
    void setNote(std::optional<QString> note);
    void setRunningToolUseID(std::optional<QString> id);
    void setPhase(Phase phase);
    void setTurnStatus(std::optional<QString> status);
    void setSelectedProvider(AssistantProvider provider);
    void setAPIStatus(QString status);
    void fail(const SendFailure &failure);
    // The first step `configuration` still lacks before it can send; none
    // when it can.
    QCoro::Task<std::optional<SendFailure>> missingStep(AssistantConfiguration configuration);
    static QCoro::Task<> runSetupCheck(QPointer<AssistantController> owner, AssistantConfiguration configuration,
                                       std::function<void(bool ready)> done);
    void followAccount();

    // The send, one part per file.
    QCoro::Task<AssistantSendOutcome> runSend(Send send);
    QCoro::Task<AssistantSendOutcome> runChatGPT(Send &send);
    bool nextTurn(Send &send, AssistantSendOutcome &outcome);
    QCoro::Task<AssistantSendOutcome> runTurns(Send &send);
    QCoro::Task<TurnResult> streamTurn(Send &send);
    QCoro::Task<std::vector<AssistantBlock>> runTools(Send &send, std::vector<AssistantTurn::ToolCall> calls);
    QCoro::Task<AssistantBlock> runTool(Send &send, AssistantTurn::ToolCall call);
    AssistantSendOutcome failurePath(Send &send, const SendFailure &failure);
    AssistantSendOutcome ending(Send &send, bool checkEmpty = true,
                                AssistantSendOutcome outcome = AssistantSendOutcome::completed());
    AssistantSendOutcome cutTurn(Send &send, const AssistantTurn &turn, bool &next);
    AssistantSendOutcome toolStepEnd(Send &send, std::vector<AssistantBlock> results, bool &next);
    bool progressed(const Send &send) const;
    AssistantSendOutcome finish(Send &send, AssistantSendOutcome outcome);
    AssistantSendOutcome interruption(const Send &send) const;
    Expected<AssistantRequest, AssistantFailure> nextRequest(const Send &send) const;
    void appendPlaceholder(Send &send);
    void appendText(const QUuid &sendID, const QUuid &answerID, const QString &chunk);
    void announceText();
    static std::function<void(const QString &)> textAppender(const Send &send);
    void providerThought(const QUuid &sendID);
    bool removeAnswer(const QUuid &id);
    bool holds(const QUuid &id) const;
    const ChatMessage *message(const QUuid &id) const;
    ChatMessage *mutableMessage(const QUuid &id);
    void replaceMessages(std::vector<ChatMessage> messages);
    bool currentAgentState(AssistantProvider provider) const;
    ChatMessage resultsMessage(std::vector<AssistantBlock> results, std::optional<QString> notice) const;
    std::optional<QString> agentNotice(const Send &send) const;

    static std::uint64_t newTextEpoch();
    std::vector<ChatMessage> m_messages;
    std::uint64_t m_textEpoch = newTextEpoch();
    QList<AIModel> m_models;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    std::optional<AssistantErrorAction> m_errorAction;
    std::optional<QString> m_note;
    AssistantHTTP m_http;
    AssistantKeychain m_keys;
    AnthropicWorkspaceStore m_workspace;
    CodexAssistant &m_account;
    AssistantProvider m_selectedProvider = AssistantProvider::chatGPT;
    QString m_apiStatus = QStringLiteral("Configure uma API key para começar");
    std::optional<CancellationSource> m_task;
    QUuid m_requestID = QUuid::createUuid();
    QUuid m_modelRequestID = QUuid::createUuid();
    std::optional<QString> m_runningToolUseID;
    Phase m_phase;
    std::optional<QString> m_turnStatus;
    std::optional<AssistantProvider> m_lastProvider;
    std::optional<AgentLine> m_agentLine;
    QString m_connectionStatus;
    DelayedTask m_textFrame{this};
    std::optional<Instant> m_textAnnounced;
};

// True when an answer wrote a shell command instead of calling run_command
// while agent mode was on.
bool needsNudge(const AssistantTurn &turn, bool agentOn);
// One "agent off" result for each tool call of a last assistant message.
std::vector<AssistantBlock> closingResults(const std::vector<ChatMessage> &messages);

} // namespace ovix
