#include "Providers/CodexAssistant.h"

#include "CodexScript.h"

namespace ovix {
namespace {

using test::kSignedIn;
using test::kSignedOut;
using test::launch;
using test::note;
using test::result;
using test::waitUntil;

const QString kLoginURL = QStringLiteral("https://auth.openai.com/oauth/authorize?client=x");

QJsonObject loginStarted(const QString &url, const char *id = "L1")
{
    return result(QJsonObject{{QStringLiteral("loginId"), QString::fromLatin1(id)}, {QStringLiteral("authUrl"), url}});
}

QJsonObject loginCompleted(const char *id, bool success)
{
    return note("account/login/completed",
                QJsonObject{{QStringLiteral("loginId"), QString::fromLatin1(id)}, {QStringLiteral("success"), success}});
}

// Signed out at first, signed in after the browser.
QJsonObject signInScript(QJsonObject loginStart)
{
    return QJsonObject{{QStringLiteral("account/read"), QJsonArray{result(kSignedOut), result(kSignedIn)}},
                       {QStringLiteral("account/login/start"), QJsonArray{loginStart}}};
}

class CodexSignInTest : public test::CodexScriptTest
{
};

TEST_F(CodexSignInTest, AnAccountAlreadySignedInOpensNoBrowser)
{
    script(QJsonObject{{QStringLiteral("account/read"), QJsonArray{result(kSignedIn)}}});
    const Outcome outcome = await(launch(assistant->connect()));
    ASSERT_TRUE(outcome.hasValue()) << outcome.error().description().toStdString();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(statuses, (QStringList{"Conectando ao ChatGPT…", "ChatGPT conectado"}));
    EXPECT_FALSE(assistant->isConnecting());
    EXPECT_EQ(paramsOf(QStringLiteral("account/read")), (QJsonObject{{QStringLiteral("refreshToken"), false}}));
    EXPECT_FALSE(received(QStringLiteral("account/login/start")));
}

TEST_F(CodexSignInTest, ACompletionBeforeTheWaitIsNotLost)
{
    QJsonObject start = loginStarted(kLoginURL);
    start.insert(QStringLiteral("before"), QJsonArray{loginCompleted("L1", true)});
    script(signInScript(start));
    const Outcome outcome = await(launch(assistant->connect()));
    ASSERT_TRUE(outcome.hasValue()) << outcome.error().description().toStdString();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(kLoginURL)});
    EXPECT_EQ(paramsOf(QStringLiteral("account/login/start")), (QJsonObject{{QStringLiteral("type"), QStringLiteral("chatgpt")}}));
    EXPECT_EQ(statuses, (QStringList{"Conectando ao ChatGPT…", "Conclua a entrada no navegador…", "ChatGPT conectado"}));
}

TEST_F(CodexSignInTest, TheWaitEndsOnlyWithItsOwnCompletion)
{
    script(signInScript(loginStarted(kLoginURL)));
    const auto first = launch(assistant->connect());
    ASSERT_TRUE(waitUntil([&] { return assistant->status() == CodexAssistant::browserStatus(); }));
    EXPECT_TRUE(assistant->isConnecting());

    // A second sign-in returns at once and leaves the first waiting.
    EXPECT_TRUE(await(launch(assistant->connect())).hasValue());
    say(QJsonArray{loginCompleted("L0", true)});
    EXPECT_FALSE(first->has_value());
    EXPECT_TRUE(assistant->isConnecting());

    say(QJsonArray{loginCompleted("L1", true)});
    const Outcome outcome = await(first);
    ASSERT_TRUE(outcome.hasValue()) << outcome.error().description().toStdString();
    EXPECT_EQ(assistant->status(), CodexAssistant::connectedStatus());
    EXPECT_FALSE(assistant->isConnecting());

    // Account updates move the status and stop nothing.
    say(QJsonArray{note("account/updated", QJsonObject{{QStringLiteral("authMode"), QStringLiteral("apikey")}})});
    EXPECT_EQ(assistant->status(), CodexAssistant::disconnectedStatus());
    say(QJsonArray{note("account/updated", QJsonObject{{QStringLiteral("authMode"), QStringLiteral("chatgpt")}})});
    EXPECT_EQ(assistant->status(), CodexAssistant::connectedStatus());
    EXPECT_FALSE(test::processGone(lastPid()));
}

TEST_F(CodexSignInTest, RefusedSignInAnswersNeverReachTheBrowser)
{
    const QJsonObject withoutURL = result(QJsonObject{{QStringLiteral("loginId"), QStringLiteral("L1")}});
    const QJsonObject withoutID = result(QJsonObject{{QStringLiteral("authUrl"), kLoginURL}});
    const QJsonArray answers{loginStarted(QStringLiteral("http://auth.openai.com/oauth")),
                             loginStarted(QStringLiteral("https://auth.openai.com.example.net/oauth")),
                             loginStarted(QStringLiteral("https://user:secret@auth.openai.com/oauth")),
                             loginStarted(QStringLiteral("https://user@chatgpt.com/")),
                             loginStarted(QStringLiteral("https://exa mple.com/%")),
                             withoutURL,
                             withoutID};
    script(QJsonObject{{QStringLiteral("account/read"), QJsonArray{result(kSignedOut)}},
                       {QStringLiteral("account/login/start"), answers}});
    for (qsizetype i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(i);
        const Outcome outcome = await(launch(assistant->connect()));
        ASSERT_FALSE(outcome.hasValue());
        EXPECT_EQ(outcome.error(), CodexError(AssistantFailure::invalidResponse()));
        EXPECT_EQ(assistant->status(), CodexAssistant::disconnectedStatus());
        EXPECT_FALSE(assistant->isConnecting());
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(received(QStringLiteral("account/login/cancel")));
}

TEST_F(CodexSignInTest, SignInHosts)
{
    struct Case {
        const char *url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://auth.openai.com/oauth/authorize?x=1", true},
        {"https://chatgpt.com/auth/login", true},
        {"https://auth.chatgpt.com/", true},
        {"https://AUTH.OpenAI.com/", true},
        {"http://auth.openai.com/", false},
        {"https://openai.com/", false},
        {"https://auth.openai.com.evil.test/", false},
        {"https://u:p@auth.openai.com/", false},
        {"https://:p@auth.openai.com/", false},
        {"auth.openai.com/oauth", false},
        {"https:///oauth", false},
        {"file:///etc/passwd", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(CodexAssistant::allowedLoginURL(QUrl(QString::fromLatin1(c.url))), c.allowed);
    }
}

TEST_F(CodexSignInTest, ABrowserThatCannotOpenLeavesTheAddressAndTheWait)
{
    openerWorks = false;
    script(signInScript(loginStarted(kLoginURL)));
    QList<std::optional<QUrl>> addresses;
    QObject::connect(assistant.get(), &CodexAssistant::signInAddressChanged,
                     [&] { addresses.append(assistant->signInAddress()); });
    const auto out = launch(assistant->connect());
    ASSERT_TRUE(waitUntil([&] { return assistant->status() == CodexAssistant::browserStatus(); }));
    EXPECT_EQ(assistant->signInAddress(), QUrl(kLoginURL));
    EXPECT_TRUE(assistant->isConnecting());
    EXPECT_FALSE(received(QStringLiteral("account/login/cancel")));

    // Finished in another browser: the program completes it as usual.
    say(QJsonArray{loginCompleted("L1", true)});
    const Outcome outcome = await(out);
    ASSERT_TRUE(outcome.hasValue()) << outcome.error().description().toStdString();
    EXPECT_EQ(assistant->status(), CodexAssistant::connectedStatus());
    EXPECT_EQ(assistant->signInAddress(), std::nullopt);
    EXPECT_EQ(addresses, (QList<std::optional<QUrl>>{QUrl(kLoginURL), std::nullopt}));
}

TEST_F(CodexSignInTest, AnUnsuccessfulCompletionEndsTheSignIn)
{
    script(signInScript(loginStarted(kLoginURL)));
    const auto out = launch(assistant->connect());
    ASSERT_TRUE(waitUntil([&] { return assistant->status() == CodexAssistant::browserStatus(); }));
    say(QJsonArray{loginCompleted("L1", false)});
    const Outcome outcome = await(out);
    ASSERT_FALSE(outcome.hasValue());
    EXPECT_EQ(outcome.error().description(), QStringLiteral("A entrada no ChatGPT não foi concluída."));
    EXPECT_EQ(assistant->status(), CodexAssistant::disconnectedStatus());
}

TEST_F(CodexSignInTest, FiveMinutesWithoutCompletionCancelTheSignIn)
{
    script(signInScript(loginStarted(kLoginURL)));
    const auto out = launch(assistant->connect());
    ASSERT_TRUE(waitUntil([&] { return assistant->status() == CodexAssistant::browserStatus(); }));
    clock.advance(std::chrono::seconds(299));
    EXPECT_FALSE(out->has_value());
    clock.advance(std::chrono::seconds(1));
    const Outcome outcome = await(out);
    ASSERT_FALSE(outcome.hasValue());
    EXPECT_TRUE(outcome.error().isCancellation());
    ASSERT_TRUE(waitUntil([&] { return received(QStringLiteral("account/login/cancel")); }));
    EXPECT_EQ(paramsOf(QStringLiteral("account/login/cancel")), (QJsonObject{{QStringLiteral("loginId"), QStringLiteral("L1")}}));
    EXPECT_EQ(assistant->status(), CodexAssistant::disconnectedStatus());
    EXPECT_FALSE(assistant->isConnecting());
}

TEST_F(CodexSignInTest, AProgramThatEndsDuringTheWaitFailsTheSignIn)
{
    script(signInScript(loginStarted(kLoginURL)));
    const auto out = launch(assistant->connect());
    ASSERT_TRUE(waitUntil([&] { return assistant->status() == CodexAssistant::browserStatus(); }));
    ::kill(pid_t(lastPid()), SIGKILL);
    const Outcome outcome = await(out);
    ASSERT_FALSE(outcome.hasValue());
    EXPECT_EQ(outcome.error().description(), CodexAssistant::connectionEndedText());
    EXPECT_EQ(assistant->status(), CodexAssistant::disconnectedStatus());
    EXPECT_FALSE(assistant->isConnecting());
}

using Models = Expected<QList<AIModel>, CodexError>;

TEST_F(CodexSignInTest, ModelsArriveInOrderPageAfterPage)
{
    const QJsonObject first = result(QJsonObject{
        {QStringLiteral("data"),
         QJsonArray{QJsonObject{{QStringLiteral("model"), QStringLiteral("m1")}, {QStringLiteral("id"), QStringLiteral("x")},
                                {QStringLiteral("displayName"), QStringLiteral("Modelo 1")}},
                    QJsonObject{{QStringLiteral("displayName"), QStringLiteral("sem id")}},
                    QJsonObject{{QStringLiteral("id"), QStringLiteral("m2")},
                                {QStringLiteral("inputModalities"), QJsonArray{QStringLiteral("text")}}}}},
        {QStringLiteral("nextCursor"), QStringLiteral("c1")}});
    const QJsonObject second = result(QJsonObject{
        {QStringLiteral("data"),
         QJsonArray{QJsonObject{{QStringLiteral("model"), QStringLiteral("m3")},
                                {QStringLiteral("inputModalities"), QJsonArray{QStringLiteral("text"), QStringLiteral("image")}}},
                    QJsonObject{{QStringLiteral("model"), QStringLiteral("m4")},
                                {QStringLiteral("inputModalities"), QJsonArray{QStringLiteral("text"), 3}}}}},
        {QStringLiteral("nextCursor"), QJsonValue::Null}});
    script(QJsonObject{{QStringLiteral("account/read"), QJsonArray{result(kSignedIn)}},
                       {QStringLiteral("model/list"), QJsonArray{first, second}}});
    const Models models = await(launch(assistant->models()));
    ASSERT_TRUE(models.hasValue()) << models.error().description().toStdString();
    EXPECT_EQ(models.value(), (QList<AIModel>{AIModel(QStringLiteral("m1"), QStringLiteral("Modelo 1"), true),
                                              AIModel(QStringLiteral("m2"), QStringLiteral("m2"), false),
                                              AIModel(QStringLiteral("m3"), QStringLiteral("m3"), true),
                                              AIModel(QStringLiteral("m4"), QStringLiteral("m4"), true)}));
    EXPECT_EQ(paramsOf(QStringLiteral("model/list"), 0),
              (QJsonObject{{QStringLiteral("limit"), 100}, {QStringLiteral("includeHidden"), false}}));
    EXPECT_EQ(paramsOf(QStringLiteral("model/list"), 1),
              (QJsonObject{{QStringLiteral("limit"), 100}, {QStringLiteral("includeHidden"), false},
                           {QStringLiteral("cursor"), QStringLiteral("c1")}}));
    EXPECT_EQ(assistant->status(), CodexAssistant::connectedStatus());
}

TEST_F(CodexSignInTest, ModelListsThatCannotBeRead)
{
    const QJsonObject page = result(QJsonObject{{QStringLiteral("data"), QJsonArray()}, {QStringLiteral("nextCursor"), QStringLiteral("c1")}});
    struct Case {
        const char *name;
        QJsonObject account;
        QJsonArray pages;
        QString text;
    };
    const QString invalid = AssistantFailure::invalidResponse().errorDescription();
    const Case cases[] = {
        {"a repeated cursor", kSignedIn, QJsonArray{page, page}, invalid},
        {"no data", kSignedIn, QJsonArray{result(QJsonObject{{QStringLiteral("models"), QJsonArray()}})}, invalid},
        {"an empty answer", kSignedIn, QJsonArray{result(QJsonObject())}, invalid},
        {"data not of objects", kSignedIn, QJsonArray{result(QJsonObject{{QStringLiteral("data"), QJsonArray{1}}})}, invalid},
        {"not signed in", kSignedOut, QJsonArray{page}, QStringLiteral("Entre com ChatGPT antes de carregar os modelos.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        script(QJsonObject{{QStringLiteral("account/read"), QJsonArray{result(c.account)}},
                           {QStringLiteral("model/list"), c.pages}});
        const Models models = await(launch(assistant->models()));
        ASSERT_FALSE(models.hasValue());
        EXPECT_EQ(models.error().description(), c.text);
        const qint64 pid = lastPid();
        assistant->shutdown();
        ASSERT_TRUE(waitUntil([&] { return test::processGone(pid); }));
    }
}

} // namespace
} // namespace ovix
