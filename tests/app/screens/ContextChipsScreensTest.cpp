// The context chips with a preview open, and the consent sheet, on a real X
// server in the dark and the light theme, judged by the server's pictures.
#include "app/screens/XServer.h"

#include "Account/AccountSession.h"
#include "Terminal/SessionFixture.h"
#include "Theme/ThemeStore.h"
#include "UI/Assistant/AssistantContextChipView.h"
#include "UI/Assistant/AssistantContextChips.h"
#include "UI/Assistant/AssistantContextConsentSheet.h"
#include "UI/Assistant/AssistantContextPreview.h"
#include "UI/Composer/NativeComposer.h"
#include "UI/Composer/TerminalTabContent.h"
#include "UI/Motion.h"
#include "UI/ThemeScope.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"
#include "app/Application.h"
#include "app/FirstSteps.h"
#include "app/MainWindow.h"
#include "support/TestPreferences.h"

#include <QAbstractButton>
#include <algorithm>
#include <QLabel>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

class ContextScreens : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        ASSERT_TRUE(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment.set("XDG_CONFIG_HOME", homePath(QStringLiteral(".config")).toLocal8Bit());
        m_environment.set("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        m_environment.set("OVIX_INITIAL_DIRECTORY", homePath().toLocal8Bit());
        ThemeStore::shared().useFixed(theme(0));
        // The first-run sheet holds the window's content; these pictures are not about it.
        finishFirstSteps();
        // Pictures of settled states: no fade may be half way when one is taken.
        Motion::setReduceMotionOverride(true);
        m_application = std::make_unique<app::Application>();
        m_window = m_application->openWindow();
        m_window->move(0, 0);
        m_window->resize(1000, 700);
        Workspace &workspace = m_window->workspace();
        workspace.assistantPreferences = &m_preferences.preferences;
        workspace.accountUser = [] { return std::optional<AccountUser>(); };
        ASSERT_TRUE(m_window->session() && waitForPrompt(*m_window->session()));
    }
    void TearDown() override
    {
        m_application.reset();
        Motion::setReduceMotionOverride(std::nullopt);
        ThemeStore::shared().useAutomatic();
        SessionEnvironment::TearDown();
    }

    static const QString &theme(int index)
    {
        static const QString ids[] = {QStringLiteral("ovix-dark"), QStringLiteral("ovix-light")};
        return ids[index];
    }

    // Where `widget` lies in its window's picture.
    static QRect area(const QWidget &widget, const QWidget &window)
    {
        return {widget.mapToGlobal(QPoint(0, 0)) - window.frameGeometry().topLeft(), widget.size()};
    }

    // Run at the prompt while the bar is on the assistant, so the terminal
    // keeps the size it has beside the chips.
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

    QTemporaryDir m_runtime;
    TestAssistantPreferences m_preferences;
    std::unique_ptr<app::Application> m_application;
    app::MainWindow *m_window = nullptr;
};

TEST_F(ContextScreens, ChipsWithTheirPreviewOpen)
{
    TerminalTab &tab = *m_window->workspace().selectedTab();
    tab.setMode(ComposerMode::assistant);
    ASSERT_TRUE(waitUntil([&] { return m_window->tabContent()->contextChips() != nullptr; }));
    runAtPrompt(QStringLiteral("ls -a"));
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(theme(index).toStdString());
        ThemeStore::shared().useFixed(theme(index));
        AssistantContextChips &chips = *m_window->tabContent()->contextChips();
        AssistantContextChipView &chip = *chips.chipView(AssistantContextKind::commands);
        // A build for a row whose key changed meanwhile (the shell's last
        // reports of the command can still come in) is dropped: the preview
        // is asked for again, as a user would, once per new row.
        QString clickedKey;
        ASSERT_TRUE(drive(
            [&] {
                if (chips.popover() && chips.popover()->isVisible())
                    return true;
                if (chips.rowKey() != clickedKey) {
                    clickedKey = chips.rowKey();
                    QTest::mouseClick(chip.previewButton(), Qt::LeftButton);
                }
                return false;
            },
            kShellTimeoutMs));
        AssistantContextPreview &popover = *chips.popover();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
        const QImage picture = xserver::shoot(*m_window, QStringLiteral("context-chips-") + theme(index));
        const ThemeTokens tokens = ThemeScope::tokensFor(m_window);

        // The capsule in the selected surface, beside the chip's symbol.
        const QRect capsule = area(chip, *m_window);
        EXPECT_TRUE(xserver::near(picture.pixelColor(capsule.left() + 4, capsule.center().y()),
                                  toQColor(tokens.surfaceSelected)));
        EXPECT_GE(xserver::countNear(picture, area(*chip.titleLabel(), *m_window), toQColor(tokens.textPrimary), 40), 10);
        // The popover's body, the text's well in the terminal background,
        // the arrow over the chip's top edge.
        const QRect body = area(popover, *m_window);
        EXPECT_TRUE(xserver::near(picture.pixelColor(body.left() + 6, body.top() + 30), toQColor(tokens.surface)));
        const QRect well = area(*popover.textView(), *m_window);
        EXPECT_TRUE(xserver::near(picture.pixelColor(well.right() - 4, well.bottom() - 4), toQColor(tokens.background)));
        EXPECT_GE(xserver::countNear(picture, well, toQColor(tokens.textPrimary), 40), 20) << "the text shows";
        const QPoint tip = popover.mapToGlobal(popover.arrowTip()) - m_window->frameGeometry().topLeft();
        EXPECT_TRUE(xserver::near(picture.pixelColor(tip.x(), tip.y() - 4), toQColor(tokens.surface), 24))
            << "the arrow";
        QTest::keyClick(&popover, Qt::Key_Escape);
        ASSERT_EQ(chips.popover(), nullptr);
        // Builds of earlier clicks end unseen; none may outlive the window.
        ASSERT_TRUE(drive([&] { return chips.previewsBuilding() == 0; }));
        EXPECT_EQ(chips.popover(), nullptr) << "a late build reopened the preview";
    }
}

TEST_F(ContextScreens, TheConsentSheet)
{
    TerminalTab &tab = *m_window->workspace().selectedTab();
    tab.setMode(ComposerMode::assistant);
    runAtPrompt(QStringLiteral("ls -a"));
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(theme(index).toStdString());
        ThemeStore::shared().useFixed(theme(index));
        m_preferences.preferences.setRedactSecrets(index == 0);
        tab.setContextConsentPending(true);
        AssistantContextConsentSheet *sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (auto *candidate : m_window->tabContent()->findChildren<AssistantContextConsentSheet *>())
                if (candidate->isVisible())
                    sheet = candidate;
            return sheet != nullptr;
        }));
        const QImage picture = xserver::shoot(*sheet, QStringLiteral("consent-sheet-") + theme(index));
        const ThemeTokens tokens = ThemeScope::tokensFor(m_window);
        EXPECT_TRUE(xserver::near(picture.pixelColor(6, 6), toQColor(tokens.surface)));
        EXPECT_GE(xserver::countNear(picture, area(*sheet->sendButton(), *sheet), toQColor(tokens.accentFill), 8),
                  sheet->sendButton()->width() * 4)
            << "the prominent send button";
        EXPECT_GE(xserver::countNear(picture, area(*sheet->settingsLink(), *sheet), toQColor(tokens.accent), 60), 10)
            << "the link in the accent";
        if (index == 1) {
            // Hiding off: the third row's symbol in the warning colour.
            const QRect row = area(*sheet->rowLabels()[2], *sheet);
            const QRect symbol(row.left() - 28, row.top(), 26, row.height());
            EXPECT_GE(xserver::countNear(picture, symbol, toQColor(tokens.warning), 40), 6);
        }
        const QPointer<AssistantContextConsentSheet> shown(sheet);
        tab.setContextConsentPending(false);
        EXPECT_FALSE(shown && shown->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(shown.isNull());
    }
}

} // namespace
