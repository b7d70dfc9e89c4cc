#include "Providers/AssistantHTTP.h"

#include "Providers/AssistantWire.h"
#include "Support/Delay.h"

#include "Printers.h"
#include "support/Await.h"
#include "support/EventLoop.h"
#include "support/HttpServer.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

using namespace ovix;
using namespace ovix::test;
using namespace std::chrono_literals;

namespace {

const QString kKey = QStringLiteral("sk-ant-test-0123456789");

// One server-sent event: an event line, a data line and the empty line.
QByteArray sse(const QByteArray &name, const QByteArray &json)
{
    return "event: " + name + "\ndata: " + json + "\n\n";
}

QByteArray textDelta(const QString &text, int index = 0)
{
    const QJsonObject event{{QStringLiteral("type"), QStringLiteral("content_block_delta")},
                            {QStringLiteral("index"), index},
                            {QStringLiteral("delta"), QJsonObject{{QStringLiteral("type"), QStringLiteral("text_delta")},
                                                                  {QStringLiteral("text"), text}}}};
    return sse("content_block_delta", QJsonDocument(event).toJson(QJsonDocument::Compact));
}

StreamChunk chunk(QByteArray bytes, bool gated = false)
{
    return StreamChunk{std::move(bytes), gated, 0};
}

AssistantFailure failureOf(const AssistantHTTP::StreamResult &result)
{
    if (result || !result.error().failure())
        return AssistantFailure::message(QStringLiteral("<no assistant failure>"));
    return *result.error().failure();
}

// What one streamed call delivered, while it runs and after.
struct Streaming {
    QStringList texts;
    int thinking = 0;
    std::optional<AssistantHTTP::StreamResult> result;
};

QCoro::Task<> runStream(AssistantHTTP &http, AssistantRequest request, AssistantProvider provider,
                        std::shared_ptr<Streaming> into, CancellationToken cancel)
{
    // Callbacks built outside the co_await expression (Support/Coroutine.h).
    AssistantHTTP::TextCallback onText = [into](const QString &text) { into->texts.append(text); };
    AssistantHTTP::ThinkingCallback onThinking = [into] { ++into->thinking; };
    auto result = co_await http.stream(std::move(request), provider, std::move(onText), std::move(onThinking), cancel);
    into->result = std::move(result);
}

class AssistantHTTPTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto started = HttpServer::start();
        ASSERT_TRUE(started) << qPrintable(started.error());
        server = std::move(*started);
        endpoints.anthropicURL = server->url();
        endpoints.openAIURL = server->url();
    }

    AssistantRequest turnRequest(AssistantProvider provider, const QString &key = kKey)
    {
        auto request = AssistantWire::authorizedRequest(endpoints, provider, QStringLiteral("messages"), key,
                                                        QStringLiteral("wrkspc_01"));
        EXPECT_TRUE(request);
        request->method = "POST";
        request->headers.append(AssistantRequest::Header{"Content-Type", "application/json"});
        request->body = R"({"stream":true})";
        return *request;
    }

    // Starts a turn; it runs while the test waits on the event loop.
    std::shared_ptr<Streaming> start(AssistantRequest request, AssistantProvider provider,
                                     CancellationToken cancel = {})
    {
        auto into = std::make_shared<Streaming>();
        running.push_back(runStream(http, std::move(request), provider, into, cancel));
        return into;
    }

    AssistantHTTP::StreamResult streamed(AssistantRequest request, AssistantProvider provider,
                                         std::shared_ptr<Streaming> *kept = nullptr)
    {
        auto into = start(std::move(request), provider);
        EXPECT_TRUE(waitUntil([&] { return into->result.has_value(); }, 60000));
        if (kept)
            *kept = into;
        return into->result.value_or(Unexpected(ProviderError(AssistantFailure::message(QStringLiteral("hung")))));
    }

    AssistantHTTP::ModelsResult listed(AssistantProvider provider, const QString &key = kKey)
    {
        return await(http.models(endpoints, provider, key, QStringLiteral("wrkspc_01")));
    }

    std::unique_ptr<HttpServer> server;
    QNetworkAccessManager network;
    AssistantHTTP http{&network};
    AssistantEndpoints endpoints;
    std::vector<QCoro::Task<>> running;
};

TEST_F(AssistantHTTPTest, AnAnthropicTurnStreamsPieceByPieceIntoATurn)
{
    const QByteArray opening =
        sse("message_start", R"({"type":"message_start","message":{"usage":{"input_tokens":12,"output_tokens":1}}})");
    const QByteArray thinking =
        sse("content_block_start",
            R"({"type":"content_block_start","index":0,"content_block":{"type":"thinking","thinking":""}})")
        + sse("content_block_delta",
              R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"Vejamos"}})")
        + sse("content_block_delta",
              R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"..."}})")
        + sse("content_block_delta",
              R"({"type":"content_block_delta","index":0,"delta":{"type":"signature_delta","signature":"sig"}})");
    const QByteArray firstText = sse(
        "content_block_start", R"({"type":"content_block_start","index":1,"content_block":{"type":"text","text":""}})")
        + textDelta(QStringLiteral("Olá, "), 1);
    // "Ação" split inside a line and inside the two bytes of "ç", with CRLF
    // line ends, a comment and a ping between.
    QByteArray accented = textDelta(QStringLiteral("Ação"), 1);
    accented.replace("\n", "\r\n");
    const qsizetype cedilla = accented.indexOf("\xc3\xa7") + 1;
    const QByteArray tool =
        sse("content_block_start",
            R"({"type":"content_block_start","index":2,"content_block":{"type":"tool_use","id":"tu_1","name":"run_command"}})")
        + sse("content_block_delta",
              R"({"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":"{\"command\":"}})")
        + sse("content_block_delta",
              R"({"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":"\"ls\"}"}})");
    const QByteArray end =
        sse("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"tool_use"},"usage":{"output_tokens":40}})")
        + sse("message_stop", R"({"type":"message_stop"})");

    ScriptedAnswer answer = ScriptedAnswer::eventStream({
        chunk(opening + thinking + firstText + accented.left(10)),
        chunk(accented.mid(10, cedilla - 10), true),
        chunk(accented.mid(cedilla) + ": keep-alive\r\n\r\n" + sse("ping", R"({"type":"ping"})")),
        chunk(tool.left(tool.size() / 2), true),
        chunk(tool.mid(tool.size() / 2) + end),
    });
    // The turn must end at the message stop, not when the server closes.
    answer.keepOpen = true;
    server->answer(answer);

    auto into = start(turnRequest(AssistantProvider::anthropic), AssistantProvider::anthropic);
    // The first text arrives while the server still holds the rest.
    ASSERT_TRUE(waitUntil([&] { return into->texts.size() == 1; }));
    EXPECT_EQ(into->texts, QStringList{QStringLiteral("Olá, ")});
    EXPECT_EQ(into->thinking, 2);
    EXPECT_FALSE(into->result);

    server->release();
    ASSERT_TRUE(waitUntil([&] { return into->texts.size() == 2; }));
    EXPECT_EQ(into->texts.last(), QStringLiteral("Ação"));
    EXPECT_FALSE(into->result);

    server->release();
    ASSERT_TRUE(waitUntil([&] { return into->result.has_value(); }));
    ASSERT_TRUE(*into->result) << into->result->error().description().toStdString();
    const AssistantTurn expected{
        {AssistantBlock::thinking(QStringLiteral("Vejamos..."), QStringLiteral("sig")),
         AssistantBlock::text(QStringLiteral("Olá, Ação")),
         AssistantBlock::toolUse(QStringLiteral("tu_1"), QStringLiteral("run_command"),
                                 QStringLiteral(R"({"command":"ls"})"))},
        QStringLiteral("tool_use"),
        {12, 40}};
    EXPECT_EQ(**into->result, expected);

    ASSERT_EQ(server->requests().size(), 1);
    const RecordedRequest &sent = server->requests().first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, QStringLiteral("/v1/messages"));
    EXPECT_EQ(sent.header("x-api-key"), kKey.toUtf8());
    EXPECT_EQ(sent.header("anthropic-workspace-id"), QByteArray("wrkspc_01"));
    EXPECT_EQ(sent.header("cookie"), std::nullopt);
    EXPECT_EQ(sent.body, R"({"stream":true})");
    // The server never closes (keepOpen): the client ended the transfer.
    EXPECT_TRUE(waitUntil([&] { return server->openStreams() == 0; }));
}

TEST_F(AssistantHTTPTest, ABodyThatEndsEarlyIsAnInterruptedStreamAfterItsTexts)
{
    server->answer(ScriptedAnswer::eventStream({
        chunk(sse("message_start", R"({"type":"message_start"})") + textDelta(QStringLiteral("um "))),
        // The last line has no line feed, so the message stop is never read.
        chunk(textDelta(QStringLiteral("dois")) + "event: message_stop\ndata: {\"type\":\"message_stop\"}"),
    }));
    std::shared_ptr<Streaming> into;
    EXPECT_EQ(failureOf(streamed(turnRequest(AssistantProvider::anthropic), AssistantProvider::anthropic, &into)),
              AssistantFailure::interruptedStream());
    EXPECT_EQ(into->texts, (QStringList{QStringLiteral("um "), QStringLiteral("dois")}));
}

TEST_F(AssistantHTTPTest, RefusedAndMalformedAnswersFailWithTheirCase)
{
    auto target = HttpServer::start();
    ASSERT_TRUE(target);
    const QByteArray location = (*target)->url().toString().toUtf8() + "/v1/messages";
    const auto errorBody = [](const QString &message) {
        return QJsonDocument(QJsonObject{{QStringLiteral("error"),
                                          QJsonObject{{QStringLiteral("message"), message}}}})
            .toJson(QJsonDocument::Compact);
    };
    const QString eightKey = QStringLiteral("sk-12345");
    const QString sevenKey = QStringLiteral("sk-1234");
    struct Case {
        const char *name;
        ScriptedAnswer answer;
        QString key;
        AssistantFailure expected;
    };
    const Case cases[] = {
        {"redirect", {302, {{"Location", location}}, {}}, kKey, AssistantFailure::http(302)},
        {"json answer", {200, {{"Content-Type", "application/json"}}, "{}"}, kKey, AssistantFailure::invalidResponse()},
        {"no content type", {200, {}, "data: x\n\n"}, kKey, AssistantFailure::invalidResponse()},
        {"error body over the bound",
         {500, {{"Content-Type", "application/json"}}, errorBody(QString(70'000, QLatin1Char('x')))},
         kKey,
         AssistantFailure::http(500)},
        {"key of 8 masked",
         {401, {{"Content-Type", "application/json"}}, errorBody(QStringLiteral("invalid x-api-key sk-12345"))},
         eightKey,
         AssistantFailure::http(401, QStringLiteral("invalid x-api-key [chave]"))},
        {"key of 7 kept",
         {401, {{"Content-Type", "application/json"}}, errorBody(QStringLiteral("invalid x-api-key sk-1234"))},
         sevenKey,
         AssistantFailure::http(401, QStringLiteral("invalid x-api-key sk-1234"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server->answer(c.answer);
        EXPECT_EQ(failureOf(streamed(turnRequest(AssistantProvider::anthropic, c.key), AssistantProvider::anthropic)),
                  c.expected);
    }
    EXPECT_EQ((*target)->connectionCount(), 0) << "a redirect is never followed";
    EXPECT_EQ(AssistantFailure::http(500).errorDescription(), QStringLiteral("O provedor devolveu HTTP 500. Tente novamente."));
}

TEST_F(AssistantHTTPTest, ALineOverTheBoundIsAnInvalidResponse)
{
    server->answer(ScriptedAnswer::eventStream({chunk("data: " + QByteArray(AssistantHTTP::kLongestLine, 'a'))}));
    EXPECT_EQ(failureOf(streamed(turnRequest(AssistantProvider::anthropic), AssistantProvider::anthropic)),
              AssistantFailure::invalidResponse());
}

TEST_F(AssistantHTTPTest, AnOpenAIStreamEndsAtItsCompletionEvent)
{
    ScriptedAnswer answer = ScriptedAnswer::eventStream({
        chunk(sse("response.created", R"({"type":"response.created"})")
              + sse("response.output_text.delta", R"({"type":"response.output_text.delta","delta":"Olá"})")
              + sse("response.output_text.delta", R"({"type":"response.output_text.delta","delta":5})")
              + sse("response.refusal.delta", R"({"type":"response.refusal.delta","delta":" não"})")
              + sse("response.output_text.delta", R"({"delta":" mundo"})") + "data: [DONE]\n\n"
              + sse("response.completed", R"({"type":"response.completed"})")),
    });
    answer.keepOpen = true;
    server->answer(answer);
    std::shared_ptr<Streaming> into;
    const auto result = streamed(turnRequest(AssistantProvider::openAI), AssistantProvider::openAI, &into);
    ASSERT_TRUE(result) << result.error().description().toStdString();
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_EQ(into->texts, (QStringList{QStringLiteral("Olá"), QStringLiteral(" não"), QStringLiteral(" mundo")}));
    EXPECT_EQ(server->requests().first().header("authorization"), "Bearer " + kKey.toUtf8());

    server->answer(ScriptedAnswer::eventStream({
        chunk(sse("response.output_text.delta", R"({"type":"response.output_text.delta","delta":"a"})")
              + sse("response.failed", R"({"type":"response.failed"})")),
    }));
    EXPECT_EQ(failureOf(streamed(turnRequest(AssistantProvider::openAI), AssistantProvider::openAI)),
              AssistantFailure::message(
                  QStringLiteral("O provedor não concluiu a resposta. Confira o modelo e os limites da conta.")));
}

TEST_F(AssistantHTTPTest, TheWholeTransferIsLimitedOnTheClock)
{
    ManualClock clock;
    Clock::install(&clock);
    ScriptedAnswer answer = ScriptedAnswer::eventStream(
        {chunk(textDelta(QStringLiteral("a"))), chunk(textDelta(QStringLiteral("b")), true)});
    answer.trickle = ": ainda aqui\n\n";
    server->answer(answer);

    auto into = start(turnRequest(AssistantProvider::anthropic), AssistantProvider::anthropic);
    ASSERT_TRUE(waitUntil([&] { return !into->texts.isEmpty(); }));
    clock.advance(AssistantHTTP::kWholeTransferLimit - 1s);
    // Still streaming just before the limit.
    server->release();
    ASSERT_TRUE(waitUntil([&] { return into->texts.size() == 2 || into->result.has_value(); }));
    EXPECT_FALSE(into->result);
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return into->result.has_value(); }));
    Clock::install(nullptr);
    ASSERT_FALSE(*into->result);
    EXPECT_EQ(into->result->error(), ProviderError(TransportFailure{TransportFailure::Kind::TimedOut}));
    EXPECT_EQ(into->result->error().description(), QStringLiteral("O provedor não respondeu a tempo."));
}

TEST_F(AssistantHTTPTest, SilenceAndCancellationEndTheStreamEachAsItself)
{
    ScriptedAnswer silent = ScriptedAnswer::eventStream({chunk(textDelta(QStringLiteral("a")))});
    silent.keepOpen = true;
    server->answer(silent);
    AssistantRequest quick = turnRequest(AssistantProvider::anthropic);
    quick.timeout = 1s;
    EXPECT_EQ(streamed(quick, AssistantProvider::anthropic).error(),
              ProviderError(TransportFailure{TransportFailure::Kind::TimedOut}));

    server->answer(silent);
    CancellationSource source;
    auto into = start(turnRequest(AssistantProvider::anthropic), AssistantProvider::anthropic, source.token());
    ASSERT_TRUE(waitUntil([&] { return !into->texts.isEmpty(); }));
    source.cancel();
    ASSERT_TRUE(waitUntil([&] { return into->result.has_value(); }));
    EXPECT_TRUE(into->result->error().isCancellation());
}

TEST_F(AssistantHTTPTest, TransportFailuresKeepTextsOfOurOwn)
{
    QTemporaryDir folder;
    auto tls = HttpServer::selfSignedTls(folder.path());
    ASSERT_TRUE(tls) << qPrintable(tls.error());
    auto secure = HttpServer::start(*tls);
    ASSERT_TRUE(secure);
    endpoints.anthropicURL = (*secure)->url();
    (*secure)->answer(ScriptedAnswer::eventStream({chunk(textDelta(QStringLiteral("a")))}));
    auto result = streamed(turnRequest(AssistantProvider::anthropic), AssistantProvider::anthropic);
    EXPECT_EQ(result.error(), ProviderError(TransportFailure{TransportFailure::Kind::SecureConnection}));
    EXPECT_EQ(result.error().description(), QStringLiteral("A conexão segura com o provedor falhou."));
    EXPECT_TRUE((*secure)->requests().isEmpty());

    // Nothing listens on a port just given up.
    const QUrl closed = server->url();
    server.reset();
    endpoints.anthropicURL = closed;
    result = streamed(turnRequest(AssistantProvider::anthropic), AssistantProvider::anthropic);
    EXPECT_EQ(result.error(), ProviderError(TransportFailure{TransportFailure::Kind::Other}));
    EXPECT_EQ(result.error().description(), QStringLiteral("A conexão com o provedor falhou."));

    const TransportFailure::Kind kinds[] = {TransportFailure::Kind::NoConnection, TransportFailure::Kind::HostNotFound};
    const QString texts[] = {QStringLiteral("Sem conexão com o provedor."),
                             QStringLiteral("Não foi possível encontrar o provedor.")};
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ProviderError(TransportFailure{kinds[i]}).description(), texts[i]);
}

TEST_F(AssistantHTTPTest, AConnectionClosedWithoutAnAnswerFailsOnceAndIsNeverSentAgain)
{
    const QByteArray eventHeaders = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n";
    const QByteArray opening =
        sse("message_start", R"({"type":"message_start","message":{"usage":{"input_tokens":1,"output_tokens":1}}})");
    const QByteArray whole =
        opening + textDelta(QStringLiteral("ok")) + sse("message_stop", R"({"type":"message_stop"})");
    const ProviderError dropped(TransportFailure{TransportFailure::Kind::Other});
    const ProviderError interrupted(AssistantFailure::interruptedStream());
    struct Case {
        const char *name;
        QByteArray sentFirst;
        ProviderError error;
        QStringList texts;
    };
    const Case cases[] = {
        {"before any byte", {}, dropped, {}},
        {"inside the status line", "HTTP/1.1 20", dropped, {}},
        {"after the headers", eventHeaders, interrupted, {}},
        {"after the headers of a sized body",
         "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: 900\r\n\r\n", dropped, {}},
        {"after half an answer", eventHeaders + opening + textDelta(QStringLiteral("meio")), interrupted,
         {QStringLiteral("meio")}},
    };
    for (const bool reused : {false, true}) {
        for (const Case &each : cases) {
            SCOPED_TRACE(std::string(each.name) + (reused ? ", on a kept-alive connection" : ""));
            auto started = HttpServer::start();
            ASSERT_TRUE(started);
            server = std::move(*started);
            endpoints.anthropicURL = server->url();
            QNetworkAccessManager fresh;
            AssistantHTTP once(&fresh);
            int expected = 1;
            if (reused) {
                // One whole answer first, so the dropped request goes out on
                // the connection Qt keeps for the next one.
                ScriptedAnswer kept(200, {{"Content-Type", "text/event-stream"}}, whole);
                kept.keepAlive = true;
                server->answer(kept);
                auto first = std::make_shared<Streaming>();
                running.push_back(runStream(once, turnRequest(AssistantProvider::anthropic),
                                            AssistantProvider::anthropic, first, {}));
                ASSERT_TRUE(waitUntil([&] { return first->result.has_value(); }, 60000));
                ASSERT_TRUE(*first->result);
                expected = 2;
            }
            server->answer(ScriptedAnswer::dropped(each.sentFirst));
            auto into = std::make_shared<Streaming>();
            running.push_back(
                runStream(once, turnRequest(AssistantProvider::anthropic), AssistantProvider::anthropic, into, {}));
            ASSERT_TRUE(waitUntil([&] { return into->result.has_value(); }, 60000));
            // Qt's own resend would come before the failure: the count is final.
            EXPECT_EQ(server->requests().size(), expected);
            EXPECT_EQ(server->requests().constLast().body, QByteArray(R"({"stream":true})"));
            ASSERT_FALSE(*into->result);
            EXPECT_EQ(into->result->error(), each.error);
            EXPECT_EQ(into->texts, each.texts);
            if (each.error == dropped) {
                EXPECT_EQ(into->result->error().description(), QStringLiteral("A conexão com o provedor falhou."));
            }

            // Trying again is the caller's own new request, which goes out.
            server->answer(ScriptedAnswer::eventStream({chunk(whole)}));
            auto again = std::make_shared<Streaming>();
            running.push_back(
                runStream(once, turnRequest(AssistantProvider::anthropic), AssistantProvider::anthropic, again, {}));
            ASSERT_TRUE(waitUntil([&] { return again->result.has_value(); }, 60000));
            EXPECT_TRUE(*again->result);
            EXPECT_EQ(server->requests().size(), expected + 1);
        }
    }
}

TEST_F(AssistantHTTPTest, AKeyWithALineBreakNeverReachesAHeader)
{
    const auto result = streamed(turnRequest(AssistantProvider::anthropic, QStringLiteral("sk-ant-1\r\nX-Evil: 1")),
                                 AssistantProvider::anthropic);
    EXPECT_EQ(failureOf(result), AssistantFailure::message(QStringLiteral("A chave não pode conter quebras de linha.")));
    EXPECT_EQ(server->connectionCount(), 0);
}

TEST_F(AssistantHTTPTest, SecretsAreTheKeyAndTheBearerToken)
{
    AssistantRequest request;
    request.headers = {{"apikey", "client-key"}, {"x-api-key", "sk-ant"}, {"Authorization", "Bearer tok en"}};
    EXPECT_EQ(AssistantHTTP::secrets(request), (QStringList{QStringLiteral("sk-ant"), QStringLiteral("tok en")}));
    request.headers = {{"Authorization", "token"}};
    EXPECT_EQ(AssistantHTTP::secrets(request), QStringList{QString()});
}

TEST_F(AssistantHTTPTest, DroppingTheSharedManagerCancelsItsStreamsAndTheNextUseMakesANewOne)
{
    AssistantHTTP shared;
    ScriptedAnswer open = ScriptedAnswer::eventStream({chunk(textDelta(QStringLiteral("a")))});
    open.keepOpen = true;
    server->answer(open);
    auto into = std::make_shared<Streaming>();
    running.push_back(runStream(shared, turnRequest(AssistantProvider::anthropic), AssistantProvider::anthropic, into, {}));
    ASSERT_TRUE(waitUntil([&] { return !into->texts.isEmpty(); }));
    QNetworkAccessManager *first = &AssistantHTTP::sharedNetwork();
    AssistantHTTP::dropSharedNetwork();
    ASSERT_TRUE(waitUntil([&] { return into->result.has_value(); }));
    EXPECT_TRUE(into->result->error().isCancellation());

    server->answer(ScriptedAnswer::eventStream(
        {chunk(textDelta(QStringLiteral("b")) + sse("message_stop", R"({"type":"message_stop"})"))}));
    auto again = std::make_shared<Streaming>();
    running.push_back(runStream(shared, turnRequest(AssistantProvider::anthropic), AssistantProvider::anthropic, again, {}));
    ASSERT_TRUE(waitUntil([&] { return again->result.has_value(); }));
    EXPECT_TRUE(*again->result);
    EXPECT_EQ(again->texts, QStringList{QStringLiteral("b")});
    Q_UNUSED(first);
    AssistantHTTP::dropSharedNetwork();
}

// ---- model lists

QByteArray modelPage(const QJsonArray &data, std::optional<bool> hasMore = {}, const QString &lastID = {})
{
    QJsonObject page{{QStringLiteral("data"), data}};
    if (hasMore)
        page.insert(QStringLiteral("has_more"), *hasMore);
    if (!lastID.isEmpty())
        page.insert(QStringLiteral("last_id"), lastID);
    return QJsonDocument(page).toJson(QJsonDocument::Compact);
}

QJsonObject modelEntry(const QString &id, const QString &name = {}, std::optional<bool> images = {})
{
    QJsonObject entry{{QStringLiteral("id"), id}};
    if (!name.isEmpty())
        entry.insert(QStringLiteral("display_name"), name);
    if (images)
        entry.insert(QStringLiteral("capabilities"),
                     QJsonObject{{QStringLiteral("image_input"), QJsonObject{{QStringLiteral("supported"), *images}}}});
    return entry;
}

ScriptedAnswer jsonAnswer(QByteArray body)
{
    return {200, {{"Content-Type", "application/json"}}, std::move(body)};
}

TEST_F(AssistantHTTPTest, AnthropicModelsArePagedDeduplicatedAndSortedByName)
{
    QLocale::setDefault(QLocale::c());
    server->answer(jsonAnswer(modelPage({modelEntry(QStringLiteral("m10"), QStringLiteral("model 10"), true),
                                         modelEntry(QStringLiteral("b1"), QStringLiteral("Beta")),
                                         QJsonObject{{QStringLiteral("display_name"), QStringLiteral("sem id")}}},
                                        true, QStringLiteral("b1"))));
    server->answer(jsonAnswer(modelPage({modelEntry(QStringLiteral("m10"), QStringLiteral("repetido")),
                                         modelEntry(QStringLiteral("m9"), QStringLiteral("model 9"), false),
                                         modelEntry(QStringLiteral("b2"), QStringLiteral("Beta")),
                                         modelEntry(QStringLiteral("raw-id"))},
                                        false, QStringLiteral("raw-id"))));
    const auto models = listed(AssistantProvider::anthropic);
    QLocale::setDefault(QLocale::system());
    ASSERT_TRUE(models) << models.error().description().toStdString();
    EXPECT_EQ(*models, (QList<AIModel>{
                           AIModel(QStringLiteral("b1"), QStringLiteral("Beta"), false),
                           AIModel(QStringLiteral("b2"), QStringLiteral("Beta"), false),
                           AIModel(QStringLiteral("m9"), QStringLiteral("model 9"), false),
                           AIModel(QStringLiteral("m10"), QStringLiteral("model 10"), true),
                           AIModel(QStringLiteral("raw-id"), std::nullopt, false),
                       }));
    ASSERT_EQ(server->requests().size(), 2);
    EXPECT_EQ(server->requests()[0].method, "GET");
    EXPECT_EQ(server->requests()[0].path, QStringLiteral("/v1/models"));
    EXPECT_TRUE(server->requests()[0].query.isEmpty());
    EXPECT_EQ(server->requests()[1].query.queryItemValue(QStringLiteral("after_id")), QStringLiteral("b1"));
    EXPECT_EQ(server->requests()[1].header("x-api-key"), kKey.toUtf8());
    EXPECT_EQ(server->requests()[1].header("anthropic-workspace-id"), QByteArray("wrkspc_01"));
}

TEST_F(AssistantHTTPTest, ARepeatedCursorEndsTheListing)
{
    server->answer(jsonAnswer(modelPage({modelEntry(QStringLiteral("a"))}, true, QStringLiteral("a"))));
    server->answer(jsonAnswer(modelPage({modelEntry(QStringLiteral("b"))}, true, QStringLiteral("a"))));
    const auto models = listed(AssistantProvider::anthropic);
    ASSERT_FALSE(models);
    EXPECT_EQ(models.error(), ProviderError(AssistantFailure::invalidResponse()));
    EXPECT_EQ(server->requests().size(), 2);
}

TEST_F(AssistantHTTPTest, AModelPagePastItsBoundIsNotReadOn)
{
    // A page that would read as a good list, if its blanks were read to the end.
    const QByteArray page = modelPage({modelEntry(QStringLiteral("gpt-a"))});
    struct Case {
        const char *name;
        qsizetype padding;
        bool listed;
    };
    const Case cases[] = {
        {"at the bound", AssistantHTTP::kLargestModelPage - page.size(), true},
        {"one byte over", AssistantHTTP::kLargestModelPage - page.size() + 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server->answer(jsonAnswer(QByteArray(c.padding, ' ') + page));
        const auto models = listed(AssistantProvider::openAI);
        if (c.listed) {
            ASSERT_TRUE(models) << models.error().description().toStdString();
            EXPECT_EQ(*models, QList<AIModel>{AIModel(QStringLiteral("gpt-a"), std::nullopt, false)});
        } else {
            ASSERT_FALSE(models);
            EXPECT_EQ(models.error(), ProviderError(AssistantFailure::invalidResponse()));
        }
    }
}

TEST_F(AssistantHTTPTest, OpenAIModelsAreOnePageAndRefusalsAreMasked)
{
    server->answer(jsonAnswer(modelPage({modelEntry(QStringLiteral("gpt-b")), modelEntry(QStringLiteral("gpt-a"))},
                                        true, QStringLiteral("gpt-a"))));
    const auto models = listed(AssistantProvider::openAI);
    ASSERT_TRUE(models);
    EXPECT_EQ(*models, (QList<AIModel>{AIModel(QStringLiteral("gpt-a"), std::nullopt, false),
                                       AIModel(QStringLiteral("gpt-b"), std::nullopt, false)}));
    EXPECT_EQ(server->requests().size(), 1);
    EXPECT_EQ(server->requests()[0].header("authorization"), "Bearer " + kKey.toUtf8());

    server->answer({401, {{"Content-Type", "application/json"}},
                    R"({"error":{"message":"Incorrect API key provided: sk-ant-test-0123456789."}})"});
    const auto refused = listed(AssistantProvider::openAI);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ProviderError(AssistantFailure::http(401, QStringLiteral("Incorrect API key provided: [chave]."))));
}

TEST(AssistantModelPage, BadBodiesFailAndEntriesWithoutATextIDAreSkipped)
{
    EXPECT_TRUE(AssistantHTTP::readModelPage("not json", {}).error().isJsonReadFailure());
    const QByteArray invalid[] = {"[]", R"({"data":{}})", R"({"data":[1]})", R"({"data":[{"id":"a"},null]})",
                                  R"({"models":[]})"};
    for (const QByteArray &body : invalid)
        EXPECT_EQ(AssistantHTTP::readModelPage(body, {}).error(), ProviderError(AssistantFailure::invalidResponse()))
            << body.constData();
    const auto page = AssistantHTTP::readModelPage(
        R"({"data":[{"id":7},{"name":"x"},{"id":"ok","display_name":3,"capabilities":{"image_input":{"supported":"yes"}}}]})",
        {});
    ASSERT_TRUE(page);
    EXPECT_EQ(*page, QList<AIModel>{AIModel(QStringLiteral("ok"), std::nullopt, false)});
}

} // namespace
