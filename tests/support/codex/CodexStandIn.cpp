// A stand-in for the Codex program in tests: speaks the app-server's line
// protocol on standard input and output. The environment filter of the
// product leaves CODEX_HOME as the only channel, so the scenario is read
// from $CODEX_HOME/scenario, and everything the stand-in is handed (its
// arguments, environment and folder) and every line it receives is appended
// to $CODEX_HOME/stand-in.log, one JSON object per line.
//
// Scenarios: normal, silent, exit, exit-on-initialize, close-output,
// garbage, server-requests, ignore-term, late-output, script, offline. In
// every scenario except silent, a request "stand-in/exit" ends the program
// unanswered and requests whose method starts with "echo/" are answered with
// their method.
//
// In the ignore-term scenario the stand-in survives both the end of its
// input (logging {"event":"running-on"} after it) and every signal another
// process may send but SIGKILL (each is logged, SIGTERM as
// {"event":"term"}), so only SIGKILL ends it.
//
// The offline scenario plays the real program without a network: signed
// in, it starts thread T1 and turn U1, then reports its retries as "error"
// notifications with "willRetry" true ("Reconnecting... 1/5" to "5/5"),
// then "Reconnecting... waiting for network", and never completes the turn.
// Its notifications carry an "emittedAtMs" of their own, as the real
// program adds such fields. It answers everything else as the script
// scenario does, and takes its steering.
//
// In the script scenario, $CODEX_HOME/script.json maps a method to a list of
// steps, one per call in order, the last one repeated once the list runs out.
// A step is an object: "before" (messages written before the answer),
// "result" (the answer's result, {} when absent), "error" (answer with this
// error instead), "hold": true (leave the request unanswered until a
// "stand-in/answer" asks for it), "after" (messages written after the
// answer). Methods the script leaves out are answered as the program would
// for a plain success ("thread/unsubscribe" with "unsubscribed"), or with
// the error -32601. Two requests steer it from the test, through the
// connection under test:
// - "stand-in/say" {"messages": [...]}: writes the messages, then answers;
// - "stand-in/answer" {"method", "result" or "error"}: answers the oldest
//   held request of that method, then this one.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

extern char **environ;

namespace {

QByteArray g_logPath;
QByteArray g_scenario;
QJsonObject g_script;
QMap<QString, int> g_calls;
QMap<QString, QList<QJsonValue>> g_held;

void appendLog(const QJsonObject &entry)
{
    const QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
    const int fd = ::open(g_logPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), std::size_t(line.size()));
    ::close(fd);
}

void say(QJsonObject message)
{
    if (g_scenario == "offline" && message.contains("method") && !message.contains("id"))
        message.insert("emittedAtMs", QDateTime::currentMSecsSinceEpoch());
    const QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line.constData(), std::size_t(line.size()));
}

// Only async-signal-safe calls: the lines are made before the signals come.
const char kTermEntry[] = "{\"event\":\"term\"}\n";
const char kLateLine[] = "{\"method\":\"stand-in/late\",\"params\":{}}\n";
char g_signalEntries[NSIG][40];

void logFromHandler(const char *entry, std::size_t length)
{
    const int fd = ::open(g_logPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, entry, length);
        ::close(fd);
    }
}

void onTerm(int)
{
    logFromHandler(kTermEntry, sizeof kTermEntry - 1);
    if (g_scenario == "late-output") {
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, kLateLine, sizeof kLateLine - 1);
        ::_exit(0);
    }
}

void onOtherSignal(int number)
{
    logFromHandler(g_signalEntries[number], std::strlen(g_signalEntries[number]));
}

// Every signal another process may send, SIGKILL and SIGSTOP aside (they
// cannot be caught) and the faults of the program itself.
void surviveSignals()
{
    struct sigaction action = {};
    action.sa_flags = SA_RESTART;
    for (int number = 1; number < 32; ++number) {
        if (number == SIGKILL || number == SIGSTOP || number == SIGSEGV || number == SIGBUS || number == SIGFPE
            || number == SIGILL || number == SIGTRAP || number == SIGSYS || number == SIGABRT)
            continue;
        std::snprintf(g_signalEntries[number], sizeof g_signalEntries[number], "{\"event\":\"signal\",\"signal\":%d}\n",
                      number);
        action.sa_handler = number == SIGTERM ? onTerm : onOtherSignal;
        sigaction(number, &action, nullptr);
    }
}

// The real program's retries without a network, after its turn started.
QJsonObject offlineScript()
{
    const auto retry = [](const QString &message) {
        return QJsonObject{{"method", "error"},
                           {"params", QJsonObject{{"threadId", "T1"},
                                                  {"turnId", "U1"},
                                                  {"willRetry", true},
                                                  {"error", QJsonObject{{"message", message},
                                                                        {"codexErrorInfo", QJsonValue::Null},
                                                                        {"additionalDetails", QJsonValue::Null}}}}}};
    };
    QJsonArray after{QJsonObject{{"method", "turn/started"},
                                 {"params", QJsonObject{{"threadId", "T1"},
                                                        {"turn", QJsonObject{{"id", "U1"}, {"status", "inProgress"}}}}}}};
    for (int attempt = 1; attempt <= 5; ++attempt)
        after.append(retry(QString("Reconnecting... %1/5").arg(attempt)));
    after.append(retry("Reconnecting... waiting for network"));
    return QJsonObject{
        {"account/read", QJsonArray{QJsonObject{{"result", QJsonObject{{"account", QJsonObject{{"type", "chatgpt"}}}}}}}},
        {"thread/start", QJsonArray{QJsonObject{{"result", QJsonObject{{"thread", QJsonObject{{"id", "T1"}}}}}}}},
        {"turn/start", QJsonArray{QJsonObject{{"result", QJsonObject{{"turn", QJsonObject{{"id", "U1"}}}}}, {"after", after}}}},
    };
}

void sendServerRequests()
{
    const char *methods[] = {
        "item/commandExecution/requestApproval", "item/fileChange/requestApproval", "item/permissions/requestApproval",
        "item/tool/requestUserInput", "tool/requestUserInput", "item/tool/call", "mcpServer/elicitation/request",
    };
    int id = 100;
    for (const char *method : methods)
        say(QJsonObject{{"id", id++}, {"method", method}, {"params", QJsonObject{{"threadId", "t"}}}});
    say(QJsonObject{{"id", "text-1"}, {"method", "item/commandExecution/requestApproval"}});
    say(QJsonObject{{"id", 200}, {"method", "item/unknown"}});
    say(QJsonObject{{"method", "stand-in/requests-sent"}, {"params", QJsonObject()}});
}

void sayAll(const QJsonValue &messages)
{
    for (const QJsonValue &message : messages.toArray())
        say(message.toObject());
}

void answer(const QJsonValue &id, const QJsonObject &step)
{
    if (step.contains("error"))
        say(QJsonObject{{"id", id}, {"error", step.value("error")}});
    else
        say(QJsonObject{{"id", id}, {"result", step.value("result").toObject()}});
}

void followScript(const QJsonValue &id, const QString &method, const QJsonObject &params)
{
    if (method == "stand-in/say") {
        sayAll(params.value("messages"));
        say(QJsonObject{{"id", id}, {"result", QJsonObject()}});
        return;
    }
    if (method == "stand-in/answer") {
        QList<QJsonValue> &held = g_held[params.value("method").toString()];
        if (!held.isEmpty())
            answer(held.takeFirst(), params);
        say(QJsonObject{{"id", id}, {"result", QJsonObject()}});
        return;
    }
    const QJsonArray steps = g_script.value(method).toArray();
    if (steps.isEmpty()) {
        if (method == "thread/unsubscribe")
            say(QJsonObject{{"id", id}, {"result", QJsonObject{{"status", "unsubscribed"}}}});
        else if (method == "account/login/cancel")
            say(QJsonObject{{"id", id}, {"result", QJsonObject{{"status", "canceled"}}}});
        else if (method == "turn/interrupt" || method == "account/logout")
            say(QJsonObject{{"id", id}, {"result", QJsonObject()}});
        else
            say(QJsonObject{{"id", id}, {"error", QJsonObject{{"code", -32601}, {"message", "unknown method"}}}});
        return;
    }
    const int call = g_calls[method]++;
    const QJsonObject step = steps.at(std::min<qsizetype>(call, steps.size() - 1)).toObject();
    sayAll(step.value("before"));
    if (step.value("hold").toBool())
        g_held[method].append(id);
    else
        answer(id, step);
    sayAll(step.value("after"));
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray home = qgetenv("CODEX_HOME");
    g_logPath = home + "/stand-in.log";
    QFile scenarioFile(QString::fromLocal8Bit(home + "/scenario"));
    if (scenarioFile.open(QIODevice::ReadOnly))
        g_scenario = scenarioFile.readAll().trimmed();
    if (g_scenario.isEmpty())
        g_scenario = "normal";

    QJsonArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QJsonObject environment;
    for (char **entry = environ; *entry; ++entry) {
        const QString text = QString::fromLocal8Bit(*entry);
        const qsizetype equals = text.indexOf(u'=');
        environment.insert(text.left(equals), text.mid(equals + 1));
    }
    appendLog(QJsonObject{{"event", "start"}, {"pid", qint64(::getpid())}, {"arguments", arguments},
                          {"environment", environment}, {"cwd", QDir::currentPath()}});

    if (g_scenario == "ignore-term") {
        surviveSignals();
    } else if (g_scenario == "late-output") {
        struct sigaction action = {};
        action.sa_handler = onTerm;
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
    }
    if (g_scenario == "exit")
        return 0;
    if (g_scenario == "script") {
        QFile scriptFile(QString::fromLocal8Bit(home + "/script.json"));
        if (scriptFile.open(QIODevice::ReadOnly))
            g_script = QJsonDocument::fromJson(scriptFile.readAll()).object();
    } else if (g_scenario == "offline") {
        g_script = offlineScript();
    }

    std::string text;
    while (std::getline(std::cin, text)) {
        const QByteArray line = QByteArray::fromStdString(text);
        appendLog(QJsonObject{{"event", "received"}, {"line", QString::fromUtf8(line)}});
        const QJsonObject message = QJsonDocument::fromJson(line).object();
        const QString method = message.value("method").toString();
        const bool isRequest = message.contains("id") && !method.isEmpty();
        if (g_scenario == "silent" || !isRequest) {
            if (method == "initialized" && g_scenario == "server-requests")
                sendServerRequests();
            continue;
        }
        const QJsonValue id = message.value("id");
        if (method == "stand-in/exit")
            return 3;
        if (method == "initialize") {
            if (g_scenario == "exit-on-initialize")
                return 4;
            if (g_scenario == "close-output") {
                ::close(STDOUT_FILENO);
                appendLog(QJsonObject{{"event", "closed-output"}});
                continue;
            }
            if (g_scenario == "garbage") {
                const char garbage[] = "this is not json\n";
                [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, garbage, sizeof garbage - 1);
                continue;
            }
            say(QJsonObject{{"id", id}, {"result", QJsonObject{{"userAgent", "stand-in"}}}});
            continue;
        }
        if (method.startsWith("echo/"))
            say(QJsonObject{{"id", id}, {"result", QJsonObject{{"method", method}}}});
        else if (g_scenario == "script" || g_scenario == "offline")
            followScript(id, method, message.value("params").toObject());
    }
    appendLog(QJsonObject{{"event", "input-closed"}});
    if (g_scenario == "ignore-term") {
        appendLog(QJsonObject{{"event", "running-on"}});
        for (;;)
            ::pause();
    }
    return 0;
}
