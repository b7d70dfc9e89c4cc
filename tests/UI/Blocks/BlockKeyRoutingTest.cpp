/*
 * Tests how BlockKeyRouting decides whether a block-navigation key stays with a text view or goes
 * on to the blocks. A rule table first checks keepsBlockKey against caret facts for both
 * directions. An Editor that keeps keys by the same rule then drives perform: the first press
 * moves the caret to the edge and returns true. With a null session, a second press returns false.
 */
#include "UI/Blocks/BlockKeyRouting.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace ovix;

namespace {

using BlockKeyRouting::CaretFacts;

TEST(BlockKeyRouting, KeepRuleTable)
{
    struct Case {
        const char *name;
        CaretFacts facts;
        bool keepsPrevious;
        bool keepsNext;
    };
    const Case cases[] = {
        {"emptyText", {false, true, true, 0, 0, 0}, false, false},
        {"singleLineCaretInside", {false, true, true, 3, 0, 8}, false, false},
        {"threeLinesCaretInside", {true, true, true, 5, 0, 14}, true, true},
        {"severalLinesCaretAtStart", {true, true, true, 0, 0, 14}, false, true},
        {"severalLinesCaretAtEnd", {true, true, true, 14, 0, 14}, true, false},
        {"selectionUpToTheEnd", {true, true, true, 4, 10, 14}, true, false},
        {"wrappedLineCaretOnSecondRow", {false, false, true, 30, 0, 40}, true, true},
        {"wrappedLineCaretOnFirstRow", {false, true, false, 3, 0, 40}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BlockKeyRouting::keepsBlockKey(BlockDirection::previous, c.facts), c.keepsPrevious);
        EXPECT_EQ(BlockKeyRouting::keepsBlockKey(BlockDirection::next, c.facts), c.keepsNext);
    }
}

// A text view that keeps block keys by the rule, as the input bar does.
class Editor final : public QPlainTextEdit, public BlockKeyKeeper
{
public:
    bool keepsBlockKey(BlockDirection direction) const override
    {
        // Facts are read from the live widget on each call, so the answer changes once
        // moveCaretToEdge has moved the caret.
        return BlockKeyRouting::keepsBlockKey(direction, BlockKeyRouting::caretFacts(*this));
    }
    void moveCaretToEdge(BlockDirection direction) override
    {
        // Start for previous and End for next are the caret positions where the table expects the
        // key not to be kept.
        moveCursor(direction == BlockDirection::previous ? QTextCursor::Start : QTextCursor::End);
    }
};

TEST(BlockKeyRouting, TheInputBarMovesItsCaretFirst)
{
    Editor editor;
    editor.resize(400, 200);
    editor.setPlainText(QStringLiteral("um\ndois\ntrês"));
    QTextCursor cursor = editor.textCursor();
    // "um\n" is 3 characters, so position 5 falls inside "dois" on the middle line and both
    // directions are kept at first.
    cursor.setPosition(5);
    editor.setTextCursor(cursor);

    EXPECT_TRUE(BlockKeyRouting::perform(BlockDirection::previous, &editor, nullptr));
    EXPECT_EQ(editor.textCursor().position(), 0);
    // Pressed again, the key goes to the blocks: without a session, nobody takes it.
    EXPECT_FALSE(BlockKeyRouting::perform(BlockDirection::previous, &editor, nullptr));
    EXPECT_TRUE(BlockKeyRouting::perform(BlockDirection::next, &editor, nullptr));
    EXPECT_EQ(editor.textCursor().position(), editor.toPlainText().size());
    EXPECT_FALSE(BlockKeyRouting::perform(BlockDirection::next, &editor, nullptr));

    editor.setPlainText(QStringLiteral("uma linha"));
    // A single unwrapped line keeps neither direction, so the key passes on at once and nothing
    // takes it.
    EXPECT_FALSE(BlockKeyRouting::perform(BlockDirection::previous, &editor, nullptr));
    QObject other;
    // Neither the plain QObject target nor the null session takes the key.
    EXPECT_FALSE(BlockKeyRouting::perform(BlockDirection::next, &other, nullptr));
}

} // namespace
