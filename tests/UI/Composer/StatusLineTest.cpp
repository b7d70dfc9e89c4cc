/*
 * Checks the bar under a terminal tab. StatusLineText holds the pure text rules: the status
 * fallback, the actions offered after a session ends, help texts, and the folder label and
 * tooltip. The widget tests build a ViewWorkspace fixture and check StatusLine, ToolsMenu,
 * TabTools and FolderChip against its tabs, using the Linux key labels for shortcut text.
 * Callbacks such as integrateShell, launch and the reconcile or confirm functions are replaced by
 * counters, so each test sees exactly which paths ran.
 */
#include "ComposerBarsTestSupport.h"
#include "UI/Workspace/WorkspaceViewFixture.h"

#include "Terminal/TerminalSession.h"
#include "UI/Composer/ElidedLabel.h"
#include "UI/Composer/FolderChip.h"
#include "UI/Composer/SessionStatusMessage.h"
#include "UI/Composer/StatusLine.h"
#include "UI/Composer/ToolsMenu.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace ovix;

// While running, a notice wins over the wait for a remote prompt, that wait wins over the
// integration text, and an empty integration text gives an empty status. Once stopped, the text is
// always the ended message, with " · código N" added only when an exit code is known.
TEST(StatusLineText, FallbackByRunningNoticeAndExitCode)
{
    struct Case {
        bool running;
        std::optional<QString> notice;
        bool awaitingRemote;
        QString integration;
        std::optional<std::int32_t> exitCode;
        QString expected;
    };
    const Case cases[] = {
        {true, QStringLiteral("Copiado"), true, QStringLiteral("bash integrado · local"), {}, QStringLiteral("Copiado")},
        {true, {}, true, QStringLiteral("bash integrado · local"), {}, QStringLiteral("Aguardando o prompt remoto…")},
        {true, {}, false, QStringLiteral("bash integrado · local"), {}, QStringLiteral("bash integrado · local")},
        {true, {}, false, QString(), {}, QString()},
        {false, QStringLiteral("Copiado"), false, QStringLiteral("x"), 0, QStringLiteral("Sessão encerrada · código 0")},
        {false, {}, false, QString(), 130, QStringLiteral("Sessão encerrada · código 130")},
        {false, {}, false, QString(), {}, QStringLiteral("Sessão encerrada")},
    };
    // runningStatus is built for every case and fallback ignores it when the session is not
    // running; that is why "Copiado" with running false still yields the ended message.
    for (const Case &c : cases)
        EXPECT_EQ(StatusLineText::fallback(
                      c.running, StatusLineText::runningStatus(c.notice, c.awaitingRemote, c.integration), c.exitCode),
                  c.expected);
}

// Nothing is offered when the session cannot restart. Reconnect appears only for a profile whose
// sshTarget holds more than whitespace, and it comes before restart; a blank target such as "  \n
// " counts as local.
TEST(StatusLineText, EndedActionsByProfileAndRestartability)
{
    Profile local;
    local.name = QStringLiteral("Local");
    Profile remote = local;
    remote.sshTarget = QStringLiteral("usuario@servidor");
    Profile blank = local;
    blank.sshTarget = QStringLiteral("  \n ");
    struct Case {
        bool canRestart;
        std::optional<Profile> profile;
        QList<EndedAction> expected;
    };
    const Case cases[] = {
        {true, remote, {EndedAction::reconnect, EndedAction::restart}},
        {true, local, {EndedAction::restart}},
        {true, blank, {EndedAction::restart}},
        {true, std::nullopt, {EndedAction::restart}},
        {false, remote, {}},
        {false, std::nullopt, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StatusLineText::endedActions(c.canRestart, c.profile), c.expected);
    // Help joins the action's description and its shortcut with " · ", the shortcut taken from the
    // given key labels.
    const ComposerKeyLabels keys = test::linuxKeyLabels();
    EXPECT_EQ(StatusLineText::help(EndedAction::reconnect, keys),
              QStringLiteral("Abre a conexão de novo com o mesmo comando · Ctrl+Shift+S"));
    EXPECT_EQ(StatusLineText::help(EndedAction::restart, keys),
              QStringLiteral("Inicia um novo shell neste perfil e pasta · Ctrl+Shift+R"));
    // With no profile the name falls back to the generic "Perfil".
    EXPECT_EQ(StatusLineText::profileName(std::nullopt), QStringLiteral("Perfil"));
    EXPECT_EQ(StatusLineText::profileName(local), QStringLiteral("Local"));
}

// directoryLabel puts "~" in place of the home folder only at a path boundary: "/home/ana/src"
// becomes "~/src", but "/home/anabela" stays whole. An empty directory shows "~". A remote host is
// placed in front as "host · ", and the home folder is not replaced for it. directoryHelp is the
// directory, or the host when the directory is empty.
TEST(StatusLineText, FolderChipLabelAndHelp)
{
    struct Case {
        QString directory;
        QString host;
        bool local;
        QString label;
        QString help;
    };
    // Home is passed in, so the cases never depend on the account running the tests.
    const QString home = QStringLiteral("/home/ana");
    const Case cases[] = {
        {QString(), QStringLiteral("local"), true, QStringLiteral("~"), QStringLiteral("local")},
        {QStringLiteral("/home/ana/src"), QStringLiteral("local"), true, QStringLiteral("~/src"),
         QStringLiteral("/home/ana/src")},
        {QStringLiteral("/home/ana"), QStringLiteral("local"), true, QStringLiteral("~"), QStringLiteral("/home/ana")},
        {QStringLiteral("/home/anabela"), QStringLiteral("local"), true, QStringLiteral("/home/anabela"),
         QStringLiteral("/home/anabela")},
        {QStringLiteral("/etc"), QStringLiteral("local"), true, QStringLiteral("/etc"), QStringLiteral("/etc")},
        {QString(), QStringLiteral("servidor"), false, QStringLiteral("servidor · ~"), QStringLiteral("servidor")},
        {QStringLiteral("/srv/app"), QStringLiteral("servidor"), false, QStringLiteral("servidor · /srv/app"),
         QStringLiteral("/srv/app")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StatusLineText::directoryLabel(c.directory, c.host, c.local, home), c.label);
        EXPECT_EQ(StatusLineText::directoryHelp(c.directory, c.host), c.help);
    }
}

TEST(StatusLine, ShowsTheSessionProfileNoticeAndOffer)
{
    test::ViewWorkspace workspace({false, true});
    TerminalTab &tab = workspace.tab(0);
    // The line is built on tab 0 with the fixture's first profile, whose name the test expects to
    // be "Perfil 0".
    StatusLine line(*workspace, tab, workspace->profiles().at(0), test::linuxKeyLabels());
    line.resize(900, StatusLine::kHeight);
    // kHeight gives a height of 30 pixels here.
    EXPECT_EQ(line.height(), 30);
    // A session never started: ended, without a code, and nothing to restart.
    EXPECT_EQ(line.statusMessage()->textLabel()->fullText(), QStringLiteral("Sessão encerrada"));
    // The ended message is drawn in the secondary text tint.
    EXPECT_EQ(line.statusMessage()->shown().tint, SessionStatusMessage::Tint::textSecondary);
    EXPECT_TRUE(line.shownEndedActions().isEmpty());
    EXPECT_TRUE(line.endedButton(EndedAction::restart)->isHidden());
    EXPECT_EQ(line.profileLabel()->fullText(), QStringLiteral("Perfil 0"));
    // Clearing the profile drops the label back to the generic name, the same rule
    // StatusLineText::profileName follows.
    line.setProfile(std::nullopt);
    EXPECT_EQ(line.profileLabel()->fullText(), QStringLiteral("Perfil"));

    EXPECT_TRUE(line.pasteNoticeLabel()->isHidden());
    line.setPasteNotice(QStringLiteral("Imagem enviada ao terminal"));
    EXPECT_FALSE(line.pasteNoticeLabel()->isHidden());
    EXPECT_EQ(line.pasteNoticeLabel()->text(), QStringLiteral("Imagem enviada ao terminal"));
    // Clearing the notice hides the label rather than leaving an empty one showing.
    line.setPasteNotice(std::nullopt);
    EXPECT_TRUE(line.pasteNoticeLabel()->isHidden());

    int integrations = 0;
    // integrateShell is a plain callback, counted here to prove that the button calls it exactly
    // once per click.
    line.integrateShell = [&] { ++integrations; };
    EXPECT_TRUE(line.integrateButton()->isHidden());
    // The integrate button stays hidden until the line is told that integration is on offer.
    line.setOffersIntegration(true);
    EXPECT_FALSE(line.integrateButton()->isHidden());
    EXPECT_EQ(line.integrateButton()->text(), QStringLiteral("Integrar shell…"));
    line.integrateButton()->click();
    EXPECT_EQ(integrations, 1);
    // Every push button the line owns, the ended-action buttons included, is checked, not only the
    // integrate button.
    for (QPushButton *button : line.findChildren<QPushButton *>())
        EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
}

// The menu's actions are listed in order with separators shown as "—", so the test checks both
// which entries there are and where the separator sits. The fresh session is not at a prompt, so
// all three start disabled.
TEST(ToolsMenu, ExactlyClaudeAndCodexThenTheIntegration)
{
    test::ViewWorkspace workspace;
    TerminalTab &tab = workspace.tab(0);
    ToolsMenu menu(tab.session());
    QStringList entries;
    for (QAction *action : menu.toolsMenu()->actions())
        entries << (action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Iniciar Claude Code"), QStringLiteral("Iniciar Codex"),
                                    QStringLiteral("—"), QStringLiteral("Integrar shell…")}));
    EXPECT_EQ(menu.toolTip(), QStringLiteral("Claude Code, Codex e integração do shell"));
    EXPECT_EQ(menu.text(), QStringLiteral("Ferramentas"));
    // Away from the prompt nothing can start; a stopped session takes no integration.
    EXPECT_FALSE(menu.claudeAction()->isEnabled());
    EXPECT_FALSE(menu.codexAction()->isEnabled());
    EXPECT_FALSE(menu.integrateAction()->isEnabled());

    QStringList launched;
    menu.launch = [&](const QString &tool) { launched << tool; };
    menu.claudeAction()->trigger();
    // A disabled QAction does not fire when triggered, so launch is never called.
    EXPECT_TRUE(launched.isEmpty()) << "a disabled item does nothing";
    menu.claudeAction()->setEnabled(true); // as at a prompt
    menu.codexAction()->setEnabled(true);
    menu.claudeAction()->trigger();
    menu.codexAction()->trigger();
    // launch receives the lower-case tool names, not the menu captions.
    EXPECT_EQ(launched, (QStringList{QStringLiteral("claude"), QStringLiteral("codex")}));

    EXPECT_EQ(menu.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    menu.setCompact(true);
    // In compact mode only the icon shows; the accessible name still carries the caption.
    EXPECT_EQ(menu.toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(menu.accessibleName(), QStringLiteral("Ferramentas"));
}

// launch switches an assistant-mode tab back to terminal mode and calls the reconcile callback
// once. integrateShell asks for confirmation when the agent is off; with the agent on it skips the
// confirmation and calls reconcile instead.
TEST(TabTools, LaunchMovesTheBarToTheTerminalAndIntegrationAsksWithoutTheAgent)
{
    test::ViewWorkspace workspace;
    TerminalTab &tab = workspace.tab(0);
    tab.setMode(ComposerMode::assistant);
    int reconciles = 0;
    TabTools::launch(*workspace, tab, ToolsMenu::claude, [&] { ++reconciles; });
    EXPECT_EQ(tab.mode(), ComposerMode::terminal);
    EXPECT_EQ(reconciles, 1);

    int confirms = 0;
    TabTools::integrateShell(tab, [&] { ++confirms; }, [&] { ++reconciles; });
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(reconciles, 1) << "only the confirmation's own button goes on";
    tab.setAgentEnabled(true);
    TabTools::integrateShell(tab, [&] { ++confirms; }, [&] { ++reconciles; });
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(reconciles, 2);
}

TEST(FolderChip, FollowsTheSessionAndCapsItsWidth)
{
    // In this fixture tab 1 is the one whose chip shows the "servidor" host.
    test::ViewWorkspace workspace({false, true});
    FolderChip local(workspace.tab(0).session(), false);
    local.setHome(QStringLiteral("/home/ninguem"));
    EXPECT_FALSE(local.isRemote());
    // The local chip shows the fixture's /tmp both as label and as tooltip; /tmp is not under the
    // home set here, so no "~" appears.
    EXPECT_EQ(local.labelText(), QStringLiteral("/tmp"));
    EXPECT_EQ(local.toolTip(), QStringLiteral("/tmp"));
    // The width hint must lie between the two bounds, and the maximum is also set on the widget
    // itself.
    EXPECT_LE(local.sizeHint().width(), FolderChip::kMaximumWidth);
    EXPECT_GE(local.sizeHint().width(), FolderChip::kMinimumWidth);
    EXPECT_EQ(local.maximumWidth(), FolderChip::kMaximumWidth);

    FolderChip remote(workspace.tab(1).session(), true);
    EXPECT_TRUE(remote.isRemote());
    // A remote chip puts the host in front of the folder, as in the directoryLabel cases.
    EXPECT_TRUE(remote.labelText().startsWith(QStringLiteral("servidor · "))) << remote.labelText().toStdString();
}
