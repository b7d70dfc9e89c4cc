#pragma once

#include "Engine/Emulator.h"
#include "Engine/EmulatorLogicalLines.h"
#include "Engine/Widget/ClipboardProtocol.h"
#include "Engine/Widget/LineText.h"
#include "Engine/Widget/RendererError.h"
#include "Engine/Widget/Selection.h"
#include "Engine/Widget/TerminalDelegate.h"
#include "Engine/Widget/TerminalPainter.h"
#include "Engine/Widget/TerminalPalette.h"
#include "Engine/Widget/ViewLayout.h"
#include "Support/Clock.h"
#include "Support/DelayedTask.h"

#include <QElapsedTimer>
#include <QFont>
#include <QInputMethodEvent>
#include <QRegion>
#include <QWidget>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QKeyEvent;
class QMimeData;
class QScrollBar;

namespace ovix::engine {

class FindBar;

// Text an input method is still composing: its caret and selection (the
// event's attributes) and the stretch of text around the caret it replaces.
struct MarkedText {
    QString text;
    QList<QInputMethodEvent::Attribute> attributes;
    int replacementStart = 0;
    int replacementLength = 0;
};

// Where keyboard input goes while the widget's user input is off (an input
// bar of the host takes it instead of the child). Called on the main thread;
// the pasted data lives only for the call.
struct HostInputHandlers {
    std::function<bool(QKeyEvent *)> key; // true: handled
    std::function<void(const QString &)> text;
    std::function<void(const MarkedText &)> markedText;
    std::function<void(const QMimeData *)> paste;
};

// The view of one terminal: owns its Emulator, paints it, and turns keys,
// mouse, paste and the program's requests into calls on its delegate. Output
// may be fed from any thread; everything else belongs to the main thread.
//
// Every repaint, the scroll bar's included, waits for the next frame: at most
// one per kFrameMs, on the clock of Support/Clock (tests install a manual
// one). Nothing is repainted while nothing changes; the caret's blink
// repaints the caret's cell alone.
class TerminalWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDefaultCaretBlinkMs = 500;
    // Shortest time between two repaints.
    static constexpr std::chrono::milliseconds kFrameMs{16};
    // Quiet time after a batch of output before painting: lets a burst that
    // arrives in pieces land whole, so half-finished updates do not flicker.
    static constexpr std::chrono::milliseconds kSettleMs{4};
    // Output that has not paused for kFloodAfter is a flood: its frames come
    // at most every kFloodFrameMs. Nobody reads text scrolling that fast,
    // and every frame drawn takes processor time from reading it.
    static constexpr std::chrono::milliseconds kFloodAfter{250};
    static constexpr std::chrono::milliseconds kFloodFrameMs{33};
    // While output streams, the main thread takes it in at most this often:
    // a wake-up per batch costs both threads more than the batch itself.
    static constexpr std::chrono::milliseconds kCollectMs{4};

    explicit TerminalWidget(const QFont &font, QWidget *parent = nullptr);
    ~TerminalWidget() override;

    Emulator &emulator() { return *m_emulator; }

    // Held weakly: a destroyed delegate is no longer asked.
    void setDelegate(TerminalDelegate *delegate);
    TerminalDelegate *delegate() const;

    // --- Output (any thread) ---
    void feed(const char *data, std::size_t length);
    void feed(const QByteArray &bytes) { feed(bytes.constData(), std::size_t(bytes.size())); }
    // Called on the feeding thread with each of the emulator's replies; when
    // absent or answering false the reply goes through the delegate's send
    // on the main thread.
    void setResponseWriter(std::function<bool(const QByteArray &)> writer);
    // Shows text as if the child had written it.
    void writeLocalText(const QByteArray &text) { feed(text); }
    void setReportsChangedRows(bool on) { m_reportsChangedRows = on; }
    // Moves after every write to the engine's buffer (output fed, a resize,
    // the history's length changed), so a reader that keeps something it
    // read (the block marks) reads again only when this moved. Any thread;
    // read it before the engine, as it moves after the write.
    std::uint64_t bufferRevision() const { return m_bufferRevision.load(std::memory_order_acquire); }

    // --- Geometry and fonts ---
    void setScrollbackLines(int lines);
    void setTerminalFont(const QFont &font);
    QFont terminalFont() const { return m_font; }
    QSize cellSize() const { return m_fonts.cellSize(); }
    const FontSet &fonts() const { return m_fonts; }
    // Safe from any thread (the PTY asks for the window size).
    int columns() const { return m_columns.load(); }
    int rows() const { return m_rows.load(); }

    // --- Colours ---
    void setAnsiPalette(const std::array<QColor, 16> &colors);
    void setForegroundColor(const QColor &color);
    void setBackgroundColor(const QColor &color);
    void setCaretColor(const QColor &color);
    void setSelectionBackgroundColor(const QColor &color);
    void setSelectedTextColor(const QColor &color); // invalid: keep the text's colours
    // The theme's colours, as set above; programs may paint over them
    // (OSC 4, 10 to 12) until they reset them or the theme changes.
    const TerminalPalette &colors() const { return m_palette; }

    // --- Caret ---
    void setHostCaretStyle(CaretStyle style);
    void setCaretBlinkInterval(int milliseconds); // 0: never blink
    void setCaretFollowsFocus(bool on);           // hollow without focus
    void setCaretHidden(bool hidden);

    // --- Scrolling ---
    void scrollToLine(std::uint64_t line);
    void scrollToBottom();
    void scrollByLines(int delta);

    // --- Folds ---
    // Asked on the main thread, under the engine's lock, every time the view
    // is laid out: which lines to fold away. Never asked on the alternate
    // screen. The provider must not read the engine itself.
    void setFoldProvider(std::function<std::vector<LineFold>(const ScreenReader &)> provider);
    // The provider would answer otherwise now: lays the view out again at
    // once, with its scroll range, and counts find's matches again.
    void foldsChanged();
    // Where the lines stand in the view now (main thread).
    ViewLayout viewLayout() const;

    // --- Selection and clipboard ---
    QString selectedText() const;
    // The selected text with the logical lines it starts and ends in, read
    // at most `reach` characters before and after it.
    TextInLines selectedTextInLines(qsizetype reach) const;
    bool hasSelection() const { return m_selection.has_value(); }
    std::optional<TextRange> selectionRange() const;
    void clearSelection();
    void selectAll();
    void selectRows(std::uint64_t firstLine, std::uint64_t lastLine, int fromColumn = 0);
    void copySelection();
    void paste(const QString &text);
    virtual void pasteFromClipboard();

    // --- Input ---
    // As if typed: to the child, and back to the bottom of the output.
    void send(const QByteArray &bytes);
    void sendText(const QString &text) { send(text.toUtf8()); }
    InputModes inputModes() { return m_emulator->inputModes(); }
    void setUserInputEnabled(bool on) { m_userInputEnabled = on; }
    bool isUserInputEnabled() const { return m_userInputEnabled; }
    void setHostInputHandlers(HostInputHandlers handlers) { m_hostInput = std::move(handlers); }
    // Which key chords are the application's commands rather than the
    // program's: every terminal lets them through to the window's shortcuts,
    // before its own. Set once by the application on the main thread; empty
    // or by default, every Ctrl+Shift chord but the terminal's own copy,
    // paste and find.
    static std::function<bool(const QKeyEvent *)> isApplicationShortcut;
    static bool isCtrlShiftChord(const QKeyEvent *event);
    // Leaves the shell's prompt line out of the painting while on.
    void setInputBarActive(bool on);

    // --- Find ---
    void showFindBar();
    void hideFindBar();
    bool isFindBarVisible() const;
    void findText(const QString &query);
    void findNext();     // toward older output
    void findPrevious(); // toward newer output
    int findMatchCount() const { return int(m_matches.size()); }
    // 1-based, counted from the newest match; 0 when none.
    int findCurrentIndex() const;
    // Back to the whole output: the row range goes, and the summary callback
    // is told of an empty query and dropped.
    void resetFindScope();
    void setFindRowRangeProvider(
        std::function<std::optional<std::pair<std::uint64_t, std::uint64_t>>()> provider);
    void setFindSummaryCallback(std::function<void(const QString &query, int index, int total)> callback);

    // --- Renderer ---
    std::optional<RendererError> setGpuRendering(bool on);
    bool isGpuRendering() const { return m_gpu; }
    QString gpuDeviceName() const { return m_gpuDeviceName; }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void titleChanged(const QString &title);
    void bellRang();
    // The OpenGL surface failed after it was set up; the widget is back on
    // the CPU renderer.
    void gpuRenderingFailed(const ovix::engine::RendererError &error);

protected:
    // Main thread: after every change of the selection.
    virtual void selectionChanged() {}
    // Feeding thread, straight from the emulator: a subclass hops itself.
    virtual void bufferActivated(bool /*alternate*/) {}
    virtual void semanticPromptReceived(const SemanticPromptEvent &) {}
    // Any thread: the bytes the child's terminal treats as control characters.
    // The default is LocalProcess's built-in guess; a view with a child should
    // ask it (LocalProcess::controlBytesForPaste): line editors switch
    // literal-next off, and only their real settings show that a pasted ^C
    // must be dropped rather than quoted.
    virtual QByteArray controlBytesForPaste() const;

    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // Receives the emulator's callbacks on the feeding thread and hops what
    // concerns the interface to the main thread.
    class Observer final : public EmulatorObserver
    {
    public:
        explicit Observer(TerminalWidget *widget) : m_widget(widget) {}
        void contentChanged() override;
        void titleChanged(const QString &title) override;
        void workingDirectoryReported(const QString &directory) override;
        void bell() override;
        void clipboardWrite(const QByteArray &selections, const QByteArray &data) override;
        void clipboardReadRequested(const QByteArray &selections) override;
        void semanticPrompt(const SemanticPromptEvent &event) override;
        void bufferActivated(bool alternate) override;
        void mouseModeChanged(MouseMode mode) override;
        void otherOsc(int code, const QByteArray &payload) override;
        void reply(const QByteArray &bytes) override;

    private:
        TerminalWidget *m_widget;
    };

    // Output and repaint pacing (TerminalWidgetOutput.cpp).
    void outputArrived();
    void collectDue();
    void takeDamage();
    enum class FrameWait : std::uint8_t {
        Settle, // output: wait for the burst to pause, within a frame's bound
        Next,   // anything else: the next frame
    };
    void scheduleFrame(FrameWait wait);
    // The shortest time between two frames now: longer in a flood.
    std::chrono::milliseconds frameInterval(Instant now) const;
    void frameDue();
    void paintFrame();
    void bufferWritten() { m_bufferRevision.fetch_add(1, std::memory_order_acq_rel); }
    void handleOtherOsc(int code, const QByteArray &payload);
    void answerClipboardRead(const QByteArray &selections);
    void deliverReply(const QByteArray &reply);

    // Painting and geometry (TerminalWidget.cpp).
    void paintSurface(QPainter &painter, const QRect &area);
    void installSurface(QWidget *surface);
    void layoutChildren();
    void updateGridSize();
    void colorsChanged();
    void updateCaretBlink();
    void blinkCaret();
    void caretCellChanged();
    // The viewport or the history's length changed other than by output:
    // the delegate is told now, the scroll bar follows at the next frame.
    void scrollBarChanged();
    struct ScrollNumbers {
        int maximum = 0;
        int value = 0;
    };
    ScrollNumbers scrollNumbers() const;
    void syncScrollBar();
    void reportScrollPosition(const ScrollNumbers &numbers);
    void applyViewport(std::optional<std::uint64_t> topLine);
    // Shows `position` of the layout on the top row; the last top position
    // follows the output.
    void scrollToPosition(const ViewLayout &layout, std::uint64_t position);
    ViewLayout layoutOf(const ScreenReader &screen) const;
    // Where the cells the view leaves out begin: the prompt an active input
    // bar stands in for.
    std::optional<TextPos> hiddenFrom(const ScreenReader &screen) const
    {
        return m_inputBarActive ? currentPromptStart(screen) : std::nullopt;
    }
    // The whole surface is repainted at the next frame.
    void refresh();

    // Input (TerminalWidgetInput.cpp).
    bool handleOwnShortcut(QKeyEvent *event);
    bool isOwnShortcut(const QKeyEvent *event);
    static bool takesAsApplicationShortcut(const QKeyEvent *event);
    void sendToChild(const QByteArray &bytes);
    void restartCaretBlink();

    // Mouse and selection (TerminalWidgetMouse.cpp).
    struct CellHit {
        int row = 0;
        int column = 0;
        TextPos pos;
    };
    CellHit cellAt(QPoint point) const;
    MouseMode mouseMode() const;
    bool reportsMouse(const QMouseEvent *event);
    void reportMouseButton(const QMouseEvent *event, int button, bool pressed);
    void leftPress(QMouseEvent *event);
    bool openLinkAt(TextPos pos);
    void setSelection(std::optional<Selection> selection);
    void checkSelectionAfterOutput(const Damage &damage);
    void publishPrimarySelection();

    // Find (TerminalWidgetFind.cpp).
    enum class SearchRefresh : std::uint8_t { Fresh, Same, Moved };
    SearchRefresh runSearch(bool keepCurrent);
    void showCurrentMatch();
    void reportFindSummary();
    void positionFindBar();
    std::vector<TextRange> matchesInView(std::uint64_t firstLine, std::uint64_t lastLine) const;

    // Declared before the emulator so the emulator, which calls it, dies first.
    std::unique_ptr<Observer> m_observer;
    std::unique_ptr<Emulator> m_emulator;

    TerminalDelegate *m_delegate = nullptr;
    std::weak_ptr<int> m_delegateLifetime;

    std::mutex m_writerMutex;
    std::function<bool(const QByteArray &)> m_responseWriter;

    std::atomic<bool> m_dirty{false};
    // Set by the feeding thread when it posts a wake-up; cleared by the
    // collection task, so at most one wake-up per kCollectMs.
    std::atomic<bool> m_wakePending{false};
    DelayedTask m_collectTask{this};
    std::atomic<std::uint64_t> m_bufferRevision{0};
    bool m_reportsChangedRows = false;

    // What the next frame repaints, and when it may come (main thread).
    struct PendingFrame {
        bool surface = false;  // the whole surface
        QRegion region;        // parts of it, when not whole
        bool scrollBar = false;
    } m_pending;
    DelayedTask m_frameTask{this};
    Instant m_frameDue{};
    std::optional<Instant> m_lastFrame;
    Instant m_lastOutput{};
    // Upper bound of the settling wait, armed by a burst's first batch:
    // output that never pauses still shows once a frame.
    std::optional<Instant> m_outputDeadline;
    // When the output now coming began, with no frame's worth of silence since.
    Instant m_streamingSince{};

    QFont m_font;
    FontSet m_fonts;
    std::atomic<int> m_columns{0};
    std::atomic<int> m_rows{0};

    TerminalPalette m_palette;
    // What is painted: the theme's colours with the program's over them,
    // rebuilt when the emulator's revision of those moves.
    TerminalPalette m_shownPalette;
    std::uint64_t m_shownColorsRevision = ~std::uint64_t(0);
    FindColors m_findColors;

    DelayedTask m_blinkTask{this};
    int m_blinkInterval = kDefaultCaretBlinkMs;
    QRect m_paintedCaret; // the caret's cell as last painted; empty when not painted
    bool m_caretBlinkOn = true;
    bool m_caretFollowsFocus = true;
    bool m_caretHidden = false;
    CaretStyle m_caretStyle = CaretStyle::BlinkingBlock;

    QScrollBar *m_scrollBar = nullptr;
    QWidget *m_surface = nullptr;
    bool m_gpu = false;
    QString m_gpuDeviceName;
    double m_scrollPosition = -1;

    std::optional<Selection> m_selection;
    QString m_selectionText; // what it covered, to notice new output on it
    struct PointerState {
        bool selecting = false;
        TextPos anchor;
        int clickCount = 0;
        QElapsedTimer lastClick;
        QPoint lastClickPoint;
        Qt::MouseButtons reported; // buttons whose press went to the program
        int lastReportedRow = -1;
        int lastReportedColumn = -1;
        int wheelRemainder = 0;
    } m_pointer;

    QString m_preedit;
    bool m_userInputEnabled = true;
    HostInputHandlers m_hostInput;
    bool m_inputBarActive = false;

    FindBar *m_findBar = nullptr;
    QString m_findQuery;
    std::vector<TextRange> m_matches; // oldest first
    int m_currentMatch = -1;          // index in m_matches
    std::function<std::optional<std::pair<std::uint64_t, std::uint64_t>>()> m_findRange;
    std::function<void(const QString &, int, int)> m_findSummary;

    std::function<std::vector<LineFold>(const ScreenReader &)> m_foldProvider;

    ClipboardProtocol m_clipboardProtocol;
};

} // namespace ovix::engine
