/*
 * Tests CodexAssistant against a real child process whose path is set through the CodexProgram
 * path preference; test::standInLog reads back what that child logged: each start, each line it
 * received, and other events. Each test writes a scenario name into the assistant's home and
 * issues calls through test::capture. It then spins the event loop until an answer arrives and
 * checks the answer, the logged launch and lines, the status text, and that child pids and file
 * descriptors are released. TearDown shuts the assistant down and waits for every logged child to
 * be reaped before dropping it. The last test runs the handshake over supplied hooks with no
 * process at all.
 */
#include "Providers/CodexAssistant.h"

#include "Platform/UserDefaults.h"
#include "Providers/CodexProgram.h"
#include "Shell/ShellLaunchPlan.h"
#include "CodexCapture.h"
#include "CodexScript.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <optional>

#include <sys/stat.h>

namespace ovix {
namespace {

using test::waitUntil;
using Answer = Expected<QJsonObject, CodexError>;

// The error every waiting call is expected to get when the child's connection ends, whether it
// exits, closes its output or is killed.
const CodexError kEnded = AssistantFailure::message(QStringLiteral("O Codex encerrou a conexão."));


// Counts this process's open descriptors through the Linux /proc listing; tests compare two counts
// taken around a connection's life.
int openDescriptorCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// Signal 0 only checks that the pid exists. A zombie still exists, so gone() turns true only after
// the child has been reaped, and ESRCH separates "no such process" from other failures.
bool gone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Alive, not merely waiting to be reaped.
bool running(qint64 pid)
{
    // The stat file no longer exists once the process is fully gone, and then the open fails and
    // the result is false.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state follows the command name in parentheses.
    const qsizetype close = line.lastIndexOf(')');
    // The command name may contain ')', so the last one is used; the state letter sits two bytes
    // after it, past a space. For "123 (codex) S …" the ')' is at index 10 and the state 'S' is at
    // 12; 'Z' and 'X' count as not running.
    return close >= 0 && line.size() > close + 2 && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
}

int modeOf(const QString &path)
{
    struct stat info;
    // Masking with 07777 keeps only the permission and special bits, so a directory with st_mode
    // 040700 gives 0700; a failed stat gives -1.
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

class CodexAssistantTest : public ::testing::Test
{
protected:
    // home is a path inside the temporary folder that is not created here, so tests can check
    // whether the assistant creates it. The path preference is set before the assistant is built,
    // and every notified method name is recorded for later checks.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        home = folder.path() + QStringLiteral("/AssistantCodex");
        UserDefaults::standard().setValue(QString::fromLatin1(CodexProgram::kPathPreference),
                                          QStringLiteral(OVIX_CODEX_STAND_IN));
        assistant = std::make_unique<CodexAssistant>(home);
        QObject::connect(assistant.get(), &CodexAssistant::notified,
                         [this](const QString &method, const QJsonObject &) { notifications.append(method); });
    }
    void TearDown() override
    {
        // Order matters here: shut down, wait until each logged child is reaped, destroy the
        // assistant, then run the event loop so resumed callers finish. Only after that are the
        // manual clock and the preference cleared.
        assistant->shutdown();
        for (const QJsonObject &start : starts())
            EXPECT_TRUE(waitUntil([&] { return gone(start.value(u"pid").toInteger()); }));
        assistant.reset();
        // Callers still waiting are resumed from the event loop; let them end.
        QCoreApplication::processEvents();
        // Uninstalls the fixture's ManualClock before the fixture destroys it; tests that never
        // installed it are unaffected.
        Clock::install(nullptr);
        UserDefaults::standard().remove(QString::fromLatin1(CodexProgram::kPathPreference));
    }

    // Creates home ahead of the assistant with the given mode, so a test can pass 0755 and check
    // that it is tightened. The scenario file is truncated each time, so the last name written
    // wins.
    void scenario(const char *name, int homeMode = 0700)
    {
        QDir().mkpath(home);
        ::chmod(home.toLocal8Bit().constData(), mode_t(homeMode));
        QFile file(home + QStringLiteral("/scenario"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(name);
    }

    // Issues the call with empty params and a default 30-second timeout; the returned slot stays
    // empty until the call's task finishes.
    std::shared_ptr<std::optional<Answer>> call(const QString &method, CancellationToken cancel = {}, double timeout = 30)
    {
        return test::capture(assistant->call(method, {}, timeout, cancel));
    }
    Answer await(const std::shared_ptr<std::optional<Answer>> &out)
    {
        EXPECT_TRUE(waitUntil([&] { return out->has_value(); }));
        // If waitUntil gives up with the slot still empty, a cancellation error is returned, so
        // the test fails on its expectations instead of reading an empty optional.
        return out->value_or(Unexpected(CodexError::cancelled()));
    }

    // Reads the log file afresh on each call, so every helper below sees the newest entries.
    QList<QJsonObject> log() const { return test::standInLog(home); }
    // Each start entry carries the child's pid, arguments, environment and working folder, as the
    // handshake test reads them.
    QList<QJsonObject> starts() const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &entry : log()) {
            if (entry.value(u"event").toString() == u"start")
                found.append(entry);
        }
        return found;
    }
    // The lines the stand-in received, as objects, oldest first.
    QList<QJsonObject> received() const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &entry : log()) {
            // The logged line is parsed back from its JSON text; a line that does not parse as an
            // object becomes an empty object.
            if (entry.value(u"event").toString() == u"received")
                found.append(QJsonDocument::fromJson(entry.value(u"line").toString().toUtf8()).object());
        }
        return found;
    }
    bool receivedMethod(const QString &method) const
    {
        for (const QJsonObject &message : received()) {
            if (message.value(u"method") == method)
                return true;
        }
        return false;
    }
    // Returns the pid of the newest launch, or -1 when none is logged. It reads the log twice,
    // once per starts() call.
    qint64 lastPid() const { return starts().isEmpty() ? -1 : starts().back().value(u"pid").toInteger(); }
    // Every child ended and reaped, every object of the ended connection gone.
    void settleEnded()
    {
        for (const QJsonObject &start : starts())
            EXPECT_TRUE(waitUntil([&] { return gone(start.value(u"pid").toInteger()); }));
        QCoreApplication::processEvents();
        // Objects queued with deleteLater are only destroyed by delivering DeferredDelete; without
        // this their descriptors would still count as open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ManualClock clock; // installed by the tests that need it; outlives TearDown
    QTemporaryDir folder;
    QString home;
    std::unique_ptr<CodexAssistant> assistant;
    QStringList notifications;
};

// Checks the exact launch: arguments, a filtered environment, the working folder, folder modes,
// and the three handshake lines.
TEST_F(CodexAssistantTest, TheHandshakeHandsTheProgramExactlyWhatItNeeds)
{
    // A 0755 home lets the test see the assistant tighten it to 0700.
    scenario("normal", 0755);
    // Set in this process only; the child's environment must not carry it.
    qputenv("OVIX_CODEX_PROBE", "must not arrive");
    const Answer answer = await(call(QStringLiteral("echo/one")));
    qunsetenv("OVIX_CODEX_PROBE");
    ASSERT_TRUE(answer.hasValue()) << answer.error().description().toStdString();
    EXPECT_EQ(answer.value(), (QJsonObject{{QStringLiteral("method"), QStringLiteral("echo/one")}}));

    ASSERT_EQ(starts().size(), 1);
    const QJsonObject start = starts().front();
    QStringList arguments;
    for (const QJsonValue &argument : start.value(u"arguments").toArray())
        arguments.append(argument.toString());
    // Fifty-two -c configuration arguments come first, and indices 52 to 55 hold the four
    // app-server arguments.
    ASSERT_EQ(arguments.size(), 56);
    EXPECT_EQ(arguments, CodexProgram::arguments());
    EXPECT_EQ(arguments[0], QStringLiteral("-c"));
    EXPECT_EQ(arguments[1], QStringLiteral("cli_auth_credentials_store=\"keyring\""));
    EXPECT_EQ(arguments[7], QStringLiteral("features.shell_tool=false"));
    EXPECT_EQ(arguments[23], QStringLiteral("features.skip_host_skill_discovery=true"));
    EXPECT_EQ(arguments[45], QStringLiteral("project_doc_max_bytes=0"));
    EXPECT_EQ(arguments.mid(52), (QStringList{"app-server", "--listen", "stdio://", "--strict-config"}));

    const QJsonObject environment = start.value(u"environment").toObject();
    const QStringList allowed{"HOME", "USER", "LOGNAME", "TMPDIR", "LANG", "LC_ALL", "DBUS_SESSION_BUS_ADDRESS",
                              "XDG_RUNTIME_DIR", "PATH", "CODEX_HOME"};
    // Every variable the child saw must appear in this allowed list; anything else inherited from
    // this process fails.
    for (const QString &name : environment.keys())
        EXPECT_TRUE(allowed.contains(name)) << name.toStdString();
    EXPECT_FALSE(environment.contains(u"OVIX_CODEX_PROBE"));
    if (qEnvironmentVariableIsSet("HOME")) {
        EXPECT_EQ(environment.value(u"HOME").toString(), qEnvironmentVariable("HOME"));
    }
    // PATH is replaced, not inherited: the program's own folder comes first, followed by the fixed
    // system list.
    EXPECT_EQ(environment.value(u"PATH").toString(),
              QFileInfo(QStringLiteral(OVIX_CODEX_STAND_IN)).absolutePath()
                  + QStringLiteral(":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"));
    EXPECT_EQ(environment.value(u"CODEX_HOME").toString(), home);
    EXPECT_EQ(start.value(u"cwd").toString(), home + QStringLiteral("/Workspace"));
    EXPECT_EQ(modeOf(home), 0700);
    EXPECT_EQ(modeOf(home + QStringLiteral("/Workspace")), 0700);

    const QList<QJsonObject> lines = received();
    // The three lines are initialize with id 1, the initialized notification with empty params,
    // then the call itself with id 2.
    ASSERT_EQ(lines.size(), 3);
    const QJsonObject clientInfo{{QStringLiteral("name"), QStringLiteral("ovix")},
                                 {QStringLiteral("title"), QStringLiteral("OVIX")},
                                 {QStringLiteral("version"), ShellIntegration::appVersion()}};
    EXPECT_EQ(lines[0], (QJsonObject{{QStringLiteral("id"), 1},
                                     {QStringLiteral("method"), QStringLiteral("initialize")},
                                     {QStringLiteral("params"), QJsonObject{{QStringLiteral("clientInfo"), clientInfo}}}}));
    EXPECT_EQ(lines[1], (QJsonObject{{QStringLiteral("method"), QStringLiteral("initialized")},
                                     {QStringLiteral("params"), QJsonObject()}}));
    EXPECT_EQ(lines[2].value(u"id").toInteger(), 2);
}

TEST_F(CodexAssistantTest, WithoutTheProgramTheStartFailsWithTheSetupTextAndCreatesNothing)
{
    // An absolute path that does not exist must fail with setup text naming that path, create no
    // home, and leave the status disconnected.
    UserDefaults::standard().setValue(QString::fromLatin1(CodexProgram::kPathPreference),
                                      folder.path() + QStringLiteral("/missing/codex"));
    const Answer answer = await(call(QStringLiteral("echo/one")));
    ASSERT_FALSE(answer.hasValue());
    EXPECT_EQ(answer.error(), CodexError(AssistantFailure::setup(
                                  QStringLiteral("Instale o Codex CLI oficial para entrar com ChatGPT. O OVIX procura ")
                                  + folder.path() + QStringLiteral("/missing/codex."))));
    EXPECT_FALSE(QFileInfo::exists(home));
    EXPECT_EQ(assistant->status(), QStringLiteral("ChatGPT não conectado"));
}

// Only an absolute path to an existing executable file is accepted. Each rejected case fails with
// the setup text built from its own preferred path.
TEST_F(CodexAssistantTest, ProgramLookup)
{
    QFile plain(folder.path() + QStringLiteral("/plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString standIn = QStringLiteral(OVIX_CODEX_STAND_IN);
    struct Case {
        const char *name;
        std::optional<QString> preferred;
        bool found;
    };
    const Case cases[] = {
        {"the set program", standIn, true},
        {"a relative path", QStringLiteral("codex"), false},
        {"a folder", folder.path(), false},
        {"a file that is not executable", plain.fileName(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto located = CodexProgram::locate(c.preferred, folder.path());
        EXPECT_EQ(located.hasValue(), c.found);
        if (c.found)
            EXPECT_EQ(located.value(), *c.preferred);
        else
            EXPECT_EQ(located.error(), AssistantFailure::setup(CodexProgram::setupText(c.preferred)));
    }
    // With no preference, the setup text lists the default locations.
    EXPECT_EQ(CodexProgram::setupText(std::nullopt),
              QStringLiteral("Instale o Codex CLI oficial para entrar com ChatGPT. O OVIX procura /usr/local/bin/codex, "
                             "/usr/bin/codex ou ~/.local/bin/codex."));
    EXPECT_EQ(CodexProgram::defaultLocations(QStringLiteral("/home/u")),
              (QStringList{"/usr/local/bin/codex", "/usr/bin/codex", "/home/u/.local/bin/codex"}));
    // The program's own folder leads PATH only when it is not there already.
    const QStringList environment =
        CodexProgram::environment(QStringLiteral("/h"), QStringLiteral("/usr/bin/codex"), {{"PATH", "/x"}, {"SECRET", "s"}});
    // /usr/bin is already in the fixed list, so the program's folder is not prepended. SECRET is
    // dropped and the given PATH /x is ignored.
    EXPECT_EQ(environment, (QStringList{"PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin", "CODEX_HOME=/h"}));
}

TEST_F(CodexAssistantTest, AStartThatFailsStopsTheConnectionAndLeavesNothingBehind)
{
    struct Case {
        const char *scenario;
        bool jsonReadFailure;
    };
    // Each scenario ends the start differently. Only garbage output yields a JSON read failure;
    // the others end the connection.
    const Case cases[] = {{"exit", false}, {"exit-on-initialize", false}, {"close-output", false}, {"garbage", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scenario);
        // Clearing the log keeps starts() and settleEnded() to this case's launch only.
        QFile::remove(home + QStringLiteral("/stand-in.log"));
        scenario(c.scenario);
        // Counted before the call, this must match exactly after settling, so a failed start
        // leaves no descriptor open.
        const int descriptors = openDescriptorCount();
        const Answer answer = await(call(QStringLiteral("echo/one")));
        ASSERT_FALSE(answer.hasValue());
        if (c.jsonReadFailure) {
            ASSERT_NE(answer.error().as<ProviderError>(), nullptr);
            EXPECT_TRUE(answer.error().as<ProviderError>()->isJsonReadFailure());
        } else {
            EXPECT_EQ(answer.error(), kEnded);
        }
        EXPECT_EQ(assistant->status(), QStringLiteral("ChatGPT não conectado"));
        settleEnded();
        EXPECT_EQ(openDescriptorCount(), descriptors);
    }
}

TEST_F(CodexAssistantTest, AnUnansweredInitializeTimesOutAndEndsTheChild)
{
    // With the manual clock, no timer fires until the test advances it.
    Clock::install(&clock);
    scenario("silent");
    auto out = call(QStringLiteral("echo/one"));
    // Waiting until initialize was read guarantees the handshake is under way before time moves.
    ASSERT_TRUE(waitUntil([&] { return receivedMethod(QStringLiteral("initialize")); }));
    // Thirty manual seconds, the timeout call() passes, must be enough for the unanswered start to
    // fail with the timed-out message.
    clock.advance(std::chrono::seconds(30));
    const Answer answer = await(out);
    ASSERT_FALSE(answer.hasValue());
    EXPECT_EQ(answer.error(), CodexError(AssistantFailure::message(
                                  QStringLiteral("O Codex não respondeu a tempo. Tente novamente."))));
    settleEnded();
}

TEST_F(CodexAssistantTest, RequestsOfTheProgramAreRefused)
{
    scenario("server-requests");
    ASSERT_TRUE(await(call(QStringLiteral("echo/one"))).hasValue());
    ASSERT_TRUE(waitUntil([&] { return notifications.contains(QStringLiteral("stand-in/requests-sent")); }));
    // The three handshake lines plus nine replies, one for each request the program sent.
    ASSERT_TRUE(waitUntil([&] { return received().size() >= 3 + 9; }));
    const QJsonObject decline{{QStringLiteral("decision"), QStringLiteral("decline")}};
    QMap<QString, QJsonObject> answers;
    // Replies are the lines without a method. They are keyed by id as text, so numeric ids and the
    // string id text-1 share one map.
    for (const QJsonObject &message : received()) {
        if (!message.contains(u"method"))
            answers.insert(message.value(u"id").toVariant().toString(), message);
    }
    const QJsonObject toolCall = CodexRPC::rejection(QStringLiteral("item/tool/call")).value();
    EXPECT_EQ(answers.value("100").value(u"result"), decline);
    EXPECT_EQ(answers.value("101").value(u"result"), decline);
    EXPECT_EQ(answers.value("102").value(u"result").toObject().value(u"scope"), QStringLiteral("turn"));
    EXPECT_EQ(answers.value("103").value(u"result"), QJsonObject({{QStringLiteral("answers"), QJsonObject()}}));
    EXPECT_EQ(answers.value("104").value(u"result"), QJsonObject({{QStringLiteral("answers"), QJsonObject()}}));
    EXPECT_EQ(answers.value("105").value(u"result"), toolCall);
    EXPECT_EQ(answers.value("106").value(u"result"), QJsonObject({{QStringLiteral("action"), QStringLiteral("decline")}}));
    EXPECT_TRUE(answers.value("text-1").value(u"id").isString());
    EXPECT_EQ(answers.value("text-1").value(u"result"), decline);
    // An unknown request gets the JSON-RPC method-not-found error code rather than a result.
    EXPECT_EQ(answers.value("200").value(u"error").toObject().value(u"code").toInt(), -32601);
}

TEST_F(CodexAssistantTest, TwoConcurrentStartsShareOneLaunch)
{
    scenario("normal");
    auto first = call(QStringLiteral("echo/one"));
    auto second = call(QStringLiteral("echo/two"));
    EXPECT_TRUE(await(first).hasValue());
    EXPECT_TRUE(await(second).hasValue());
    EXPECT_EQ(starts().size(), 1);
}

// Both calls wait on the same start. Cancelling one fails only that call and keeps the child,
// while the last cancellation ends it.
TEST_F(CodexAssistantTest, AWaiterGivingUpFailsAloneAndTheLastOneEndsTheChild)
{
    scenario("silent");
    CancellationSource cancelFirst;
    CancellationSource cancelSecond;
    auto first = call(QStringLiteral("echo/one"), cancelFirst.token());
    auto second = call(QStringLiteral("echo/two"), cancelSecond.token());
    ASSERT_TRUE(waitUntil([&] { return receivedMethod(QStringLiteral("initialize")); }));
    const qint64 pid = lastPid();

    cancelFirst.cancel();
    EXPECT_TRUE(await(first).error().isCancellation());
    // Checked right after the first call resolves: the second is still pending and the child is
    // still alive.
    EXPECT_FALSE(second->has_value());
    EXPECT_FALSE(gone(pid));

    cancelSecond.cancel();
    EXPECT_TRUE(await(second).error().isCancellation());
    EXPECT_TRUE(waitUntil([&] { return gone(pid); }));
    EXPECT_EQ(assistant->status(), QStringLiteral("ChatGPT não conectado"));
}

TEST_F(CodexAssistantTest, AChildThatIgnoresTerminationIsKilledAfterTheDelay)
{
    // The manual clock controls when the kill delay runs out.
    Clock::install(&clock);
    // This child outlives its input and every signal but SIGKILL.
    scenario("ignore-term");
    ASSERT_TRUE(await(call(QStringLiteral("echo/one"))).hasValue());
    const qint64 pid = lastPid();
    const int descriptors = openDescriptorCount();
    const auto logged = [&](QStringView event) {
        for (const QJsonObject &entry : log()) {
            if (entry.value(u"event").toString() == event)
                return true;
        }
        return false;
    };
    assistant->shutdown();
    // Termination was sent and the child logged that it kept running, so only the kill delay can
    // end it now.
    ASSERT_TRUE(waitUntil([&] { return logged(u"term") && logged(u"running-on"); }));
    EXPECT_TRUE(running(pid));
    // One millisecond short of the delay the child still runs; the final millisecond brings
    // SIGKILL.
    clock.advance(CodexChild::kKillDelay - std::chrono::milliseconds(1));
    EXPECT_TRUE(running(pid));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(waitUntil([&] { return gone(pid); }));
    // No other signal reached it, and it caught every one that can be: it
    // died by SIGKILL.
    EXPECT_FALSE(logged(u"signal"));
    settleEnded();
    // Fewer descriptors than while connected, since the ended connection's pipes are closed.
    EXPECT_LT(openDescriptorCount(), descriptors);
}

TEST_F(CodexAssistantTest, LateOutputOfAnEndedChildReachesNothing)
{
    scenario("late-output");
    ASSERT_TRUE(await(call(QStringLiteral("echo/one"))).hasValue());
    const qint64 pid = lastPid();
    assistant->shutdown();
    ASSERT_TRUE(waitUntil([&] { return gone(pid); }));
    scenario("normal");
    ASSERT_TRUE(await(call(QStringLiteral("echo/two"))).hasValue());
    EXPECT_EQ(starts().size(), 2);
    EXPECT_FALSE(notifications.contains(QStringLiteral("stand-in/late")));
}

TEST_F(CodexAssistantTest, AKilledChildFailsEveryWaitingRequestAndTheNextStartsAfresh)
{
    scenario("normal");
    ASSERT_TRUE(await(call(QStringLiteral("echo/one"))).hasValue());
    auto first = call(QStringLiteral("wait/one"));
    auto second = call(QStringLiteral("wait/two"));
    ASSERT_TRUE(waitUntil([&] { return receivedMethod(QStringLiteral("wait/two")); }));
    // Ids so far: initialize 1, echo/one 2, wait/one 3, wait/two 4.
    const qint64 lastID = assistant->rpc().lastRequestID();
    EXPECT_EQ(lastID, 4);

    ::kill(pid_t(lastPid()), SIGKILL);
    EXPECT_EQ(await(first).error(), kEnded);
    EXPECT_EQ(await(second).error(), kEnded);
    EXPECT_EQ(assistant->status(), QStringLiteral("ChatGPT não conectado"));
    settleEnded();

    // Clearing the log leaves the fresh launch as the only start entry.
    QFile::remove(home + QStringLiteral("/stand-in.log"));
    ASSERT_TRUE(await(call(QStringLiteral("echo/two"))).hasValue());
    ASSERT_EQ(starts().size(), 1);
    const QList<QJsonObject> lines = received();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.front().value(u"method"), QStringLiteral("initialize"));
    // Request ids keep counting across connections, so the new initialize gets id 5 rather than 1.
    EXPECT_EQ(lines.front().value(u"id").toInteger(), lastID + 1);
}

TEST_F(CodexAssistantTest, AChildThatExitsDuringARequestEndsTheConnection)
{
    scenario("normal");
    ASSERT_TRUE(await(call(QStringLiteral("echo/one"))).hasValue());
    const int descriptors = openDescriptorCount();
    // A request the program answers by exiting fails with the ended-connection error.
    EXPECT_EQ(await(call(QStringLiteral("stand-in/exit"))).error(), kEnded);
    settleEnded();
    EXPECT_LT(openDescriptorCount(), descriptors);
}

// Without a process, startTransport installs a write callback that answers every message carrying
// an id with an empty result.
TEST(CodexAssistantTransport, ASuppliedTransportRunsTheHandshakeWithTheHooks)
{
    CodexRPC rpc;
    QList<QJsonObject> sent;
    int registered = 0;
    bool afterInitialize = false;
    bool transportStopped = false;
    CodexAssistant::Hooks hooks;
    hooks.startTransport = [&](CodexRPC &connection) {
        connection.write = [&](const QByteArray &line) -> Expected<void, CodexError> {
            const QJsonObject message = QJsonDocument::fromJson(line).object();
            sent.append(message);
            if (message.contains(u"id")) {
                const QByteArray answer = QJsonDocument(QJsonObject{{QStringLiteral("id"), message.value(u"id")},
                                                                    {QStringLiteral("result"), QJsonObject()}})
                                              .toJson(QJsonDocument::Compact)
                                          + '\n';
                // Queued, so the answer reaches receive() after write has returned rather than
                // re-entering the connection from inside the write.
                QMetaObject::invokeMethod(
                    &connection, [&connection, answer] { (void)connection.receive(answer); }, Qt::QueuedConnection);
            }
            return {};
        };
    };
    hooks.stopTransport = [&] { transportStopped = true; };
    hooks.afterInitialize = [&]() -> QCoro::Task<> {
        afterInitialize = true;
        // afterInitialize must return a task, so it hands back one that completes at once.
        return []() -> QCoro::Task<> { co_return; }();
    };
    hooks.startupWaiterRegistered = [&] { ++registered; };
    CodexAssistant assistant(&rpc, hooks);

    const auto out = test::capture(assistant.call(QStringLiteral("model/list"), {}, 30));
    ASSERT_TRUE(waitUntil([&] { return out->has_value(); }));
    EXPECT_TRUE(out->value().hasValue());
    EXPECT_EQ(registered, 1);
    EXPECT_TRUE(afterInitialize);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].value(u"method"), QStringLiteral("initialize"));
    EXPECT_EQ(sent[1].value(u"method"), QStringLiteral("initialized"));
    EXPECT_EQ(sent[2].value(u"method"), QStringLiteral("model/list"));

    assistant.shutdown();
    EXPECT_TRUE(transportStopped);
    // Shutdown clears the write callback installed by startTransport, after calling stopTransport.
    EXPECT_FALSE(rpc.write);
    QCoreApplication::processEvents();
}

} // namespace
} // namespace ovix
