#pragma once

#include "Providers/CodexChild.h"
#include "Providers/CodexError.h"
#include "Providers/CodexOutputReader.h"
#include "Providers/CodexPipeWriter.h"
#include "Providers/CodexRPC.h"
#include "Support/Cancellation.h"
#include "Support/Coroutine.h"
#include "Support/OneShot.h"
#include "Support/Result.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>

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
class CodexAssistant : public QObject
{
    Q_OBJECT

public:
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
    void cleanupTimeoutChanged();
    // A notification of the live connection, in the order it arrived.
    void notified(const QString &method, const QJsonObject &params);

private:
    using StartOutcome = Expected<void, CodexError>;
    using FailureScheduler = std::function<void(std::function<void()> work)>;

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

    QString m_status = disconnectedStatus();
    bool m_isConnecting = false;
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
    QString m_home;
    QString m_workspace;
};

} // namespace ovix
