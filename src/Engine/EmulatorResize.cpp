#include "Engine/EmulatorState.h"

#include <algorithm>

namespace ovix::engine {

namespace {

bool isBlankRow(const Row &row)
{
    return std::all_of(row.cells.begin(), row.cells.end(), [](const Cell &c) { return c.ch == 0; });
}

void appendSgrColor(QByteArray &sgr, const VTermColor &c, int base)
{
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c))
        return; // SGR 0 gave it
    sgr += ';' + QByteArray::number(base + 8);
    if (VTERM_COLOR_IS_INDEXED(&c))
        sgr += ";5;" + QByteArray::number(c.indexed.idx);
    else
        sgr += ";2;" + QByteArray::number(c.rgb.red) + ';' + QByteArray::number(c.rgb.green) + ';'
               + QByteArray::number(c.rgb.blue);
}

// The SGR sequence that gives libvterm back its current pen.
QByteArray penSgr(const VTermState *vts)
{
    VTermValue v;
    QByteArray sgr = "\x1b[0";
    const std::pair<VTermAttr, const char *> flags[] = {
        {VTERM_ATTR_BOLD, ";1"},  {VTERM_ATTR_ITALIC, ";3"}, {VTERM_ATTR_BLINK, ";5"},
        {VTERM_ATTR_REVERSE, ";7"}, {VTERM_ATTR_STRIKE, ";9"},
    };
    for (const auto &[attr, on] : flags)
        if (vterm_state_get_penattr(vts, attr, &v) && v.boolean)
            sgr += on;
    if (vterm_state_get_penattr(vts, VTERM_ATTR_UNDERLINE, &v) && v.number > 0)
        sgr += ";4:" + QByteArray::number(v.number);
    if (vterm_state_get_penattr(vts, VTERM_ATTR_FONT, &v) && v.number > 0 && v.number < 10)
        sgr += ';' + QByteArray::number(10 + v.number);
    if (vterm_state_get_penattr(vts, VTERM_ATTR_FOREGROUND, &v))
        appendSgrColor(sgr, v.color, 30);
    if (vterm_state_get_penattr(vts, VTERM_ATTR_BACKGROUND, &v))
        appendSgrColor(sgr, v.color, 40);
    return sgr + 'm';
}

QByteArray cursorTo(int row, int column)
{
    return "\x1b[" + QByteArray::number(row + 1) + ';' + QByteArray::number(column + 1) + 'H';
}

} // namespace

// Nothing shown is lost on a resize. The normal screen keeps its lines around
// its own cursor whichever buffer shows: a shrink gives up the blank rows
// under the cursor first and pushes the rest from the top into the history,
// never taking the cursor's row off the screen; a growth takes lines back
// from the history. The alternate screen keeps its top rows.
void Emulator::State::resizeBuffers(int rows, int columns, VTermPos *delta)
{
    const int oldRows = normal.rows();
    int cursorRow = 0;
    if (alternateActive) {
        const std::int64_t row = std::int64_t(normalCursorLine) - std::int64_t(normal.screenTopLine());
        cursorRow = int(std::clamp<std::int64_t>(row, 0, oldRows - 1));
    } else {
        VTermPos cursor;
        vterm_state_get_cursorpos(vts, &cursor);
        cursorRow = std::max(0, cursor.row);
    }
    int pushed = 0;
    int pulled = 0;
    if (rows < oldRows) {
        int row = oldRows - 1;
        for (; row >= rows; --row)
            if (!isBlankRow(normal.screenRow(row)) || cursorRow == row)
                break;
        const int firstBlank = row + 1;
        if (firstBlank > rows)
            pushed = std::min(firstBlank - rows, cursorRow);
    } else if (rows > oldRows) {
        pulled = std::min(rows - oldRows, normal.historyCount());
    }

    const Cell blank;
    const int historyBefore = normal.historyCount();
    normal.resize(rows, columns, blank, pushed, pulled);
    alternate.resize(rows, columns, blank, 0, 0);
    const int newCursorRow = std::clamp(cursorRow + pulled - pushed, 0, rows - 1);
    if (alternateActive)
        normalCursorLine = normal.screenTopLine() + std::uint64_t(newCursorRow);
    else if (delta)
        delta->row += pulled - pushed;

    // Rows given up under a cursor kept near the top take their marks along.
    const std::uint64_t end = normal.screenTopLine() + std::uint64_t(rows);
    if (!marks.empty() && marks.back().line >= end)
        std::erase_if(marks, [end](const SemanticMark &m) { return m.line >= end; });

    if (normal.historyCount() > historyBefore)
        damage.scrolled += std::uint64_t(normal.historyCount() - historyBefore);
    wrapCandidate = false;
    damageRows(0, rows - 1);
}

// While the alternate screen shows, the cursor to go back to waits in
// libvterm's one saved-cursor slot, which its resize neither moves with the
// normal screen's lines nor keeps inside the screen. Only a restore reads the
// slot and only a save writes it: restore, move, save, then give the
// alternate screen back its own cursor, pen and cursor modes.
void Emulator::State::moveSavedCursor(int rowsDown, int rows, int columns)
{
    VTermPos own;
    vterm_state_get_cursorpos(vts, &own);
    const QByteArray ownSgr = penSgr(vts);
    const Cell ownPen = pen;
    const bool ownVisible = cursorVisible;
    const CaretStyle ownStyle = style;

    vterm_input_write(vt, "\x1b" "8", 2);
    VTermPos saved;
    vterm_state_get_cursorpos(vts, &saved);
    const QByteArray save = "\x1b[r" + cursorTo(std::clamp(saved.row + rowsDown, 0, rows - 1),
                                                std::clamp(saved.col, 0, columns - 1)) + "\x1b" "7";
    vterm_input_write(vt, save.constData(), std::size_t(save.size()));

    const QByteArray back = cursorTo(std::clamp(own.row, 0, rows - 1), std::clamp(own.col, 0, columns - 1)) + ownSgr;
    vterm_input_write(vt, back.constData(), std::size_t(back.size()));
    VTermValue value;
    value.boolean = ownVisible;
    vterm_state_set_termprop(vts, VTERM_PROP_CURSORVISIBLE, &value);
    value.boolean = caretBlinks(ownStyle);
    vterm_state_set_termprop(vts, VTERM_PROP_CURSORBLINK, &value);
    value.number = libvtermCaretShape(ownStyle);
    vterm_state_set_termprop(vts, VTERM_PROP_CURSORSHAPE, &value);
    pen = ownPen;
    style = ownStyle;
}

} // namespace ovix::engine
