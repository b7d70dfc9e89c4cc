#pragma once

#include "Engine/Cell.h"
#include "Engine/ColorTable.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <vterm_keycodes.h>

namespace ovix::engine {

class Grid;

enum class MouseMode : std::uint8_t { None, Click, Drag, Move };

// The six caret styles, in this order.
enum class CaretStyle : std::uint8_t {
    BlinkingBlock,
    SteadyBlock,
    BlinkingUnderline,
    SteadyUnderline,
    BlinkingBar,
    SteadyBar,
};
inline bool caretBlinks(CaretStyle s) { return std::uint8_t(s) % 2 == 0; }

enum class MarkKind : std::uint8_t {
    PromptStart,  // OSC 133 ; A
    CommandStart, // OSC 133 ; B
    OutputStart,  // OSC 133 ; C
    CommandEnd,   // OSC 133 ; D [; status]
    Cleared,      // ED 2 erased the screen from this line down: what came before ends above it
};

// The "k=" option of a prompt start (OSC 133 ; A or P); other marks keep Initial.
enum class PromptKind : std::uint8_t {
    Initial,      // k=i, or no kind
    Right,        // k=r
    Continuation, // k=c
    Secondary,    // k=s
};

// An OSC 133 mark, at the cursor's line and column when it was parsed. An
// initial prompt start (OSC 133 ; A) opens a new group; every other mark,
// the other prompt kinds and OSC 133 ; P included, belongs to the open group.
// Erasing the rows of a mark (ED, the history's clearing) erases the mark.
struct SemanticMark {
    std::uint64_t line = 0;
    int column = 0;
    MarkKind kind = MarkKind::PromptStart;
    std::uint64_t group = 0;
    std::optional<int> exitCode;
    PromptKind promptKind = PromptKind::Initial;
    friend bool operator==(const SemanticMark &, const SemanticMark &) = default;
};

struct SemanticPromptEvent {
    enum class Kind : std::uint8_t { GroupOpened, OutputStarted, Reset };
    Kind kind = Kind::Reset;
    std::uint64_t group = 0;
    friend bool operator==(const SemanticPromptEvent &, const SemanticPromptEvent &) = default;
};

struct CursorState {
    int row = 0;
    int column = 0;
    bool visible = true;
    CaretStyle style = CaretStyle::BlinkingBlock;
};

// What the program has switched on, as the keyboard encoder sees it.
struct InputModes {
    bool applicationCursorKeys = false;
    bool bracketedPaste = false;
    bool focusReporting = false;
    MouseMode mouse = MouseMode::None;
    friend bool operator==(const InputModes &, const InputModes &) = default;
};

// A position in the text: a scroll-invariant line number and a column.
struct TextPos {
    std::uint64_t line = 0;
    int column = 0;
    friend auto operator<=>(const TextPos &, const TextPos &) = default;
};

// Rows of the screen changed since the last take; `scrolled` counts lines
// that moved up into the history meanwhile.
struct Damage {
    int firstRow = -1; // -1: nothing changed
    int lastRow = -1;
    std::uint64_t scrolled = 0;
    bool any() const { return firstRow >= 0 || scrolled > 0; }
};

// Told of what the program did. Called on the thread that fed the bytes,
// after the engine's lock has been released, in stream order.
class EmulatorObserver
{
public:
    virtual ~EmulatorObserver() = default;
    // After every write that changed what is shown; the damage itself is
    // collected until takeDamage().
    virtual void contentChanged() {}
    virtual void titleChanged(const QString &) {}
    virtual void iconTitleChanged(const QString &) {}
    virtual void workingDirectoryReported(const QString &) {} // OSC 7, as sent
    virtual void bell() {}
    // OSC 52: the selection letters and the decoded bytes.
    virtual void clipboardWrite(const QByteArray & /*selections*/, const QByteArray & /*data*/) {}
    virtual void clipboardReadRequested(const QByteArray & /*selections*/) {}
    virtual void semanticPrompt(const SemanticPromptEvent &) {}
    virtual void bufferActivated(bool /*alternate*/) {}
    virtual void mouseModeChanged(MouseMode) {}
    // OSC sequences the engine does not act on (1337, 5522, ...): number and payload.
    virtual void otherOsc(int /*code*/, const QByteArray & /*payload*/) {}
    // Replies to the program's queries (device attributes, reports).
    virtual void reply(const QByteArray &) {}
};

class ScreenReader;

// The terminal emulator: our parser and the terminal state it drives, on our
// own grid and history, under one lock. `feed` may be called from any thread
// and holds the lock only while it applies a bounded slice of the bytes, so
// that a reader waits at most for one slice; every reader goes through
// `read`, which holds the same lock. The keyboard, mouse and paste encoders
// are libvterm's, told the input modes the program set.
class Emulator
{
public:
    static constexpr int kDefaultScrollback = 10000;
    // The largest clipboard write (OSC 52) a program may make, decoded.
    static constexpr std::size_t kMaxClipboardBytes = 1 << 20;
    // Longest OSC/DCS/APC string kept; a longer one is dropped whole. It
    // holds a clipboard write of kMaxClipboardBytes in Base64 with its
    // header ("52;" selections ";").
    static constexpr std::size_t kMaxStringBytes = (kMaxClipboardBytes + 2) / 3 * 4 + 64;

    Emulator(int rows, int columns, int scrollbackLines = kDefaultScrollback);
    ~Emulator();
    Emulator(const Emulator &) = delete;
    Emulator &operator=(const Emulator &) = delete;

    // Not thread-safe against feeding: set before the first byte.
    void setObserver(EmulatorObserver *observer);

    void feed(const char *data, std::size_t length);
    void feed(const QByteArray &bytes) { feed(bytes.constData(), std::size_t(bytes.size())); }

    void resize(int rows, int columns);
    void setScrollbackLines(int lines);

    // The caret style used now and restored by DECSCUSR 0.
    void setHostCaretStyle(CaretStyle style);
    // One cell's size in device pixels, for the size reports (CSI 14 t and
    // 16 t); unanswered while unknown.
    void setCellPixelSize(int width, int height);
    // The screen's size in device pixels, for CSI 15 t; unanswered while
    // unknown.
    void setScreenPixelSize(int width, int height);
    // The theme's colours, as programs' queries (OSC 4, 10, 11, 12) are
    // answered; a new theme drops what programs changed over the old one.
    void setThemeColors(const ThemeColors &colors);

    // Keyboard, mouse, paste and focus encoding; each returns what to send.
    QByteArray encodeKey(VTermKey key, VTermModifier modifiers);
    QByteArray encodeChar(std::uint32_t codepoint, VTermModifier modifiers);
    QByteArray encodePaste(const QByteArray &utf8); // bracketed when the program asked
    QByteArray encodeMouseMove(int row, int column, VTermModifier modifiers);
    QByteArray encodeMouseButton(int row, int column, int button, bool pressed, VTermModifier modifiers);
    QByteArray encodeFocus(bool focused);
    InputModes inputModes();

    // Viewport: the line shown at the top while scrolled back, or none to
    // follow the output.
    void scrollViewportTo(std::optional<std::uint64_t> topLine);

    Damage takeDamage();

    // Runs `f(const ScreenReader &)` under the engine's lock.
    template <class F>
    auto read(F &&f) const;

    struct State;

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<State> m_state;
    EmulatorObserver *m_observer = nullptr;
};

// Read access to the emulator; only valid inside Emulator::read.
class ScreenReader
{
public:
    explicit ScreenReader(const Emulator::State &state) : m_s(state) {}

    int rows() const;
    int columns() const;
    bool isAlternateScreen() const;
    MouseMode mouseMode() const;
    CursorState cursor() const;
    QString title() const;

    // Lines of the current buffer, numbered from the start and never
    // renumbered: `firstLine()` is the oldest still kept, `screenTopLine()`
    // is screen row 0, and the last line is screenTopLine() + rows() - 1.
    std::uint64_t firstLine() const;
    std::uint64_t screenTopLine() const;
    std::uint64_t endLine() const { return screenTopLine() + std::uint64_t(rows()); }
    std::uint64_t viewportTopLine() const;
    bool isFollowingOutput() const;

    // Null for a line that is no longer (or not yet) kept.
    const Row *line(std::uint64_t line) const;
    const Row *screenRow(int row) const { return line(screenTopLine() + std::uint64_t(row)); }
    int trimmedLength(std::uint64_t line) const;

    // Text from `from` up to, not including, `to`, rows joined by line feeds,
    // trailing blanks of each row dropped. Wide characters count once.
    QString text(TextPos from, TextPos to) const;
    // Same, but a wrapped row runs on into the next without a line feed.
    QString textJoiningWraps(TextPos from, TextPos to) const;

    // Marks of the normal buffer, oldest first.
    const std::vector<SemanticMark> &marks() const;
    // The newest group of which a mark has left the history by scrolling
    // out of it (0: none); marks erased with their rows do not count.
    std::uint64_t expiredMarkGroup() const;
    QString linkTarget(std::uint32_t link) const;
    // Colours the program set over the theme's.
    const ColorOverrides &colorOverrides() const;

private:
    const Emulator::State &m_s;
};

template <class F>
auto Emulator::read(F &&f) const
{
    std::lock_guard lock(m_mutex);
    const ScreenReader reader(*m_state);
    return f(reader);
}

} // namespace ovix::engine
