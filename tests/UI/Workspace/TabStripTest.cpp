/*
 * Tests drive a TabStrip built over a ViewWorkspace fixture: they change the workspace and check
 * the chips, or act on the chips and check the workspace. Each test sizes the strip to 800 by
 * kHeight and shows it before acting, so the chips have geometry. pressOn sends synthetic mouse
 * presses, and menuTexts flattens a context menu into its texts, with "-" for separators. The
 * cases cover chip state following titles, names, colours and the labels switch, selection and
 * close clicks, the rename round trip through the workspace, and wheel scrolling of the chip row.
 */
#include "UI/Workspace/TabStrip.h"

#include "Terminal/TerminalSession.h"
#include "UI/Workspace/WorkspaceSymbols.h"
#include "WorkspaceViewFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace ovix;
using namespace ovix::test;

namespace {

void pressOn(QWidget *widget, Qt::MouseButton button, QEvent::Type type = QEvent::MouseButtonPress)
{
    // The press lands a quarter of the way across and halfway down, which is inside any widget of
    // nonzero size. type lets the same helper send double clicks.
    const QPointF at(widget->width() / 4.0, widget->height() / 2.0);
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QStringList menuTexts(QMenu &menu)
{
    QStringList texts;
    // Separators become "-", so a whole menu compares as one list.
    for (QAction *action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

TEST(TabStrip, ChipsFollowTheTabsSelectionAndLabels)
{
    // Only the second tab's flag is true, and only that tab reads as remote below.
    ViewWorkspace w({false, true});
    TabStrip strip(*w);
    strip.resize(800, TabStrip::kHeight);
    strip.show();
    TerminalTab &first = w.tab(0);
    TerminalTab &second = w.tab(1);
    first.session().setTitle(QStringLiteral("bash"));
    second.session().setTitle(QStringLiteral("ssh servidor"));
    ASSERT_EQ(strip.chips().size(), 2);
    // The first tab starts out selected.
    EXPECT_TRUE(strip.chip(first.id())->state().isSelected);
    EXPECT_FALSE(strip.chip(first.id())->state().isRemote);
    EXPECT_TRUE(strip.chip(second.id())->state().isRemote);
    EXPECT_EQ(strip.chip(second.id())->state().title, QStringLiteral("ssh servidor"));

    // A custom name takes over the title, and the session title moves into the detail and the
    // tooltip.
    w->renameTab(second.id(), QStringLiteral("Produção"));
    w->setColor(LabelColor::red, second.id());
    TabChip *chip = strip.chip(second.id());
    EXPECT_EQ(chip->state().title, QStringLiteral("Produção"));
    EXPECT_EQ(chip->state().detail, QStringLiteral("ssh servidor"));
    EXPECT_EQ(chip->state().color, LabelColor::red);
    EXPECT_EQ(chip->toolTip(), QStringLiteral("Produção — ssh servidor"));
    // Once the second tab has a colour, the selected first chip outlines its selection.
    EXPECT_TRUE(strip.chip(first.id())->state().outlinesSelection) << "a coloured tab in the window";

    // A window colour gives the strip a stripe colour.
    w->setWindowColor(LabelColor::blue);
    EXPECT_TRUE(strip.stripeColor());

    // Labels off: session titles, no colours, no renaming, no stripe; the
    // stored values stay.
    strip.setLabelsEnabled(false);
    EXPECT_EQ(chip->state().title, QStringLiteral("ssh servidor"));
    EXPECT_EQ(chip->state().detail, std::nullopt);
    EXPECT_EQ(chip->state().color, std::nullopt);
    EXPECT_FALSE(chip->state().canRename);
    EXPECT_FALSE(strip.chip(first.id())->state().outlinesSelection);
    EXPECT_EQ(chip->toolTip(), QStringLiteral("ssh servidor"));
    EXPECT_FALSE(strip.stripeColor());
    // The tab keeps its custom name even though the chip no longer shows it.
    EXPECT_EQ(second.customTitle(), QStringLiteral("Produção"));
    // While labels are off, a double click starts no rename.
    pressOn(chip, Qt::LeftButton, QEvent::MouseButtonDblClick);
    EXPECT_EQ(w->renamingTabID(), std::nullopt);
    // tabMenu returns a new menu, which unique_ptr deletes. With labels off, the three label items
    // and their separator are missing.
    std::unique_ptr<QMenu> menu(strip.tabMenu(second.id()));
    EXPECT_EQ(menuTexts(*menu),
              (QStringList{QStringLiteral("Duplicar aba"), QStringLiteral("Nova aba na mesma pasta"), QStringLiteral("-"),
                           QStringLiteral("Fechar aba")}));

    // Turning labels back on restores the three items between the two separators.
    strip.setLabelsEnabled(true);
    menu.reset(strip.tabMenu(second.id()));
    EXPECT_EQ(menuTexts(*menu),
              (QStringList{QStringLiteral("Duplicar aba"), QStringLiteral("Nova aba na mesma pasta"), QStringLiteral("-"),
                           QStringLiteral("Renomear aba"), QStringLiteral("Cor da aba"),
                           QStringLiteral("Usar o nome do terminal"), QStringLiteral("-"), QStringLiteral("Fechar aba")}));
}

TEST(TabStrip, ClicksSelectCloseAndOpen)
{
    ViewWorkspace w({false, false});
    TabStrip strip(*w);
    strip.resize(800, TabStrip::kHeight);
    strip.show();
    const QUuid second = w.tab(1).id();

    // A left press on a chip selects its tab in the workspace.
    pressOn(strip.chip(second), Qt::LeftButton);
    EXPECT_EQ(w->selectedTabID(), second);

    // The new-tab button adds a third tab, and the strip gains a chip for it.
    strip.newTabButton()->click();
    ASSERT_EQ(w->tabs().size(), 3);
    EXPECT_EQ(strip.chips().size(), 3);

    // Middle click and the close button make the same request: an idle tab
    // closes at once, one with something at risk waits for the confirmation.
    for (const bool middle : {true, false}) {
        // Each pass closes the current last tab: the middle click takes the third, then the close
        // button takes the second.
        const QUuid id = w->tabs().back()->id();
        // The risk list is read before closing. A non-empty list means the close waits as pending
        // instead of happening.
        const bool risky = !w->closeRisk(id)->isEmpty();
        if (middle)
            pressOn(strip.chip(id), Qt::MiddleButton);
        else
            strip.chip(id)->closeButton()->click();
        if (risky) {
            EXPECT_EQ(w->pendingCloseTabID(), id);
            // The test confirms the pending close itself by closing the tab directly and clearing
            // the pending id.
            w->closeTab(id);
            w->setPendingCloseTabID(std::nullopt);
        } else {
            EXPECT_EQ(w->tab(id), nullptr);
        }
        // The chip is checked to be gone only after settle has run.
        ViewWorkspace::settle();
        EXPECT_EQ(strip.chip(id), nullptr);
    }
    // Only the first tab's chip remains.
    EXPECT_EQ(strip.chips().size(), 1);
}

TEST(TabStrip, RenamingEndsThroughTheWorkspace)
{
    ViewWorkspace w({false});
    TabStrip strip(*w);
    strip.resize(800, TabStrip::kHeight);
    strip.show();
    TerminalTab &tab = w.tab(0);
    tab.session().setTitle(QStringLiteral("bash"));
    QList<QUuid> keyboardReturns;
    // Records which tabs ask for the keyboard to return after a rename ends.
    QObject::connect(&strip, &TabStrip::keyboardReturnRequested, [&](const QUuid &id) { keyboardReturns << id; });

    // A double click starts renaming through the workspace, and the chip gets a name field
    // prefilled with the session title.
    pressOn(strip.chip(tab.id()), Qt::LeftButton, QEvent::MouseButtonDblClick);
    EXPECT_EQ(w->renamingTabID(), tab.id());
    TabNameField *field = strip.chip(tab.id())->nameField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("bash"));
    // The surrounding spaces are trimmed when the name is applied.
    field->setText(QStringLiteral("  Banco  "));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(field, &enter);
    EXPECT_EQ(tab.customTitle(), QStringLiteral("Banco"));
    EXPECT_EQ(w->renamingTabID(), std::nullopt);
    EXPECT_EQ(strip.chip(tab.id())->nameField(), nullptr);
    // Ending the rename with Return emits keyboardReturnRequested once, for that tab.
    EXPECT_EQ(keyboardReturns, QList<QUuid>{tab.id()});

    // Cleared and confirmed: back to the session title.
    w->beginRenamingTab(tab.id());
    // The chip gets a fresh field, so the pointer is fetched again.
    field = strip.chip(tab.id())->nameField();
    ASSERT_NE(field, nullptr);
    // Confirming an empty name clears the custom title, so the chip falls back to the session
    // title.
    field->clear();
    QApplication::sendEvent(field, &enter);
    EXPECT_EQ(tab.customTitle(), std::nullopt);
    EXPECT_EQ(strip.chip(tab.id())->state().title, QStringLiteral("bash"));

    // Renaming ended from outside: the field goes, applying its text, and
    // the keyboard stays where it is.
    w->beginRenamingTab(tab.id());
    field = strip.chip(tab.id())->nameField();
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("Logs"));
    // Turning labels off in the middle of an edit ends the rename and keeps the typed text, but
    // requests no keyboard return: the count stays at the 2 from the two Return presses.
    strip.setLabelsEnabled(false);
    EXPECT_EQ(w->renamingTabID(), std::nullopt);
    EXPECT_EQ(tab.customTitle(), QStringLiteral("Logs"));
    EXPECT_EQ(keyboardReturns.size(), 2);
    ViewWorkspace::settle();
}

// An ordinary mouse has only a vertical wheel: over the strip it scrolls
// the row sideways, notch by notch as the desktop's lines per notch say, so
// every chip can be reached; a horizontal wheel and a touchpad's pixels move
// it too. With room for every chip nothing moves.
TEST(TabStrip, TheWheelScrollsTheRowSideways)
{
    // Neither 1 nor 3 chips may move the bar, and 3 is widened to fit exactly; 100 chips must
    // scroll all the way to the end.
    for (const int count : {1, 3, 100}) {
        SCOPED_TRACE(count);
        ViewWorkspace w(QList<bool>(count, false));
        TabStrip strip(*w);
        strip.resize(800, TabStrip::kHeight);
        strip.show();
        ViewWorkspace::settle();
        QScrollArea *scroll = strip.scrollArea();
        QScrollBar *bar = scroll->horizontalScrollBar();
        if (count == 3) {
            // Exactly as wide as the row.
            strip.resize(strip.width() + scroll->widget()->width() - scroll->viewport()->width(), TabStrip::kHeight);
            // The strip was widened by the gap between the row and the viewport, so now they are
            // equally wide, the edge case with nothing to scroll.
            ViewWorkspace::settle();
            ASSERT_EQ(scroll->viewport()->width(), scroll->widget()->width());
        }
        TabChip *over = strip.chip(w.tab(0).id());
        // As a desktop's wheel arrives over a chip: from the widget under
        // the pointer up, each passes it on until one takes it. (Qt hands a
        // wheel event made here to its receiver alone.)
        const auto wheel = [&](QPoint angle, QPoint pixels = {}) {
            const QPointF global = over->mapToGlobal(QPointF(over->width() / 2.0, over->height() / 2.0));
            // The event is rebuilt for each widget with that widget's local position, and the
            // climb stops at the window.
            for (QWidget *widget = over; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
                QWheelEvent event(widget->mapFromGlobal(global), global, pixels, angle, Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(widget, &event);
                if (event.isAccepted())
                    return;
            }
        };
        ASSERT_EQ(bar->value(), 0);
        if (count < 100) {
            wheel({0, -120});
            wheel({-120, 0});
            EXPECT_EQ(bar->value(), 0);
            continue;
        }
        // One 120-unit notch scrolls wheelScrollLines times 20 pixels; with 3 lines per notch, for
        // example, that is 60 pixels.
        const int notch = QApplication::wheelScrollLines() * 20;
        wheel({0, -120});
        EXPECT_EQ(bar->value(), notch) << "down shows the tabs after";
        wheel({0, 120});
        EXPECT_EQ(bar->value(), 0) << "up shows the tabs before";
        // A horizontal -120 moves the bar the same way as a vertical -120.
        wheel({-120, 0});
        EXPECT_EQ(bar->value(), notch) << "a horizontal wheel";
        wheel({0, -60});
        wheel({0, -60});
        // Two half notches of -60 must add up to a whole notch, not be dropped or rounded away.
        EXPECT_EQ(bar->value(), 2 * notch) << "a fine wheel's halves add up";
        // With a zero angle, the pixel delta moves the bar by exactly those 7 pixels.
        wheel({0, 0}, {0, -7});
        EXPECT_EQ(bar->value(), 2 * notch + 7) << "a touchpad's pixels";

        // Scrolls to the end, with a cap of 10000 notches so that a bar which stops moving cannot
        // loop forever.
        for (int notches = 0; bar->value() < bar->maximum() && notches < 10000; ++notches)
            wheel({0, -120});
        ASSERT_EQ(bar->value(), bar->maximum());
        TabChip *last = strip.chip(w->tabs().back()->id());
        // The last chip's rectangle, in viewport coordinates, must lie wholly inside the viewport,
        // so the maximum reaches the end of the row.
        const QRect shown(last->mapTo(scroll->viewport(), QPoint()), last->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << "the last chip is reached";
    }
}

} // namespace
