// Writing text onto the grid, and the screen operations (scrolling, erasing,
// moving cells) the controls are made of.
#include "Engine/CharWidth.h"
#include "Engine/EmulatorState.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ovix::engine {

namespace {

// A cell as three words. Glyphs are written by assembling the first word in a
// register: filling the bit-fields one by one on the stack and copying the
// cell stalls the store buffer on every character.
struct PackedCell {
    std::uint32_t word;
    std::uint32_t fg;
    std::uint32_t bg;
};
static_assert(sizeof(PackedCell) == sizeof(Cell));

// Writes `n` ASCII characters of one style as cells. Stored as words:
// going through the bit-fields costs a store to the stack per cell. Four
// cells are 48 bytes, three 16-byte words: [w0 fg bg w1] [fg bg w2 fg]
// [bg w3 fg bg], where wN is the style with the Nth character.
template <class Char>
void storeAscii(unsigned char *out, const Char *chars, std::size_t n, std::uint32_t style, std::uint32_t fg,
                std::uint32_t bg)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i styles = _mm_set1_epi32(int(style));
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep0 = _mm_setr_epi32(-1, 0, 0, -1);
    const __m128i fill0 = _mm_setr_epi32(0, int(fg), int(bg), 0);
    const __m128i keep1 = _mm_setr_epi32(0, 0, -1, 0);
    const __m128i fill1 = _mm_setr_epi32(int(fg), int(bg), 0, int(fg));
    const __m128i keep2 = _mm_setr_epi32(0, -1, 0, 0);
    const __m128i fill2 = _mm_setr_epi32(int(bg), 0, int(fg), int(bg));
    for (; i + 4 <= n; i += 4) {
        __m128i words;
        if constexpr (sizeof(Char) == 1) {
            std::uint32_t four;
            std::memcpy(&four, chars + i, sizeof four);
            words = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero), zero);
        } else {
            static_assert(sizeof(Char) == 4);
            words = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + i));
        }
        words = _mm_or_si128(words, styles);
        const auto place = [&](__m128i spread, __m128i keep, __m128i fill) {
            return _mm_or_si128(_mm_and_si128(spread, keep), fill);
        };
        const __m128i first = place(_mm_shuffle_epi32(words, _MM_SHUFFLE(1, 0, 0, 0)), keep0, fill0);
        const __m128i second = place(_mm_shuffle_epi32(words, _MM_SHUFFLE(2, 2, 2, 2)), keep1, fill1);
        const __m128i third = place(_mm_shuffle_epi32(words, _MM_SHUFFLE(3, 3, 3, 3)), keep2, fill2);
        unsigned char *at = out + i * sizeof(Cell);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at), first);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at + 16), second);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at + 32), third);
    }
#endif
    for (; i < n; ++i) {
        const PackedCell cell{style | std::uint32_t(chars[i]), fg, bg};
        std::memcpy(out + i * sizeof(Cell), &cell, sizeof cell);
    }
}

std::uint32_t wordOf(const Cell &c)
{
    return std::bit_cast<PackedCell>(c).word;
}

struct CellBits {
    std::uint32_t ch, width, protect, combining, style;
    CellBits()
    {
        Cell zero;
        zero.width = 0;
        Cell c = zero;
        c.ch = 0x1fffff;
        ch = wordOf(c);
        c = zero;
        c.width = 3;
        width = wordOf(c);
        c = zero;
        c.protect = 1;
        protect = wordOf(c);
        c = zero;
        c.combining = 1;
        combining = wordOf(c);
        style = ~(ch | width | protect | combining);
    }
    std::uint32_t widthOf(int w) const { return (width / 3) * std::uint32_t(w); }
};
const CellBits kBits;

// The VT100 line-drawing set, for 0x60 to 0x7e.
constexpr char16_t kDecGraphics[] = {
    0x25c6, 0x2592, 0x2409, 0x240c, 0x240d, 0x240a, 0x00b0, 0x00b1, 0x2424, 0x240b, 0x2518, 0x2510,
    0x250c, 0x2514, 0x253c, 0x23ba, 0x23bb, 0x2500, 0x23bc, 0x23bd, 0x251c, 0x2524, 0x2534, 0x252c,
    0x2502, 0x2264, 0x2265, 0x03c0, 0x2260, 0x00a3, 0x00b7,
};

void removeColumnData(Row &row, int first, int last)
{
    if (!row.combining.empty())
        std::erase_if(row.combining, [&](const CombiningEntry &e) { return e.column >= first && e.column < last; });
    if (!row.underlineColors.empty())
        std::erase_if(row.underlineColors,
                      [&](const UnderlineColorEntry &e) { return e.column >= first && e.column < last; });
    if (row.links.empty())
        return;
    std::vector<LinkSpan> kept;
    for (const LinkSpan &s : row.links) {
        const int end = s.column + s.length;
        if (end <= first || s.column >= last) {
            kept.push_back(s);
            continue;
        }
        if (s.column < first)
            kept.push_back({s.column, std::uint16_t(first - s.column), s.link});
        if (end > last)
            kept.push_back({std::uint16_t(last), std::uint16_t(end - last), s.link});
    }
    row.links = std::move(kept);
}

bool hasSideData(const Row &row)
{
    return !row.combining.empty() || !row.links.empty() || !row.underlineColors.empty();
}

} // namespace

int Emulator::State::rowWidth(int r) const
{
    const Grid &g = grid();
    const int columns = g.columns();
    if (r >= 0 && r < g.rows() && g.screenRow(r).has(LineFlag::DoubleWidth))
        return std::max(1, columns / 2);
    return columns;
}

void Emulator::State::noteDamage(int r)
{
    touched = true;
    if (damage.firstRow < 0 || r < damage.firstRow)
        damage.firstRow = r;
    if (r > damage.lastRow)
        damage.lastRow = r;
}

void Emulator::State::print(const char32_t *chars, std::size_t count)
{
    for (std::size_t i = 0; i < count;) {
        const bool plainSet = charsets[std::size_t(shift)] == Charset::Ascii && singleShift == 0;
        if (chars[i] < 0x7f && plainSet) {
            std::size_t used = 0;
            if (printAsciiRun(chars + i, count - i, &used)) {
                i += used;
                continue;
            }
        }
        char32_t c = chars[i++];
        if (c >= 0x20 && c < 0x7f && !plainSet) {
            const Charset set = charsets[std::size_t(singleShift ? singleShift : shift)];
            singleShift = 0;
            if (set == Charset::DecGraphics && c >= 0x60)
                c = kDecGraphics[c - 0x60];
            else if (set == Charset::British && c == '#')
                c = 0xa3;
        }
        const int width = charWidth(c);
        if (width == 0)
            putMark(c);
        else if (!putGlyphFast(c, width))
            putGlyph(c, width);
    }
}

void Emulator::State::printAscii(const char *bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count;) {
        if (charsets[std::size_t(shift)] == Charset::Ascii && singleShift == 0) {
            std::size_t used = 0;
            if (printAsciiRun(bytes + i, count - i, &used)) {
                i += used;
                continue;
            }
            // A wrap, a wide character's half or side data: one character
            // by the general path, then straight again.
            const char32_t c = static_cast<unsigned char>(bytes[i++]);
            print(&c, 1);
            continue;
        }
        // Another character set maps the bytes (a single shift only the
        // first): the rest goes decoded, and print() takes runs straight
        // again where it can.
        ParserHandler::printAscii(bytes + i, count - i);
        return;
    }
}

namespace {

// Whether a glyph can be written over `cell` without side data to update.
inline bool plainCell(const Cell &cell)
{
    return cell.width != 0 && !cell.combining && !cell.underlineColored;
}

} // namespace

// Writing where nothing around needs care: no wrap, no insertion, no link
// or underline colour, and cells that carry no side data and are no half of
// a wide character. False when the general path must write the glyph.
bool Emulator::State::fastPathOpen(const Row &r) const
{
    return !pendingWrap && !insertMode && !currentLink && !pen.underlineColored && r.links.empty()
           && !r.has(LineFlag::DoubleWidth);
}

bool Emulator::State::putGlyphFast(char32_t c, int width)
{
    Grid &g = grid();
    Row &r = g.screenRow(row);
    const int columns = g.columns();
    const int end = column < rightMargin ? rightMargin : columns;
    if (!fastPathOpen(r) || column + width > end)
        return false;
    Cell *cells = r.cells.data() + column;
    if (!plainCell(cells[0]) || (width == 2 && !plainCell(cells[1]))
        || (column + width < columns && cells[width].width == 0))
        return false;
    const PackedCell packed = std::bit_cast<PackedCell>(pen);
    const std::uint32_t style = (packed.word & kBits.style) | (protect ? kBits.protect : 0);
    cells[0] = std::bit_cast<Cell>(PackedCell{style | std::uint32_t(c) | kBits.widthOf(width), packed.fg, packed.bg});
    if (width == 2)
        cells[1] = std::bit_cast<Cell>(PackedCell{style, packed.fg, packed.bg});
    noteDamage(row);
    last.valid = true;
    last.row = row;
    last.column = column;
    last.width = width;
    last.base = c;
    last.markCount = 0;
    lastInRun = true;
    if (column + width >= end)
        pendingWrap = autowrap;
    else
        column += width;
    return true;
}

// The common case: a run of plain ASCII written inside one row. Returns
// false when the general path must take the next character.
template <class Char>
bool Emulator::State::printAsciiRun(const Char *chars, std::size_t count, std::size_t *used)
{
    Grid &g = grid();
    Row &r = g.screenRow(row);
    if (!fastPathOpen(r))
        return false;
    const int columns = g.columns();
    const int width = column < rightMargin ? rightMargin : columns;
    Cell *cells = r.cells.data() + column;
    std::size_t n = std::min(count, std::size_t(width - column));
    if constexpr (sizeof(Char) > 1) {
        std::size_t ascii = 0;
        while (ascii < n && chars[ascii] < 0x7f)
            ++ascii;
        n = ascii;
    }
    // Side data lives in the row's tables, so a row without them needs no
    // look at its cells, but for wide characters cut at the run's ends: one
    // inside the run is overwritten whole.
    if (!r.combining.empty() || !r.underlineColors.empty() || (n > 0 && cells[0].width == 0)) {
        std::size_t plain = 0;
        while (plain < n && plainCell(cells[plain]))
            ++plain;
        n = plain;
    }
    if (n == 0)
        return false;
    if (column + int(n) < columns && cells[n].width == 0)
        return false; // half of a wide character would be left behind
    const PackedCell packed = std::bit_cast<PackedCell>(pen);
    const std::uint32_t style = (packed.word & kBits.style) | (protect ? kBits.protect : 0) | kBits.widthOf(1);
    storeAscii(reinterpret_cast<unsigned char *>(cells), chars, n, style, packed.fg, packed.bg);
    noteDamage(row);
    last.valid = true;
    last.row = row;
    last.column = column + int(n) - 1;
    last.width = 1;
    last.base = char32_t(chars[n - 1]);
    last.markCount = 0;
    lastInRun = true;
    column += int(n);
    if (column >= width) {
        column = width - 1;
        pendingWrap = autowrap;
    }
    *used = n;
    return true;
}

void Emulator::State::autoWrap()
{
    grid().screenRow(row).set(LineFlag::Wrapped, true);
    linefeed();
    carriageReturn();
    pendingWrap = false;
}

void Emulator::State::putGlyph(char32_t c, int width)
{
    if (pendingWrap || column + width > lineEnd())
        autoWrap();
    if (insertMode)
        moveCells(row, column, lineEnd(), 1);
    last = LastGlyph{true, row, column, width, c, {}, 0};
    lastInRun = true;
    writeGlyphAt(last);
    if (column + width >= lineEnd())
        pendingWrap = autowrap;
    else
        column += width;
}

void Emulator::State::putMark(char32_t mark)
{
    if (last.valid && (lastInRun || (row == last.row && column == last.column + last.width))) {
        if (last.markCount < int(last.marks.size()))
            last.marks[std::size_t(last.markCount++)] = mark;
        lastInRun = true;
        writeGlyphAt(last);
        return;
    }
    // Nothing to join: the mark stands on its own, taking no column.
    if (pendingWrap)
        autoWrap();
    if (insertMode)
        moveCells(row, column, lineEnd(), 1);
    last = LastGlyph{true, row, column, 0, mark, {}, 0};
    lastInRun = true;
    writeGlyphAt(last);
}

void Emulator::State::writeGlyphAt(const LastGlyph &g)
{
    Grid &grid = this->grid();
    const int columns = grid.columns();
    if (g.row < 0 || g.row >= grid.rows() || g.column < 0 || g.column >= columns)
        return;
    const int width = g.width == 2 ? 2 : 1;
    Row &r = grid.screenRow(g.row);
    const int col = g.column;
    const int end = std::min(col + width, columns);
    removeColumnData(r, col, end);
    // Half of a wide character cannot stay on its own: writing over one half
    // blanks the other, as xterm does.
    const Cell blank = eraseCell();
    if (r.cells[std::size_t(col)].width == 0 && col > 0 && r.cells[std::size_t(col - 1)].width == 2) {
        r.cells[std::size_t(col - 1)] = blank;
        removeColumnData(r, col - 1, col);
    }
    if (end < columns && r.cells[std::size_t(end)].width == 0)
        r.cells[std::size_t(end)] = blank;

    const PackedCell packed = std::bit_cast<PackedCell>(pen);
    const std::uint32_t style = (packed.word & kBits.style) | (protect ? kBits.protect : 0);
    std::uint32_t word = style | (std::uint32_t(g.base) & 0x1fffff) | kBits.widthOf(width);
    if (g.markCount > 0) {
        CombiningEntry entry{std::uint16_t(col), {0, 0, 0, 0, 0}};
        for (int i = 0; i < g.markCount; ++i)
            entry.marks[std::size_t(i)] = g.marks[std::size_t(i)];
        r.combining.push_back(entry);
        word |= kBits.combining;
    }
    r.cells[std::size_t(col)] = std::bit_cast<Cell>(PackedCell{word, packed.fg, packed.bg});
    if (width == 2 && col + 1 < columns)
        r.cells[std::size_t(col + 1)] = std::bit_cast<Cell>(PackedCell{style, packed.fg, packed.bg});
    if (pen.underlineColored) {
        for (int c = col; c < end; ++c)
            r.underlineColors.push_back({std::uint16_t(c), underlineColor});
    }
    if (currentLink) {
        if (!r.links.empty() && r.links.back().link == currentLink
            && r.links.back().column + r.links.back().length == col)
            r.links.back().length = std::uint16_t(r.links.back().length + (end - col));
        else
            r.links.push_back({std::uint16_t(col), std::uint16_t(end - col), currentLink});
    }
    noteDamage(g.row);
}

void Emulator::State::repeatLast(int count)
{
    if (!last.valid || last.width == 0)
        return;
    count = std::min(count, rows() * columns());
    const LastGlyph glyph = last;
    for (int i = 0; i < count; ++i)
        putGlyph(glyph.base, glyph.width);
}

void Emulator::State::alignmentTest()
{
    Grid &g = grid();
    const PackedCell packed = std::bit_cast<PackedCell>(pen);
    const std::uint32_t word = (packed.word & kBits.style) | std::uint32_t('E') | kBits.widthOf(1);
    for (int r = 0; r < g.rows(); ++r) {
        Row &line = g.screenRow(r);
        const int width = rowWidth(r);
        removeColumnData(line, 0, width);
        for (int c = 0; c < width; ++c)
            line.cells[std::size_t(c)] = std::bit_cast<Cell>(PackedCell{word, packed.fg, packed.bg});
    }
    // The test pattern fills the whole screen: margins and origin mode go,
    // and the cursor goes home.
    topMargin = 0;
    bottomMargin = g.rows();
    leftMargin = 0;
    rightMargin = g.columns();
    originMode = false;
    row = column = 0;
    pendingWrap = false;
    damageRows(0, g.rows() - 1);
}

// ---- Screen operations ----

// At the bottom margin the region scrolls, but only from inside the left
// and right margins; elsewhere the cursor moves down, as CUD would.
void Emulator::State::linefeed()
{
    if (row == bottomMargin - 1) {
        if (cursorInColumnMargins())
            scrollRect(topMargin, bottomMargin, leftMargin, rightMargin, 1, 0);
    } else if (row < rows() - 1) {
        ++row;
    }
}

void Emulator::State::reverseIndex()
{
    if (row == topMargin) {
        if (cursorInColumnMargins())
            scrollRect(topMargin, bottomMargin, leftMargin, rightMargin, -1, 0);
    } else if (row > 0) {
        --row;
    }
}

void Emulator::State::tab(int count, int direction)
{
    // Forward tabs stop at the margin the cursor starts inside of; CBT goes
    // back past the left margin, as xterm's does.
    const int last = lineEnd() - 1;
    while (count > 0) {
        if (direction > 0) {
            if (column >= last)
                return;
            ++column;
        } else {
            if (column <= 0)
                return;
            --column;
        }
        if (std::size_t(column) < tabStops.size() && tabStops[std::size_t(column)])
            --count;
    }
}

void Emulator::State::backIndex()
{
    if (column == leftMargin) {
        if (row >= topMargin && row < bottomMargin)
            scrollRect(topMargin, bottomMargin, leftMargin, rightMargin, 0, -1);
    } else if (column > 0) {
        --column;
    }
}

void Emulator::State::forwardIndex()
{
    if (column == rightMargin - 1) {
        if (row >= topMargin && row < bottomMargin)
            scrollRect(topMargin, bottomMargin, leftMargin, rightMargin, 0, 1);
    } else if (column < columns() - 1) {
        ++column;
    }
}

void Emulator::State::resetTabStops(int from)
{
    tabStops.resize(std::size_t(columns()));
    for (int c = std::max(0, from); c < columns(); ++c)
        tabStops[std::size_t(c)] = c % 8 == 0;
}

bool Emulator::State::cursorInScrollRegion() const
{
    return row >= topMargin && row < bottomMargin && column >= leftMargin && column < rightMargin;
}

// Moves the content of rows [top, bottom) and columns [left, right): up by
// `downward` rows (down when negative) and left by `rightward` columns (right
// when negative), filling what is uncovered with blanks.
void Emulator::State::scrollRect(int top, int bottom, int left, int right, int downward, int rightward)
{
    Grid &g = grid();
    top = std::max(0, top);
    bottom = std::min(g.rows(), bottom);
    left = std::max(0, left);
    right = std::min(g.columns(), right);
    const int height = bottom - top;
    const int width = right - left;
    if (height <= 0 || width <= 0 || (downward == 0 && rightward == 0))
        return;
    downward = std::clamp(downward, -height, height);
    rightward = std::clamp(rightward, -width, width);

    if (rightward == 0 && left == 0 && right == g.columns()) {
        if (std::abs(downward) >= height) {
            // Scrolling the whole region away only erases it: nothing goes to the history.
            eraseRect(top, bottom, left, right, false);
            for (int r = top; r < bottom; ++r)
                g.screenRow(r).flags = 0;
            return;
        }
        const Cell blank = eraseCell();
        if (downward > 0) {
            const int pushed = g.scrollUp(top, bottom, downward, blank, !alternateActive);
            damage.scrolled += std::uint64_t(pushed);
        } else {
            g.scrollDown(top, bottom, -downward, blank);
        }
        damageRows(top, bottom - 1);
        return;
    }

    if (downward != 0) {
        if (std::abs(downward) >= height) {
            eraseRect(top, bottom, left, right, false);
            return;
        }
        auto copyRow = [&](int to, int from) {
            Row &dst = g.screenRow(to);
            const Row &src = g.screenRow(from);
            removeColumnData(dst, left, right);
            for (int c = left; c < right; ++c) {
                dst.cells[std::size_t(c)] = src.cells[std::size_t(c)];
                if (const CombiningEntry *e = src.combiningAt(c))
                    dst.combining.push_back(*e);
                if (src.cells[std::size_t(c)].underlineColored)
                    dst.underlineColors.push_back({std::uint16_t(c), src.underlineColorAt(c)});
            }
        };
        if (downward > 0) {
            for (int r = top; r + downward < bottom; ++r)
                copyRow(r, r + downward);
            eraseRect(bottom - downward, bottom, left, right, false);
        } else {
            for (int r = bottom - 1; r + downward >= top; --r)
                copyRow(r, r + downward);
            eraseRect(top, top - downward, left, right, false);
        }
    }
    if (rightward != 0) {
        for (int r = top; r < bottom; ++r)
            moveCells(r, left, right, -rightward);
    }
    damageRows(top, bottom - 1);
}

// Shifts the cells of [left, right) on one row by `by` columns (right when
// positive); what leaves the range is lost, blanks come in.
void Emulator::State::moveCells(int r, int left, int right, int by)
{
    Grid &g = grid();
    left = std::max(0, left);
    right = std::min(g.columns(), right);
    if (r < 0 || r >= g.rows() || left >= right || by == 0)
        return;
    Row &line = g.screenRow(r);
    const Cell blank = eraseCell();
    const int span = right - left;
    by = std::clamp(by, -span, span);
    const Row before = hasSideData(line) ? line : Row();
    auto *cells = line.cells.data();
    if (by > 0) {
        std::copy_backward(cells + left, cells + right - by, cells + right);
        std::fill(cells + left, cells + left + by, blank);
    } else {
        std::copy(cells + left - by, cells + right, cells + left);
        std::fill(cells + right + by, cells + right, blank);
    }
    if (hasSideData(before)) {
        removeColumnData(line, left, right);
        for (const CombiningEntry &e : before.combining) {
            const int to = e.column + by;
            if (e.column >= left && e.column < right && to >= left && to < right) {
                CombiningEntry moved = e;
                moved.column = std::uint16_t(to);
                line.combining.push_back(moved);
            }
        }
        for (const UnderlineColorEntry &e : before.underlineColors) {
            const int to = e.column + by;
            if (e.column >= left && e.column < right && to >= left && to < right)
                line.underlineColors.push_back({std::uint16_t(to), e.color});
        }
    }
    noteDamage(r);
}

void Emulator::State::eraseRect(int top, int bottom, int left, int right, bool selective)
{
    Grid &g = grid();
    const Cell blank = eraseCell();
    const int firstCol = std::max(0, left);
    const int lastCol = std::min(g.columns(), right);
    top = std::max(0, top);
    bottom = std::min(g.rows(), bottom);
    if (firstCol >= lastCol || top >= bottom)
        return;
    for (int r = top; r < bottom; ++r) {
        Row &line = g.screenRow(r);
        for (int c = firstCol; c < lastCol; ++c) {
            Cell &cell = line.cells[std::size_t(c)];
            if (selective && cell.protect)
                continue;
            cell = blank;
        }
        if (!selective) {
            removeColumnData(line, firstCol, lastCol);
        } else {
            std::erase_if(line.combining, [&](const CombiningEntry &e) {
                return e.column >= firstCol && e.column < lastCol && !line.cells[e.column].combining;
            });
            std::erase_if(line.underlineColors, [&](const UnderlineColorEntry &e) {
                return e.column >= firstCol && e.column < lastCol && !line.cells[e.column].underlineColored;
            });
        }
        if (firstCol == 0 && lastCol == g.columns())
            line.set(LineFlag::Wrapped, false);
    }
    damageRows(top, bottom - 1);
}

void Emulator::State::eraseInDisplay(int mode, bool selective)
{
    const int cols = columns();
    auto singleWidth = [&](int from, int to) {
        for (int r = std::max(0, from); r < std::min(rows(), to); ++r) {
            Row &line = grid().screenRow(r);
            line.set(LineFlag::DoubleWidth, false);
            line.set(LineFlag::DoubleHeightTop, false);
            line.set(LineFlag::DoubleHeightBottom, false);
        }
    };
    switch (mode) {
    case 0:
        eraseRect(row, row + 1, column, cols, selective);
        singleWidth(row + 1, rows());
        eraseRect(row + 1, rows(), 0, cols, selective);
        break;
    case 1:
        singleWidth(0, row);
        eraseRect(0, row, 0, cols, selective);
        eraseRect(row, row + 1, 0, column + 1, selective);
        break;
    case 2:
        singleWidth(0, rows());
        eraseRect(0, rows(), 0, cols, selective);
        break;
    default:
        break;
    }
}

void Emulator::State::eraseInLine(int mode, bool selective)
{
    const int width = rowWidth(row);
    switch (mode) {
    case 0:
        eraseRect(row, row + 1, column, width, selective);
        // As xterm: with its end erased, the row no longer runs on into the
        // next. A shell that rewrites a command filling its row to the last
        // column (bash moves back, erases and writes the last character
        // again) leaves it ended there, not joined to the output below.
        if (!selective)
            grid().screenRow(row).set(LineFlag::Wrapped, false);
        break;
    case 1: eraseRect(row, row + 1, 0, std::min(column + 1, width), selective); break;
    case 2: eraseRect(row, row + 1, 0, width, selective); break;
    default: break;
    }
}

void Emulator::State::setLineSize(bool doubleWidth, int doubleHeight)
{
    Row &line = grid().screenRow(row);
    line.set(LineFlag::DoubleWidth, doubleWidth);
    line.set(LineFlag::DoubleHeightTop, doubleHeight == 1);
    line.set(LineFlag::DoubleHeightBottom, doubleHeight == 2);
    damageRows(row, row);
}

} // namespace ovix::engine
