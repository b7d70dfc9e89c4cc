// The context chips and the consent sheet in a real window over a real
// bash: a key the shell printed shows masked in the commands chip's
// preview, and the first message that would carry terminal text asks once,
// again after a message sent without it.
#include "app/MainWindow.h"

#include "app/Application.h"
#include "app/FirstSteps.h"
#include "app/ShellWindows.h"

#include "Account/AccountSession.h"
#include "Assistant/AssistantPreferences.h"
#include "Terminal/SessionFixture.h"
#include "UI/Assistant/AssistantContextChipView.h"
#include "UI/Assistant/AssistantContextChips.h"
#include "UI/Assistant/AssistantContextConsentSheet.h"
#include "UI/Assistant/AssistantContextPreview.h"
#include "UI/Composer/NativeComposer.h"
#include "UI/Composer/TerminalTabContent.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"
#include "support/TestPreferences.h"

#include <QAbstractButton>
#include <algorithm>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

class ContextChipsWindow : public ShellWindowFixture
{
protected:
    void SetUp() override
    {
        ShellWindowFixture::SetUp();
        m_window = m_application->openWindow();
        Workspace &workspace = m_window->workspace();
        workspace.assistantPreferences = &m_preferences.preferences;
        workspace.accountUser = [] { return std::optional<AccountUser>(); };
        ASSERT_TRUE(waitForPrompt(*m_window->session()));
    }

    TerminalTab &tab() const { return *m_window->workspace().selectedTab(); }
    QWidget *editor() const { return m_window->tabContent()->composer()->hosted(); }

    // Typed into the bar and sent with Return.
    void runCommand(const QString &command)
    {
        TerminalSession &session = *m_window->session();
        const std::uint64_t revision = session.blocksRevision();
        QTest::keyClicks(editor(), command);
        QTest::keyClick(editor(), Qt::Key_Return);
        ASSERT_TRUE(drive([&] {
            return session.blocksRevision() != revision && tab().runningCommands.isEmpty()
                && session.presentation() == TerminalPresentation::prompt;
        }));
    }

    // Run at the prompt while the bar stays on the assistant, so the
    // terminal keeps its size (the chips row takes room from it).
    void runAtPrompt(const QString &command)
    {
        TerminalSession &session = *m_window->session();
        ASSERT_TRUE(session.submit(command));
        ASSERT_TRUE(drive([&] {
            const QList<Block> &blocks = session.blocks();
            return std::any_of(blocks.cbegin(), blocks.cend(),
                               [&](const Block &block) { return block.isFinished() && block.command == command; })
                && session.presentation() == TerminalPresentation::prompt;
        }));
    }

    void toAssistant()
    {
        tab().setMode(ComposerMode::assistant);
        ASSERT_TRUE(waitUntil([&] { return m_window->tabContent()->contextChips() != nullptr; }));
    }

    AssistantContextConsentSheet *sheet() const
    {
        for (auto *sheet : m_window->tabContent()->findChildren<AssistantContextConsentSheet *>()) {
            if (sheet->isVisible())
                return sheet;
        }
        return nullptr;
    }

    TestAssistantPreferences m_preferences;
    app::MainWindow *m_window = nullptr;
};

TEST_F(ContextChipsWindow, ThePreviewShowsAPrintedKeyMasked)
{
    // Only the output holds the key, so exactly one is masked.
    toAssistant();
    runAtPrompt(QStringLiteral("printf 'chave=AKIA%s\\n' IOSFODNN7EXAMPLE"));
    AssistantContextChips &chips = *m_window->tabContent()->contextChips();
    ASSERT_TRUE(chips.isVisible());
    AssistantContextChipView *commands = chips.chipView(AssistantContextKind::commands);
    ASSERT_TRUE(commands);
    QTest::mouseClick(commands->previewButton(), Qt::LeftButton);
    ASSERT_TRUE(drive([&] { return chips.popover() && chips.popover()->isVisible(); }, kShellTimeoutMs));
    AssistantContextPreview &popover = *chips.popover();
    const QString text = popover.textView()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("chave=[segredo oculto]"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("AKIAIOSFODNN7EXAMPLE"))) << "the key itself never shows";
    EXPECT_EQ(popover.secretsLabel()->text(), QStringLiteral("1 segredo ocultado"));
    EXPECT_TRUE(popover.secretsLabel()->isVisible());
    EXPECT_EQ(commands->secretsLabel()->text(), QStringLiteral("1 segredo ocultado"));
    // The arrow's tip touches the chip's top edge.
    const QPoint tip = popover.mapToGlobal(popover.arrowTip());
    const QPoint top = commands->previewButton()->mapToGlobal(QPoint(commands->previewButton()->width() / 2, 0));
    EXPECT_LE(std::abs(tip.y() - top.y()), 1);
    QTest::keyClick(&popover, Qt::Key_Escape);
    EXPECT_EQ(chips.popover(), nullptr);
    EXPECT_EQ(chips.previewing(), std::nullopt);
}

TEST_F(ContextChipsWindow, SendingWithoutContextAsksAgainNextTime)
{
    struct Sent {
        QString text;
        AssistantContext context;
    };
    std::vector<Sent> sent;
    m_window->workspace().assistantSend = [&sent](AssistantController &, const QString &text,
                                                  const std::vector<ImageAttachment> &, const AssistantContext &context,
                                                  const AssistantConfiguration &, AssistantController::SendDone done) {
        sent.push_back({text, context});
        done(AssistantSendOutcome::completed());
    };
    m_window->workspace().assistantSetupCheck = [](AssistantController &, const AssistantConfiguration &,
                                                   std::function<void(bool)> done) { done(true); };
    runCommand(QStringLiteral("echo segredo-do-terminal"));
    toAssistant();

    QTest::keyClicks(editor(), QStringLiteral("o que houve?"));
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_TRUE(tab().contextConsentPending());
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(tab().assistantComposer().text(), QStringLiteral("o que houve?")) << "the message waits in the bar";

    QTest::mouseClick(sheet()->withoutContextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1 && sheet() == nullptr; }));
    EXPECT_EQ(sent[0].text, QStringLiteral("o que houve?"));
    EXPECT_EQ(sent[0].context.commandsText, QString());
    EXPECT_FALSE(sent[0].context.directory.isEmpty()) << "the folder still goes";
    EXPECT_FALSE(m_preferences.preferences.contextConsent());

    QTest::keyClicks(editor(), QStringLiteral("e agora?"));
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; })) << "asked again";
    EXPECT_EQ(sent.size(), 1u);
    QTest::mouseClick(sheet()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 2 && sheet() == nullptr; }));
    EXPECT_TRUE(sent[1].context.commandsText.contains(QStringLiteral("echo segredo-do-terminal")));
    EXPECT_TRUE(m_preferences.preferences.contextConsent());
}

} // namespace
