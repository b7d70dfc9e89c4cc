#include "Assistant/AssistantController.h"

#include "ControllerSupport.h"
#include "Printers.h"
#include "Support/OneShot.h"

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

using Outcome = AssistantSendOutcome;

const QString kCut = QStringLiteral("max_tokens");
const QString kEnd = QStringLiteral("end_turn");
const QString kToolUse = QStringLiteral("tool_use");
const QString kCode = QStringLiteral("Rode isto:\n```bash\nls -la\n```\n");

QList<ScriptedAnswer> toolTurns(int count)
{
    QList<ScriptedAnswer> turns;
    for (int i = 0; i < count; ++i)
        turns.append(turn({tool(QStringLiteral("tu_%1").arg(i))}, kToolUse));
    return turns;
}

struct TurnCase {
    const char *name;
    bool agent;
    QList<ScriptedAnswer> answers;
    std::string shape;
    std::optional<QString> note;
    std::optional<QString> error;
    Outcome outcome;
    int commands = 0;
    QStringList results = {}; // checked when given
};

std::vector<TurnCase> turnCases()
{
    const QString unfinished = AssistantController::unfinishedNote(AssistantProvider::ovixAI);
    const QString stopped = QStringLiteral("O agente parou depois de 50 passos.");
    std::vector<TurnCase> cases{
        {"plain answer", false, {turn({said("Olá")}, kEnd)}, "ua", {}, {}, Outcome::completed()},
        {"refusal on the first turn", false, {turn({said("Não")}, QStringLiteral("refusal"))}, "", {},
         QStringLiteral("O modelo recusou este pedido."), Outcome::failed()},
        {"refusal after progress", false, {turn({said("um")}, kCut), turn({said("dois")}, QStringLiteral("refusal"))},
         "ua", {}, QStringLiteral("O modelo recusou este pedido."), Outcome::failed()},
        {"context window", false, {turn({said("parcial")}, QStringLiteral("model_context_window_exceeded"))}, "ua", {},
         QStringLiteral("A resposta atingiu o limite do modelo. O texto parcial foi preservado."), Outcome::failed()},
        {"cut once", false, {turn({said("um")}, kCut), turn({said("dois")}, kEnd)}, "uaca", {}, {},
         Outcome::completed()},
        {"cut twice", false, {turn({said("um")}, kCut), turn({said("dois")}, kCut), turn({said("três")}, kEnd)},
         "uacaca", {}, {}, Outcome::completed()},
        {"third cut", false, {turn({said("um")}, kCut), turn({said("dois")}, kCut), turn({said("três")}, kCut)},
         "uacaca", AssistantController::tooLongNote(AssistantProvider::ovixAI), {}, Outcome::completed()},
        {"third cut with a tool call", true,
         {turn({said("um")}, kCut), turn({said("dois")}, kCut), turn({said("três"), tool("tu_1")}, kCut)}, "uacacar",
         AssistantController::tooLongNote(AssistantProvider::ovixAI), {}, Outcome::completed(), 0,
         {QStringLiteral("A resposta foi cortada antes de rodar este comando.")}},
        {"cut without text first", false, {turn({}, kCut)}, "", unfinished, {}, Outcome::failed()},
        {"cut without text after progress", false, {turn({said("um")}, kCut), turn({}, kCut)}, "ua", unfinished, {},
         Outcome::completed()},
        {"no stop reason", true, {turn({said("um"), tool("tu_1")}, std::nullopt)}, "ua", {}, {},
         Outcome::completed()},
        {"one nudge, then a second code answer", true, {turn({said(kCode)}, kEnd), turn({said(kCode)}, kEnd)}, "uaca",
         {}, {}, Outcome::completed()},
        {"no nudge without the agent", false, {turn({said(kCode)}, kEnd)}, "ua", {}, {}, Outcome::completed()},
        {"unknown tool", true,
         {turn({tool("tu_1", R"({"command":"ls"})", QStringLiteral("read_file"))}, kToolUse),
          turn({said("feito")}, kEnd)},
         "uara", {}, {}, Outcome::completed(), 0,
         {QStringLiteral("Ferramenta desconhecida: read_file. Só existe run_command.")}},
        {"bad input", true, {turn({tool("tu_1", R"({"command":1})")}, kToolUse), turn({said("feito")}, kEnd)}, "uara",
         {}, {}, Outcome::completed(), 0,
         {QStringLiteral("Entrada inválida: run_command espera {\"command\": \"…\"}.")}},
        {"empty answer", false, {turn({}, kEnd)}, "",
         {}, QStringLiteral("O modelo concluiu sem texto. Tente outro modelo ou reformule a mensagem."),
         Outcome::failed()},
        {"a second 401 is the failure", false, {refusedWith(401), refusedWith(401)}, "", {},
         AssistantFailure::ovixAI(401).errorDescription(), Outcome::failed()},
        {"a 401 is retried once", false, {refusedWith(401), turn({said("Olá")}, kEnd)}, "ua", {}, {},
         Outcome::completed()},
        {"server failure", false, {refusedWith(500)}, "", {}, AssistantFailure::ovixAI(500).errorDescription(),
         Outcome::failed()},
    };

    TurnCase fifty{"fifty tool steps", true, toolTurns(51), "u", stopped, {}, Outcome::completed(), 50};
    for (int i = 0; i < 51; ++i)
        fifty.shape += "ar";
    cases.push_back(std::move(fifty));

    TurnCase afterNudge{"forty-nine steps after a nudge", true, {turn({said(kCode)}, kEnd)}, "uac", stopped, {},
                        Outcome::completed(), 49};
    afterNudge.answers.append(toolTurns(50));
    for (int i = 0; i < 50; ++i)
        afterNudge.shape += "ar";
    cases.push_back(std::move(afterNudge));
    return cases;
}

TEST(AssistantControllerTurns, EachScriptEndsAsThePartsSay)
{
    for (TurnCase &entry : turnCases()) {
        SCOPED_TRACE(entry.name);
        ControllerHarness harness;
        harness.agentOn = entry.agent;
        for (ScriptedAnswer &answer : entry.answers)
            harness.server->answer(std::move(answer));

        EXPECT_EQ(harness.send(), entry.outcome);
        EXPECT_EQ(shape(harness.controller.messages()), entry.shape);
        EXPECT_EQ(harness.controller.note(), entry.note);
        EXPECT_EQ(harness.controller.error(), entry.error);
        EXPECT_EQ(harness.commands.size(), entry.commands);
        if (!entry.results.isEmpty()) {
            EXPECT_EQ(resultTexts(harness.controller.messages()), entry.results);
        }
        if (entry.outcome == Outcome::completed() && !entry.shape.empty()) {
            EXPECT_EQ(harness.controller.apiStatus(), QStringLiteral("Conectado a OVIX AI"));
        }
    }
}

TEST(AssistantControllerTurns, A401IsRetriedOnceWithTheNewToken)
{
    ControllerHarness harness;
    harness.server->answer(refusedWith(401));
    harness.server->answer(refusedWith(401));
    EXPECT_EQ(harness.send(), Outcome::failed());
    ASSERT_EQ(harness.server->requests().size(), 2);
    EXPECT_EQ(harness.server->requests()[0].header("authorization"), QByteArray("Bearer token-1"));
    EXPECT_EQ(harness.server->requests()[1].header("authorization"), QByteArray("Bearer token-2"));
    EXPECT_EQ(harness.rejectedTokens, QStringList{QStringLiteral("token-1")});
    EXPECT_EQ(harness.controller.errorAction(), AssistantErrorAction::signIn);
    // The token went only into the request: not into the conversation or a text.
    EXPECT_EQ(harness.controller.error(), AssistantFailure::ovixAI(401).errorDescription());

    // A handler that has no new token ends it at once.
    harness.renewToken = false;
    harness.server->answer(refusedWith(401));
    EXPECT_EQ(harness.send(), Outcome::failed());
    EXPECT_EQ(harness.server->requests().size(), 3);
}

TEST(AssistantControllerTurns, AnExpiredSignInAsksForTheAccount)
{
    ControllerHarness harness;
    harness.controller.ovixAITokenProvider = [] { return refuseToken(AccountError::sessionExpired()); };
    EXPECT_EQ(harness.send(), Outcome::failed());
    EXPECT_EQ(harness.controller.error(), QStringLiteral("Entre na sua conta em Ajustes › Conta."));
    EXPECT_EQ(harness.controller.errorAction(), AssistantErrorAction::signIn);
    EXPECT_TRUE(harness.controller.messages().empty());
    EXPECT_TRUE(harness.server->requests().isEmpty());
}

TEST(AssistantControllerTurns, TheToolInputGoesBackByteForByte)
{
    ControllerHarness harness;
    harness.agentOn = true;
    const QByteArray input = R"({ "command" : "echo  \u00e9 / x",   "zeta":[1 , 2.50] })";
    harness.server->answer(turn({tool("tu_1", input)}, kToolUse));
    harness.server->answer(turn({said("pronto")}, kEnd));
    EXPECT_EQ(harness.send(), Outcome::completed());
    EXPECT_EQ(harness.commands, QStringList{QStringLiteral("echo  é / x")});
    ASSERT_EQ(harness.server->requests().size(), 2);
    EXPECT_TRUE(harness.server->requests()[1].body.contains(input)) << harness.server->requests()[1].body.toStdString();
}

TEST(AssistantControllerTurns, ToolUseWithTheAgentOffIsClosedByTheNextSend)
{
    ControllerHarness harness;
    harness.server->answer(turn({tool("tu_1"), tool("tu_2")}, kToolUse));
    EXPECT_EQ(harness.send(), Outcome::completed());
    EXPECT_EQ(shape(harness.controller.messages()), "ua");
    EXPECT_EQ(harness.controller.messages().back().text,
              QStringLiteral("O modelo pediu para rodar um comando, mas o modo agente está desligado."));
    EXPECT_TRUE(harness.commands.isEmpty());

    harness.server->answer(turn({said("ok")}, kEnd));
    EXPECT_EQ(harness.send(), Outcome::completed());
    const ChatMessage &user = harness.controller.messages()[2];
    EXPECT_EQ(resultTexts({user}),
              (QStringList{QStringLiteral("O modo agente está desligado."), QStringLiteral("O modo agente está desligado.")}));
    EXPECT_TRUE(harness.server->requests()[1].body.contains("\"tool_use_id\":\"tu_2\""));
}

TEST(AssistantControllerTurns, TheAgentSwitchedOffDuringAStepSendsItsResultsLater)
{
    ControllerHarness harness;
    harness.agentOn = true;
    harness.onCommand = [&harness] { harness.agentOn = false; };
    harness.server->answer(turn({tool("tu_1")}, kToolUse));
    harness.server->answer(turn({tool("tu_2")}, kToolUse));
    EXPECT_EQ(harness.send(), Outcome::completed());
    EXPECT_EQ(harness.controller.note(),
              QStringLiteral("Agente desligado: o resultado do comando vai com a sua próxima mensagem."));
    EXPECT_EQ(shape(harness.controller.messages()), "uar");
    EXPECT_EQ(harness.commands.size(), 1);

    // The results message stays last and is folded into the next message.
    harness.onCommand = nullptr;
    harness.server->answer(turn({said("ok")}, kEnd));
    EXPECT_EQ(harness.send(), Outcome::completed());
    EXPECT_EQ(shape(harness.controller.messages()), "uaua");
    EXPECT_EQ(resultTexts({harness.controller.messages()[2]}).size(), 1);
}

TEST(AssistantControllerTurns, CallsOfATurnAfterTheAgentWentOffAreRefused)
{
    ControllerHarness harness;
    harness.agentOn = true;
    QList<StreamChunk> chunks = turnChunks({tool("tu_1"), tool("tu_2")}, kToolUse);
    chunks.last().gated = true;
    harness.server->answer(ScriptedAnswer::eventStream(chunks));
    auto sent = harness.controller.send(QStringLiteral("oi"), {}, {}, {AssistantProvider::ovixAI, {}});
    ASSERT_TRUE(waitUntil([&] { return harness.server->openStreams() == 1; }));
    harness.agentOn = false;
    harness.server->release();
    EXPECT_EQ(await(sent), Outcome::completed());
    EXPECT_TRUE(harness.commands.isEmpty());
    EXPECT_EQ(resultTexts(harness.controller.messages()),
              (QStringList{QStringLiteral("O modo agente está desligado."), QStringLiteral("O modo agente está desligado.")}));
    EXPECT_EQ(harness.controller.note(),
              QStringLiteral("Agente desligado: o resultado do comando vai com a sua próxima mensagem."));
}

TEST(AssistantControllerTurns, CancellingDuringTheFirstOfTwoCommands)
{
    ControllerHarness harness;
    harness.agentOn = true;
    harness.holdCommands = true;
    harness.onCommand = [&harness] {
        QMetaObject::invokeMethod(&harness.controller, [&harness] { harness.controller.cancel(); }, Qt::QueuedConnection);
    };
    harness.server->answer(turn({said("Vou olhar."), tool("tu_1"), tool("tu_2")}, kToolUse));
    EXPECT_EQ(harness.send(), Outcome::interrupted(true));
    EXPECT_EQ(harness.interrupts, 1);
    EXPECT_EQ(harness.commands.size(), 1);
    EXPECT_EQ(resultTexts(harness.controller.messages()),
              (QStringList{QStringLiteral("Interrompido pela pessoa."), QStringLiteral("Interrompido pela pessoa.")}));
    EXPECT_EQ(harness.controller.note(), QStringLiteral("Resposta interrompida. Seu rascunho foi preservado."));
}

TEST(AssistantControllerTurns, CancellingBeforeAndAfterText)
{
    for (const bool afterText : {false, true}) {
        SCOPED_TRACE(afterText ? "after text" : "before text");
        ControllerHarness harness;
        QList<StreamChunk> chunks = turnChunks({said("Olá")}, kEnd);
        const int gate = afterText ? 2 : 1;
        chunks[gate].gated = true;
        harness.server->answer(ScriptedAnswer::eventStream(chunks));
        auto sent = harness.controller.send(QStringLiteral("oi"), {}, {}, {AssistantProvider::ovixAI, {}});
        ASSERT_TRUE(waitUntil([&] {
            return afterText ? harness.controller.phase() == AssistantController::Phase::writing()
                             : harness.server->openStreams() == 1;
        }));
        harness.controller.cancel();
        EXPECT_EQ(await(sent), Outcome::interrupted(afterText));
        EXPECT_EQ(shape(harness.controller.messages()), afterText ? "ua" : "");
        EXPECT_FALSE(harness.controller.isLoading());
    }
}

TEST(AssistantControllerTurns, ClearDuringASendLeavesItsStateAlone)
{
    ControllerHarness harness;
    QList<StreamChunk> chunks = turnChunks({said("Olá")}, kEnd);
    chunks[2].gated = true;
    harness.server->answer(ScriptedAnswer::eventStream(chunks));
    auto sent = harness.controller.send(QStringLiteral("oi"), {}, {}, {AssistantProvider::ovixAI, {}});
    ASSERT_TRUE(waitUntil([&] { return harness.controller.phase() == AssistantController::Phase::writing(); }));
    harness.controller.clear();
    EXPECT_FALSE(harness.controller.isLoading());
    EXPECT_TRUE(harness.controller.messages().empty());
    EXPECT_EQ(await(sent), Outcome::interrupted(false));
    EXPECT_TRUE(harness.controller.messages().empty());
    EXPECT_EQ(harness.controller.note(), std::nullopt);
}

TEST(AssistantControllerTurns, BadInputChangesNothing)
{
    ControllerHarness harness;
    EXPECT_EQ(harness.send(AssistantProvider::ovixAI, QStringLiteral(" \n\t")), Outcome::failed());
    EXPECT_EQ(harness.controller.error(), std::nullopt);

    // Signed in, so the model is the step missing (the order of the steps
    // has its own table, over the real keychain and program).
    harness.controller.chatGPT.signedIn = [] { return chatGPTSignedIn(); };
    const AssistantConfiguration blankModel{AssistantProvider::chatGPT, QStringLiteral("  ")};
    EXPECT_EQ(await(harness.controller.send(QStringLiteral("oi"), {}, {}, blankModel)), Outcome::failed());
    EXPECT_EQ(harness.controller.error(), QStringLiteral("Escolha ou informe um modelo nas configurações do perfil."));

    ImageAttachment wrong{QUuid::createUuid(), QByteArray("not an image"), QStringLiteral("text/plain"),
                          QStringLiteral("a.txt")};
    EXPECT_EQ(await(harness.controller.send(QStringLiteral("oi"), {wrong}, {}, {AssistantProvider::ovixAI, {}})),
              Outcome::failed());
    EXPECT_NE(harness.controller.error(), std::nullopt);

    harness.controller.requestBudget.ovixAIBytes = 10;
    EXPECT_EQ(harness.send(), Outcome::failed());
    EXPECT_EQ(harness.controller.error(), AssistantFailure::requestTooLarge().errorDescription());
    EXPECT_TRUE(harness.controller.messages().empty());
    EXPECT_TRUE(harness.server->requests().isEmpty());
}

TEST(AssistantControllerTurns, ASecondSendWhileOneRunsFails)
{
    ControllerHarness harness;
    QList<StreamChunk> chunks = turnChunks({said("Olá")}, kEnd);
    chunks[1].gated = true;
    harness.server->answer(ScriptedAnswer::eventStream(chunks));
    auto first = harness.controller.send(QStringLiteral("oi"), {}, {}, {AssistantProvider::ovixAI, {}});
    EXPECT_TRUE(harness.controller.isLoading());
    EXPECT_EQ(await(harness.controller.send(QStringLiteral("de novo"), {}, {}, {AssistantProvider::ovixAI, {}})),
              Outcome::failed());
    harness.server->release();
    EXPECT_EQ(await(first), Outcome::completed());
    EXPECT_EQ(shape(harness.controller.messages()), "ua");
}

TEST(AssistantControllerTurns, AProviderChangeStartsANewConversation)
{
    ControllerHarness harness;
    harness.server->answer(turn({said("Olá")}, kEnd));
    EXPECT_EQ(harness.send(), Outcome::completed());
    EXPECT_EQ(harness.controller.note(), std::nullopt);
    const Outcome outcome =
        await(harness.controller.send(QStringLiteral("oi"), {}, {}, {AssistantProvider::chatGPT, QStringLiteral("gpt")}));
    EXPECT_EQ(outcome, Outcome::failed());
    EXPECT_EQ(harness.controller.note(), QStringLiteral("Conversa nova: o provedor mudou."));
    EXPECT_TRUE(harness.controller.messages().empty());

    // An empty conversation has nothing to start over.
    harness.server->answer(turn({said("Olá")}, kEnd));
    EXPECT_EQ(harness.send(), Outcome::completed());
    EXPECT_EQ(harness.controller.note(), std::nullopt);
}

TEST(AssistantControllerTurns, TheCallbackFormAnswersAfterItReturns)
{
    ControllerHarness harness;
    std::optional<Outcome> heard;
    harness.controller.sendMessage(QStringLiteral(" "), {}, {}, {AssistantProvider::ovixAI, {}},
                                   [&heard](Outcome outcome) { heard = outcome; });
    EXPECT_EQ(heard, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return heard.has_value(); }));
    EXPECT_EQ(heard, Outcome::failed());
}

} // namespace

namespace {

QCoro::Task<Expected<void, CodexError>> codexEnds(std::optional<CodexError> error)
{
    if (error)
        co_return Unexpected(*error);
    co_return Expected<void, CodexError>();
}

TEST(AssistantControllerProviders, ChatGPTSignInAndConnectionStatus)
{
    ControllerHarness harness;
    AssistantController &controller = harness.controller;
    int statusSignals = 0;
    QObject::connect(&controller, &AssistantController::connectionStatusChanged, [&statusSignals] { ++statusSignals; });

    controller.chatGPT.connect = [](CancellationToken) { return codexEnds(CodexError::cancelled()); };
    await(controller.connectChatGPT());
    EXPECT_EQ(controller.error(), QStringLiteral("Entrada cancelada ou expirada. Tente novamente."));
    EXPECT_EQ(controller.selectedProvider(), AssistantProvider::chatGPT);
    EXPECT_EQ(controller.connectionStatus(), QStringLiteral("ChatGPT não conectado"));

    // Our own service's list needs no key and no network; the status follows.
    await(controller.refreshModels({AssistantProvider::ovixAI, {}}));
    EXPECT_EQ(controller.models(), AssistantController::ovixAIModels());
    EXPECT_EQ(controller.connectionStatus(),
              QStringLiteral("Modelos carregados; escolha um modelo de texto com visão para enviar imagens"));
    EXPECT_GE(statusSignals, 1);
    EXPECT_TRUE(harness.server->requests().isEmpty());

    controller.chatGPT.disconnect = [] { return codexEnds(std::nullopt); };
    await(controller.disconnectChatGPT());
    EXPECT_TRUE(controller.models().isEmpty());
    EXPECT_EQ(controller.error(), std::nullopt);

    const int before = statusSignals;
    controller.chatGPT.models = [] { return ControllerHarness::noModels(); };
    await(controller.refreshModels({AssistantProvider::chatGPT, {}}));
    EXPECT_EQ(controller.connectionStatus(), QStringLiteral("ChatGPT não conectado"));
    EXPECT_EQ(statusSignals, before + 1);
}

} // namespace

namespace {

QCoro::Task<Expected<void, CodexError>> streamUntil(OneShot<bool> end)
{
    co_await end;
    co_return Expected<void, CodexError>();
}

QCoro::Task<> flagWhenDone(QCoro::Task<AssistantSendOutcome> send, std::shared_ptr<bool> done)
{
    co_await std::move(send);
    *done = true;
}

TEST(AssistantControllerStream, PiecesArrivingWithinAFrameAreAnnouncedTogether)
{
    ManualClock clock;
    Clock::install(&clock);
    struct Restore {
        ~Restore() { Clock::install(nullptr); }
    } restore;
    QStringList heard;
    {
        ControllerHarness harness;
        AssistantController &controller = harness.controller;
        ChatGPTLink::TextCallback onText;
        OneShot<bool> end;
        controller.chatGPT.stream = [&onText, end](QString, std::vector<ChatMessage>, AssistantContext,
                                                   ChatGPTLink::TextCallback text, CancellationToken,
                                                   ChatGPTLink::StatusCallback) {
            onText = std::move(text);
            return streamUntil(end);
        };
        const auto answer = [&] { return controller.messages().back().text; };
        auto sent = std::make_shared<bool>(false);
        flagWhenDone(controller.send(QStringLiteral("oi"), {}, AssistantContext{},
                                     {AssistantProvider::chatGPT, QStringLiteral("gpt-a")}),
                     sent);
        ASSERT_TRUE(onText);
        const QMetaObject::Connection listening =
            QObject::connect(&controller, &AssistantController::messagesChanged, [&] { heard << answer(); });
        const Duration frame = AssistantController::kTextFrame;

        // Step: pieces given, time moved on, what the views heard by then.
        struct Step {
            QStringList pieces;
            Duration advance;
            QStringList heard;
        };
        const std::vector<Step> steps{
            {{QStringLiteral("a")}, Duration(0), {QStringLiteral("a")}}, // the first at once
            {{QStringLiteral("b"), QStringLiteral("c")}, Duration(0), {}}, // the rest of the frame waits
            {{}, frame / 2, {}},
            {{QStringLiteral("d")}, frame / 2, {QStringLiteral("abcd")}}, // together at the frame's end
            {{}, frame * 4, {}}, // nothing new, nothing heard
            {{QStringLiteral("e")}, Duration(0), {QStringLiteral("abcde")}}, // after a quiet frame, at once again
        };
        for (std::size_t i = 0; i < steps.size(); ++i) {
            heard.clear();
            for (const QString &piece : steps[i].pieces)
                onText(piece);
            clock.advance(steps[i].advance);
            EXPECT_EQ(heard, steps[i].heard) << "step " << i;
        }
        EXPECT_EQ(answer(), QStringLiteral("abcde")) << "the text itself never waits";

        // The last piece of a stream is heard even when the stream ends
        // inside its frame.
        heard.clear();
        onText(QStringLiteral("f"));
        end.complete(true);
        EXPECT_TRUE(waitUntil([&] { return *sent; }));
        clock.advance(frame);
        EXPECT_EQ(heard.value(heard.size() - 1), QStringLiteral("abcdef"));
        QObject::disconnect(listening);
    }
}

} // namespace
