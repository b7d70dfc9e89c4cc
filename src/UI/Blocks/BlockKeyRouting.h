#pragma once

#include "Blocks/Block.h"

#include <QtGlobal>

class QObject;
class QPlainTextEdit;

namespace ovix {

class TerminalSession;

// Implemented by the input bar's text view: in a text of several lines the
// previous- and next-block keys first move its caret.
class BlockKeyKeeper
{
public:
    virtual ~BlockKeyKeeper() = default;
    virtual bool keepsBlockKey(BlockDirection direction) const = 0;
    // To the start of the text (previous) or its end (next).
    virtual void moveCaretToEdge(BlockDirection direction) = 0;
};

namespace BlockKeyRouting {

// What the keep rule reads of a text view.
struct CaretFacts {
    bool hasLineFeed = false;
    bool selectionOnFirstVisualLine = true; // of its paragraph, for a wrapped text
    bool selectionEndOnLastVisualLine = true;
    qsizetype location = 0; // selection start
    qsizetype length = 0;
    qsizetype textLength = 0;
};

// Whether a text view keeps the key for its own caret.
bool keepsBlockKey(BlockDirection direction, const CaretFacts &facts);
// The facts of a plain text editor, wrapped lines included.
CaretFacts caretFacts(const QPlainTextEdit &editor);

// Who answers a block key: the input bar when it keeps it, else the
// session's block navigation. True when the key was handled.
bool perform(BlockDirection direction, QObject *firstResponder, TerminalSession *session);

} // namespace BlockKeyRouting

} // namespace ovix
