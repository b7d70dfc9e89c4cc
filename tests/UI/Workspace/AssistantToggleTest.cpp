/*
 * Tests for the toolbar toggle that shows or hides the assistant panel. A click does not set the
 * panel itself; it asks the workspace, and the workspace also decides where the composer bar goes.
 * The toggle then mirrors the workspace's state, including changes made elsewhere, in its checked
 * state and in its accessible name, description and checked flag.
 */
#include "UI/Workspace/AssistantToggle.h"

#include "Workspace/AssistantPanelPolicy.h"
#include "WorkspaceViewFixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>

using namespace ovix;
using namespace ovix::test;

namespace {

// A checked button without matching accessibility state would read wrong to screen readers, so
// both are asserted together.
void expectReads(AssistantToggle &toggle, bool on)
{
    EXPECT_EQ(toggle.isChecked(), on);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Mostrar ou ocultar o Assistente"));
    // The description carries the state as text, "ligado" when on and "desligado" when off,
    // alongside the checked flag.
    EXPECT_EQ(accessible->text(QAccessible::Description), on ? QStringLiteral("ligado") : QStringLiteral("desligado"));
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_EQ(bool(accessible->state().checked), on);
}

TEST(AssistantToggle, AClickAsksTheWorkspaceWhichDecides)
{
    struct Case {
        const char *what;
        bool shown;
        ComposerMode bar;
        bool shownAfter;
        ComposerMode barAfter;
    } cases[] = {
        {"hidden, bar on the terminal: shown, bar stays", false, ComposerMode::terminal, true, ComposerMode::terminal},
        {"shown, bar on the terminal: hidden", true, ComposerMode::terminal, false, ComposerMode::terminal},
        {"shown, bar on the assistant: hidden, bar back on the terminal", true, ComposerMode::assistant, false,
         ComposerMode::terminal},
    };
    // A fresh workspace is built for each case, so the panel and mode set by one click cannot leak
    // into the next case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ViewWorkspace w;
        w->setShowAssistant(c.shown);
        w.tab(0).setMode(c.bar);
        AssistantToggle toggle(*w);
        toggle.show();
        expectReads(toggle, c.shown);
        toggle.click();
        // The third case shows that hiding the panel moves a composer that was on the assistant
        // back to the terminal.
        EXPECT_EQ(w->showAssistant(), c.shownAfter);
        EXPECT_EQ(w.tab(0).mode(), c.barAfter);
        expectReads(toggle, c.shownAfter);
    }
}

TEST(AssistantToggle, FollowsThePanelShownFromElsewhere)
{
    ViewWorkspace w;
    AssistantToggle toggle(*w);
    // The tooltip joins the accessible name and the shortcut with " · ".
    toggle.setShortcutText(QStringLiteral("Ctrl+Shift+J"));
    EXPECT_EQ(toggle.toolTip(), QStringLiteral("Mostrar ou ocultar o Assistente · Ctrl+Shift+J"));
    expectReads(toggle, false);
    // The panel is toggled through the workspace, not the button, so the toggle must follow
    // without being clicked.
    w->perform(AssistantPanelAction::toggle);
    expectReads(toggle, true);
    w->perform(AssistantPanelAction::toggle);
    expectReads(toggle, false);
}

} // namespace
