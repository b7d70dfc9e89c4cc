#pragma once

#include "Providers/CodexChild.h"
#include "Providers/CodexError.h"
#include "Providers/CodexOutputReader.h"
#include "Providers/CodexPipeWriter.h"
#include "Providers/CodexRPC.h"
#include "Providers/CodexTextStream.h"
#include "Models/AIModel.h"
#include "Models/AssistantContext.h"
#include "Models/ChatMessage.h"
#include "Support/Cancellation.h"
#include "Support/Coroutine.h"
#include "Support/DelayedTask.h"
#include "Support/OneShot.h"
#include "Support/Result.h"
#include "Support/SharedTask.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ovix {

// The ChatGPT provider's connection to the Codex program: one app-server
// child at a time, started on first use, spoken to through one CodexRPC for
// the object's whole life.
//
// Main thread only. Work from elsewhere arrives on the main thread before it
// touches anything: the output reader and the child's end come from socket
// notifiers, the input writer's failure is posted from its thread. Every
// handler of a connection carries the generation it was made for and does
// nothing once `m_generation` has moved on, so late events of an ended child
// never reach the live one. status, isConnecting and cleanupTimeout are
// observed; their signals fire only on a real change.
//
// Releasing the object does not end the child: the shared instance lives as
// long as the application, which calls shutdown() at quit.
//
// On top of the connection: the ChatGPT sign-in through the browser, the
// model list, and the turns (CodexAssistantSignIn.cpp, CodexAssistantTurns.cpp).
// One turn runs at a time in the whole application, since every tab shares
// the one instance. The program runs read-only and without tools; a tool
// item ends the turn and the program.
class CodexAssistant : public QObject
{
    Q_OBJECT

public:
    using Outcome = Expected<void, CodexError>;
    // The turn's status while the program retries ("Reconnecting... 2/5");
    // none once the answer flows again or the turn ends. Called while a
    // notification is handled, so it only records the status.
    using StatusCallback = std::function<void(const std::optional<QString> &)>;

    // The one turn in progress. Only the main thread touches it.
    struct ActiveTurn {
        QUuid id;
        QUuid generation;
        std::optional<QString> threadID;
        std::optional<QString> turnID;
        // "thread/start" or "turn/start" may be outstanding or in effect at
        // the program without a known outcome.
        bool startPending = false;
        std::shared_ptr<CodexTextStream> continuation;
        bool isFinishing = false;
        StatusCallback onStatus;
        // The program is retrying; it has announced its last retry.
        bool retrying = false;
        bool lastRetryAnnounced = false;
    };

    // A supplied transport instead of the program, and the hooks a test or
    // another caller may want at the start.
    struct Hooks {
        std::function<void(CodexRPC &)> startTransport;
        std::function<void()> stopTransport;
        double cleanupTimeout = 5.0;
        std::function<QCoro::Task<>()> afterInitialize;
        std::function<void()> startupWaiterRegistered;
    };

    static constexpr qint64 kMaxBufferedBytes = 134'217'728;
    static constexpr qint64 kMaxBufferedMessages = 64;
    static constexpr double kInitializeTimeout = 30.0;

    // Home "AssistantCodex" under the data folder, made on first use.
    static CodexAssistant &shared();

    // The program's home folder (CODEX_HOME); its working folder is
    // home + "/Workspace".
    explicit CodexAssistant(const QString &home, QObject *parent = nullptr);
    // Over an existing connection (kept alive by the caller), with hooks.
    CodexAssistant(CodexRPC *rpc, Hooks hooks, QObject *parent = nullptr);
    ~CodexAssistant() override;

    QString status() const { return m_status; }
    bool isConnecting() const { return m_isConnecting; }
    // The sign-in page of the sign-in under way, while the browser could not
    // be opened on it: the user opens it elsewhere. None otherwise.
    const std::optional<QUrl> &signInAddress() const { return m_signInAddress; }
    double cleanupTimeout() const { return m_cleanupTimeout; }
    void setCleanupTimeout(double seconds);
    QString home() const { return m_home; }
    QString workspace() const { return m_workspace; }
    CodexRPC &rpc() const { return *m_rpc; }

    // Starts the program when none runs (callers that arrive meanwhile share
    // the one start), then sends one request. The operations of sign-in,
    // models and turns are built on this.
    QCoro::Task<Expected<QJsonObject, CodexError>> call(QString method, QJsonObject params, double timeoutSeconds,
                                                      CancellationToken cancel = {});

    // Signs in to ChatGPT through the browser; returns at once when a sign-in
    // already runs. A sign-in cancelled by the caller or after 300 s without
    // completion ends with a cancellation.
    QCoro::Task<Outcome> connect(CancellationToken cancel = {});
    // Succeeds when ChatGPT is signed in, saying so in the status; otherwise
    // the first step missing: the program itself, or the sign-in.
    QCoro::Task<Outcome> checkSignedIn(CancellationToken cancel = {});
    // Every model of the signed-in account, page after page.
    QCoro::Task<Expected<QList<AIModel>, CodexError>> models(CancellationToken cancel = {});
    // Answers one send: a fresh read-only thread, the whole conversation as
    // the input of one turn, each piece of the answer through `onText`.
    // Returns once the answer is complete and the thread let go. While the
    // program cannot reach its service, its retry messages go to `onStatus`;
    // once it waits for the network, or its last retry failed, the turn
    // fails with CodexError::offline().
    QCoro::Task<Outcome> stream(QString model, std::vector<ChatMessage> messages, AssistantContext context,
                                std::function<void(const QString &)> onText, CancellationToken cancel = {},
                                StatusCallback onStatus = {});
    // Signs out: ends a running turn first, and the program after.
    QCoro::Task<Outcome> disconnect(CancellationToken cancel = {});

    // Opens the sign-in page in the user's browser; false when nothing took
    // it, `failed` when what took it gave up afterwards (the sign-in then
    // waits with the page in signInAddress()). Only URLs that pass
    // allowedLoginURL() ever reach it.
    std::function<bool(const QUrl &, std::function<void()> failed)> openURL;

    // https, no user name or password, and one of the three sign-in hosts.
    static bool allowedLoginURL(const QUrl &url);
    static const QStringList &loginHosts();
    // The input items of one turn: the context first, then every message.
    static QJsonArray turnInput(std::span<const ChatMessage> messages, const AssistantContext &context);
    // The request never left us: the input writer refused it.
    static bool wasNotSent(const CodexError &error);

    static constexpr double kRequestTimeout = 30.0;
    static constexpr double kLoginCancelTimeout = 5.0;
    static constexpr std::chrono::seconds kLoginTimeout{300};
    static constexpr std::chrono::seconds kTurnTimeout{600};

    static QString connectingStatus() { return QStringLiteral("Conectando ao ChatGPT…"); }
    static QString browserStatus() { return QStringLiteral("Conclua a entrada no navegador…"); }
    static QString connectedStatus() { return QStringLiteral("ChatGPT conectado"); }
    static QString otherTabText() { return QStringLiteral("Aguarde a resposta ou a interrupção do ChatGPT na outra aba."); }
    static QString toolText()
    {
        return QStringLiteral("O modelo tentou usar uma ferramenta. O assistente do OVIX permite apenas respostas em texto.");
    }
    static QString turnTimeoutText() { return QStringLiteral("A resposta excedeu o tempo limite."); }
    static QString signInNeededText() { return QStringLiteral("Entre com ChatGPT nas configurações do assistente."); }

    bool hasActiveTurn() const { return m_active.has_value(); }

    // At quit: tears the connection down and ends a running child.
    void shutdown();
    // The same for the shared instance, when it was ever made.
    static void shutdownShared();

    static QJsonObject initializeParams(const QString &version);
    static QString disconnectedStatus() { return QStringLiteral("ChatGPT não conectado"); }
    static QString connectionEndedText() { return QStringLiteral("O Codex encerrou a conexão."); }

signals:
    void statusChanged();
    void isConnectingChanged();
    void signInAddressChanged();
    void cleanupTimeoutChanged();
    // A notification of the live connection, in the order it arrived.
    void notified(const QString &method, const QJsonObject &params);

private:
    using StartOutcome = Expected<void, CodexError>;
    using FailureScheduler = std::function<void(std::function<void()> work)>;

    // Cancelled when this object goes while it waits: a success leaves it alive.
    QCoro::Task<StartOutcome> start(CancellationToken cancel);
    QCoro::Task<> runStart(QUuid startID, CancellationToken cancel);
    QCoro::Task<StartOutcome> startProcess(CancellationToken cancel);
    StartOutcome launchProcess(QUuid generation);
    StartOutcome bindInput(int descriptor, FailureScheduler scheduleFailure);
    void cancelStartupWaiter(QUuid waiter, QUuid startID);
    void stop(const CodexError &error, std::optional<QUuid> generation);
    void stopped(const CodexError &error);
    void notification(const QString &method, const QJsonObject &params);
    void setStatus(const QString &status);
    void setIsConnecting(bool connecting);
    void setSignInAddress(std::optional<QUrl> address);

    // Sign-in and models.
    QCoro::Task<Outcome> signIn(CancellationToken cancel);
    enum class Account { chatGPT, none };
    QCoro::Task<Expected<Account, CodexError>> isAuthenticated(CancellationToken cancel);
    // Succeeds when ChatGPT is signed in; otherwise `signedOut`, with the
    // status saying so. The caller checks that it still exists afterwards.
    QCoro::Task<Outcome> requireChatGPT(CodexError signedOut, CancellationToken cancel);
    QCoro::Task<> cancelLogin();
    void cancelLoginLater();
    void loginCompleted(const QString &loginID, bool success);
    void accountUpdated(const QJsonObject &params);

    // Turns.
    struct Cleanup {
        SharedTask<bool> task;
        CancellationSource cancel;
    };
    QCoro::Task<Outcome> runTurn(QUuid id, QUuid generation, QString model, std::vector<ChatMessage> messages,
                                 AssistantContext context, std::function<void(const QString &)> onText,
                                 CancellationToken cancel);
    bool owns(QUuid id, QUuid generation) const;
    bool ownsUnfinished(QUuid id, QUuid generation) const;
    void beginCleanup(QUuid id, QUuid generation, std::optional<CodexError> error, bool interrupt);
    QCoro::Task<bool> cleanUp(QUuid id, QUuid generation, std::optional<QString> threadID,
                              std::optional<CodexError> error, bool interrupt, std::optional<QString> turnID,
                              bool pending, CancellationToken cancel);
    QCoro::Task<> waitForCleanup();
    QCoro::Task<> interrupt(std::optional<QString> threadID);
    void turnNotification(const QString &method, const QJsonObject &params);
    void turnError(const QJsonObject &params);
    void setTurnStatus(ActiveTurn &turn, const std::optional<QString> &status);

    QString m_status = disconnectedStatus();
    bool m_isConnecting = false;
    std::optional<QUrl> m_signInAddress;
    CodexChildHandle m_process;
    std::shared_ptr<CodexPipeWriter> m_inputWriter;
    CodexOutputReader::Handle m_output;
    std::unique_ptr<CodexRPC> m_ownedRpc;
    CodexRPC *m_rpc;
    bool m_fixtureConnected = false;
    std::function<void(CodexRPC &)> m_transportStart;
    std::function<void()> m_transportStop;
    std::function<QCoro::Task<>()> m_afterInitialize;
    std::function<void()> m_startupWaiterRegistered;
    std::map<QUuid, OneShot<StartOutcome>> m_startupWaiters;
    std::optional<CancellationSource> m_startTask;
    QUuid m_startID = QUuid::createUuid();
    double m_cleanupTimeout = 5.0;
    QUuid m_generation = QUuid::createUuid();
    std::optional<QString> m_loginID;
    std::optional<OneShot<Outcome>> m_loginContinuation;
    DelayedTask m_loginTimer{this};
    std::map<QString, bool> m_completedLogins;
    std::optional<ActiveTurn> m_active;
    DelayedTask m_turnTimer{this};
    QString m_home;
    QString m_workspace;
    std::optional<Cleanup> m_cleanupTask;
};

} // namespace ovix
