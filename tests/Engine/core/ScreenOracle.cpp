#include "Engine/core/ScreenOracle.h"

#include "Engine/Emulator.h"

#include <clocale>
#include <cwchar>
#include <algorithm>
#include <cstdio>
#include <sstream>

namespace ovix::test {

using engine::Cell;
using engine::Color;
using engine::Row;
using engine::ScreenReader;

namespace {

constexpr std::uint32_t kRightHalf = 0xFFFFFFFFu; // libvterm's mark for the second column of a wide character

VTermScreenCell blankCell()
{
    VTermScreenCell c{};
    c.width = 1;
    vterm_color_rgb(&c.fg, 0, 0, 0);
    c.fg.type |= VTERM_COLOR_DEFAULT_FG;
    vterm_color_rgb(&c.bg, 0, 0, 0);
    c.bg.type |= VTERM_COLOR_DEFAULT_BG;
    return c;
}

Color toOurs(const VTermColor &c, bool isDefault)
{
    if (isDefault)
        return Color();
    if (VTERM_COLOR_IS_INDEXED(&c))
        return Color::indexed(c.indexed.idx);
    return Color::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

std::string describe(Color c)
{
    char buf[32];
    switch (c.kind()) {
    case Color::Kind::Default: return "default";
    case Color::Kind::Indexed: std::snprintf(buf, sizeof buf, "idx %u", unsigned(c.index())); return buf;
    case Color::Kind::Rgb:
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", unsigned(c.red()), unsigned(c.green()), unsigned(c.blue()));
        return buf;
    }
    return "?";
}

std::string codepoints(const std::vector<std::uint32_t> &cps)
{
    std::string s;
    char buf[16];
    for (auto cp : cps) {
        std::snprintf(buf, sizeof buf, "%sU+%04X", s.empty() ? "" : ",", unsigned(cp));
        s += buf;
    }
    return s.empty() ? "none" : s;
}

// Both sides reduced to the same plain form, so that comparing and printing
// are one thing.
struct Plain {
    bool rightHalf = false;
    std::uint32_t ch = 0;
    int width = 1;
    std::vector<std::uint32_t> marks;
    int bold = 0, underline = 0, italic = 0, blink = 0, reverse = 0, strike = 0;
    Color fg, bg;

    bool operator==(const Plain &o) const
    {
        if (rightHalf || o.rightHalf)
            return rightHalf == o.rightHalf; // libvterm leaves the second half's pen untouched
        return ch == o.ch && width == o.width && marks == o.marks && bold == o.bold && underline == o.underline
               && italic == o.italic && blink == o.blink && reverse == o.reverse && strike == o.strike
               && fg == o.fg && bg == o.bg;
    }

    std::string text() const
    {
        if (rightHalf)
            return "{right half of a wide character}";
        std::ostringstream s;
        char buf[16];
        std::snprintf(buf, sizeof buf, "U+%04X", unsigned(ch));
        s << "{ch " << (ch == 0 ? std::string("none") : std::string(buf));
        if (ch >= 0x20 && ch < 0x7F)
            s << " '" << char(ch) << "'";
        s << " width " << width << " marks " << codepoints(marks) << " bold " << bold << " underline "
          << underline << " italic " << italic << " blink " << blink << " reverse " << reverse << " strike "
          << strike << " fg " << describe(fg) << " bg " << describe(bg) << "}";
        return s.str();
    }
};

Plain fromVTerm(const VTermScreenCell &c)
{
    Plain p;
    if (c.chars[0] == kRightHalf) {
        p.rightHalf = true;
        return p;
    }
    p.ch = c.chars[0];
    p.width = c.width;
    for (int i = 1; i < VTERM_MAX_CHARS_PER_CELL && c.chars[0] && c.chars[i]; ++i)
        p.marks.push_back(c.chars[i]);
    p.fg = toOurs(c.fg, VTERM_COLOR_IS_DEFAULT_FG(&c.fg));
    p.bg = toOurs(c.bg, VTERM_COLOR_IS_DEFAULT_BG(&c.bg));
    // libvterm 0.1.4 fills erased cells with the whole pen; ours, like xterm
    // and later libvterm, keeps only the colours, so that an erase under
    // SGR 4 or 7 draws no underline or inverse blanks.
    if (p.ch == 0)
        return p;
    p.bold = c.attrs.bold;
    p.underline = c.attrs.underline;
    p.italic = c.attrs.italic;
    p.blink = c.attrs.blink;
    p.reverse = c.attrs.reverse;
    p.strike = c.attrs.strike;
    return p;
}

Plain fromOurs(const Row &row, int column)
{
    const Cell &c = row.cells[std::size_t(column)];
    Plain p;
    if (c.width == 0) {
        p.rightHalf = true;
        return p;
    }
    p.ch = c.ch;
    // libvterm derives a cell's width from its neighbour (wide when the next
    // cell is a right half), and both keep the halves that an overwrite of
    // one half of a wide character leaves behind; compare widths that way.
    const auto next = std::size_t(column) + 1;
    p.width = next < row.cells.size() && row.cells[next].width == 0 ? 2 : 1;
    if (const auto *entry = row.combiningAt(column)) {
        for (auto m : entry->marks) {
            if (!m)
                break;
            p.marks.push_back(m);
        }
    }
    p.bold = c.bold;
    // libvterm 0.1.4 knows no dotted or dashed underline: it keeps them single.
    p.underline = c.underline == std::uint32_t(engine::Underline::Dotted)
                          || c.underline == std::uint32_t(engine::Underline::Dashed)
                      ? int(engine::Underline::Single)
                      : int(c.underline);
    p.italic = c.italic;
    p.blink = c.blink;
    p.reverse = c.reverse;
    p.strike = c.strike;
    p.fg = c.fg();
    p.bg = c.bg();
    return p;
}

// What our history may drop from a line's end: a cell that shows nothing.
bool invisible(const Plain &p)
{
    return !p.rightHalf && (p.ch == 0 || p.ch == ' ') && p.width == 1 && p.marks.empty() && p.bg.isDefault()
           && !p.reverse && !p.underline && !p.strike;
}

int columnsOf(std::uint32_t ch)
{
    static const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    return utf8 ? ::wcwidth(wchar_t(ch)) : 1;
}

// Writing over one half of a wide character blanks the other half in ours,
// as in xterm; libvterm 0.1.4 leaves the half standing (a right half alone,
// or a wide character shown one column wide).
bool leftoverHalf(const Plain &ours, const Plain &theirs)
{
    const bool oursBlank = !ours.rightHalf && ours.ch == 0 && ours.width == 1 && ours.marks.empty();
    if (!oursBlank)
        return false;
    if (theirs.rightHalf)
        return true;
    return theirs.width == 1 && theirs.ch > 0x7f && columnsOf(theirs.ch) == 2;
}

std::optional<std::string> compareRow(const char *where, long index, const std::vector<VTermScreenCell> &theirs,
                                      const Row &ours, bool trimmed)
{
    const int width = int(std::max(theirs.size(), ours.cells.size()));
    if (!trimmed && ours.cells.size() != theirs.size()) {
        std::ostringstream s;
        s << where << ' ' << index << ": ours has " << ours.cells.size() << " cells, libvterm "
          << theirs.size();
        return s.str();
    }
    for (int col = 0; col < width; ++col) {
        const bool inOurs = col < int(ours.cells.size());
        const bool inTheirs = col < int(theirs.size());
        const Plain a = inOurs ? fromOurs(ours, col) : Plain();
        Plain b = inTheirs ? fromVTerm(theirs[std::size_t(col)]) : Plain();
        // libvterm calls a narrow character wide when a lone right half follows it.
        if (inOurs && inTheirs && a.width == 1 && b.width == 2 && !b.rightHalf && (b.ch == 0 || columnsOf(b.ch) == 1))
            b.width = 1;
        if (inOurs && inTheirs && leftoverHalf(a, b))
            continue;
        // A line back from our history has lost what its end showed nothing
        // of (an erased cell's foreground): the same leeway as in the history.
        // Text written later further along the line leaves such cells
        // inside it.
        const bool sameEnd = col >= ours.trimmedLength() && invisible(a) && invisible(b);
        const bool lostForeground = invisible(a) && invisible(b) && a.fg.isDefault();
        const bool same = inOurs && inTheirs ? a == b || sameEnd || lostForeground : invisible(inOurs ? a : b);
        if (!same) {
            std::ostringstream s;
            s << where << ' ' << index << " col " << col << ": ours "
              << (inOurs ? a.text() : std::string("{not stored}")) << " libvterm "
              << (inTheirs ? b.text() : std::string("{beyond the line}"));
            return s.str();
        }
    }
    return std::nullopt;
}

} // namespace

ScreenOracle::ScreenOracle(int rows, int columns, std::size_t scrollbackLines)
    : m_vt(vterm_new(rows, columns)), m_scrollbackLines(scrollbackLines)
{
    vterm_set_utf8(m_vt, 1);
    m_screen = vterm_obtain_screen(m_vt);
    static const VTermScreenCallbacks callbacks = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = &ScreenOracle::setTermProp,
        .bell = nullptr,
        .resize = nullptr,
        .sb_pushline = &ScreenOracle::pushLine,
        .sb_popline = &ScreenOracle::popLine,
    };
    vterm_screen_set_callbacks(m_screen, &callbacks, this);
    vterm_screen_enable_altscreen(m_screen, 1);
    vterm_screen_reset(m_screen, 1);
    // libvterm 0.1.4 starts with an empty saved-cursor slot: restoring it
    // hides the cursor and paints black on black. Ours, like xterm, gives back
    // the home position, a visible cursor and the default pen; saved once
    // here, libvterm's slot starts the same.
    vterm_input_write(m_vt, "\x1b" "7", 2);
}

ScreenOracle::~ScreenOracle() { vterm_free(m_vt); }

// libvterm 0.1.4 turns a UTF-8 character split across two writes into U+FFFD
// when other text precedes it in the first write; a wrapper holds the
// unfinished tail back until the rest arrives.
//
// libvterm 0.1.4 also takes CSI s for setting left and right margins (homing
// the cursor) even when that mode is off, and ignores CSI u; ours, like
// xterm, saves and restores the cursor as ESC 7 and ESC 8 do. The wrapper
// writes them so, holding back an ESC or ESC [ that ends a write.
void ScreenOracle::feed(const char *data, std::size_t length)
{
    m_pending.append(data, length);
    std::size_t keep = 0;
    for (std::size_t back = 1; back <= 3 && back <= m_pending.size(); ++back) {
        const auto c = static_cast<unsigned char>(m_pending[m_pending.size() - back]);
        if (c >= 0x80 && c < 0xC0)
            continue; // a continuation byte: look further back for the lead
        const std::size_t needed = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (needed > back)
            keep = back;
        break;
    }
    const std::size_t ready = m_pending.size() - keep;
    if (ready >= 1 && m_pending[ready - 1] == '\x1b')
        keep += 1;
    else if (ready >= 2 && m_pending.compare(ready - 2, 2, "\x1b[") == 0)
        keep += 2;
    std::string out = m_pending.substr(0, m_pending.size() - keep);
    for (std::size_t at = 0; (at = out.find("\x1b[", at)) != std::string::npos; ++at) {
        if (at + 2 < out.size() && (out[at + 2] == 's' || out[at + 2] == 'u'))
            out.replace(at, 3, out[at + 2] == 's' ? "\x1b" "7" : "\x1b" "8");
    }
    vterm_input_write(m_vt, out.data(), out.size());
    m_pending.erase(0, m_pending.size() - keep);
}

void ScreenOracle::resize(int rows, int columns) { vterm_set_size(m_vt, rows, columns); }

void ScreenOracle::keepSavedCursorOnScreen()
{
    const VTermPos at = cursor();
    const bool visible = m_cursorVisible;
    // Without a scroll region, cursor addresses are absolute even in origin mode.
    vterm_input_write(m_vt, "\x1b[r\x1b" "8", 5);
    const VTermPos saved = cursor();
    auto cursorTo = [](int row, int column) {
        return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
    };
    const std::string fix = cursorTo(std::clamp(saved.row, 0, rows() - 1), std::clamp(saved.col, 0, columns() - 1))
                            + "\x1b" "7" + cursorTo(at.row, at.col) + "\x1b[m" + (visible ? "\x1b[?25h" : "\x1b[?25l");
    vterm_input_write(m_vt, fix.data(), fix.size());
}

bool ScreenOracle::survivesResizeTo(int rows) const
{
    if (rows >= this->rows() || m_alternate)
        return true;
    // The rows a shrink gives up at the bottom are the blank ones under the
    // cursor; the rest of the shrink pushes lines from the top.
    const VTermPos at = cursor();
    int row = this->rows() - 1;
    for (; row >= rows; --row)
        if (row == at.row || !vterm_screen_is_eol(m_screen, VTermPos{row, 0}))
            break;
    return row + 1 - rows <= at.row;
}

int ScreenOracle::rows() const
{
    int r = 0, c = 0;
    vterm_get_size(m_vt, &r, &c);
    return r;
}

int ScreenOracle::columns() const
{
    int r = 0, c = 0;
    vterm_get_size(m_vt, &r, &c);
    return c;
}

VTermScreenCell ScreenOracle::cell(int row, int column) const
{
    VTermScreenCell c{};
    vterm_screen_get_cell(m_screen, VTermPos{row, column}, &c);
    return c;
}

VTermPos ScreenOracle::cursor() const
{
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(m_vt), &pos);
    return pos;
}

int ScreenOracle::pushLine(int columns, const VTermScreenCell *cells, void *user)
{
    auto *self = static_cast<ScreenOracle *>(user);
    self->m_scrollback.emplace_back(cells, cells + columns);
    if (self->m_scrollback.size() > self->m_scrollbackLines)
        self->m_scrollback.pop_front();
    return 1;
}

int ScreenOracle::popLine(int columns, VTermScreenCell *cells, void *user)
{
    auto *self = static_cast<ScreenOracle *>(user);
    if (self->m_scrollback.empty())
        return 0;
    const auto &line = self->m_scrollback.back();
    for (int col = 0; col < columns; ++col)
        cells[col] = col < int(line.size()) ? line[std::size_t(col)] : blankCell();
    // A wide character cut in two by a narrower screen does not come back.
    if (columns > 0 && columns < int(line.size()) && cells[columns - 1].width == 2)
        cells[columns - 1] = blankCell();
    self->m_scrollback.pop_back();
    return 1;
}

int ScreenOracle::setTermProp(VTermProp prop, VTermValue *value, void *user)
{
    auto *self = static_cast<ScreenOracle *>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE)
        self->m_cursorVisible = value->boolean;
    else if (prop == VTERM_PROP_ALTSCREEN)
        self->m_alternate = value->boolean;
    return 1;
}

std::optional<std::string> firstDifference(const ScreenOracle &oracle, const engine::Emulator &ours)
{
    return ours.read([&](const ScreenReader &r) -> std::optional<std::string> {
        std::ostringstream s;
        if (r.rows() != oracle.rows() || r.columns() != oracle.columns()) {
            s << "size: ours " << r.rows() << "x" << r.columns() << ", libvterm " << oracle.rows() << "x"
              << oracle.columns();
            return s.str();
        }
        if (r.isAlternateScreen() != oracle.alternateScreen()) {
            s << "alternate screen: ours " << r.isAlternateScreen() << ", libvterm " << oracle.alternateScreen();
            return s.str();
        }
        const auto cursor = r.cursor();
        const auto theirCursor = oracle.cursor();
        if (cursor.row != theirCursor.row || cursor.column != theirCursor.col) {
            s << "cursor: ours row " << cursor.row << " col " << cursor.column << ", libvterm row "
              << theirCursor.row << " col " << theirCursor.col;
            return s.str();
        }
        if (cursor.visible != oracle.cursorVisible()) {
            s << "cursor visible: ours " << cursor.visible << ", libvterm " << oracle.cursorVisible();
            return s.str();
        }

        std::vector<VTermScreenCell> theirs(std::size_t(oracle.columns()));
        for (int row = 0; row < oracle.rows(); ++row) {
            const Row *mine = r.screenRow(row);
            if (!mine)
                return "screen row " + std::to_string(row) + ": ours has no row";
            for (int col = 0; col < oracle.columns(); ++col)
                theirs[std::size_t(col)] = oracle.cell(row, col);
            if (auto d = compareRow("screen row", row, theirs, *mine, false))
                return d;
        }

        // The alternate screen keeps no history; the normal one must hold the
        // same lines as libvterm pushed out, newest last.
        if (r.isAlternateScreen())
            return std::nullopt;
        const auto &history = oracle.scrollback();
        const std::uint64_t ourCount = r.screenTopLine() - r.firstLine();
        if (ourCount != history.size()) {
            s << "history: ours holds " << ourCount << " lines, libvterm " << history.size();
            return s.str();
        }
        for (std::uint64_t i = 0; i < ourCount; ++i) {
            const Row *mine = r.line(r.firstLine() + i);
            if (!mine)
                return "history line " + std::to_string(i) + ": ours has no row";
            const long fromEnd = -long(ourCount - i);
            if (auto d = compareRow("history line (from the screen top)", fromEnd, history[std::size_t(i)],
                                    *mine, true))
                return d;
        }
        return std::nullopt;
    });
}

} // namespace ovix::test
