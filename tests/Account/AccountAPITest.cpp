/*
 * Tests `AccountAPI` against a local `HttpServer` whose answers are queued in order and whose
 * received requests are recorded. Each fixture test points the backend URL and client key
 * preferences at that server. The checks cover the requests for sign-in, refresh and sign-out; how
 * refused or unreadable answers map to `AccountError`; the bound on answer size; tokens that could
 * split a header; session decoding and stored-session coding; offline, cancellation, redirect and
 * TLS failures; and which backend URLs count as usable.
 */
#include "Account/AccountAPI.h"
#include "Account/OVIXBackend.h"
#include "Platform/UserDefaults.h"
#include "Support/Uuid.h"

#include "support/Await.h"
#include "support/EventLoop.h"
#include "support/HttpServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

using namespace ovix;
using namespace ovix::test;
using namespace std::chrono_literals;

namespace {

// Sent as the apikey header and checked on every request below. Any text without blanks passes the
// configuration check (compare the "key with blanks" case).
const QString kClientKey = QStringLiteral("sb_publishable_local_test_key_0123456789abcdef");
// The same identifier as the id text in `tokenAnswer`; stored sessions write it in uppercase
// without braces.
const QUuid kUserID = QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));

// The answer of a sign-in, with members replaced or `removed`.
QByteArray tokenAnswer(const QJsonObject &extra = {}, const QStringList &removed = {})
{
    // The base answer carries every member a session needs, and each test varies it only through
    // `extra` and `removed`.
    QJsonObject answer{
        {QStringLiteral("access_token"), QStringLiteral("access-1")},
        {QStringLiteral("refresh_token"), QStringLiteral("refresh-1")},
        {QStringLiteral("expires_in"), 3600},
        {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff")},
                                             {QStringLiteral("email"), QStringLiteral("ana@example.com")}}},
    };
    // `insert` replaces a member that already exists, so `extra` can override a base value or
    // change its type.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        answer.insert(it.key(), it.value());
    for (const QString &key : removed)
        answer.remove(key);
    // Compact output keeps the size fixed, which lets later tests pad a body to exactly the size
    // bound.
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

class AccountAPITest : public ::testing::Test
{
protected:
    // A fresh server runs for each test. An ASSERT failure here ends the test before its body
    // runs.
    void SetUp() override
    {
        auto started = HttpServer::start();
        ASSERT_TRUE(started) << qPrintable(started.error());
        server = std::move(*started);
        configure(server->url().toString(), kClientKey);
    }

    void configure(const QString &url, const QString &key)
    {
        preferences.setValue(QString::fromLatin1(OVIXBackend::kBackendURLKey), url);
        preferences.setValue(QString::fromLatin1(OVIXBackend::kClientKeyKey), key);
    }

    // The password has leading and trailing blanks, a quote and a non-ASCII letter, so the body
    // check can confirm it is sent unchanged.
    AccountResult signIn(AccountAPI &client, CancellationToken cancel = {})
    {
        return await(client.signIn(QStringLiteral("ana@example.com"), QStringLiteral(" p\"ss wörd "), cancel));
    }

    // Members are built in declaration order, so the folder and the preferences exist before `api`
    // takes references to them. `server` is destroyed first.
    QTemporaryDir folder;
    UserDefaults preferences{folder.filePath(QStringLiteral("preferences.json"))};
    QNetworkAccessManager network;
    AccountAPI api{network, preferences};
    std::unique_ptr<HttpServer> server;
};

TEST_F(AccountAPITest, SignInSendsOnePasswordGrantAndReadsTheSession)
{
    server->answer({200, {{"Content-Type", "application/json"}}, tokenAnswer()});
    // The expiry has to fall 3600 s after some moment between `before` and `after`.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const AccountResult result = signIn(api);
    const QDateTime after = QDateTime::currentDateTimeUtc();

    ASSERT_TRUE(result) << qPrintable(result.error().description());
    EXPECT_EQ(result->accessToken, QStringLiteral("access-1"));
    EXPECT_EQ(result->refreshToken, QStringLiteral("refresh-1"));
    EXPECT_EQ(result->user, (AccountUser{kUserID, QStringLiteral("ana@example.com")}));
    EXPECT_GE(result->expiresAt, before.addSecs(3600));
    EXPECT_LE(result->expiresAt, after.addSecs(3600));

    ASSERT_EQ(server->requests().size(), 1);
    const RecordedRequest &sent = server->requests().front();
    EXPECT_EQ(sent.method, QByteArray("POST"));
    EXPECT_EQ(sent.path, QStringLiteral("/auth/v1/token"));
    // The grant travels in the query, while the credentials go in the JSON body.
    EXPECT_EQ(sent.query.toString(), QStringLiteral("grant_type=password"));
    EXPECT_EQ(sent.header("apikey"), kClientKey.toLatin1());
    EXPECT_EQ(sent.header("content-type"), QByteArray("application/json"));
    // A sign-in carries neither a bearer nor a cookie, only the client key.
    EXPECT_FALSE(sent.header("authorization"));
    EXPECT_FALSE(sent.header("cookie"));
    const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
    EXPECT_EQ(body, (QJsonObject{{QStringLiteral("email"), QStringLiteral("ana@example.com")},
                                 {QStringLiteral("password"), QStringLiteral(" p\"ss wörd ")}}));
}

TEST_F(AccountAPITest, RefreshSendsTheRefreshGrant)
{
    server->answer({200, {}, tokenAnswer()});
    const AccountResult result = await(api.refresh(QStringLiteral("refresh-0"), {}));
    ASSERT_TRUE(result);
    ASSERT_EQ(server->requests().size(), 1);
    const RecordedRequest &sent = server->requests().front();
    EXPECT_EQ(sent.path, QStringLiteral("/auth/v1/token"));
    EXPECT_EQ(sent.query.toString(), QStringLiteral("grant_type=refresh_token"));
    EXPECT_EQ(sent.header("apikey"), kClientKey.toLatin1());
    EXPECT_FALSE(sent.header("authorization"));
    EXPECT_EQ(QJsonDocument::fromJson(sent.body).object(),
              (QJsonObject{{QStringLiteral("refresh_token"), QStringLiteral("refresh-0")}}));
}

TEST_F(AccountAPITest, SignOutSendsTheBearerAndOnlyLogsARefusal)
{
    LogCapture log("dev.ovix.terminal.account");
    server->answer({204, {}, {}});
    // Queued answers are used in order: 204 for the first sign-out and 401 for the second. Only
    // the refusal is logged.
    server->answer({401, {}, R"({"msg":"bad jwt"})"});
    await(api.signOut(QStringLiteral("access-9")));
    EXPECT_TRUE(log.lines().isEmpty());
    await(api.signOut(QString()));
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("sign out answered HTTP 401")});

    ASSERT_EQ(server->requests().size(), 2);
    const RecordedRequest &sent = server->requests().front();
    EXPECT_EQ(sent.path, QStringLiteral("/auth/v1/logout"));
    EXPECT_EQ(sent.query.toString(), QStringLiteral("scope=local"));
    EXPECT_EQ(sent.header("authorization"), QByteArray("Bearer access-9"));
    EXPECT_EQ(sent.header("apikey"), kClientKey.toLatin1());
    EXPECT_FALSE(sent.header("content-type"));
    EXPECT_TRUE(sent.body.isEmpty());
    // Even an empty token goes out as a bearer.
    EXPECT_EQ(server->requests().at(1).header("authorization"), QByteArray("Bearer"));
    // The token never appears in the log.
    EXPECT_FALSE(log.anyContains(QStringLiteral("access-9")));
}

TEST_F(AccountAPITest, ASignOutTokenThatWouldSplitTheHeaderIsNeverSent)
{
    LogCapture log("dev.ovix.terminal.account");
    const QString tokens[] = {
        QStringLiteral("access-9\r\nX-Injected: yes"),
        QStringLiteral("access-9\nX-Injected: yes"),
        QStringLiteral("access-9\rX-Injected: yes"),
        QString::fromUtf8("access\0-9", 9),
    };
    // Each token holds a CR, an LF or a NUL. The queued 204 answers stay unused.
    for (const QString &token : tokens) {
        server->answer({204, {}, {}});
        await(api.signOut(token));
    }
    // Zero connections shows the token is refused before any socket opens, not just before the
    // request is written.
    EXPECT_EQ(server->connectionCount(), 0);
    EXPECT_TRUE(server->requests().isEmpty());
    EXPECT_EQ(log.lines(), QStringList(qsizetype(std::size(tokens)),
                                       QStringLiteral("sign out not sent: the access token holds a line break")));
    EXPECT_FALSE(log.anyContains(QStringLiteral("X-Injected")));
}

TEST_F(AccountAPITest, RefusedTokenAnswersMapToTheirErrors)
{
    using Grant = AccountAPI::Grant;
    // Each case queues one answer and makes one request with `grant`.
    struct Case {
        Grant grant;
        int status;
        QByteArray body;
        AccountError expected;
    };
    // What the table shows: a 429 status wins over the body; message text matches
    // case-insensitively but error codes match exactly ("Session_Expired" stays a server error);
    // on refresh, 401, 403 and invalid_grant mean an expired session; on sign-in, 401 stays a
    // server error.
    const Case cases[] = {
        {Grant::Password, 400, R"({"error":"invalid_grant","error_description":"Invalid LOGIN credentials"})", AccountError::invalidCredentials()},
        {Grant::Password, 400, R"({"error":"invalid_grant","error_description":"Something else"})", AccountError::server(400)},
        {Grant::Password, 400, R"({"error_code":"invalid_credentials","msg":"whatever"})", AccountError::invalidCredentials()},
        {Grant::Password, 400, R"({"msg":"Email NOT confirmed"})", AccountError::emailNotConfirmed()},
        {Grant::RefreshToken, 400, R"({"msg":"Email not confirmed"})", AccountError::emailNotConfirmed()},
        {Grant::RefreshToken, 400, R"({"error_code":"email_not_confirmed"})", AccountError::emailNotConfirmed()},
        {Grant::Password, 429, R"({"error_code":"invalid_credentials"})", AccountError::rateLimited()},
        {Grant::RefreshToken, 429, "", AccountError::rateLimited()},
        {Grant::RefreshToken, 400, R"({"error_code":"refresh_token_already_used"})", AccountError::sessionExpired()},
        {Grant::RefreshToken, 400, R"({"error_code":"Session_Expired"})", AccountError::server(400)},
        {Grant::RefreshToken, 400, R"({"error":"invalid_grant"})", AccountError::sessionExpired()},
        {Grant::RefreshToken, 401, "not json", AccountError::sessionExpired()},
        {Grant::RefreshToken, 403, "", AccountError::sessionExpired()},
        {Grant::RefreshToken, 500, R"({"msg":"oops"})", AccountError::server(500)},
        {Grant::Password, 401, R"({"error_code":"bad_jwt"})", AccountError::server(401)},
        // "msg" wins over "error_description".
        {Grant::Password, 400, R"({"error":"invalid_grant","msg":"no","error_description":"invalid login credentials"})", AccountError::server(400)},
        // A member that is not text makes the whole body unreadable: only the status rules remain.
        {Grant::Password, 400, R"({"error_code":42,"msg":"email not confirmed"})", AccountError::server(400)},
        {Grant::RefreshToken, 401, R"({"error_code":42})", AccountError::sessionExpired()},
        {Grant::RefreshToken, 400, R"({"error_code":"user_banned","msg":7})", AccountError::server(400)},
        // A body past the bound is not read on: only the status rules remain.
        {Grant::Password, 400, QByteArray(AccountAPI::kLargestAnswer, ' ') + R"({"error_code":"invalid_credentials"})",
         AccountError::server(400)},
        {Grant::RefreshToken, 400, QByteArray(AccountAPI::kLargestAnswer, ' ') + R"({"error":"invalid_grant"})",
         AccountError::server(400)},
    };
    for (const Case &c : cases) {
        server->answer({c.status, {}, c.body});
        const AccountResult result = c.grant == Grant::Password
                                         ? signIn(api)
                                         : await(api.refresh(QStringLiteral("refresh-0"), {}));
        // Only the last 80 bytes are printed, because padded bodies are longer than the bound.
        ASSERT_FALSE(result) << c.body.right(80).constData();
        EXPECT_EQ(result.error(), c.expected) << c.status << ' ' << c.body.right(80).constData();
    }
    EXPECT_EQ(AccountError::server(500).description(), QStringLiteral("O servidor respondeu HTTP 500."));
}

TEST_F(AccountAPITest, AnUnreadableTokenAnswerIsAServerErrorWithOneLogLine)
{
    LogCapture log("dev.ovix.terminal.account");
    // Each of these 200 answers lacks a member, has a member of the wrong type, carries a token
    // with CR, LF or NUL, or exceeds the bound. Every one must give `server(200)` and exactly one
    // log line.
    const QByteArray unreadable[] = {
        tokenAnswer({}, {QStringLiteral("refresh_token")}),
        tokenAnswer({{QStringLiteral("access_token"), 12}}),
        tokenAnswer({{QStringLiteral("expires_in"), QStringLiteral("3600")}}),
        tokenAnswer({{QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QStringLiteral("not-a-uuid")}}}}),
        "[]",
        // A token that would split the header it goes into.
        tokenAnswer({{QStringLiteral("access_token"), QStringLiteral("access-1\r\nX-Injected: yes")}}),
        tokenAnswer({{QStringLiteral("access_token"), QStringLiteral("access-1\n")}}),
        tokenAnswer({{QStringLiteral("refresh_token"), QStringLiteral("refresh-1\rX")}}),
        tokenAnswer({{QStringLiteral("access_token"), QString::fromUtf8("access\0-1", 9)}}),
        // A good answer, but past the bound.
        QByteArray(AccountAPI::kLargestAnswer + 1 - tokenAnswer().size(), ' ') + tokenAnswer(),
    };
    for (const QByteArray &body : unreadable) {
        // Cleared for each body, so the check counts this answer's log lines alone.
        log.clear();
        server->answer({200, {}, body});
        const AccountResult result = signIn(api);
        ASSERT_FALSE(result) << body.right(80).constData();
        EXPECT_EQ(result.error(), AccountError::server(200));
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("token answer could not be read (HTTP 200)")});
    }
}

TEST_F(AccountAPITest, ATokenAnswerAtTheBoundIsStillRead)
{
    // A body of exactly kLargestAnswer bytes is accepted, so the bound is inclusive.
    server->answer({200, {}, QByteArray(AccountAPI::kLargestAnswer - tokenAnswer().size(), ' ') + tokenAnswer()});
    const AccountResult result = signIn(api);
    ASSERT_TRUE(result) << qPrintable(result.error().description());
    EXPECT_EQ(result->accessToken, QStringLiteral("access-1"));
}

TEST(AccountSessionDecoding, TheExpiryComesFromExpiresInThenExpiresAtThenOneHour)
{
    // A fixed `now` passed to `decodeSession` makes each expected expiry exact.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    const QStringList withoutExpiresIn{QStringLiteral("expires_in")};
    struct Case {
        QJsonObject members;
        QStringList removed;
        QDateTime expected;
    };
    // Precedence: expires_in counts from `now` and wins even when expires_at is present;
    // expires_at is absolute seconds with the fraction kept (1'800'000'000.5 s gives
    // 1'800'000'000'500 ms); a member that is absent or null falls back to 3600 s.
    const Case cases[] = {
        {{{QStringLiteral("expires_in"), 120}, {QStringLiteral("expires_at"), 1'800'000'000}}, {}, now.addSecs(120)},
        {{{QStringLiteral("expires_at"), 1'800'000'000.5}}, withoutExpiresIn,
         QDateTime::fromMSecsSinceEpoch(1'800'000'000'500, Qt::UTC)},
        {{}, withoutExpiresIn, now.addSecs(3600)},
        {{{QStringLiteral("expires_in"), QJsonValue::Null}}, {}, now.addSecs(3600)},
    };
    for (const Case &c : cases) {
        const auto session = AccountAPI::decodeSession(tokenAnswer(c.members, c.removed), now);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->expiresAt, c.expected);
    }
    // No e-mail in the answer: the user's e-mail is empty.
    QJsonObject user{{QStringLiteral("id"), uuidText(kUserID)}};
    // Unlike a stored session, where a missing email makes the JSON unreadable (third `broken`
    // entry), a token answer without email decodes with an empty one.
    const auto session = AccountAPI::decodeSession(tokenAnswer({{QStringLiteral("user"), user}}), now);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->user, (AccountUser{kUserID, QString()}));
}

TEST(AccountSessionCoding, AStoredSessionReadsBackEqualAndEveryKeyIsRequired)
{
    const AccountSession session{QStringLiteral("a"), QStringLiteral("r"),
                                 QDateTime::fromMSecsSinceEpoch(1'765'000'123'456, Qt::UTC),
                                 AccountUser{kUserID, QStringLiteral("ana@example.com")}};
    const QByteArray stored = session.toJson();
    // `valueOr` with an empty session makes a decoding failure show up as a mismatch instead of a
    // crash.
    EXPECT_EQ(AccountSession::fromJson(stored).valueOr(AccountSession{}), session);
    const QJsonObject object = QJsonDocument::fromJson(stored).object();
    // expiresAt is stored in seconds, counted from the epoch offset shown in the check. Example:
    // (1'765'000'123'456 − 978'307'200'000) / 1000 = 786'692'923.456.
    EXPECT_DOUBLE_EQ(object.value(QStringLiteral("expiresAt")).toDouble(), (1'765'000'123'456 - 978'307'200'000) / 1000.0);
    EXPECT_EQ(object.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString(),
              QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));

    // Rejected in turn: a missing user, expiresAt as text, a missing email, a missing accessToken,
    // a token with CR/LF, a token with NUL, an empty object, and empty bytes. An empty but present
    // email is accepted.
    const QByteArray broken[] = {
        R"({"accessToken":"a","refreshToken":"r","expiresAt":1.5})",
        R"({"accessToken":"a","refreshToken":"r","expiresAt":"1.5","user":{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","email":""}})",
        R"({"accessToken":"a","refreshToken":"r","expiresAt":1.5,"user":{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF"}})",
        R"({"refreshToken":"r","expiresAt":1.5,"user":{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","email":""}})",
        R"({"accessToken":"a\r\nX-Injected: yes","refreshToken":"r","expiresAt":1.5,"user":{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","email":""}})",
        R"({"accessToken":"a","refreshToken":"r\u0000","expiresAt":1.5,"user":{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","email":""}})",
        "{}",
        "",
    };
    for (const QByteArray &bytes : broken)
        EXPECT_FALSE(AccountSession::fromJson(bytes)) << bytes.constData();
}

TEST_F(AccountAPITest, AnUnreachableOrSilentBackendIsOffline)
{
    // Listening and then closing reserves a local port that nothing answers on, so the connection
    // is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    configure(QStringLiteral("http://127.0.0.1:%1").arg(port), kClientKey);
    EXPECT_EQ(signIn(api).error(), AccountError::offline());

    // A backend that takes the request and never answers: the shortened
    // transfer time-out ends it, and it reads as offline, not as cancelled.
    configure(server->url().toString(), kClientKey);
    server->answer(ScriptedAnswer::held());
    AccountAPI impatient(network, preferences, 200ms);
    EXPECT_EQ(signIn(impatient).error(), AccountError::offline());
    EXPECT_EQ(server->requests().size(), 1);
}

TEST_F(AccountAPITest, TheCallersCancellationEndsTheRequestAsACancellation)
{
    server->answer(ScriptedAnswer::held());
    CancellationSource cancel;
    auto pending = api.signIn(QStringLiteral("ana@example.com"), QStringLiteral("pw"), cancel.token());
    // Cancelling only after the server has the request tests cancellation of a request in flight,
    // not a refusal to start.
    ASSERT_TRUE(waitUntil([&] { return server->requests().size() == 1; }));
    EXPECT_FALSE(pending.isReady());
    cancel.cancel();
    const AccountResult result = await(pending);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().isCancellation());

    // Already cancelled: nothing is sent.
    EXPECT_TRUE(signIn(api, cancel.token()).error().isCancellation());
    EXPECT_EQ(server->requests().size(), 1);
}

TEST_F(AccountAPITest, ARedirectToAnotherOriginIsNotFollowed)
{
    auto other = HttpServer::start();
    ASSERT_TRUE(other);
    (*other)->answer({200, {}, tokenAnswer()});
    const QByteArray location = (*other)->url().toString().toLatin1() + "/auth/v1/token?grant_type=password";
    server->answer({307, {{"Location", location}}, {}});

    // The 307 status comes back as a server error instead of being followed, and the second server
    // never gets a connection.
    EXPECT_EQ(signIn(api).error(), AccountError::server(307));
    EXPECT_EQ(server->requests().size(), 1);
    EXPECT_EQ((*other)->connectionCount(), 0);
    EXPECT_TRUE((*other)->requests().isEmpty());
}

TEST_F(AccountAPITest, ASelfSignedCertificateIsRefused)
{
    QTemporaryDir tls;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"), tls.filePath(QStringLiteral("key.pem")),
                   QStringLiteral("-out"), tls.filePath(QStringLiteral("cert.pem"))});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().constData();
    QFile certFile(tls.filePath(QStringLiteral("cert.pem")));
    QFile keyFile(tls.filePath(QStringLiteral("key.pem")));
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(certFile.readAll()));
    configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));

    auto secure = HttpServer::start(configuration);
    ASSERT_TRUE(secure) << qPrintable(secure.error());
    (*secure)->answer({200, {}, tokenAnswer()});
    configure((*secure)->url().toString(), kClientKey);
    // The failed handshake reads as offline, and no request reaches the server.
    EXPECT_EQ(signIn(api).error(), AccountError::offline());
    EXPECT_TRUE((*secure)->requests().isEmpty());
}

TEST_F(AccountAPITest, WithoutAUsableBackendEveryRequestFailsAtOnce)
{
    LogCapture log("dev.ovix.terminal.account");
    struct Case {
        QString url;
        QString key;
    };
    // Unusable configurations: an empty URL, an empty key, plain http to a host that is not a
    // loopback address, a path, user info, a query, and a key with blanks.
    const Case cases[] = {
        {QString(), kClientKey},
        {server->url().toString(), QString()},
        {QStringLiteral("http://example.com"), kClientKey},
        {server->url().toString() + QStringLiteral("/path"), kClientKey},
        {QStringLiteral("https://user:pw@example.com"), kClientKey},
        {QStringLiteral("https://example.com?x=1"), kClientKey},
        {server->url().toString(), QStringLiteral("key with blanks")},
    };
    for (const Case &c : cases) {
        configure(c.url, c.key);
        EXPECT_EQ(signIn(api).error(), AccountError::notConfigured()) << qPrintable(c.url);
        EXPECT_EQ(await(api.refresh(QStringLiteral("r"), {})).error(), AccountError::notConfigured());
        // Sign-out gives no result to check here; the zero connection count at the end is what
        // proves it was not sent either.
        await(api.signOut(QStringLiteral("a")));
    }
    EXPECT_EQ(server->connectionCount(), 0);
    EXPECT_EQ(AccountError::notConfigured().description(),
              QStringLiteral("A conta do OVIX não está configurada neste build."));
    // An unusable preference is logged once per value, without the value.
    EXPECT_FALSE(log.anyContains(QStringLiteral("example.com")));
    EXPECT_FALSE(log.anyContains(QStringLiteral("pw@")));
}

TEST(OVIXBackend, UsableBaseURLs)
{
    // The cases show: https with any host and an optional port and "/"; http only to literal
    // loopback addresses, so neither "localhost" nor a private address; no path, fragment or user
    // info; a scheme and a host are required.
    const std::pair<const char *, bool> cases[] = {
        {"https://abc.example.co", true},     {"https://abc.example.co:8443/", true},
        {"http://127.0.0.1:5000", true},      {"http://[::1]:5000", true},
        {"http://localhost:5000", false},     {"http://10.0.0.1", false},
        {"https://x.example/auth", false},    {"https://x.example#f", false},
        {"ftp://x.example", false},           {"https://", false},
        {"https://u@x.example", false},       {"x.example", false},
    };
    for (const auto &[text, usable] : cases)
        EXPECT_EQ(OVIXBackend::isUsableBaseURL(QUrl(QString::fromLatin1(text), QUrl::StrictMode)), usable) << text;
}

} // namespace
