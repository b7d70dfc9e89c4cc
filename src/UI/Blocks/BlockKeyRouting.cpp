/*
 * Decides whether a previous- or next-block key moves the input bar's caret or the terminal's
 * block selection. caretFacts() measures the editor's selection against its text and wrapped
 * lines. keepsBlockKey() applies the rule to those facts. perform() asks the focused object first
 * and falls back to the session.
 */
#include "UI/Blocks/BlockKeyRouting.h"

#include "Terminal/TerminalSession.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

namespace ovix {

namespace BlockKeyRouting {

bool keepsBlockKey(BlockDirection direction, const CaretFacts &facts)
{
    // A single unwrapped line with the selection on it never keeps the key.
    const bool severalLines =
        facts.hasLineFeed || !facts.selectionOnFirstVisualLine || !facts.selectionEndOnLastVisualLine;
    if (!severalLines)
        return false;
    // Example: with a text length of 10, location 3 and length 2, 5 < 10 keeps the key; a
    // selection ending at 10 passes it on to the blocks.
    if (direction == BlockDirection::next)
        return facts.location + facts.length < facts.textLength;
    return facts.location > 0;
}

CaretFacts caretFacts(const QPlainTextEdit &editor)
{
    const QTextCursor cursor = editor.textCursor();
    const QString text = editor.toPlainText();
    CaretFacts facts;
    // Both separators count as a line break.
    facts.hasLineFeed = text.contains(QLatin1Char('\n')) || text.contains(QChar::ParagraphSeparator);
    facts.location = cursor.selectionStart();
    facts.length = cursor.selectionEnd() - cursor.selectionStart();
    facts.textLength = text.size();

    // The visual line of a position within its paragraph's layout.
    const auto lineIndex = [&editor](qsizetype position, int *count) {
        const QTextBlock block = editor.document()->findBlock(int(position));
        const QTextLayout *layout = block.layout();
        *count = layout ? layout->lineCount() : 1;
        if (!layout || layout->lineCount() == 0)
            return 0;
        return layout->lineForTextPosition(int(position) - block.position()).lineNumber();
    };
    int count = 1;
    facts.selectionOnFirstVisualLine = lineIndex(facts.location, &count) <= 0;
    const int endLine = lineIndex(facts.location + facts.length, &count);
    // count now belongs to the end position's paragraph, because the second call overwrote it. A
    // negative index counts as the last line.
    facts.selectionEndOnLastVisualLine = endLine < 0 || endLine >= count - 1;
    return facts;
}

bool perform(BlockDirection direction, QObject *firstResponder, TerminalSession *session)
{
    // The focused object answers only if it implements BlockKeyKeeper; the caret move consumes the
    // key.
    if (auto *keeper = dynamic_cast<BlockKeyKeeper *>(firstResponder); keeper && keeper->keepsBlockKey(direction)) {
        keeper->moveCaretToEdge(direction);
        return true;
    }
    if (!session || !session->canNavigateBlocks())
        return false;
    // The key counts as handled only when navigation found a target.
    return session->navigateBlocks(direction).kind != BlockNavigation::Target::Kind::none;
}

} // namespace BlockKeyRouting

} // namespace ovix
