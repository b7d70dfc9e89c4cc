#include "Providers/CodexRPC.h"

#include "CodexCapture.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <optional>

namespace ovix {
namespace {

using Outcome = Expected<QJsonObject, CodexError>;

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}


class CodexRPCTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::install(&clock);
        rpc.write = [this](const QByteArray &line) -> Expected<void, CodexError> {
            written.append(line);
            return {};
        };
        rpc.onNotification = [this](const QString &method, const QJsonObject &params) {
            notifications.append({method, params});
        };
    }
    void TearDown() override
    {
        // Callers still waiting are resumed from the event loop; let them end.
        rpc.failAll(CodexError::cancelled());
        settle();
        Clock::install(nullptr);
    }

    // Starts a request and returns where its outcome will land.
    std::shared_ptr<std::optional<Outcome>> start(const QString &method, double timeout = 30,
                                                  CancellationToken cancel = {})
    {
        return test::capture(rpc.request(method, QJsonObject{{QStringLiteral("k"), 1}}, timeout, cancel));
    }
    static void settle() { QCoreApplication::processEvents(); }

    ManualClock clock;
    CodexRPC rpc;
    QList<QByteArray> written;
    QList<std::pair<QString, QJsonObject>> notifications;
};

const QJsonObject kProbeResult = object(R"({"ok":true})");

struct InboundCase {
    const char *name;
    const char *inbound; // lines from the program, after our request 1 "probe"
    // What the request ends with: a result, a failure, or still waiting.
    std::optional<QJsonObject> result;
    std::optional<CodexError> failure;
    QStringList answers;                          // lines we write back, without the line feed
    QList<std::pair<QString, const char *>> seen; // notifications handed on
};

const InboundCase kInbound[] = {
    {"result object", R"({"id":1,"result":{"ok":true}})" "\n", kProbeResult, {}, {}, {}},
    {"error object", R"({"id":1,"error":{"code":-1,"message":"no"}})" "\n", {}, CodexError::rejected(), {}, {}},
    {"error null", R"({"id":1,"error":null,"result":{}})" "\n", {}, CodexError::rejected(), {}, {}},
    {"error of the keyring library",
     R"({"id":1,"error":{"code":-32603,"message":"failed to delete auth: Platform secure storage failure: locked"}})" "\n",
     {}, CodexError::rejected(CodexRejected::Cause::keyringUnavailable), {}, {}},
    {"error naming the keyring",
     R"({"id":1,"error":{"code":-32603,"message":"logout failed: Keyring unavailable"}})" "\n", {},
     CodexError::rejected(CodexRejected::Cause::keyringUnavailable), {}, {}},
    {"error naming the Secret Service",
     R"({"id":1,"error":{"message":"The name org.freedesktop.secrets was not provided by any .service files"}})" "\n",
     {}, CodexError::rejected(CodexRejected::Cause::keyringUnavailable), {}, {}},
    {"error message not text", R"({"id":1,"error":{"message":["keyring"]}})" "\n", {}, CodexError::rejected(), {}, {}},
    {"result array", R"({"id":1,"result":[1]})" "\n", {}, AssistantFailure::invalidResponse(), {}, {}},
    {"result number", R"({"id":1,"result":3})" "\n", {}, AssistantFailure::invalidResponse(), {}, {}},
    {"result null", R"({"id":1,"result":null})" "\n", {}, AssistantFailure::invalidResponse(), {}, {}},
    {"neither", R"({"id":1})" "\n", {}, AssistantFailure::invalidResponse(), {}, {}},
    {"unknown id", R"({"id":99,"result":{}})" "\n", {}, {}, {}, {}},
    {"text id without method", R"({"id":"1","result":{}})" "\n", {}, {}, {}, {}},
    {"fractional id", R"({"id":1.5,"result":{}})" "\n", {}, {}, {}, {}},
    {"notification", R"({"method":"turn/started","params":{"threadId":"t"}})" "\n", {}, {}, {},
     {{QStringLiteral("turn/started"), R"({"threadId":"t"})"}}},
    {"notification without params", R"({"method":"n"})" "\n", {}, {}, {}, {{QStringLiteral("n"), "{}"}}},
    {"notification with list params", R"({"method":"n","params":[1]})" "\n", {}, {}, {}, {{QStringLiteral("n"), "{}"}}},
    {"command approval", R"({"id":7,"method":"item/commandExecution/requestApproval","params":{}})" "\n", {}, {},
     {R"({"id":7,"result":{"decision":"decline"}})"}, {}},
    {"file change approval", R"({"id":8,"method":"item/fileChange/requestApproval"})" "\n", {}, {},
     {R"({"id":8,"result":{"decision":"decline"}})"}, {}},
    {"permissions", R"({"id":9,"method":"item/permissions/requestApproval"})" "\n", {}, {},
     {R"({"id":9,"result":{"permissions":{},"scope":"turn"}})"}, {}},
    {"item user input", R"({"id":"a","method":"item/tool/requestUserInput"})" "\n", {}, {},
     {R"({"id":"a","result":{"answers":{}}})"}, {}},
    {"user input", R"({"id":null,"method":"tool/requestUserInput"})" "\n", {}, {},
     {R"({"id":null,"result":{"answers":{}}})"}, {}},
    {"tool call", R"({"id":10,"method":"item/tool/call"})" "\n", {}, {},
     {R"({"id":10,"result":{"contentItems":[{"text":"OVIX does not execute assistant tools.","type":"inputText"}],"success":false}})"},
     {}},
    {"elicitation", R"({"id":11,"method":"mcpServer/elicitation/request"})" "\n", {}, {},
     {R"({"id":11,"result":{"action":"decline"}})"}, {}},
    {"unknown method", R"({"id":"x-1","method":"item/unknown"})" "\n", {}, {},
     {R"({"error":{"code":-32601,"message":"OVIX does not execute assistant tools."},"id":"x-1"})"}, {}},
    {"method compared exactly", R"({"id":12,"method":"Item/tool/call"})" "\n", {}, {},
     {R"({"error":{"code":-32601,"message":"OVIX does not execute assistant tools."},"id":12})"}, {}},
    {"empty lines and two messages", "\n" R"({"method":"a"})" "\n\n" R"({"id":1,"result":{"ok":true}})" "\n", kProbeResult,
     {}, {}, {{QStringLiteral("a"), "{}"}}},
};

TEST_F(CodexRPCTest, InboundMessagesHaveTheirEffects)
{
    for (const InboundCase &c : kInbound) {
        SCOPED_TRACE(c.name);
        CodexRPC connection;
        QList<QByteArray> out;
        QList<std::pair<QString, QJsonObject>> seen;
        connection.write = [&out](const QByteArray &line) -> Expected<void, CodexError> {
            out.append(line);
            return {};
        };
        connection.onNotification = [&seen](const QString &method, const QJsonObject &params) {
            seen.append({method, params});
        };
        const auto outcome = test::capture(connection.request(QStringLiteral("probe"), {}, 30, {}));
        ASSERT_EQ(out.size(), 1);
        EXPECT_EQ(out.takeFirst(), R"({"id":1,"method":"probe","params":{}})" "\n");

        EXPECT_TRUE(connection.receive(c.inbound).hasValue());
        settle();
        if (c.result) {
            ASSERT_TRUE(outcome->has_value() && (*outcome)->hasValue());
            EXPECT_EQ((*outcome)->value(), *c.result);
        } else if (c.failure) {
            ASSERT_TRUE(outcome->has_value() && !(*outcome)->hasValue());
            EXPECT_EQ((*outcome)->error(), *c.failure);
        } else {
            EXPECT_FALSE(outcome->has_value());
            EXPECT_EQ(connection.pendingCount(), 1u);
        }
        QStringList answers;
        for (const QByteArray &line : out) {
            EXPECT_TRUE(line.endsWith('\n'));
            answers.append(QString::fromUtf8(line.chopped(1)));
        }
        EXPECT_EQ(answers, c.answers);
        ASSERT_EQ(seen.size(), c.seen.size());
        for (qsizetype i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].first, c.seen[i].first);
            EXPECT_EQ(seen[i].second, object(c.seen[i].second));
        }
        connection.failAll(CodexError::cancelled());
        settle();
    }
}

TEST_F(CodexRPCTest, BadOutputFailsReceive)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        bool jsonReadFailure;
    };
    const Case cases[] = {
        {"not JSON", "not json\n", true},
        {"a list", "[1,2]\n", false},
        {"a text", "\"text\"\n", true},
        {"over the line limit", QByteArray(JSONLineParser::kLimit + 1, 'x'), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CodexRPC connection;
        const auto received = connection.receive(c.bytes);
        ASSERT_FALSE(received.hasValue());
        const ProviderError *error = received.error().as<ProviderError>();
        ASSERT_NE(error, nullptr);
        if (c.jsonReadFailure)
            EXPECT_TRUE(error->isJsonReadFailure());
        else
            EXPECT_EQ(received.error(), CodexError(AssistantFailure::invalidResponse()));
    }
}

TEST_F(CodexRPCTest, IdsCountFromOneForTheLifeOfTheConnection)
{
    auto first = start(QStringLiteral("a"));
    auto second = start(QStringLiteral("b"));
    rpc.failAll(AssistantFailure::message(QStringLiteral("O Codex encerrou a conexão.")));
    auto third = start(QStringLiteral("c"));
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(QJsonDocument::fromJson(written[0]).object().value(u"id").toInteger(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(written[1]).object().value(u"id").toInteger(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(written[2]).object().value(u"id").toInteger(), 3);
    settle();
    EXPECT_EQ(first->value().error(), CodexError(AssistantFailure::message(QStringLiteral("O Codex encerrou a conexão."))));
    EXPECT_EQ(second->value().error(), first->value().error());
    EXPECT_FALSE(third->has_value());
}

TEST_F(CodexRPCTest, WithoutATransportARequestFailsAtOnceAndLeavesNothingBehind)
{
    rpc.write = nullptr;
    auto out = start(QStringLiteral("a"));
    ASSERT_TRUE(out->has_value());
    EXPECT_EQ((*out)->error(), CodexError(AssistantFailure::message(QStringLiteral("O Codex está desconectado."))));
    EXPECT_EQ(rpc.pendingCount(), 0u);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(CodexRPCTest, TheTransportsRefusalIsPassedOnUnchanged)
{
    rpc.write = [](const QByteArray &) -> Expected<void, CodexError> {
        return Unexpected(CodexError(CodexPipeFailure::backpressure()));
    };
    auto out = start(QStringLiteral("a"));
    ASSERT_TRUE(out->has_value());
    EXPECT_EQ((*out)->error(), CodexError(CodexPipeFailure::backpressure()));
    EXPECT_EQ(rpc.pendingCount(), 0u);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(CodexRPCTest, ARequestWithoutAnswerTimesOutAndItsLateAnswerIsDropped)
{
    auto out = start(QStringLiteral("a"), 30);
    clock.advance(std::chrono::seconds(29));
    settle();
    EXPECT_FALSE(out->has_value());
    clock.advance(std::chrono::seconds(1));
    settle();
    ASSERT_TRUE(out->has_value());
    EXPECT_EQ((*out)->error(),
              CodexError(AssistantFailure::message(QStringLiteral("O Codex não respondeu a tempo. Tente novamente."))));
    EXPECT_EQ(rpc.pendingCount(), 0u);
    EXPECT_EQ(written.size(), 1);
    EXPECT_TRUE(rpc.receive(R"({"id":1,"result":{}})" "\n").hasValue());
    settle();
    EXPECT_EQ(written.size(), 1);
}

TEST_F(CodexRPCTest, ACancelledCallerFailsAloneAndItsTimeOutGoes)
{
    CancellationSource cancel;
    auto cancelled = start(QStringLiteral("a"), 30, cancel.token());
    auto other = start(QStringLiteral("b"), 30);
    EXPECT_EQ(clock.pendingCount(), 2u);
    cancel.cancel();
    settle();
    settle();
    ASSERT_TRUE(cancelled->has_value());
    EXPECT_TRUE((*cancelled)->error().isCancellation());
    EXPECT_EQ(clock.pendingCount(), 1u);
    EXPECT_TRUE(rpc.receive(R"({"id":1,"result":{}})" "\n" R"({"id":2,"result":{"ok":true}})" "\n").hasValue());
    settle();
    ASSERT_TRUE(other->has_value());
    EXPECT_EQ((*other)->value(), kProbeResult);
    EXPECT_EQ(written.size(), 2); // nothing told to the program
}

TEST_F(CodexRPCTest, AnAlreadyCancelledCallerUsesNoId)
{
    CancellationSource cancel;
    cancel.cancel();
    auto out = start(QStringLiteral("a"), 30, cancel.token());
    ASSERT_TRUE(out->has_value());
    EXPECT_TRUE((*out)->error().isCancellation());
    EXPECT_EQ(rpc.lastRequestID(), 0);
    EXPECT_TRUE(written.isEmpty());
}

TEST_F(CodexRPCTest, AServerRequestIsAnsweredBeforeTheNextMessageOfTheChunk)
{
    qsizetype writtenAtNotification = -1;
    rpc.onNotification = [&](const QString &, const QJsonObject &) { writtenAtNotification = written.size(); };
    EXPECT_TRUE(rpc.receive(R"({"id":7,"method":"item/tool/call"})" "\n" R"({"method":"after"})" "\n").hasValue());
    EXPECT_EQ(writtenAtNotification, 1);
}

TEST_F(CodexRPCTest, AServerRequestWithoutTransportStopsTheChunk)
{
    rpc.write = nullptr;
    const auto received = rpc.receive(R"({"id":7,"method":"item/tool/call"})" "\n" R"({"method":"after"})" "\n");
    ASSERT_FALSE(received.hasValue());
    EXPECT_EQ(received.error(), CodexError(AssistantFailure::message(QStringLiteral("O Codex está desconectado."))));
    EXPECT_TRUE(notifications.isEmpty());
}

TEST_F(CodexRPCTest, AHalfLineWaitsForItsRestAndFailAllDropsIt)
{
    const QByteArray first = R"({"method":"one"})" "\n";
    const QByteArray second = R"({"method":"two"})" "\n";
    EXPECT_TRUE(rpc.receive(first + second.left(5)).hasValue());
    ASSERT_EQ(notifications.size(), 1);
    EXPECT_TRUE(rpc.receive(second.mid(5)).hasValue());
    ASSERT_EQ(notifications.size(), 2);
    EXPECT_EQ(notifications[1].first, QStringLiteral("two"));

    EXPECT_TRUE(rpc.receive(second.left(5)).hasValue());
    rpc.failAll(CodexError::cancelled());
    EXPECT_TRUE(rpc.receive(first).hasValue());
    ASSERT_EQ(notifications.size(), 3);
    EXPECT_EQ(notifications[2].first, QStringLiteral("one"));
}

TEST_F(CodexRPCTest, NotificationsWithoutHandlerAreDropped)
{
    rpc.onNotification = nullptr;
    EXPECT_TRUE(rpc.receive(R"({"method":"one"})" "\n").hasValue());
}

} // namespace
} // namespace ovix
