/*
 * Runs one ChatGPT session through the CodexScriptTest fixture: sign-in through the browser, the
 * model list, one streamed answer, and sign-out. script() gives each method the replies the
 * program returns, and say() sends the program's notifications. opened, received, paramsOf and
 * pids show what the assistant opened, sent and launched. The tests launch each assistant
 * coroutine and await its outcome.
 */
#include "Providers/CodexAssistant.h"

#include "CodexScript.h"

namespace ovix {
namespace {

using test::completed;
using test::delta;
using test::kSignedIn;
using test::kSignedOut;
using test::launch;
using test::note;
using test::result;
using test::waitUntil;

class CodexChatGPTTest : public test::CodexScriptTest
{
};

TEST_F(CodexChatGPTTest, SignInModelsOneAnswerAndSignOut)
{
    const QString loginURL = QStringLiteral("https://auth.openai.com/oauth/authorize?state=s");
    // The turn/start reply also carries a turn/started notification for thread T1 and turn U1
    // under "after".
    QJsonObject turnStart = result(QJsonObject{{QStringLiteral("turn"), QJsonObject{{QStringLiteral("id"), QStringLiteral("U1")}}}});
    turnStart.insert(QStringLiteral("after"),
                     QJsonArray{note("turn/started", QJsonObject{{QStringLiteral("threadId"), QStringLiteral("T1")},
                                                                 {QStringLiteral("turn"), QJsonObject{{QStringLiteral("id"), QStringLiteral("U1")}}}})});
    script(QJsonObject{
        {QStringLiteral("account/read"), QJsonArray{result(kSignedOut), result(kSignedIn)}},
        {QStringLiteral("account/login/start"),
         QJsonArray{result(QJsonObject{{QStringLiteral("loginId"), QStringLiteral("L1")}, {QStringLiteral("authUrl"), loginURL}})}},
        {QStringLiteral("model/list"),
         QJsonArray{result(QJsonObject{{QStringLiteral("data"),
                                        QJsonArray{QJsonObject{{QStringLiteral("model"), QStringLiteral("gpt-a")},
                                                               {QStringLiteral("displayName"), QStringLiteral("GPT A")}},
                                                   QJsonObject{{QStringLiteral("model"), QStringLiteral("gpt-b")},
                                                               {QStringLiteral("inputModalities"), QJsonArray{QStringLiteral("text")}}}}}})}},
        {QStringLiteral("thread/start"),
         QJsonArray{result(QJsonObject{{QStringLiteral("thread"), QJsonObject{{QStringLiteral("id"), QStringLiteral("T1")}}}})}},
        {QStringLiteral("turn/start"), QJsonArray{turnStart}}});

    // Sign-in through the browser page the program names.
    const auto signedIn = launch(assistant->connect());
    // connect() must open exactly the authorization URL returned by account/login/start.
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(loginURL)});
    // The completion carries the same loginId L1 with success, and that lets connect() finish.
    say(QJsonArray{note("account/login/completed",
                        QJsonObject{{QStringLiteral("loginId"), QStringLiteral("L1")}, {QStringLiteral("success"), true}})});
    ASSERT_TRUE(await(signedIn).hasValue());
    EXPECT_EQ(assistant->status(), QStringLiteral("ChatGPT conectado"));

    const Expected<QList<AIModel>, CodexError> models = await(launch(assistant->models()));
    ASSERT_TRUE(models.hasValue());
    // gpt-a keeps its displayName, while gpt-b has none and shows its model id. The third argument
    // is true for gpt-a, which lists no inputModalities, and false for gpt-b, which lists only
    // text.
    EXPECT_EQ(models.value(), (QList<AIModel>{AIModel(QStringLiteral("gpt-a"), QStringLiteral("GPT A"), true),
                                              AIModel(QStringLiteral("gpt-b"), QStringLiteral("gpt-b"), false)}));

    // A two-message conversation, answered piece by piece.
    ChatMessage greeting;
    greeting.role = ChatMessage::Role::assistant;
    greeting.text = QStringLiteral("Olá! Em que posso ajudar?");
    ChatMessage question;
    question.text = QStringLiteral("Como listo arquivos?");
    QStringList pieces;
    const auto answer = launch(assistant->stream(QStringLiteral("gpt-a"), {greeting, question}, AssistantContext(),
                                                 [&](const QString &piece) { pieces.append(piece); }));
    ASSERT_TRUE(waitUntil([&] { return received(QStringLiteral("turn/start")); }));
    // Deltas name thread T1 and turn U1, the ids from the scripted thread/start and turn/start
    // replies.
    say(QJsonArray{delta("T1", "U1", "Use")});
    ASSERT_TRUE(waitUntil([&] { return pieces.size() == 1; }));
    EXPECT_EQ(pieces, QStringList{"Use"});

    // Another tab's send is refused and leaves this turn alone.
    QStringList otherPieces;
    // A second stream while the first turn is still running is refused at once. None of its pieces
    // arrive, and the first turn goes on.
    const auto other = launch(assistant->stream(QStringLiteral("gpt-a"), {question}, AssistantContext(),
                                                [&](const QString &piece) { otherPieces.append(piece); }));
    const CodexAssistant::Outcome refused = await(other);
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error().description(), QStringLiteral("Aguarde a resposta ou a interrupção do ChatGPT na outra aba."));

    // The second delta and the completion with status completed end the first stream.
    say(QJsonArray{delta("T1", "U1", " ls -la."), completed("T1", "U1", "completed")});
    const CodexAssistant::Outcome answered = await(answer);
    ASSERT_TRUE(answered.hasValue()) << answered.error().description().toStdString();
    EXPECT_EQ(pieces, (QStringList{"Use", " ls -la."}));
    EXPECT_TRUE(otherPieces.isEmpty());
    // Each message becomes a text item labelled with its role and a newline, in conversation
    // order: Assistente for the assistant, Usuário for the user.
    EXPECT_EQ(paramsOf(QStringLiteral("turn/start")).value_or(QJsonObject()).value(u"input"),
              (QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                      {QStringLiteral("text"), QStringLiteral("Assistente:\nOlá! Em que posso ajudar?")}},
                          QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                      {QStringLiteral("text"), QStringLiteral("Usuário:\nComo listo arquivos?")}}}));

    // Signing out ends the program.
    ASSERT_TRUE(await(launch(assistant->disconnect())).hasValue());
    EXPECT_EQ(assistant->status(), QStringLiteral("ChatGPT não conectado"));
    EXPECT_TRUE(received(QStringLiteral("account/logout")));
    // One launch served the whole session; after logout that child must be reaped.
    ASSERT_EQ(pids().size(), 1);
    EXPECT_TRUE(waitUntil([&] { return test::processGone(pids().front()); }));
}

} // namespace
} // namespace ovix
