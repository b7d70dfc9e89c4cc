#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <vterm.h>

namespace ovix::engine {
class Emulator;
}

namespace ovix::test {

// libvterm's own screen layer, set up as our emulator is (UTF-8, alternate
// screen, same size) and keeping a scrollback the way a thin wrapper would,
// so that it can give lines back when the screen grows. It is the reference
// our grid is compared with.
class ScreenOracle
{
public:
    ScreenOracle(int rows, int columns, std::size_t scrollbackLines = 10000);
    ~ScreenOracle();
    ScreenOracle(const ScreenOracle &) = delete;
    ScreenOracle &operator=(const ScreenOracle &) = delete;

    void feed(const char *data, std::size_t length);
    // Bytes held back for the next write (see feed): until they go on, the
    // oracle is behind ours and the two are not compared.
    bool holdsBytes() const { return !m_pending.empty(); }
    void resize(int rows, int columns);
    // libvterm 0.1.4's screen layer, shrinking, pushes lines into its history
    // without regard to the cursor: with the cursor near the top of a full
    // screen it moves the cursor above the screen and then writes outside
    // its buffer. False when a resize to `rows` now would do that.
    bool survivesResizeTo(int rows) const;
    // libvterm 0.1.4 leaves the saved cursor where it was when the screen
    // shrinks, below the new bottom (restoring it then puts the cursor off
    // the screen); ours, like xterm, keeps it on the screen. Moves libvterm's
    // saved cursor there, leaving its cursor where it is and its pen reset,
    // as the resize cases have it.
    void keepSavedCursorOnScreen();

    int rows() const;
    int columns() const;
    VTermScreenCell cell(int row, int column) const;
    VTermPos cursor() const;
    bool cursorVisible() const { return m_cursorVisible; }
    bool alternateScreen() const { return m_alternate; }
    const std::deque<std::vector<VTermScreenCell>> &scrollback() const { return m_scrollback; }
    void clearScrollback() { m_scrollback.clear(); }

private:
    static int pushLine(int columns, const VTermScreenCell *cells, void *user);
    static int popLine(int columns, VTermScreenCell *cells, void *user);
    static int setTermProp(VTermProp prop, VTermValue *value, void *user);

    VTerm *m_vt = nullptr;
    VTermScreen *m_screen = nullptr;
    std::string m_pending; // an unfinished UTF-8 character, held back
    std::size_t m_scrollbackLines;
    std::deque<std::vector<VTermScreenCell>> m_scrollback;
    bool m_cursorVisible = true;
    bool m_alternate = false;
};

// Compares our emulator with the oracle: every screen cell (character,
// combining marks, width, attributes, colours), the cursor, the active buffer
// and the history. Returns a readable description of the first difference.
std::optional<std::string> firstDifference(const ScreenOracle &oracle, const engine::Emulator &ours);

} // namespace ovix::test
