#pragma once

#include "Engine/Emulator.h"
#include "Engine/Grid.h"
#include "Engine/Parser.h"

#include <QHash>

#include <array>
#include <functional>

#include <vterm.h>

namespace ovix::engine {

enum class Charset : std::uint8_t { Ascii, DecGraphics, British };

// Everything behind the emulator's lock: the parser and the terminal state
// it drives, written straight onto our grid. Only the thread holding the
// lock enters it.
struct Emulator::State final : ParserHandler {
    struct Event {
        enum class Kind : std::uint8_t {
            Title, IconTitle, WorkingDirectory, Bell, ClipboardWrite, ClipboardRead,
            SemanticPrompt, BufferActivated, MouseMode, OtherOsc, Reply,
        };
        Kind kind;
        QString text;
        QByteArray bytes;
        QByteArray extra;
        int number = 0;
        SemanticPromptEvent prompt;
    };

    // What DECSC keeps and DECRC gives back; before any save, the home
    // position with the default pen.
    struct SavedCursor {
        int row = 0;
        int column = 0;
        bool visible = true;
        Cell pen;
        Color underlineColor;
        bool protect = false;
        std::array<Charset, 4> charsets{};
        int shift = 0;
    };

    // The glyph a combining mark joins: the last one written.
    struct LastGlyph {
        bool valid = false;
        int row = 0;
        int column = 0;
        int width = 0; // 0 for a mark that found no character to join
        char32_t base = 0;
        std::array<std::uint32_t, 5> marks{};
        int markCount = 0;
    };

    State(int rows, int columns, int scrollback);
    ~State() override;

    // ParserHandler
    void print(const char32_t *chars, std::size_t count) override;
    void printAscii(const char *bytes, std::size_t count) override;
    void execute(std::uint8_t control) override;
    void escDispatch(const ControlSequence &s) override;
    void csiDispatch(const ControlSequence &s) override;
    void controlString(StringKind kind, const ControlSequence &s, const QByteArray &payload, StringEnd end) override;

    Grid &grid() { return alternateActive ? alternate : normal; }
    const Grid &grid() const { return alternateActive ? alternate : normal; }
    int rows() const { return grid().rows(); }
    int columns() const { return grid().columns(); }
    // Columns usable on a row: half of them on a double-width line.
    int rowWidth(int row) const;
    Cell eraseCell() const;
    void damageRows(int first, int last);
    void noteDamage(int row);

    // Text
    void putGlyph(char32_t c, int width);
    void putMark(char32_t mark);
    void writeGlyphAt(const LastGlyph &g);
    void autoWrap();
    template <class Char>
    bool printAsciiRun(const Char *chars, std::size_t count, std::size_t *used);
    bool putGlyphFast(char32_t c, int width);
    bool fastPathOpen(const Row &r) const;

    // Screen operations
    void linefeed();
    void reverseIndex();
    void tab(int count, int direction);
    void scrollRect(int top, int bottom, int left, int right, int downward, int rightward);
    void eraseRect(int top, int bottom, int left, int right, bool selective);
    void moveCells(int row, int left, int right, int by);
    void eraseInDisplay(int mode, bool selective);
    void eraseInLine(int mode, bool selective);
    bool cursorInScrollRegion() const;
    bool cursorInColumnMargins() const { return column >= leftMargin && column < rightMargin; }
    int scrollBottom() const { return bottomMargin; }
    void clampCursor();
    void setCursor(int row, int column);
    // Relative moves stop at the margin the cursor starts inside of, else
    // at the screen's edge.
    void cursorUp(int count);
    void cursorDown(int count);
    void cursorBack(int count);
    void cursorForward(int count);
    void carriageReturn();
    // Where text on the cursor's row wraps: the right margin from inside
    // it, else the row's end.
    int lineEnd() const;
    void resetTabStops(int from);
    void alignmentTest();
    void setLineSize(bool doubleWidth, int doubleHeight); // height: 0 single, 1 top half, 2 bottom half

    // Modes and state
    void setMode(const ControlSequence &s, bool on);
    void setDecMode(int mode, bool on);
    // Mode 47 switches without clearing; 1047 and 1049 clear on entering.
    void setAlternateScreen(bool on, bool clear = true);
    // What DECRQM answers for a DEC private mode: 0 unknown, 1 set, 2 reset,
    // 3 or 4 permanently set or reset.
    int decModeState(int mode) const;
    void saveDecModes(const ControlSequence &s);
    void restoreDecModes(const ControlSequence &s);
    // DECBI and DECFI: step sideways, shifting the margins' rectangle at
    // their edges.
    void backIndex();
    void forwardIndex();
    void saveCursor();
    void restoreCursor();
    void reset(bool hard);
    void setMouse(MouseMode mode);
    void syncKeyboardMode(int decMode, bool on);
    void requestMode(const ControlSequence &s);
    void setMargins(const ControlSequence &s);
    void setLeftRightMargins(const ControlSequence &s);
    void reportDeviceStatus(const ControlSequence &s);
    void reportDecStatus(const ControlSequence &s);
    QByteArray settingReport(const QByteArray &name) const;
    void windowOperation(const ControlSequence &s);
    void repeatLast(int count);
    void cursorStyle(int param);
    void sgr(const ControlSequence &s);
    QByteArray sgrReport() const;
    void handleDcs(const ControlSequence &s, const QByteArray &payload);
    void reply(const QByteArray &bytes);

    // Marks, history and the rest
    void erasedDisplay(int mode);
    void clearHistory();
    void fullReset();
    void dropExpiredMarks();
    void resizeBuffers(int rows, int columns);
    bool reflowNormal(int columns);
    void eraseMarks(std::uint64_t firstLine, std::uint64_t endLine);
    void addMark(MarkKind kind, std::optional<int> exitCode, PromptKind promptKind = PromptKind::Initial);
    void handleOsc(const QByteArray &payload, StringEnd end);
    void setPaletteColors(const QByteArray &args, StringEnd end);
    void resetPaletteColors(const QByteArray &args);
    void setDynamicColors(int code, const QByteArray &args, StringEnd end);
    void resetDynamicColor(int code);
    void setSpecialColors(const QByteArray &args, StringEnd end);
    void resetSpecialColors(const QByteArray &args);
    void resetColors();
    void colorsChanged();
    void handleSemanticPrompt(const QByteArray &args);
    void handleHyperlink(const QByteArray &args);
    void reportColor(const QByteArray &what, std::uint32_t rgb, StringEnd end);
    void push(Event event) { events.push_back(std::move(event)); }
    QByteArray captureOutput(const std::function<void()> &encode);

    Parser parser{kMaxStringBytes};

    Grid normal;
    Grid alternate;
    bool alternateActive = false;
    // The normal screen's cursor line while the alternate screen shows.
    std::uint64_t normalCursorLine = 0;

    int row = 0;
    int column = 0;
    // The cursor rests on the last column after writing there; the next
    // character goes to the next line.
    bool pendingWrap = false;
    int topMargin = 0;
    int bottomMargin = 0; // exclusive
    int leftMargin = 0;
    int rightMargin = 0; // exclusive
    std::vector<std::uint8_t> tabStops;

    Cell pen;
    Color underlineColor; // the pen's; cells keep theirs in their row's table
    bool protect = false; // DECSCA

    bool autowrap = true;
    bool reverseWrap = false;         // mode 45
    bool reverseWrapExtended = false; // mode 1045
    bool originMode = false;
    bool insertMode = false;
    bool newlineMode = false;
    bool leftRightMarginMode = false;
    bool applicationCursorKeys = false;
    bool bracketedPaste = false;
    bool focusReporting = false;
    bool keypadApplication = false;
    int mouseProtocol = 0; // 1005, 1006, 1015 or 0
    bool cursorVisible = true;
    bool reverseVideo = false;
    std::array<Charset, 4> charsets{};
    int shift = 0;       // the set mapped to GL: G0 to G3
    int singleShift = 0; // SS2 or SS3 for the next character, or 0

    // DECSC keeps one cursor per screen.
    SavedCursor savedNormal;
    SavedCursor savedAlternate;
    SavedCursor &saved() { return alternateActive ? savedAlternate : savedNormal; }
    LastGlyph last;
    bool lastInRun = false; // nothing but text since the last glyph

    CaretStyle hostStyle = CaretStyle::BlinkingBlock;
    CaretStyle style = CaretStyle::BlinkingBlock;
    MouseMode mouse = MouseMode::None;
    QString title;
    // CSI 22 t pushes the title, CSI 23 t pops it; the oldest goes first
    // past the bound.
    static constexpr std::size_t kMaxTitleStack = 10;
    std::vector<QString> titleStack;
    int cellPixelWidth = 0;
    int cellPixelHeight = 0;
    int screenPixelWidth = 0;
    int screenPixelHeight = 0;
    // XTSAVE keeps one value per DEC mode the engine knows, so saving
    // again only overwrites: the table cannot grow past those modes.
    QHash<int, bool> savedDecModes;

    std::vector<SemanticMark> marks;
    std::uint64_t group = 0;
    // The newest group that lost a mark by leaving the history; erasing
    // does not count.
    std::uint64_t expiredGroup = 0;

    std::vector<QString> links; // link id - 1 -> target
    QHash<QString, std::uint32_t> linkIds;
    std::uint32_t currentLink = 0;

    std::optional<std::uint64_t> viewTop;
    Damage damage;
    bool touched = false; // the current feed changed what is shown

    ThemeColors theme;
    ColorOverrides colors;

    std::vector<Event> events;

    // The keyboard, mouse and paste encoders stay libvterm's: its state
    // layer is told the input modes the program set, and nothing else.
    VTerm *keys = nullptr;
    QByteArray *outputSink = nullptr;
};

} // namespace ovix::engine
