// A real window over a real bash, the tab's view with its assistant panel:
// the tab's controller streams an answer from a local server, the card
// waits for the whole fence, "Executar" asks with the exact text and place,
// and confirming types the command at the prompt, where it becomes a block.
// A long answer is followed unless the user scrolled up; the next message
// brings the list back. Signing in or out elsewhere changes the provider
// and the agent switch the panel shows.
#include "Workspace/WorkspaceFixture.h"

#include "Assistant/AssistantPreferences.h"
#include "Assistant/ControllerSupport.h"
#include "Terminal/TerminalSession.h"
#include "UI/Account/AccountViewScene.h"
#include "UI/Assistant/AgentStepRow.h"
#include "UI/Assistant/AssistantCodeCard.h"
#include "UI/Assistant/AssistantConversationHeader.h"
#include "UI/Assistant/AssistantExecutionSheet.h"
#include "UI/Assistant/AssistantLoadingLine.h"
#include "UI/Assistant/AssistantMessageRow.h"
#include "UI/Assistant/AssistantConversation.h"
#include "UI/Assistant/AssistantConversationList.h"
#include "UI/Assistant/AssistantConversationRules.h"
#include "UI/Assistant/AssistantPanel.h"
#include "UI/Composer/ElidedLabel.h"
#include "UI/Composer/TerminalTabContent.h"
#include "UI/ThemeScope.h"
#include "support/Await.h"
#include "support/EventLoop.h"
#include "support/TestPreferences.h"

#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// Fixture owning one top-level window per test and a guarded pointer to the tab view inside it.
// Tests delete the view themselves before resetting their workspace, and TearDown repeats the
// delete for tests that stop early on a failed ASSERT.
class AssistantRowsEndToEnd : public WorkspaceEnvironment
{
protected:
    // The tab's view in a window, its panel shown.
    AssistantConversation *showTab(Workspace &workspace, TerminalTab &tab, const Profile &profile,
                                   AccountStore *account = nullptr)
    {
        // The theme scope and fallback tokens go on the window before any view is built under it,
        // so every child is created inside an installed theme.
        ThemeScope::install(&m_window)->setTokens(ThemeTokens::fallback());
        auto *layout = new QVBoxLayout(&m_window);
        TerminalTabContent::Environment environment;
        // The panel factory captures the workspace by reference, so the workspace must outlive the
        // view. That is why each test deletes m_content before calling workspace.reset().
        environment.assistant.makePanel = [&workspace](TerminalTab &shown, QWidget *parent) -> QWidget * {
            return AssistantPanel::forTab(workspace, shown, {}, ComposerKeyLabels{}, parent);
        };
        // Null unless a test passes an account store; only the sign-in test does, so the view can
        // follow that store's state.
        environment.account = account;
        // Set before the view is constructed, so the view is built with the assistant panel
        // already on.
        workspace.setShowAssistant(true);
        m_content = new TerminalTabContent(workspace, tab, profile, environment, &m_window);
        layout->addWidget(m_content);
        // The 700 px height makes the streamed answer in the scrolling test overflow the list;
        // that test waits for a scroll range above 400.
        m_window.resize(1100, 700);
        m_window.show();
        // The result of waitUntil is not checked here. If the conversation never appears,
        // findChild returns nullptr and the caller's ASSERT_TRUE reports it.
        waitUntil([&] { return m_window.findChild<AssistantConversation *>() != nullptr; });
        return m_window.findChild<AssistantConversation *>();
    }
    void TearDown() override
    {
        // QPointer clears itself when the view is deleted elsewhere, so after a test's own delete
        // this deletes nullptr and does nothing.
        delete m_content.data();
        WorkspaceEnvironment::TearDown();
    }

    // Parent of the layout and of the view, so Qt's ownership tears both down with the fixture if
    // nothing deleted them first.
    QWidget m_window;
    // Guarded so a deletion made by the test body is seen here as null.
    QPointer<TerminalTabContent> m_content;
};

// The controller's own service is the local server, signed in.
void talkTo(AssistantController &controller, const HttpServer &server)
{
    // The URL is copied into the lambda, so the endpoints callable holds no reference to the
    // server object; the server must still be running for requests to succeed.
    const QUrl url = server.url();
    // Each call builds a fresh AssistantEndpoints with only the ovixAI entry set to the local
    // server.
    controller.endpoints = [url] {
        AssistantEndpoints endpoints;
        endpoints.ovixAI = OVIXAIEndpoint{url, QStringLiteral("client-key")};
        return endpoints;
    };
    // Every token request gets the same fixed token, so the controller acts as signed in without
    // an account flow.
    controller.ovixAITokenProvider = [] { return giveToken(QStringLiteral("token")); };
}

// Walks the rows in list order and skips rows that are not message rows or not assistant messages.
// Returns the first visible card found, or null when none is shown yet, so it can be polled inside
// waitUntil.
AssistantCodeCard *cardIn(const AssistantConversation &conversation)
{
    for (QWidget *widget : conversation.list()->rows()) {
        auto *row = qobject_cast<AssistantMessageRowView *>(widget);
        if (!row || row->row().message.role != ChatMessage::Role::assistant)
            continue;
        for (AssistantCodeCard *card : row->findChildren<AssistantCodeCard *>()) {
            if (card->isVisible())
                return card;
        }
    }
    return nullptr;
}

// A real bash and a scripted event stream. The closing half of the code fence is held back so the
// card can be checked first as streaming and then as ready.
TEST_F(AssistantRowsEndToEnd, AnAnswersCommandRunsInTheTabAfterConfirmation)
{
    // A failed start carries an error string, printed before the test stops.
    auto started = HttpServer::start();
    ASSERT_TRUE(started) << started.error().toStdString();
    std::unique_ptr<HttpServer> server = std::move(started).value();
    TestAssistantPreferences storedPreferences;
    AssistantPreferences &preferences = storedPreferences.preferences;
    // Consent is granted up front, so the request is not held back waiting for context permission.
    preferences.setContextConsent(true);
    std::unique_ptr<Workspace> workspace = makeWorkspace();
    workspace->assistantPreferences = &preferences;
    // The workspace reads `user` through a reference on every call, so it sees a signed-in account
    // for the whole test.
    std::optional<AccountUser> user = AccountUser{QUuid::createUuid(), QStringLiteral("ana@example.com")};
    workspace->accountUser = [&user] { return user; };
    Profile profile = addProfile(*workspace, QStringLiteral("/bin/bash"));
    profile.assistant = AssistantConfiguration{AssistantProvider::openAI, QStringLiteral("modelo")};
    // saveProfile returns nullopt on success; any other value is an error and stops the test.
    ASSERT_EQ(workspace->saveProfile(profile), std::nullopt);
    TerminalTab *tab = openShell(*workspace, profile);
    ASSERT_TRUE(tab);
    AssistantController &controller = tab->assistant();
    talkTo(controller, *server);

    // The fence's end waits behind a gate: the card is seen mid-stream.
    const QString head = QStringLiteral("Para conferir, rode:\n```bash\necho ponta-a-ponta\n");
    // A single assistant text turn ending with end_turn; the split below needs turnChunks to put
    // the text block in chunk 1.
    QList<StreamChunk> chunks = turnChunks({said(head)}, QStringLiteral("end_turn"));
    const QByteArray tail = serverEvent(
        "content_block_delta",
        QJsonObject{{"type", "content_block_delta"},
                    {"index", 0},
                    {"delta", QJsonObject{{"type", "text_delta"}, {"text", QStringLiteral("```\nPronto.")}}}});
    // chunks: start, the text block (start, delta, stop), the end. The
    // rest of the text goes, gated, before the block's stop.
    QByteArray block = chunks[1].bytes;
    // Finds where the block's stop event begins in its bytes. ASSERT_GT also rules out index 0, so
    // the trimmed chunk still carries the block start and the first delta.
    const qsizetype stop = block.indexOf("event: content_block_stop");
    ASSERT_GT(stop, 0);
    // Chunk 1 now ends mid-block: the fence is open and the block is not closed.
    chunks[1].bytes = block.left(stop);
    // Inserted right after the trimmed chunk, so the wire order stays start, first delta, closing
    // delta, stop, end. The closing delta and the stop arrive together once released.
    chunks.insert(2, StreamChunk{tail + block.mid(stop), true, 0});
    server->answer(ScriptedAnswer::eventStream(chunks));

    // The view is shown only after the server is scripted, so the first request already meets the
    // queued answer.
    AssistantConversation *list = showTab(*workspace, *tab, profile);
    ASSERT_TRUE(list);

    // The composer mode is switched before text is placed, so the text lands in the assistant
    // composer that submit reads.
    tab->setMode(ComposerMode::assistant);
    tab->assistantComposer().replace(QStringLiteral("como confiro?"));
    workspace->submit(*tab, ComposerMode::assistant);

    // The card must appear while the gate still holds the fence's end, which shows cards are built
    // from partial text.
    ASSERT_TRUE(waitUntil([&] { return cardIn(*list) != nullptr; }, kShellTimeoutMs)) << "the open fence shows a card";
    AssistantCodeCard *card = cardIn(*list);
    // While streaming, the copy and execute buttons do not exist at all, not merely disabled.
    EXPECT_FALSE(card->content().isReady);
    EXPECT_EQ(card->copyButton(), nullptr);
    EXPECT_EQ(card->executeButton(), nullptr);
    const QList<QLabel *> labels = card->findChildren<QLabel *>();
    // Only a visible label with the exact "recebendo…" text counts, so a hidden leftover label
    // would not pass.
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *label) {
        return label->isVisible() && label->text() == QStringLiteral("recebendo…");
    }));
    EXPECT_TRUE(list->loadingLine()->isVisible());

    // Opens the gate. The test first waits for the controller to stop loading, then for a ready
    // card with an enabled execute button, because readiness can lag behind the stream's end.
    server->release();
    ASSERT_TRUE(waitUntil([&] { return !controller.isLoading(); }, kShellTimeoutMs));
    ASSERT_TRUE(waitUntil(
        [&] {
            AssistantCodeCard *ready = cardIn(*list);
            return ready && ready->content().isReady && ready->executeButton() && ready->executeButton()->isEnabled();
        },
        kShellTimeoutMs))
        << "the closed fence offers its buttons once the answer is whole";
    // The card is looked up again instead of reusing the pointer taken mid-stream.
    card = cardIn(*list);
    EXPECT_NE(card->copyButton(), nullptr);
    EXPECT_NE(card->insertButton(), nullptr);
    EXPECT_FALSE(list->loadingLine()->isVisible());

    // The reader's place holds while the sheet comes and goes: the card
    // stays, only its actions are disabled meanwhile.
    QWidget *viewport = list->list()->viewport();
    // Measures the card's top-left corner in viewport coordinates. It yields (-1, -1) when no card
    // is shown, so the comparisons fail instead of dereferencing null.
    const auto placeOfCard = [&] {
        AssistantCodeCard *shown = cardIn(*list);
        return shown ? shown->mapTo(viewport, QPoint()) : QPoint(-1, -1);
    };
    const QPoint place = placeOfCard();
    // Clicking execute records the command as pending at once: the fence's inner text without its
    // trailing newline.
    QTest::mouseClick(card->executeButton(), Qt::LeftButton);
    EXPECT_EQ(tab->pendingExecution(), QStringLiteral("echo ponta-a-ponta"));
    ASSERT_TRUE(waitUntil([&] { return list->executionSheet() && list->executionSheet()->isVisible(); }, kShellTimeoutMs));
    // One more pass of events lets layout settle after the sheet appears, before the card's place
    // is measured.
    QCoreApplication::processEvents();
    EXPECT_EQ(placeOfCard(), place);
    EXPECT_EQ(cardIn(*list), card);
    EXPECT_FALSE(card->executeButton()->isEnabled());
    AssistantExecutionSheet *sheet = list->executionSheet();
    EXPECT_EQ(sheet->commandBox()->toPlainText(), QStringLiteral("echo ponta-a-ponta"));
    const TerminalSession &session = tab->session();
    // An empty working directory is shown as "~" in the sheet's place line.
    const QString folder = session.workingDirectory().isEmpty() ? QStringLiteral("~") : session.workingDirectory();
    // The expected place line is built from the session's own host and folder, so it holds on any
    // machine.
    EXPECT_EQ(sheet->placeLabel()->text(), QStringLiteral("Este é o texto exato que será enviado, em ") + session.host()
                                               + QStringLiteral(" · ") + folder + u'.');
    // "echo" (4) + space (1) + "ponta-a-ponta" (13) = 18 characters.
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("18 caracteres"));

    // Confirming clears the pending command synchronously; the command itself reaches the shell
    // later.
    QTest::mouseClick(sheet->executeButton(), Qt::LeftButton);
    EXPECT_EQ(tab->pendingExecution(), std::nullopt);
    // Success means a finished block whose command is exactly the card's text, so the command went
    // through the real prompt and not just the session's input.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto &b : tab->session().blocks()) {
                if (b.isFinished() && b.command == QStringLiteral("echo ponta-a-ponta"))
                    return true;
            }
            return false;
        },
        kShellTimeoutMs))
        << "the command ran at the real prompt and became a block";
    // The sheet is removed after confirmation, not only hidden; executionSheet() returns null once
    // it is gone.
    EXPECT_TRUE(waitUntil([&] { return !list->executionSheet(); }, kShellTimeoutMs));
    // Execute stays disabled while the command runs and comes back once the tab is at the prompt
    // again.
    EXPECT_TRUE(waitUntil([&] { return card->executeButton()->isEnabled(); }, kShellTimeoutMs))
        << "back at the prompt, the same card offers to run again";
    // The same card object sits at the same place, so the sheet's round trip rebuilt no rows and
    // moved no scroll position.
    EXPECT_EQ(cardIn(*list), card);
    EXPECT_EQ(placeOfCard(), place);
    // The view goes before the workspace, because the panel factory holds a reference to it.
    delete m_content.data();
    workspace.reset();
}

// Returns the first visible step row with the given tool-use id, or null when none is shown.
AgentStepRow *stepRow(const AssistantConversation &conversation, const QString &id)
{
    for (AgentStepRow *row : conversation.findChildren<AgentStepRow *>()) {
        if (row->isVisible() && row->step().id == id)
            return row;
    }
    return nullptr;
}

// Gives an empty string when the row or its status label is missing, so polling with a string
// compare never dereferences null.
QString stepStatus(const AssistantConversation &conversation, const QString &id)
{
    const AgentStepRow *row = stepRow(conversation, id);
    return row && row->statusLabel() ? row->statusLabel()->text() : QString();
}

// The tool results of a request body, in order.
QList<QJsonObject> toolResultsIn(const QByteArray &body)
{
    QList<QJsonObject> results;
    const QJsonArray messages = QJsonDocument::fromJson(body).object().value(QStringLiteral("messages")).toArray();
    for (const QJsonValue &message : messages) {
        for (const QJsonValue &block : message.toObject().value(QStringLiteral("content")).toArray()) {
            if (block.toObject().value(QStringLiteral("type")).toString() == QStringLiteral("tool_result"))
                results.append(block.toObject());
        }
    }
    return results;
}

// The agent runs a command that outlives Ctrl+C. The test checks the step row's three states and
// what the model is told on the next request.
TEST_F(AssistantRowsEndToEnd, AnInterruptedAgentCommandThatRunsOnIsShownAndToldAsStillRunning)
{
    auto started = HttpServer::start();
    ASSERT_TRUE(started) << started.error().toStdString();
    std::unique_ptr<HttpServer> server = std::move(started).value();
    // Ctrl+C reaches the command, which ignores it, as does its sleep.
    server->answer(turn({tool(QStringLiteral("toolu_teimoso"),
                              R"({"command":"bash -c 'trap \"\" INT; echo comecou; sleep 600; echo fim'"})")},
                        QStringLiteral("tool_use")));
    // The second queued answer serves the follow-up message; the test later expects exactly two
    // requests.
    server->answer(turn({said(QStringLiteral("Entendi."))}, QStringLiteral("end_turn")));
    TestAssistantPreferences storedPreferences;
    std::unique_ptr<Workspace> workspace = makeWorkspace();
    workspace->assistantPreferences = &storedPreferences.preferences;
    std::optional<AccountUser> user = AccountUser{QUuid::createUuid(), QStringLiteral("ana@example.com")};
    workspace->accountUser = [&user] { return user; };
    Profile profile = addProfile(*workspace, QStringLiteral("/bin/bash"));
    // The service provider with an empty model string, so requests go to the endpoint set by
    // talkTo.
    profile.assistant = AssistantConfiguration{AssistantProvider::ovixAI, QString()};
    ASSERT_EQ(workspace->saveProfile(profile), std::nullopt);
    TerminalTab *tab = openShell(*workspace, profile);
    ASSERT_TRUE(tab);
    AssistantController &controller = tab->assistant();
    talkTo(controller, *server);
    // The agent is turned on before submitting, so the tool_use answer is carried out in the tab
    // instead of being reported as the agent being off.
    tab->setAgentEnabled(true);
    AssistantConversation *list = showTab(*workspace, *tab, profile);
    ASSERT_TRUE(list);

    tab->setMode(ComposerMode::assistant);
    tab->assistantComposer().replace(QStringLiteral("rode o script"));
    workspace->submit(*tab, ComposerMode::assistant);
    const QString id = QStringLiteral("toolu_teimoso");
    // "\ncomecou" needs the word at the start of a line. That matches the command's output, not
    // the echoed command line "… echo comecou; …". drive() also moves the test clock while it
    // waits.
    ASSERT_TRUE(drive(
        [&] {
            const QList<Block> blocks = tab->session().blocks();
            return viewText(tab->session()).contains(QStringLiteral("\ncomecou")) && controller.runningToolUseID()
                && std::any_of(blocks.begin(), blocks.end(), [](const Block &block) { return block.isRunning(); });
        },
        kShellTimeoutMs))
        << viewText(tab->session()).toStdString();
    // Before the cancel, the row shows the plain running status.
    EXPECT_EQ(stepStatus(*list, id), QStringLiteral("rodando"));

    // The interrupt comes with the cancel; the run gives the command a
    // moment to end, on the test's clock, which drive() moves.
    controller.cancel();
    // The cancel ends the controller's turn even though the shell command keeps going.
    ASSERT_TRUE(drive([&] { return !controller.isLoading(); }, kShellTimeoutMs));
    EXPECT_EQ(controller.note(), QStringLiteral("Resposta interrompida. Seu rascunho foi preservado."));
    // The row reaches its interrupted-but-running status only after the grace period, which
    // drive() lets pass.
    ASSERT_TRUE(drive([&] { return stepStatus(*list, id) == QStringLiteral("interrompido, ainda rodando"); },
                          kShellTimeoutMs))
        << stepStatus(*list, id).toStdString();
    // An interrupted command is not shown as a failure, so no failure label is built.
    EXPECT_EQ(stepRow(*list, id)->failureLabel(), nullptr);
    // The tab still holds the agent command, and the terminal is not back at its prompt.
    EXPECT_TRUE(tab->agentCommand().has_value());
    EXPECT_NE(tab->session().presentation(), TerminalPresentation::prompt);

    // Ended by the person in the terminal (Ctrl+\ ends its sleep): the card
    // follows.
    tab->session().send(QByteArray(1, '\x1c'));
    // The row's status changes on its own once the shell reports the command ended, with no new
    // message from the model.
    ASSERT_TRUE(drive([&] { return stepStatus(*list, id) == QStringLiteral("interrompido, terminou depois"); },
                          kShellTimeoutMs))
        << stepStatus(*list, id).toStdString() << "\n" << viewText(tab->session()).toStdString();

    // The model reads, with the next message, that the command ran on.
    tab->assistantComposer().replace(QStringLiteral("e agora?"));
    // The follow-up message is what carries the interrupted tool's result back to the model.
    workspace->submit(*tab, ComposerMode::assistant);
    // Exactly two requests: the first turn and this follow-up. The tool_result is read from the
    // second one.
    ASSERT_TRUE(drive([&] { return server->requests().size() == 2 && !controller.isLoading(); }, kShellTimeoutMs));
    const QList<QJsonObject> results = toolResultsIn(server->requests().at(1).body);
    ASSERT_EQ(results.size(), 1) << server->requests().at(1).body.toStdString();
    // A missing is_error reads as false through toBool(false), so both an absent flag and an
    // explicit false pass.
    EXPECT_FALSE(results.first().value(QStringLiteral("is_error")).toBool(false));
    // The result's content is a JSON string that is itself parsed into an object.
    const QJsonObject told =
        QJsonDocument::fromJson(results.first().value(QStringLiteral("content")).toString().toUtf8()).object();
    EXPECT_TRUE(told.value(QStringLiteral("still_running")).toBool(false));
    EXPECT_TRUE(told.value(QStringLiteral("interrupted")).toBool(false));
    // QJsonValue::isNull is true only for an explicit JSON null; a missing key reads as Undefined
    // and would fail this check.
    EXPECT_TRUE(told.value(QStringLiteral("exit_code")).isNull());
    EXPECT_EQ(told.value(QStringLiteral("note")).toString(),
              QStringLiteral("Interrompido pela pessoa, mas o comando não parou: continua rodando no terminal."));
    // The output kept so far begins with the command's first echo.
    EXPECT_TRUE(told.value(QStringLiteral("output")).toString().startsWith(QStringLiteral("comecou")))
        << results.first().value(QStringLiteral("content")).toString().toStdString();
    delete m_content.data();
    workspace.reset();
}

// One answer whose text comes in `deltas` pieces, each behind a gate.
ScriptedAnswer gatedAnswer(int deltas)
{
    QList<StreamChunk> chunks;
    chunks.append({serverEvent("message_start",
                               QJsonObject{{"type", "message_start"},
                                           {"message", QJsonObject{{"usage", QJsonObject{{"input_tokens", 3}}}}}})
                   + serverEvent("content_block_start",
                                 QJsonObject{{"type", "content_block_start"},
                                             {"index", 0},
                                             {"content_block", QJsonObject{{"type", "text"}, {"text", ""}}}})});
    for (int i = 0; i < deltas; ++i) {
        // Each piece ends with a blank line, so every released delta adds a paragraph and grows
        // the list's scroll range; piece i reads "Linha i …".
        const QString text = QStringLiteral("Linha %1 de uma resposta comprida sobre o terminal.\n\n").arg(i);
        chunks.append({serverEvent("content_block_delta",
                                   QJsonObject{{"type", "content_block_delta"},
                                               {"index", 0},
                                               {"delta", QJsonObject{{"type", "text_delta"}, {"text", text}}}}),
                       true, 0});
    }
    // Block stop, stop reason and message stop travel together as one final chunk.
    chunks.append({serverEvent("content_block_stop", QJsonObject{{"type", "content_block_stop"}, {"index", 0}})
                   + serverEvent("message_delta",
                                 QJsonObject{{"type", "message_delta"}, {"delta", QJsonObject{{"stop_reason", "end_turn"}}}})
                   + serverEvent("message_stop", QJsonObject{{"type", "message_stop"}})});
    return ScriptedAnswer::eventStream(chunks);
}

// Checks auto-follow: the list sticks to the bottom while an answer grows, keeps a user's
// scrolled-up place, and jumps back to the end on the next submit.
TEST_F(AssistantRowsEndToEnd, TheListFollowsALongAnswerUnlessScrolledUpAndTheNextMessageBringsItBack)
{
    auto started = HttpServer::start();
    ASSERT_TRUE(started) << started.error().toStdString();
    std::unique_ptr<HttpServer> server = std::move(started).value();
    TestAssistantPreferences storedPreferences;
    AssistantPreferences &preferences = storedPreferences.preferences;
    preferences.setContextConsent(true);
    std::unique_ptr<Workspace> workspace = makeWorkspace();
    workspace->assistantPreferences = &preferences;
    std::optional<AccountUser> user = AccountUser{QUuid::createUuid(), QStringLiteral("ana@example.com")};
    workspace->accountUser = [&user] { return user; };
    Profile profile = addProfile(*workspace, QStringLiteral("/bin/bash"));
    profile.assistant = AssistantConfiguration{AssistantProvider::openAI, QStringLiteral("modelo")};
    ASSERT_EQ(workspace->saveProfile(profile), std::nullopt);
    TerminalTab *tab = openShell(*workspace, profile);
    ASSERT_TRUE(tab);
    AssistantController &controller = tab->assistant();
    talkTo(controller, *server);
    // 60 gated deltas, released as 30, then 15, then the remaining 15.
    constexpr int kDeltas = 60;
    server->answer(gatedAnswer(kDeltas));
    // The short second answer serves the follow-up message "e agora?".
    server->answer(turn({said(QStringLiteral("Curta."))}, QStringLiteral("end_turn")));

    AssistantConversation *conversation = showTab(*workspace, *tab, profile);
    ASSERT_TRUE(conversation);
    QScrollBar *bar = conversation->list()->verticalScrollBar();
    // Requires maximum > 0, so a list with nothing to scroll never counts as being at the bottom.
    const auto atBottom = [&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); };
    // Streamed text is shown once a frame: the waits let the clock follow
    // real time.
    const auto release = [&](int count) {
        // Remembers the scroll range, opens `count` gates, then waits until the range grows. That
        // proves some released text was laid out, since streamed text is applied once per frame.
        const int before = bar->maximum();
        for (int i = 0; i < count; ++i)
            server->release();
        return drive([&] { return bar->maximum() > before; }, kShellTimeoutMs);
    };

    tab->setMode(ComposerMode::assistant);
    tab->assistantComposer().replace(QStringLiteral("explique tudo"));
    workspace->submit(*tab, ComposerMode::assistant);
    // Gates are released only after the request is under way.
    ASSERT_TRUE(drive([&] { return controller.isLoading(); }, kShellTimeoutMs));
    ASSERT_TRUE(release(30));
    // After 30 paragraphs the content exceeds the viewport by more than 400 px, so scrolling is
    // real.
    ASSERT_TRUE(drive([&] { return bar->maximum() > 400; }, kShellTimeoutMs)) << "longer than the panel";
    EXPECT_TRUE(drive(atBottom, kShellTimeoutMs)) << "the streamed answer is followed";

    // Moving 200 px above the end stands in for a user scrolling up.
    bar->setValue(bar->maximum() - 200);
    const int scrolled = bar->value();
    ASSERT_TRUE(release(15));
    // Growth from 15 more deltas leaves the value unchanged, and the follower reports it is no
    // longer following.
    EXPECT_EQ(bar->value(), scrolled) << "the user who scrolled up stays where they are";
    EXPECT_FALSE(conversation->list()->follower().following);

    // 60 - 45 = 15 gates are left, which lets the answer finish.
    for (int i = 0; i < kDeltas - 45; ++i)
        server->release();
    ASSERT_TRUE(drive([&] { return !controller.isLoading(); }, kShellTimeoutMs));
    EXPECT_EQ(bar->value(), scrolled);

    tab->assistantComposer().replace(QStringLiteral("e agora?"));
    workspace->submit(*tab, ComposerMode::assistant);
    // At least three messages means the new user message was added; the list must then be at its
    // end again.
    EXPECT_TRUE(drive([&] { return controller.messages().size() >= 3 && atBottom(); }, kShellTimeoutMs))
        << "the next message brings the list back to its end";
    EXPECT_TRUE(conversation->list()->follower().following);
    // The second answer must finish before the view and workspace are torn down.
    ASSERT_TRUE(drive([&] { return !controller.isLoading(); }, kShellTimeoutMs));
    delete m_content.data();
    workspace.reset();
}

// Only the account store changes. The header's provider line and agent availability must follow it
// without touching the tab or the profile.
TEST_F(AssistantRowsEndToEnd, SigningInOrOutElsewhereRefreshesTheProviderAndTheAgentSwitch)
{
    // Supplies a real account store plus a scripted API whose calls can be completed by hand.
    AccountViewScene account;
    TestAssistantPreferences storedPreferences;
    AssistantPreferences &preferences = storedPreferences.preferences;
    // The preference for the service provider is on, so a signed-in account switches the tab to
    // it.
    preferences.setUseOVIXAI(true);
    std::unique_ptr<Workspace> workspace = makeWorkspace();
    workspace->assistantPreferences = &preferences;
    // The workspace asks the account store each time, so sign-in and sign-out are seen without
    // copying state.
    workspace->accountUser = [&account] { return account.account.state().signedInUser(); };
    Profile profile = addProfile(*workspace, QStringLiteral("/bin/bash"));
    profile.assistant = AssistantConfiguration{AssistantProvider::openAI, QStringLiteral("modelo")};
    ASSERT_EQ(workspace->saveProfile(profile), std::nullopt);
    TerminalTab *tab = openShell(*workspace, profile);
    ASSERT_TRUE(tab);
    // The account store is handed to the view, letting it react to account changes.
    AssistantConversation *conversation = showTab(*workspace, *tab, profile, &account.account);
    ASSERT_TRUE(conversation);
    AssistantConversationHeader &header = *conversation->header();
    // The header's provider text, the header's availability and the conversation's action inputs
    // must all agree, so a stale copy in any one of them fails.
    const auto shows = [&](const QString &provider, AgentSwitchAvailability availability) {
        return header.providerLabel()->fullText() == provider && header.state().availability == availability
            && conversation->inputs().actions.agentAvailability == availability;
    };
    // The expected line for the service provider is built by the same rule function from the
    // stored preferences, not written out by hand.
    const QString own = AssistantConversationRules::providerLine(
        {AssistantProvider::ovixAI, preferences.ovixAIModel()}, preferences.ovixAIEffort(),
        preferences.assistantStyle(), {});
    // Signed out, the profile's own OpenAI line shows and the agent switch asks for sign-in.
    ASSERT_TRUE(shows(QStringLiteral("OpenAI · API key · modelo"), AgentSwitchAvailability::needsSignIn))
        << header.providerLabel()->fullText().toStdString();

    // Nothing of the tab or the panel changes: only the account.
    QCoro::Task<> signingIn = account.account.signIn(QStringLiteral("ana@example.com"), QStringLiteral("pw"), false);
    // The sign-in coroutine is started, then the test waits until it has reached the API before
    // answering it.
    ASSERT_TRUE(waitUntil([&] { return !account.api->calls.empty(); }));
    // Completing the last call with a session lets the pending sign-in finish successfully.
    account.api->completeLast(AccountViewScene::session());
    await(signingIn);
    // With the session in place, the header shows the service provider and the agent switch
    // becomes available.
    EXPECT_TRUE(shows(own, AgentSwitchAvailability::available)) << header.providerLabel()->fullText().toStdString();

    // Signing out returns both the provider line and the switch to their signed-out state.
    await(account.account.signOut());
    EXPECT_TRUE(shows(QStringLiteral("OpenAI · API key · modelo"), AgentSwitchAvailability::needsSignIn))
        << header.providerLabel()->fullText().toStdString();
    delete m_content.data();
    workspace.reset();
}

} // namespace
