#include "Engine/core/RandomEscapes.h"

#include "Support/Utf8.h"

#include <algorithm>
#include <array>

namespace ovix::test {


namespace {

constexpr std::array kAccented = {0xE9u, 0xE7u, 0xF1u, 0xFCu, 0xC5u, 0x3B1u, 0x416u, 0x2713u, 0x2500u, 0x2588u};
constexpr std::array kCombining = {0x301u, 0x308u, 0x323u, 0x20D7u, 0x302u, 0x335u};

// A parameter that is usually small and sometimes absent, zero or far out of
// range, as buggy and unusual programs send them.
std::string param(SeededRandom &rnd, int typical)
{
    switch (rnd.below(10)) {
    case 0: return "";
    case 1: return "0";
    case 2: return std::to_string(rnd.between(100, 999));
    default: return std::to_string(rnd.between(1, typical));
    }
}

void sgr(std::string &out, SeededRandom &rnd)
{
    static constexpr std::array kSimple = {0, 1, 3, 4, 5, 7, 9, 21, 22, 23, 24, 25, 27, 29, 39, 49};
    out += "\x1b[";
    // At most three, so at most 15 parameters: libvterm 0.1.4 writes a 17th
    // past its array (ours guards against that; FeedRobustnessTest covers it).
    const int count = rnd.between(1, 3);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ';';
        switch (rnd.below(9)) {
        case 0: out += std::to_string(kSimple[rnd.below(kSimple.size())]); break;
        case 1: out += std::to_string(30 + rnd.between(0, 7)); break;
        case 2: out += std::to_string(40 + rnd.between(0, 7)); break;
        case 3: out += std::to_string(90 + rnd.between(0, 7)); break;
        case 4: out += std::to_string(100 + rnd.between(0, 7)); break;
        case 5: out += (rnd.chance(50) ? "38;5;" : "48;5;") + std::to_string(rnd.below(256)); break;
        case 6:
            out += rnd.chance(50) ? "38;2;" : "48;2;";
            out += std::to_string(rnd.below(256)) + ';' + std::to_string(rnd.below(256)) + ';'
                   + std::to_string(rnd.below(256));
            break;
        case 7: out += "4:" + std::to_string(rnd.between(0, 3)); break;
        default: out += std::to_string(kSimple[rnd.below(kSimple.size())]); break;
        }
    }
    out += 'm';
}

void text(std::string &out, SeededRandom &rnd)
{
    const int n = rnd.between(1, 40);
    for (int i = 0; i < n; ++i) {
        const auto kind = rnd.below(100);
        if (kind < 70)
            out += char(rnd.between(0x20, 0x7E));
        else if (kind < 80)
            appendUtf8(out, kAccented[rnd.below(kAccented.size())]);
        else if (kind < 90)
            appendUtf8(out, 0x4E00 + rnd.below(0x5000)); // CJK, two columns
        else if (kind < 94)
            appendUtf8(out, 0x1F600 + rnd.below(0x40)); // emoji
        else
            for (int m = rnd.between(1, 3); m > 0; --m)
                appendUtf8(out, kCombining[rnd.below(kCombining.size())]);
    }
}

// What the stream has set so far, so that it can steer clear of the places
// where libvterm 0.1.4 and xterm part ways (ours follows xterm there, and
// TerminalStateTest holds those cases):
// - with a scroll region and origin mode off, CUU, CUD, CNL and CPL stop at
//   the margin the cursor starts inside of, and ICH and DCH act outside the
//   region's rows; libvterm stops at the screen's edge and ignores them. In
//   origin mode the cursor can still be outside the region, put there by a
//   restore; then libvterm pulls it into the region on a vertical move;
// - DECSTBM with crossed margins, or on a one-row screen, is ignored;
//   libvterm resets the region;
// - DECALN resets the margins and origin mode and homes the cursor;
// - each screen keeps its own saved cursor; libvterm keeps one for both.
struct Tracked {
    int rows = 24; // the fewest rows the stream meets, so that every region it sets is valid
    bool region = false;
    bool origin = false;
    bool restoredInOrigin = false; // a restore may have left the cursor outside the region since it was last homed
    bool alternate = false;
    std::size_t alternateFrom = 0; // where the stream last entered the alternate screen
    int saver = -1; // the screen whose save libvterm's one slot holds: 0 normal, 1 alternate, -1 none
    int screen() const { return alternate ? 1 : 0; }
    bool canRestore(int on) const { return saver < 0 || saver == on; }
    bool canRestore() const { return canRestore(screen()); }
};

constexpr std::size_t kLongestAlternateStay = 4096;

// In origin mode a CUP lands inside the region.
void cup(std::string &out, SeededRandom &rnd, Tracked &t)
{
    out += param(rnd, 30) + ';' + param(rnd, 90) + 'H';
    if (t.origin)
        t.restoredInOrigin = false;
}

void csi(std::string &out, SeededRandom &rnd, Tracked &t)
{
    out += "\x1b[";
    const bool verticalClamps = t.region && (!t.origin || t.restoredInOrigin);
    switch (rnd.below(17)) {
    case 0: cup(out, rnd, t); break;
    case 1: { // CUU CUD CUF CUB
        const char final = char('A' + rnd.below(4));
        if (verticalClamps && final < 'C')
            cup(out, rnd, t);
        else
            out += param(rnd, 10) + final;
        break;
    }
    case 2: { // CNL CPL CHA
        const char final = char('E' + rnd.below(3));
        if (verticalClamps && final < 'G')
            cup(out, rnd, t);
        else
            out += param(rnd, 5) + final;
        break;
    }
    case 3: out += param(rnd, 30) + 'd'; break;                      // VPA
    case 4: out += std::to_string(rnd.between(0, 2)) + 'J'; break; // not 3: libvterm 0.1.4 keeps its history
    case 5: out += std::to_string(rnd.between(0, 2)) + 'K'; break;
    case 6: out += param(rnd, 10) + (verticalClamps ? 'X' : '@'); break;
    case 7: out += param(rnd, 10) + (verticalClamps ? 'X' : 'P'); break;
    case 8: out += param(rnd, 6) + 'L'; break;
    case 9: out += param(rnd, 6) + 'M'; break;
    case 10: out += param(rnd, 10) + 'X'; break;
    case 11: out += param(rnd, 4) + (rnd.chance(50) ? 'S' : 'T'); break;
    case 12: // DECSTBM, sometimes reset, sometimes past the screen's bottom; it homes the cursor
        if (t.rows < 2) {
            // One row holds no region: even CSI r asks for a region of one
            // line, which xterm ignores and libvterm takes, homing the cursor.
            out += 'X';
            break;
        }
        t.restoredInOrigin = false;
        if (rnd.chance(25)) {
            out += 'r';
            t.region = false;
        } else {
            const int top = rnd.between(1, std::min(20, t.rows - 1));
            out += std::to_string(top) + ';' + std::to_string(rnd.between(top + 1, 30)) + 'r';
            t.region = true;
        }
        break;
    case 13: out += param(rnd, 3) + (rnd.chance(50) ? 'I' : 'Z'); break; // CHT CBT
    case 14: out += (rnd.chance(50) ? "0g" : "3g"); break;
    case 15: {
        // Not 47: libvterm 0.1.4 ignores it (the state tables cover it).
        static constexpr std::array kModes = {1049, 1047, 1047, 6, 7, 25, 1049, 7};
        int mode = kModes[rnd.below(kModes.size())];
        const bool on = rnd.chance(50);
        if (mode == 1049 && (on ? t.alternate : !t.canRestore(0)))
            mode = 1047; // would save on the alternate screen, or restore another screen's save
        if (mode == 1049 && on)
            t.saver = 0;
        if (mode == 6) { // homes the cursor
            t.origin = on;
            t.restoredInOrigin = false;
        }
        if (mode == 1049 && !on)
            t.restoredInOrigin = true;
        if ((mode == 1047 || mode == 1049) && on && !t.alternate)
            t.alternateFrom = out.size();
        if (mode == 1047 || mode == 1049)
            t.alternate = on;
        out += '?' + std::to_string(mode) + (on ? 'h' : 'l');
        break;
    }
    default:
        if (rnd.chance(50) || !t.canRestore()) {
            out += 's';
            t.saver = t.screen();
        } else {
            out += 'u';
            t.restoredInOrigin = true;
        }
        break;
    }
}

} // namespace

std::string randomEscapeStream(std::uint64_t seed, std::size_t bytes, int rows)
{
    SeededRandom rnd(seed);
    Tracked tracked;
    tracked.rows = rows;
    std::string out;
    out.reserve(bytes + 64);
    while (out.size() < bytes) {
        // Full-screen programs leave the alternate screen again; so does this
        // stream after a while, so that a test that must act while the normal
        // screen shows finds moments to do so. A resize is such an act:
        // libvterm 0.1.4 cuts the normal screen off at the bottom when it
        // changes size behind the alternate one (AlternateHeightChanges).
        if (tracked.alternate && out.size() - tracked.alternateFrom > kLongestAlternateStay) {
            out += "\x1b[?1047l";
            tracked.alternate = false;
            continue;
        }
        const auto kind = rnd.below(100);
        if (kind < 30) {
            text(out, rnd);
        } else if (kind < 42) {
            static constexpr std::array kControls = {'\r', '\n', '\b', '\t', '\n', '\r'};
            out += kControls[rnd.below(kControls.size())];
        } else if (kind < 50) {
            out += "\r\n";
        } else if (kind < 62) {
            sgr(out, rnd);
        } else if (kind < 90) {
            csi(out, rnd, tracked);
        } else if (kind < 98) {
            static constexpr std::array kEscapes = {"\x1b" "7", "\x1b" "8", "\x1b" "M", "\x1b" "D",
                                                    "\x1b" "E", "\x1b" "H", "\x1b" "M", "\x1b" "D"};
            std::string escape = kEscapes[rnd.below(kEscapes.size())];
            if (escape == "\x1b" "8" && !tracked.canRestore())
                escape = "\x1b" "7";
            if (escape == "\x1b" "7")
                tracked.saver = tracked.screen();
            if (escape == "\x1b" "8")
                tracked.restoredInOrigin = true;
            out += escape;
        } else if (kind < 99) {
            // DECALN, after what it does beside the fill, for libvterm's sake.
            out += "\x1b[r\x1b[?6l\x1b#8";
            tracked.region = false;
            tracked.origin = false;
        } else {
            out += "\x1b]0;title ";
            out += std::to_string(rnd.below(1000));
            out += '\x07';
        }
    }
    return out;
}

namespace {

std::string csiOf(int n, char final) { return "\x1b[" + std::to_string(n) + final; }
std::string cupOf(int row, int column) { return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H'; }
std::string regionOf(int top, int bottom) { return "\x1b[" + std::to_string(top) + ';' + std::to_string(bottom) + 'r'; }

// An editor's view of its screen: which file line each text row shows, so
// that the numbers drawn follow the scrolling as an editor's would.
class Editor
{
public:
    Editor(SeededRandom &rnd, std::string &out, int rows, int columns)
        : m_rnd(rnd), m_out(out), m_rows(rows), m_columns(columns), m_text(rows - 1)
    {
        m_top = m_rnd.between(1, 140);
    }

    void step()
    {
        const auto kind = m_rnd.below(100);
        if (kind < 14)
            scrollUp(m_rnd.between(1, m_rnd.chance(80) ? 2 : m_text));
        else if (kind < 24)
            scrollDown(m_rnd.between(1, m_rnd.chance(80) ? 2 : m_text));
        else if (kind < 36)
            openLine(m_rnd.between(0, m_text - 1));
        else if (kind < 44)
            deleteLines(m_rnd.between(0, m_text - 1), m_rnd.between(1, 3));
        else if (kind < 62)
            type();
        else if (kind < 68)
            renumber();
        else if (kind < 76)
            status();
        else if (kind < 81)
            eraseInColour();
        else if (kind < 86)
            inOriginMode();
        else if (kind < 94)
            drawRow(m_rnd.between(0, m_text - 1));
        else if (kind < 97)
            m_out += m_rnd.chance(50) ? "\x1b[?25l" : "\x1b[?25h";
        else
            redrawAll();
    }

    void redrawAll()
    {
        m_out += "\x1b[H\x1b[2J";
        for (int r = 0; r < m_text; ++r)
            drawRow(r);
        status();
    }

private:
    int numberWidth() const { return int(std::to_string(m_top + m_text).size()) + 1; }

    void number(int r)
    {
        m_out += m_rnd.chance(50) ? "\x1b[33m" : "\x1b[38;5;130m";
        const std::string n = std::to_string(m_top + r);
        m_out += std::string(std::size_t(std::max(0, numberWidth() - 1 - int(n.size()))), ' ') + n + ' ';
        m_out += "\x1b[m";
    }

    // Coloured words, wide characters among them, up to `room` columns.
    void words(int room)
    {
        int used = 0;
        while (used < room && !m_rnd.chance(12)) {
            static constexpr std::array kColours = {"\x1b[m", "\x1b[35m", "\x1b[1;34m", "\x1b[38;5;28m",
                                                    "\x1b[m", "\x1b[31;48;5;236m", "\x1b[4m", "\x1b[m"};
            m_out += kColours[m_rnd.below(kColours.size())];
            for (int n = m_rnd.between(1, 8); n > 0 && used < room; --n) {
                const auto kind = m_rnd.below(100);
                if (kind < 12 && used + 2 <= room) {
                    appendUtf8(m_out, 0x4E00 + m_rnd.below(0x5000));
                    used += 2;
                } else if (kind < 18) {
                    appendUtf8(m_out, kAccented[m_rnd.below(kAccented.size())]);
                    ++used;
                } else {
                    m_out += char(m_rnd.between(0x21, 0x7E));
                    ++used;
                }
            }
            if (used < room) {
                m_out += ' ';
                ++used;
            }
        }
        m_out += "\x1b[m";
    }

    // The row's end: erased in the current colours, blanked by ECH, or
    // written over with spaces.
    void endOfRow(int used)
    {
        if (m_rnd.chance(25))
            m_out += m_rnd.chance(50) ? "\x1b[48;5;236m" : "\x1b[44m";
        switch (m_rnd.below(4)) {
        case 0: m_out += csiOf(m_columns - used, 'X'); break;
        case 1:
            if (used < m_columns)
                m_out += std::string(std::size_t(m_columns - used), ' ');
            break;
        default: m_out += "\x1b[K"; break;
        }
        m_out += "\x1b[m";
    }

    void drawRow(int r)
    {
        m_out += cupOf(r + 1, 1);
        number(r);
        const int start = numberWidth();
        words(m_columns - start);
        // The cursor's column is not tracked through the words: erase from
        // a known place instead, as an editor that knows its line would.
        const int end = m_rnd.between(start, m_columns);
        m_out += cupOf(r + 1, end + 1 > m_columns ? m_columns : end + 1);
        endOfRow(end);
    }

    void renumber()
    {
        const int from = m_rnd.between(0, m_text - 1);
        for (int r = from; r < m_text && r < from + 6; ++r) {
            m_out += cupOf(r + 1, 1);
            number(r);
        }
    }

    // Rows [first, m_text) scroll up by `count` inside a region, or the whole
    // text area when `first` is 0, by one of the ways editors do it.
    void scrollUpFrom(int first, int count)
    {
        const int top = first + 1, bottom = m_text;
        if (bottom - top < 1) {
            drawRow(first);
            return;
        }
        count = std::min(count, bottom - top + 1);
        switch (m_rnd.below(5)) {
        case 0: // line feeds at the region's bottom
            m_out += regionOf(top, bottom) + cupOf(bottom, 1) + std::string(std::size_t(count), '\n') + "\x1b[r";
            break;
        case 1: m_out += regionOf(top, bottom) + csiOf(count, 'S') + "\x1b[r"; break;
        case 2: m_out += regionOf(top, bottom) + cupOf(top, 1) + csiOf(count, 'M') + "\x1b[r"; break;
        case 3: // no region: delete at the top, insert above the status line
            m_out += cupOf(top, 1) + csiOf(count, 'M') + cupOf(m_rows - count, 1) + csiOf(count, 'L');
            break;
        default: // index (ESC D) at the bottom of a region
            m_out += regionOf(top, bottom) + cupOf(bottom, m_rnd.between(1, m_columns));
            for (int i = 0; i < count; ++i)
                m_out += "\x1b" "D";
            m_out += "\x1b[r";
            break;
        }
    }

    void scrollUp(int count)
    {
        count = std::min(count, m_text);
        scrollUpFrom(0, count);
        m_top += count;
        for (int r = m_text - count; r < m_text; ++r)
            drawRow(r);
    }

    void scrollDown(int count)
    {
        count = std::min(count, m_text);
        const int bottom = m_text;
        if (bottom < 2) {
            drawRow(0);
            return;
        }
        switch (m_rnd.below(4)) {
        case 0:
            m_out += regionOf(1, bottom);
            for (int i = 0; i < count; ++i)
                m_out += "\x1bM";
            break;
        case 1: m_out += regionOf(1, bottom) + csiOf(count, 'T'); break;
        case 2: m_out += regionOf(1, bottom) + cupOf(1, 1) + csiOf(count, 'L'); break;
        default: // no region: the status line is deleted and drawn again
            m_out += cupOf(1, 1) + csiOf(count, 'L') + cupOf(m_rows, 1) + "\x1b[K";
            break;
        }
        m_out += "\x1b[r";
        m_top = std::max(1, m_top - count);
        for (int r = 0; r < count; ++r)
            drawRow(r);
        status();
    }

    // `o` below row r: the rows under it move down inside a region, the new
    // row is drawn, and the numbers below are drawn again.
    void openLine(int r)
    {
        const int top = r + 1, bottom = m_text;
        if (bottom - top >= 1) {
            switch (m_rnd.below(3)) {
            case 0: m_out += regionOf(top, bottom) + cupOf(top, 1) + "\x1b[L\x1b[r"; break;
            case 1: m_out += regionOf(top, bottom) + "\x1bM\x1b[r"; break;
            default: m_out += regionOf(top, bottom) + "\x1b[T\x1b[r"; break;
            }
        }
        drawRow(r);
        for (int below = r + 1; below < m_text; ++below) {
            m_out += cupOf(below + 1, 1);
            number(below);
        }
        m_out += cupOf(top, numberWidth() + 1);
    }

    void deleteLines(int r, int count)
    {
        scrollUpFrom(r, count);
        for (int row = std::max(r, m_text - count); row < m_text; ++row)
            drawRow(row);
    }

    // Typing on a row: overwriting, inserting (IRM or ICH) or deleting (DCH),
    // from any column, the halves of wide characters included.
    void type()
    {
        const int r = m_rnd.between(1, m_text);
        const int column = m_rnd.between(numberWidth() + 1, m_columns);
        m_out += cupOf(r, column);
        if (m_rnd.chance(30))
            m_out += csiOf(m_rnd.between(1, 3), m_rnd.chance(50) ? 'C' : 'D');
        const int room = std::max(1, m_columns - column);
        switch (m_rnd.below(4)) {
        case 0: words(std::min(room, 12)); break;
        case 1:
            m_out += "\x1b[4h";
            words(std::min(room, 6));
            m_out += "\x1b[4l";
            break;
        case 2:
            m_out += csiOf(m_rnd.between(1, 4), '@');
            words(std::min(room, 4));
            break;
        default: m_out += csiOf(m_rnd.between(1, 4), 'P'); break;
        }
    }

    void status()
    {
        m_out += cupOf(m_rows, 1);
        if (m_rnd.chance(50))
            m_out += "\x1b[1m-- INSERT --\x1b[m";
        m_out += "\x1b[K";
        const int at = std::max(1, m_columns - 17);
        const std::string where =
            std::to_string(m_top + m_rnd.between(0, m_text - 1)) + ',' + std::to_string(m_rnd.between(1, 80));
        m_out += cupOf(m_rows, at) + where.substr(0, std::size_t(m_columns - at));
        m_out += cupOf(m_rnd.between(1, m_text), m_rnd.between(1, m_columns));
    }

    void eraseInColour()
    {
        m_out += "\x1b[48;5;" + std::to_string(m_rnd.below(256)) + 'm';
        m_out += cupOf(m_rnd.between(1, m_text), m_rnd.between(1, m_columns));
        switch (m_rnd.below(5)) {
        case 0: m_out += "\x1b[K"; break;
        case 1: m_out += "\x1b[1K"; break;
        case 2: m_out += csiOf(m_rnd.between(1, 20), 'X'); break;
        case 3: m_out += "\x1b[J"; break;
        default: m_out += "\x1b[2K"; break;
        }
        m_out += "\x1b[m";
    }

    // Inside a region in origin mode: rows addressed from the region's top,
    // lines inserted and deleted there.
    void inOriginMode()
    {
        const int top = m_rnd.between(1, m_text - 1);
        const int bottom = m_rnd.between(top + 1, m_text);
        m_out += regionOf(top, bottom) + "\x1b[?6h";
        for (int n = m_rnd.between(1, 4); n > 0; --n) {
            m_out += cupOf(m_rnd.between(1, bottom - top + 1), m_rnd.between(1, m_columns));
            switch (m_rnd.below(4)) {
            case 0: m_out += csiOf(m_rnd.between(1, 3), 'L'); break;
            case 1: m_out += csiOf(m_rnd.between(1, 3), 'M'); break;
            case 2: m_out += csiOf(m_rnd.between(1, 3), m_rnd.chance(50) ? 'S' : 'T'); break;
            default: words(8); break;
            }
        }
        m_out += "\x1b[?6l\x1b[r";
    }

    SeededRandom &m_rnd;
    std::string &m_out;
    int m_rows;
    int m_columns;
    int m_text; // rows above the status line
    int m_top = 1; // the file line the first row shows
};

} // namespace

std::string randomEditorStream(std::uint64_t seed, std::size_t bytes, int rows, int columns, bool normalScreen)
{
    SeededRandom rnd(seed);
    std::string out;
    out.reserve(bytes + 256);
    if (!normalScreen)
        out += "\x1b[?1049h";
    Editor editor(rnd, out, std::max(4, rows), std::max(4, columns));
    editor.redrawAll();
    while (out.size() < bytes)
        editor.step();
    return out;
}

} // namespace ovix::test
