/*
 * Tests cover TabChipMetrics sizing, TabChip's middle elision, accessible texts, mouse and
 * accessibility actions, and TabNameField's single-shot ending. Each chip is built on its own with
 * a fresh UUID, given a TabChipState and the fallback theme tokens through setState, and then
 * probed through its accessors or sent synthetic Qt events. The rename field is driven through
 * endBy with key, focus and hide events, and the ended signals it emits are counted.
 */
#include "UI/Workspace/TabChip.h"
#include "UI/Workspace/TabNameField.h"
#include "UI/Workspace/WorkspaceSymbols.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

using namespace ovix;

namespace {

// Each row gives the expected metrics for one title size, and they are compared as a whole through
// TabChipMetrics' equality.
TEST(TabChipMetrics, SizesFollowTheTitleSize)
{
    const struct {
        TitleSize size;
        TabChipMetrics expected;
    } cases[] = {
        {TitleSize::small, {12, 11, 240, 129}},
        {TitleSize::medium, {14, 13, 280, 150}},
        {TitleSize::large, {18, 17, 360, 193}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TabChipMetrics::make(c.size), c.expected) << rawValue(c.size).toStdString();
}

TEST(TabChip, ElidesLongTitlesInTheMiddleAndKeepsShortRowsWide)
{
    // allCases runs every TitleSize, so each size's own maximum row width is checked.
    for (TitleSize size : allCases<TitleSize>()) {
        TabChip chip(QUuid::createUuid());
        TabChipState state;
        state.size = size;
        // The title is 311 characters long: 7 + 300 + 4. Its head and tail are distinct, so middle
        // elision must keep both ends and insert an ellipsis, U+2026.
        state.title = QStringLiteral("inicio-") + QString(300, u'x') + QStringLiteral("-fim");
        chip.setState(state, ThemeTokens::fallback());
        const QString shown = chip.shownTitle();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("inicio-"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("-fim"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        // A long title caps the row at the size's maximumRowWidth, while the one-letter title
        // below pins it at kMinimumRowWidth for every size.
        EXPECT_EQ(chip.rowWidth(), TabChipMetrics::make(size).maximumRowWidth);

        state.title = QStringLiteral("a");
        chip.setState(state, ThemeTokens::fallback());
        EXPECT_EQ(chip.shownTitle(), QStringLiteral("a"));
        EXPECT_EQ(chip.rowWidth(), TabChipMetrics::kMinimumRowWidth);
    }
}

TEST(TabChip, ReadsAsTitleAndColourAndAsksToCloseOnMiddlePress)
{
    TabChip chip(QUuid::createUuid());
    TabChipState state;
    state.title = QStringLiteral("Deploy");
    state.detail = QStringLiteral("bash");
    state.color = LabelColor::green;
    chip.setState(state, ThemeTokens::fallback());
    // The accessible name joins the title with the colour's name, and the detail becomes the
    // description.
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("Deploy, verde"));
    EXPECT_EQ(chip.accessibleDescription(), QStringLiteral("bash"));
    EXPECT_EQ(chip.closeButton()->accessibleName(), QStringLiteral("Fechar aba Deploy"));

    int closes = 0, selects = 0, renames = 0;
    QObject::connect(&chip, &TabChip::closeRequested, [&] { ++closes; });
    QObject::connect(&chip, &TabChip::selectRequested, [&] { ++selects; });
    QObject::connect(&chip, &TabChip::renameRequested, [&] { ++renames; });
    const QPointF at(20, 10);
    // A middle press requests a close and does not select.
    QMouseEvent middle(QEvent::MouseButtonPress, at, chip.mapToGlobal(at), Qt::MiddleButton, Qt::MiddleButton,
                       Qt::NoModifier);
    QApplication::sendEvent(&chip, &middle);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(selects, 0);

    // A left press selects at once, without waiting for the release.
    QMouseEvent press(QEvent::MouseButtonPress, at, chip.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&chip, &press);
    EXPECT_EQ(selects, 1) << "selection happens on press";
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, chip.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A double click emits renameRequested only once canRename is true. The same event object is
    // sent again after setState turns the flag on.
    QApplication::sendEvent(&chip, &twice);
    EXPECT_EQ(renames, 0) << "renaming not offered";
    state.canRename = true;
    chip.setState(state, ThemeTokens::fallback());
    QApplication::sendEvent(&chip, &twice);
    EXPECT_EQ(renames, 1);
}

// Screen readers get a page tab that is selected with its tab, selects on
// press, and offers renaming only while the tab can be renamed.
TEST(TabChip, ScreenReadersSelectAndRenameThroughItsActions)
{
    TabChip chip(QUuid::createUuid());
    TabChipState state;
    state.title = QStringLiteral("Deploy");
    chip.setState(state, ThemeTokens::fallback());
    // The interface is kept across setState calls, so the later checks show that it reflects state
    // changes as they happen.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&chip);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::PageTab);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Deploy"));
    QAccessibleActionInterface *actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    const QString press = QAccessibleActionInterface::pressAction();
    const QString rename = QStringLiteral("Renomear aba");
    // While canRename is false, only the press action is listed.
    EXPECT_EQ(actions->actionNames(), QStringList{press});
    EXPECT_FALSE(face->state().selected);

    int selects = 0, renames = 0;
    QObject::connect(&chip, &TabChip::selectRequested, [&] { ++selects; });
    QObject::connect(&chip, &TabChip::renameRequested, [&] { ++renames; });
    // Invoking an action that is not listed does nothing.
    actions->doAction(rename);
    EXPECT_EQ(renames, 0) << "not offered, not done";
    actions->doAction(press);
    EXPECT_EQ(selects, 1);

    // Setting isSelected and canRename turns on the selected state and adds the rename action
    // after press.
    state.isSelected = true;
    state.canRename = true;
    chip.setState(state, ThemeTokens::fallback());
    EXPECT_TRUE(face->state().selected);
    EXPECT_EQ(actions->actionNames(), (QStringList{press, rename}));
    actions->doAction(rename);
    EXPECT_EQ(renames, 1);
}

// These are the four ways an edit can end, as endBy drives them.
enum class Way { returnKey, escape, focusLoss, hidden };

// Return carries "\r" text, as a real key press would. Focus loss uses the mouse reason, which
// ends an edit, unlike the window and popup reasons tested further down.
void endBy(TabNameField &field, Way way)
{
    switch (way) {
    case Way::returnKey: {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(&field, &key);
        break;
    }
    case Way::escape: {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&field, &key);
        break;
    }
    case Way::focusLoss: {
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(&field, &out);
        break;
    }
    case Way::hidden:
        // Hiding goes through the widget itself, not an event, so the field must react to its own
        // hide.
        field.hide();
        break;
    }
}

TEST(TabNameField, EndsExactlyOncePerWay)
{
    using Ending = TabNameField::Ending;
    // Ending pairs an optional new name with a second member. In the rows, Return and Escape set
    // it and focus loss and hiding do not. Escape, or any way with no edit, gives no name.
    const struct {
        Way way;
        bool edits;
        Ending expected;
    } cases[] = {
        {Way::returnKey, false, {std::nullopt, true}},
        {Way::returnKey, true, {QStringLiteral("novo"), true}},
        {Way::escape, true, {std::nullopt, true}},
        {Way::focusLoss, false, {std::nullopt, false}},
        {Way::focusLoss, true, {QStringLiteral("novo"), false}},
        {Way::hidden, true, {QStringLiteral("novo"), false}},
    };
    for (const auto &c : cases) {
        QWidget window;
        // The field starts with the text "bash" and is owned by window through its parent.
        auto *field = new TabNameField(QStringLiteral("bash"), 14, 150, ThemeTokens::fallback(), &window);
        window.show();
        QList<Ending> endings;
        QObject::connect(field, &TabNameField::ended, [&](const Ending &ending) { endings.append(ending); });
        if (c.edits)
            field->setText(QStringLiteral("novo"));
        endBy(*field, c.way);
        // Every other way afterwards changes nothing.
        for (Way other : {Way::returnKey, Way::escape, Way::focusLoss, Way::hidden})
            endBy(*field, other);
        // There is exactly one ending even after every way is tried again, so the field must
        // ignore everything once it has ended.
        ASSERT_EQ(endings.size(), 1) << int(c.way);
        EXPECT_EQ(endings.front(), c.expected) << int(c.way);
    }
}

TEST(TabNameField, ClearedTextIsANewEmptyNameAndLongTextIsCut)
{
    QWidget window;
    auto *field = new TabNameField(QStringLiteral("bash"), 14, 150, ThemeTokens::fallback(), &window);
    std::optional<TabNameField::Ending> ending;
    QObject::connect(field, &TabNameField::ended, [&](const TabNameField::Ending &e) { ending = e; });

    // Sixty user-perceived characters, each two UTF-16 units.
    const QString accented = QStringLiteral("e\u0301");
    // Inserting 100 accented pairs keeps 60 of them (120 UTF-16 units) without splitting a pair,
    // and once the field is full it refuses further input.
    field->clear();
    field->insert(accented.repeated(100));
    EXPECT_EQ(field->text(), accented.repeated(60));
    field->insert(QStringLiteral("x"));
    EXPECT_EQ(field->text(), accented.repeated(60));

    field->clear();
    // finish(true) on a cleared field reports an empty string, not nullopt, so clearing the name
    // is told apart from leaving it alone.
    field->finish(true);
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->newName, std::optional<QString>(QString())) << "the strip turns it back to the session title";
}

TEST(TabNameField, WindowInTheBackgroundDoesNotEndTheEdit)
{
    QWidget window;
    auto *field = new TabNameField(QStringLiteral("bash"), 14, 150, ThemeTokens::fallback(), &window);
    bool ended = false;
    QObject::connect(field, &TabNameField::ended, [&] { ended = true; });
    // Focus that leaves because the window deactivated or a popup opened must not end the edit.
    for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(field, &out);
    }
    EXPECT_FALSE(ended);
}

} // namespace
