/*
 * Drives selection, find and link opening with synthetic mouse events and checks the text the
 * widget reports. mouse and drag send press, move and release events straight to the widget at
 * cell centres, and settle waits on the delegate's changed-rows report to know fed output has been
 * taken in. The tests cover joining wrapped rows and keeping wide characters whole, what
 * select-all and find leave out around an input bar and folds, multi-click words and lines, how a
 * selection follows scrolling and goes on overwrite or width change, mouse reporting unless Shift
 * is held, and Ctrl+click on plain and OSC 8 links.
 */
#include "WidgetTestSupport.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

namespace ovix::engine::test {
namespace {

void mouse(TerminalWidget &widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The button counts as held during press and move but not in its own release, as in real
    // events.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, held, modifiers);
    QCoreApplication::sendEvent(&widget, &event);
}

void drag(TerminalWidget &widget, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    mouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
    mouse(widget, QEvent::MouseMove, to, Qt::LeftButton, modifiers);
    mouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, modifiers);
}

// Waits until the widget has taken in what was fed, by its changed-rows report.
void settle(Terminal &t)
{
    // Clearing first means only a report made after this call ends the wait.
    t.delegate->changedRows.clear();
    ASSERT_TRUE(ovix::test::waitUntil([&] { return !t.delegate->changedRows.empty(); }));
}

TEST(TerminalSelection, SelectedTextJoinsWrapsAndKeepsWideCharactersWhole)
{
    Terminal t(10, 6);
    // Row 0-1: one line wrapped over two rows; row 2: a wide character.
    t->feed("abcdefghijKLM\r\nx\xe4\xb8\xad" "y\r\nlast");
    const std::uint64_t top = t.screenTop();

    t->selectRows(top, top + 1);
    EXPECT_EQ(t->selectedText(), QStringLiteral("abcdefghijKLM"));
    // The third argument starts at column 1, so the wrapped row gives LM; the wrapped pair above
    // joins without a newline.
    t->selectRows(top + 1, top + 3, 1);
    EXPECT_EQ(t->selectedText(), QStringLiteral("LM\nx中y\nlast"));

    struct DragCase {
        const char *name;
        int fromColumn;
        int toColumn;
        QString expected;
    };
    // The wide character fills columns 1 and 2 of row 2; touching either half takes it whole,
    // whichever way the drag goes.
    const DragCase drags[] = {
        {"onto the first half", 0, 1, QStringLiteral("x中")},
        {"from the second half", 2, 3, QStringLiteral("中y")},
        {"backwards", 3, 2, QStringLiteral("中y")},
        {"within one wide character", 1, 2, QStringLiteral("中")},
    };
    for (const DragCase &d : drags) {
        SCOPED_TRACE(d.name);
        drag(*t, t.cellCenter(2, d.fromColumn), t.cellCenter(2, d.toColumn));
        EXPECT_EQ(t->selectedText(), d.expected);
    }

    // A click without a move selects nothing.
    mouse(*t, QEvent::MouseButtonPress, t.cellCenter(0, 3), Qt::LeftButton);
    mouse(*t, QEvent::MouseButtonRelease, t.cellCenter(0, 3), Qt::LeftButton);
    EXPECT_FALSE(t->hasSelection());

    // Shift+click extends the selection made before.
    drag(*t, t.cellCenter(3, 0), t.cellCenter(3, 1));
    mouse(*t, QEvent::MouseButtonPress, t.cellCenter(3, 3), Qt::LeftButton, Qt::ShiftModifier);
    mouse(*t, QEvent::MouseButtonRelease, t.cellCenter(3, 3), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(t->selectedText(), QStringLiteral("last"));
}

// Select all, and find, take what the view shows: not the prompt line an
// input bar stands in for, not folded lines, not the empty rows below.
TEST(TerminalSelection, SelectAllAndFindLeaveOutWhatTheViewHides)
{
    Terminal t(40, 10);
    t->feed("agulha um\r\ndobrada agulha\r\nagulha tres\r\n\x1b]133;A\x1b\\agulha> ");
    t->setFoldProvider([](const ScreenReader &) { return std::vector<LineFold>{{1, 1}}; });

    struct Case {
        const char *name;
        bool inputBar;
        const char *selected;
        int matches;
    };
    // With the bar, the prompt line after the OSC 133;A mark is left out of both; without it,
    // agulha> counts as text and a third match, its trailing space dropped.
    const Case cases[] = {
        {"input bar shown", true, "agulha um\nagulha tres", 2},
        {"no input bar", false, "agulha um\nagulha tres\nagulha>", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t->setInputBarActive(c.inputBar);
        t->selectAll();
        EXPECT_EQ(t->selectedText(), QString::fromUtf8(c.selected));
        t->findText(QStringLiteral("agulha"));
        EXPECT_EQ(t->findMatchCount(), c.matches);
    }

    // Once the command's output starts, its line is shown and taken again.
    t->setInputBarActive(true);
    // OSC 133;C brings the prompt line back even with the bar active.
    t->feed("\x1b]133;C\x1b\\\r\n");
    t->selectAll();
    EXPECT_EQ(t->selectedText(), QStringLiteral("agulha um\nagulha tres\nagulha>"));
}

TEST(TerminalSelection, MultiClickSelectsWordsAndLines)
{
    Terminal t(40, 5);
    t->feed("cat /etc/hosts now\r\nsecond line");
    const QPoint onPath = t.cellCenter(0, 7);
    mouse(*t, QEvent::MouseButtonPress, onPath, Qt::LeftButton);
    mouse(*t, QEvent::MouseButtonRelease, onPath, Qt::LeftButton);
    // Press, release, double-click, release is how Qt delivers a double click; the selected word
    // spans the whole path, slashes included.
    mouse(*t, QEvent::MouseButtonDblClick, onPath, Qt::LeftButton);
    mouse(*t, QEvent::MouseButtonRelease, onPath, Qt::LeftButton);
    EXPECT_EQ(t->selectedText(), QStringLiteral("/etc/hosts"));

    // The next press on the same spot selects the whole line.
    mouse(*t, QEvent::MouseButtonPress, onPath, Qt::LeftButton);
    mouse(*t, QEvent::MouseButtonRelease, onPath, Qt::LeftButton);
    EXPECT_EQ(t->selectedText(), QStringLiteral("cat /etc/hosts now"));
}

TEST(TerminalSelection, FollowsItsTextUntilTheProgramWritesOverIt)
{
    Terminal t(20, 4);
    // settle needs these reports to see the feeds land.
    t->setReportsChangedRows(true);
    t->feed("keep me\r\nother\r\n");
    const std::uint64_t line = t.screenTop();
    t->selectRows(line, line);
    ASSERT_EQ(t->selectedText(), QStringLiteral("keep me"));

    // Output that scrolls the text up leaves the selection on it.
    for (int i = 0; i < 6; ++i)
        t->feed("scrolling\r\n");
    // Six more lines on four rows push keep me into history, and the selection stays on its line.
    settle(t);
    ASSERT_TRUE(t->hasSelection());
    EXPECT_EQ(t->selectedText(), QStringLiteral("keep me"));

    // Writing over a selected row on screen clears it.
    t->selectRows(t.screenTop(), t.screenTop());
    ASSERT_TRUE(t->hasSelection());
    // ESC[H homes the cursor and XX overwrites the selected row.
    t->feed("\x1b[HXX");
    settle(t);
    EXPECT_FALSE(t->hasSelection());
}

// A narrower window re-wraps the lines onto other rows: the selection would
// cover other text, so it goes; a change of height alone keeps it.
TEST(TerminalSelection, GoesWhenTheWidthChanges)
{
    Terminal t(20, 4);
    t->feed("keep me\r\nother\r\n");
    const std::uint64_t line = t.screenTop();
    t->selectRows(line, line);
    ASSERT_EQ(t->selectedText(), QStringLiteral("keep me"));
    const QSize cell = t->cellSize();
    // Two more cell heights take the rows from 4 to 6 and keep the selection; 16 fewer cell widths
    // leave 4 of 20 columns and clear it. Resizes land later, hence the waits.
    t->resize(t->width(), t->height() + 2 * cell.height());
    ASSERT_TRUE(ovix::test::waitUntil([&] { return t->rows() == 6; }));
    EXPECT_EQ(t->selectedText(), QStringLiteral("keep me"));
    t->resize(t->width() - 16 * cell.width(), t->height());
    ASSERT_TRUE(ovix::test::waitUntil([&] { return t->columns() == 4; }));
    EXPECT_FALSE(t->hasSelection());
}

TEST(TerminalSelection, MouseGoesToTheProgramWhenItAsksUnlessShiftIsHeld)
{
    Terminal t(20, 4);
    // ESC[?1000h turns on button reporting and ESC[?1006h its SGR form, so press and release reach
    // the child with 1-based column and row, 1;1 then 5;1, the move is not reported and nothing is
    // selected.
    t->feed("hello world\x1b[?1000h\x1b[?1006h");
    drag(*t, t.cellCenter(0, 0), t.cellCenter(0, 4));
    EXPECT_FALSE(t->hasSelection());
    EXPECT_EQ(t.delegate->sent, QByteArray("\x1b[<0;1;1M\x1b[<0;5;1m"));

    t.delegate->sent.clear();
    // Shift keeps the drag for selection and sends nothing.
    drag(*t, t.cellCenter(0, 0), t.cellCenter(0, 4), Qt::ShiftModifier);
    EXPECT_EQ(t->selectedText(), QStringLiteral("hello"));
    EXPECT_TRUE(t.delegate->sent.isEmpty());
}

TEST(TerminalSelection, CtrlClickOpensLinks)
{
    Terminal t(60, 4);
    // Column 10 is inside the plain URL: the trailing period is left out and the parentheses kept.
    // Column 36 is on the OSC 8 text here, which opens its target; column 42, on plain, opens
    // nothing.
    t->feed("see https://example.org/a_(b). or \x1b]8;;https://ovix.dev/x\x1b\\here\x1b]8;;\x1b\\ plain");
    mouse(*t, QEvent::MouseButtonPress, t.cellCenter(0, 10), Qt::LeftButton, Qt::ControlModifier);
    mouse(*t, QEvent::MouseButtonPress, t.cellCenter(0, 36), Qt::LeftButton, Qt::ControlModifier);
    mouse(*t, QEvent::MouseButtonPress, t.cellCenter(0, 42), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(t.delegate->openedLinks,
              (QStringList{QStringLiteral("https://example.org/a_(b)"), QStringLiteral("https://ovix.dev/x")}));
}

} // namespace
} // namespace ovix::engine::test
