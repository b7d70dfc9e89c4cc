// Cursor motion within the margins, the saved cursors, the margins
// themselves and the cursor position report.
#include "Engine/EmulatorState.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace ovix::engine {

void Emulator::State::setCursor(int r, int c)
{
    row = r;
    column = c;
}

// Inside the screen, or inside the margins in origin mode.
void Emulator::State::clampCursor()
{
    if (originMode) {
        row = std::clamp(row, topMargin, bottomMargin - 1);
        column = std::clamp(column, leftMargin, rightMargin - 1);
    } else {
        row = std::clamp(row, 0, rows() - 1);
        column = std::clamp(column, 0, rowWidth(row) - 1);
    }
}

void Emulator::State::cursorUp(int count)
{
    row = std::max(row >= topMargin ? topMargin : 0, row - count);
}

void Emulator::State::cursorDown(int count)
{
    row = std::min(row < bottomMargin ? bottomMargin - 1 : rows() - 1, row + count);
}

// With reverse wraparound (and autowrap) on, moving back past the left
// edge continues at the end of the row above, as xterm moves: a pending
// wrap takes up one step, and from the top left the cursor goes to the
// bottom margin's end; from anywhere else the rows above are counted over
// the whole screen, going round from its top to its bottom.
void Emulator::State::cursorBack(int count)
{
    const int left = column >= leftMargin ? leftMargin : 0;
    const bool wrapBack = reverseWrap && autowrap;
    if (wrapBack && pendingWrap) {
        --count;
        pendingWrap = false;
    }
    if (column - count >= left) {
        column -= count;
        return;
    }
    if (!wrapBack) {
        column = left;
        return;
    }
    if (row == topMargin && column == left) {
        row = bottomMargin - 1;
        column = rightMargin - 1;
        return;
    }
    const long long inRow = std::max(1, rightMargin - left);
    const long long length = inRow * rows();
    long long offset = inRow * row + column - count - left;
    offset = (offset % length + length) % length;
    row = int(offset / inRow);
    column = int(offset % inRow) + left;
}

void Emulator::State::cursorForward(int count)
{
    column = std::min(lineEnd() - 1, column + count);
}

void Emulator::State::carriageReturn()
{
    column = originMode || column >= leftMargin ? leftMargin : 0;
}

int Emulator::State::lineEnd() const
{
    const int width = rowWidth(row);
    return column < rightMargin ? std::min(rightMargin, width) : width;
}

void Emulator::State::saveCursor()
{
    saved() = {row, column, cursorVisible, pen, underlineColor, protect, charsets, shift};
}

void Emulator::State::restoreCursor()
{
    const SavedCursor &s = saved();
    row = std::clamp(s.row, 0, rows() - 1);
    column = std::clamp(s.column, 0, columns() - 1);
    cursorVisible = s.visible;
    pen = s.pen;
    underlineColor = s.underlineColor;
    protect = s.protect;
    charsets = s.charsets;
    shift = s.shift;
    touched = true;
}

namespace {

// A margin pair from DECSTBM or DECSLRM, 1-based and inclusive, zero or
// left out meaning the screen's edge; a bottom past the screen stops at
// it. Empty when the pair does not leave at least two lines or columns.
std::optional<std::pair<int, int>> marginPair(const ControlSequence &s, int size)
{
    const int first = std::max(1, s.arg(0, 1)) - 1;
    const int last = s.arg(1, 0) <= 0 ? size : std::min(s.arg(1, 0), size);
    if (last - first < 2)
        return std::nullopt;
    return std::pair{first, last};
}

} // namespace

void Emulator::State::setMargins(const ControlSequence &s)
{
    const auto pair = marginPair(s, rows());
    if (!pair)
        return;
    std::tie(topMargin, bottomMargin) = *pair;
    row = originMode ? topMargin : 0;
    column = originMode ? leftMargin : 0;
}

void Emulator::State::setLeftRightMargins(const ControlSequence &s)
{
    const auto pair = marginPair(s, columns());
    if (!pair)
        return;
    std::tie(leftMargin, rightMargin) = *pair;
    row = originMode ? topMargin : 0;
    column = originMode ? leftMargin : 0;
}

void Emulator::State::reportDeviceStatus(const ControlSequence &s)
{
    const QByteArray marker = s.leader == '?' ? "?" : "";
    switch (s.arg(0, 0)) {
    case 5:
        if (!s.leader)
            reply("\x1b[0n");
        break;
    case 6: {
        // In origin mode the position counts from the margins' corner.
        const int r = row - (originMode ? topMargin : 0);
        const int c = column - (originMode ? leftMargin : 0);
        reply("\x1b[" + marker + QByteArray::number(r + 1) + ';' + QByteArray::number(c + 1) + 'R');
        break;
    }
    default:
        break;
    }
}

// The DEC status reports, answered as by a terminal with no printer,
// locator, macros or sessions.
void Emulator::State::reportDecStatus(const ControlSequence &s)
{
    switch (s.arg(0, 0)) {
    case 6: reportDeviceStatus(s); break;
    case 15: reply("\x1b[?13n"); break;          // no printer
    case 25: reply("\x1b[?20n"); break;          // user-defined keys unlocked
    case 26: reply("\x1b[?27;1;0;0n"); break;    // North American keyboard, ready
    case 55: reply("\x1b[?50n"); break;          // no locator
    case 56: reply("\x1b[?57;0n"); break;        // locator type: none
    case 62: reply("\x1b[0000*{"); break;        // no macro space
    case 63: reply("\x1bP" + QByteArray::number(s.arg(1, 0)) + "!~0000\x1b\\"); break; // macros' checksum
    case 75: reply("\x1b[?70n"); break;          // no data errors
    case 85: reply("\x1b[?83n"); break;          // no sessions
    default: break;
    }
}

// Size reports and the title stack. Reports that would echo text back to
// the shell (20 t, 21 t) and moves or resizes of the window stay
// unanswered, as xterm does by default.
void Emulator::State::windowOperation(const ControlSequence &s)
{
    auto report = [this](int kind, int a, int b) {
        reply("\x1b[" + QByteArray::number(kind) + ';' + QByteArray::number(a) + ';' + QByteArray::number(b) + 't');
    };
    switch (s.arg(0, 0)) {
    case 14:
        if (cellPixelWidth > 0 && cellPixelHeight > 0)
            report(4, rows() * cellPixelHeight, columns() * cellPixelWidth);
        break;
    case 15:
        if (screenPixelWidth > 0 && screenPixelHeight > 0)
            report(5, screenPixelHeight, screenPixelWidth);
        break;
    case 16:
        if (cellPixelWidth > 0 && cellPixelHeight > 0)
            report(6, cellPixelHeight, cellPixelWidth);
        break;
    case 18: report(8, rows(), columns()); break;
    case 19: report(9, rows(), columns()); break;
    case 22:
        if (titleStack.size() >= kMaxTitleStack)
            titleStack.erase(titleStack.begin());
        titleStack.push_back(title);
        break;
    case 23:
        if (!titleStack.empty()) {
            title = titleStack.back();
            titleStack.pop_back();
            push({Event::Kind::Title, title, {}, {}, 0, {}});
        }
        break;
    default:
        break;
    }
}

} // namespace ovix::engine
