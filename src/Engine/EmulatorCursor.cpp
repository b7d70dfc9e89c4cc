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

void Emulator::State::cursorBack(int count)
{
    column = std::max(column >= leftMargin ? leftMargin : 0, column - count);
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
