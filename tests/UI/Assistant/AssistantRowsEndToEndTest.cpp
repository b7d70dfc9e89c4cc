// A real window over a real bash: the tab's controller streams an answer
// from a local server, the card waits for the whole fence, "Executar" asks
// with the exact text and place, and confirming types the command at the
// prompt, where it becomes a block.
#include "Workspace/WorkspaceFixture.h"

#include "Assistant/AssistantPreferences.h"
#include "Assistant/ControllerSupport.h"
#include "Terminal/TerminalSession.h"
#include "UI/Assistant/AssistantCodeCard.h"
#include "UI/Assistant/AssistantExecutionSheet.h"
#include "UI/Assistant/AssistantLoadingLine.h"
#include "UI/Assistant/AssistantMessageRow.h"
#include "UI/Assistant/AssistantRowsList.h"
#include "UI/ThemeScope.h"
#include "support/EventLoop.h"
#include "support/TestPreferences.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

class AssistantRowsEndToEnd : public WorkspaceEnvironment
{
};

AssistantCodeCard *cardIn(const AssistantRowsList &list)
{
    for (AssistantMessageRowView *row : list.messageRows()) {
        if (row->row().message.role != ChatMessage::Role::assistant)
            continue;
        for (AssistantCodeCard *card : row->findChildren<AssistantCodeCard *>()) {
            if (card->isVisible())
                return card;
        }
    }
    return nullptr;
}

TEST_F(AssistantRowsEndToEnd, AnAnswersCommandRunsInTheTabAfterConfirmation)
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
    const QUrl url = server->url();
    controller.endpoints = [url] {
        AssistantEndpoints endpoints;
        endpoints.ovixAI = OVIXAIEndpoint{url, QStringLiteral("client-key")};
        return endpoints;
    };
    controller.ovixAITokenProvider = [] { return giveToken(QStringLiteral("token")); };

    // The fence's end waits behind a gate: the card is seen mid-stream.
    const QString head = QStringLiteral("Para conferir, rode:\n```bash\necho ponta-a-ponta\n");
    QList<StreamChunk> chunks = turnChunks({said(head)}, QStringLiteral("end_turn"));
    const QByteArray tail = serverEvent(
        "content_block_delta",
        QJsonObject{{"type", "content_block_delta"},
                    {"index", 0},
                    {"delta", QJsonObject{{"type", "text_delta"}, {"text", QStringLiteral("```\nPronto.")}}}});
    // chunks: start, the text block (start, delta, stop), the end. The
    // rest of the text goes, gated, before the block's stop.
    QByteArray block = chunks[1].bytes;
    const qsizetype stop = block.indexOf("event: content_block_stop");
    ASSERT_GT(stop, 0);
    chunks[1].bytes = block.left(stop);
    chunks.insert(2, StreamChunk{tail + block.mid(stop), true, 0});
    server->answer(ScriptedAnswer::eventStream(chunks));

    QWidget window;
    ThemeScope::install(&window)->setTokens(ThemeTokens::fallback());
    auto *layout = new QVBoxLayout(&window);
    auto *list = new AssistantRowsList(*workspace, *tab, &window);
    layout->addWidget(list);
    window.resize(520, 640);
    window.show();

    tab->setMode(ComposerMode::assistant);
    tab->assistantComposer().replace(QStringLiteral("como confiro?"));
    workspace->submit(*tab, ComposerMode::assistant);

    ASSERT_TRUE(waitUntil([&] { return cardIn(*list) != nullptr; }, kShellTimeoutMs)) << "the open fence shows a card";
    AssistantCodeCard *card = cardIn(*list);
    EXPECT_FALSE(card->spec().isReady);
    EXPECT_EQ(card->copyButton(), nullptr);
    EXPECT_EQ(card->executeButton(), nullptr);
    const QList<QLabel *> labels = card->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *label) {
        return label->isVisible() && label->text() == QStringLiteral("recebendo…");
    }));
    EXPECT_TRUE(list->loadingLine()->isVisible());

    server->release();
    ASSERT_TRUE(waitUntil([&] { return !controller.isLoading(); }, kShellTimeoutMs));
    ASSERT_TRUE(waitUntil(
        [&] {
            AssistantCodeCard *ready = cardIn(*list);
            return ready && ready->spec().isReady && ready->executeButton() && ready->executeButton()->isEnabled();
        },
        kShellTimeoutMs))
        << "the closed fence offers its buttons once the answer is whole";
    card = cardIn(*list);
    EXPECT_NE(card->copyButton(), nullptr);
    EXPECT_NE(card->insertButton(), nullptr);
    EXPECT_FALSE(list->loadingLine()->isVisible());

    QTest::mouseClick(card->executeButton(), Qt::LeftButton);
    EXPECT_EQ(tab->pendingExecution(), QStringLiteral("echo ponta-a-ponta"));
    ASSERT_TRUE(waitUntil([&] { return list->executionSheet() && list->executionSheet()->isVisible(); }, kShellTimeoutMs));
    AssistantExecutionSheet *sheet = list->executionSheet();
    EXPECT_EQ(sheet->commandBox()->toPlainText(), QStringLiteral("echo ponta-a-ponta"));
    const TerminalSession &session = tab->session();
    const QString folder = session.workingDirectory().isEmpty() ? QStringLiteral("~") : session.workingDirectory();
    EXPECT_EQ(sheet->placeLabel()->text(), QStringLiteral("Este é o texto exato que será enviado, em ") + session.host()
                                               + QStringLiteral(" · ") + folder + u'.');
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("18 caracteres"));

    QTest::mouseClick(sheet->executeButton(), Qt::LeftButton);
    EXPECT_EQ(tab->pendingExecution(), std::nullopt);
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
    EXPECT_TRUE(waitUntil([&] { return !list->executionSheet(); }, kShellTimeoutMs));
    workspace.reset();
}

} // namespace
