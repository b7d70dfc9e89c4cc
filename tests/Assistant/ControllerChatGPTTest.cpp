// The controller's ChatGPT path through the real Codex connection, against
// the stand-in program.

#include "Assistant/AssistantController.h"

#include "../Providers/Codex/CodexScript.h"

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

QCoro::Task<> flagEnd(QCoro::Task<> task, std::shared_ptr<bool> ended)
{
    co_await std::move(task);
    *ended = true;
}

// Runs `task` on its own; the flag turns true when it has ended.
std::shared_ptr<bool> launchVoid(QCoro::Task<> task)
{
    auto ended = std::make_shared<bool>(false);
    flagEnd(std::move(task), ended);
    return ended;
}

const AssistantConfiguration kChatGPT{AssistantProvider::chatGPT, QStringLiteral("gpt-a")};

class ControllerChatGPTTest : public test::CodexScriptTest
{
protected:
    // The program's answers for one sign-in, one model page and one turn;
    // `reads` are the answers to "account/read", the last one repeated.
    void scriptOneTurn(const QJsonArray &reads)
    {
        QJsonObject turnStart = result(QJsonObject{{"turn", QJsonObject{{"id", "U1"}}}});
        turnStart.insert("after", QJsonArray{note("turn/started", QJsonObject{{"threadId", "T1"},
                                                                              {"turn", QJsonObject{{"id", "U1"}}}})});
        script(QJsonObject{
            {"account/read", reads},
            {"account/login/start",
             QJsonArray{result(QJsonObject{{"loginId", "L1"}, {"authUrl", "https://auth.openai.com/oauth/authorize"}})}},
            {"model/list",
             QJsonArray{result(QJsonObject{{"data", QJsonArray{QJsonObject{{"model", "gpt-a"}, {"displayName", "GPT A"}}}}})}},
            {"thread/start", QJsonArray{result(QJsonObject{{"thread", QJsonObject{{"id", "T1"}}}})}},
            {"turn/start", QJsonArray{turnStart}}});
    }

    // Runs a send on its own; the outcome lands in the returned slot.
    test::Slot<AssistantSendOutcome> startSend(AssistantController &controller, const QString &text)
    {
        return launch(controller.send(text, {}, AssistantContext(), kChatGPT));
    }
};

TEST_F(ControllerChatGPTTest, SignsInListsModelsAndAnswersThroughCodex)
{
    scriptOneTurn(QJsonArray{result(kSignedOut), result(kSignedIn)});
    AssistantController controller(*assistant);

    const auto signedIn = launchVoid(controller.connectChatGPT());
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(controller.connectionStatus(), QStringLiteral("Conclua a entrada no navegador…"));
    say(QJsonArray{note("account/login/completed", QJsonObject{{"loginId", "L1"}, {"success", true}})});
    ASSERT_TRUE(waitUntil([&] { return *signedIn; }));
    EXPECT_EQ(controller.error(), std::nullopt);
    EXPECT_EQ(controller.connectionStatus(), QStringLiteral("ChatGPT conectado"));

    const auto listed = launchVoid(controller.refreshModels(kChatGPT));
    ASSERT_TRUE(waitUntil([&] { return *listed; }));
    EXPECT_EQ(controller.models(), QList<AIModel>{AIModel("gpt-a", "GPT A", true)});

    const auto outcome = startSend(controller, QStringLiteral("Como listo arquivos?"));
    ASSERT_TRUE(waitUntil([&] { return received("turn/start"); }));
    say(QJsonArray{delta("T1", "U1", "Use"), delta("T1", "U1", " ls -la."), completed("T1", "U1", "completed")});
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_EQ(**outcome, AssistantSendOutcome::completed());
    ASSERT_EQ(controller.messages().size(), 2U);
    EXPECT_EQ(controller.messages()[1].role, ChatMessage::Role::assistant);
    EXPECT_EQ(controller.messages()[1].text, QStringLiteral("Use ls -la."));
    EXPECT_FALSE(controller.isLoading());
    EXPECT_EQ(paramsOf("thread/start").value_or(QJsonObject()).value(u"model").toString(), QStringLiteral("gpt-a"));
}

TEST_F(ControllerChatGPTTest, CancellingASendInterruptsTheTurnAtTheProgram)
{
    scriptOneTurn(QJsonArray{result(kSignedIn)});
    AssistantController controller(*assistant);

    const auto outcome = startSend(controller, QStringLiteral("oi"));
    ASSERT_TRUE(waitUntil([&] { return received("turn/start"); }));
    say(QJsonArray{delta("T1", "U1", "Com")});
    ASSERT_TRUE(waitUntil([&] { return controller.messages().size() == 2; }));
    controller.cancel();
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_EQ(**outcome, AssistantSendOutcome::interrupted(true));
    EXPECT_FALSE(controller.isLoading());
    EXPECT_TRUE(waitUntil([&] { return received("turn/interrupt") && received("thread/unsubscribe"); }));
    EXPECT_EQ(paramsOf("turn/interrupt").value_or(QJsonObject()).value(u"turnId").toString(), QStringLiteral("U1"));
}

TEST_F(ControllerChatGPTTest, WithoutANetworkASendShowsTheRetriesThenSaysSo)
{
    // The program as it runs offline: five retries, then it waits for the
    // network and would never complete the turn.
    QFile offline(home + QStringLiteral("/scenario"));
    ASSERT_TRUE(offline.open(QIODevice::WriteOnly | QIODevice::Truncate));
    offline.write("offline");
    offline.close();
    AssistantController controller(*assistant);
    QList<std::optional<QString>> shown;
    QObject::connect(&controller, &AssistantController::turnStatusChanged, [&] {
        shown.append(controller.turnStatus());
        // The status belongs to the running send.
        EXPECT_TRUE(controller.isLoading());
    });

    const auto outcome = startSend(controller, QStringLiteral("oi"));
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_EQ(**outcome, AssistantSendOutcome::failed());
    EXPECT_EQ(controller.error(), QStringLiteral("Sem conexão com o ChatGPT."));
    EXPECT_EQ(controller.errorAction(), AssistantErrorAction::retry);
    EXPECT_EQ(shown, (QList<std::optional<QString>>{
                         QStringLiteral("Reconnecting... 1/5"), QStringLiteral("Reconnecting... 2/5"),
                         QStringLiteral("Reconnecting... 3/5"), QStringLiteral("Reconnecting... 4/5"),
                         QStringLiteral("Reconnecting... 5/5"), std::nullopt}));
    EXPECT_EQ(controller.turnStatus(), std::nullopt);
    EXPECT_FALSE(controller.isLoading());
    // The thread is let go as after any ending; no time limit was needed.
    EXPECT_TRUE(waitUntil([&] { return received("turn/interrupt") && received("thread/unsubscribe"); }));
    EXPECT_EQ(paramsOf("turn/interrupt").value_or(QJsonObject()).value(u"turnId").toString(), QStringLiteral("U1"));
    EXPECT_FALSE(assistant->hasActiveTurn());
    EXPECT_EQ(clock.now(), Instant{});
}

} // namespace
} // namespace ovix
