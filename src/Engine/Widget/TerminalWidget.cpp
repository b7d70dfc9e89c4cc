/*
 * Paints the terminal, fits its character grid to the widget, applies theme colours, blinks the
 * caret, switches between CPU and OpenGL surfaces, and maps the scroll bar onto the emulator's
 * viewport. Setters change state, then either call refresh to repaint the whole surface or call
 * caretCellChanged to repaint only the caret's last painted cell; both wait for scheduleFrame.
 * paintSurface reads the painted rows, selection and colour overrides in one emulator read. It
 * then adds find matches and the caret to an overlay and records the caret's rectangle for the
 * next blink. Scrolling goes through a ViewLayout built from the screen and the fold provider, and
 * its last top position means following the output.
 */
#include "Engine/Widget/TerminalWidget.h"

#include "Engine/Widget/FindBar.h"
#include "Engine/Widget/RenderSurface.h"

#include "Support/Log.h"
#include "Support/MainThread.h"

#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace ovix::engine {

TerminalWidget::TerminalWidget(const QFont &font, QWidget *parent)
    : QWidget(parent), m_emulator(std::make_unique<Emulator>(24, 80)), m_font(font), m_fonts(font)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression, false);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    setAccessibleName(QStringLiteral("Terminal"));

    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setCursor(Qt::ArrowCursor);
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    // The scroll bar's value is a position in the ViewLayout, not a line number, so it is mapped
    // through a fresh layout; a negative value is treated as 0.
    connect(m_scrollBar, &QScrollBar::valueChanged, this,
            [this](int value) { scrollToPosition(viewLayout(), std::uint64_t(std::max(0, value))); });

    // installSurface runs layoutChildren, which reads the scroll bar's size hint, so the scroll
    // bar must exist first; updateGridSize below reads this surface's size.
    installSurface(new RasterSurface([this](QPainter &p, const QRect &r) { paintSurface(p, r); }, this));

    m_observer = std::make_unique<Observer>(this);
    m_emulator->setObserver(m_observer.get());
    colorsChanged();
    // m_columns starts at 0 and the grid has at least one column, so this first call always
    // resizes the emulator and tells any delegate the size.
    updateGridSize();
    takeDamage();
}

TerminalWidget::~TerminalWidget() = default;

void TerminalWidget::setDelegate(TerminalDelegate *delegate)
{
    m_delegate = delegate;
    // The delegate's m_lifetime is watched through a weak pointer; once it is destroyed,
    // delegate() returns null even though m_delegate still holds the address.
    m_delegateLifetime = delegate ? std::weak_ptr<int>(delegate->m_lifetime) : std::weak_ptr<int>();
}

TerminalDelegate *TerminalWidget::delegate() const
{
    return m_delegateLifetime.expired() ? nullptr : m_delegate;
}

void TerminalWidget::feed(const char *data, std::size_t length)
{
    m_emulator->feed(data, length);
    // The revision moves after the write, so a reader that reads bufferRevision before the engine
    // never misses this change.
    bufferWritten();
}

void TerminalWidget::setResponseWriter(std::function<bool(const QByteArray &)> writer)
{
    // The writer is called on the feeding thread, so swapping it takes the same mutex.
    std::lock_guard lock(m_writerMutex);
    m_responseWriter = std::move(writer);
}

void TerminalWidget::setScrollbackLines(int lines)
{
    m_emulator->setScrollbackLines(lines);
    bufferWritten();
    scrollBarChanged();
    refresh();
}

void TerminalWidget::setTerminalFont(const QFont &font)
{
    m_font = font;
    m_fonts = FontSet(font);
    updateGridSize();
    updateMicroFocus();
    refresh();
}

// --- Colours ---

void TerminalWidget::setAnsiPalette(const std::array<QColor, 16> &colors)
{
    m_palette.setAnsi(colors);
    colorsChanged();
}

void TerminalWidget::setForegroundColor(const QColor &color)
{
    m_palette.foreground = color.toRgb();
    colorsChanged();
}

void TerminalWidget::setBackgroundColor(const QColor &color)
{
    m_palette.background = color.toRgb();
    colorsChanged();
}

void TerminalWidget::setCaretColor(const QColor &color)
{
    m_palette.caret = color.toRgb();
    colorsChanged();
}

void TerminalWidget::setSelectionBackgroundColor(const QColor &color)
{
    m_palette.selectionBackground = color.toRgb();
    colorsChanged();
}

void TerminalWidget::setSelectedTextColor(const QColor &color)
{
    // An invalid colour is stored as a default QColor, which leaves selected text in its own
    // colours.
    m_palette.selectedText = color.isValid() ? color.toRgb() : QColor();
    colorsChanged();
}

void TerminalWidget::colorsChanged()
{
    // The emulator keeps the theme colours under any the program set, so the merged palette is
    // rebuilt at paint time from its override revision.
    m_emulator->setThemeColors(m_palette.themeColors());
    refresh();
}

// --- Caret ---

void TerminalWidget::setHostCaretStyle(CaretStyle style)
{
    m_emulator->setHostCaretStyle(style);
    // The style stored is the one the emulator's cursor now reports, not necessarily the host
    // style just passed in.
    m_caretStyle = m_emulator->read([](const ScreenReader &s) { return s.cursor().style; });
    updateCaretBlink();
    takeDamage();
}

void TerminalWidget::setCaretBlinkInterval(int milliseconds)
{
    // A negative interval becomes 0, which stops blinking; cancelling first lets updateCaretBlink
    // start a timer with the new interval instead of leaving the old one pending.
    m_blinkInterval = std::max(0, milliseconds);
    m_blinkTask.cancel();
    updateCaretBlink();
}

void TerminalWidget::setCaretFollowsFocus(bool on)
{
    m_caretFollowsFocus = on;
    refresh();
}

void TerminalWidget::setCaretHidden(bool hidden)
{
    m_caretHidden = hidden;
    updateCaretBlink();
    refresh();
}

void TerminalWidget::updateCaretBlink()
{
    // Blinking needs a positive interval, a blinking style, focus and a visible caret. Otherwise
    // the timer stops, and if the caret was in its off phase it is switched on and its cell
    // repainted.
    const bool blink = m_blinkInterval > 0 && caretBlinks(m_caretStyle) && hasFocus() && !m_caretHidden;
    if (!blink) {
        m_blinkTask.cancel();
        if (!std::exchange(m_caretBlinkOn, true))
            caretCellChanged();
    } else if (!m_blinkTask.isPending()) {
        m_blinkTask.start(std::chrono::milliseconds(m_blinkInterval), [this] { blinkCaret(); });
    }
}

void TerminalWidget::blinkCaret()
{
    // The task fires once, so each tick flips the phase and arms the next tick itself.
    m_caretBlinkOn = !m_caretBlinkOn;
    m_blinkTask.start(std::chrono::milliseconds(m_blinkInterval), [this] { blinkCaret(); });
    caretCellChanged();
}

void TerminalWidget::restartCaretBlink()
{
    // This acts only while a blink is running: it restarts the full interval and shows the caret
    // at once, so the caret stays lit while input continues.
    if (!m_blinkTask.isPending())
        return;
    m_blinkTask.start(std::chrono::milliseconds(m_blinkInterval), [this] { blinkCaret(); });
    if (!std::exchange(m_caretBlinkOn, true))
        caretCellChanged();
}

void TerminalWidget::caretCellChanged()
{
    // Only the caret's cell changes; without a caret on screen, nothing does.
    if (m_paintedCaret.isEmpty())
        return;
    // When a whole-surface repaint is already pending, adding the cell would change nothing.
    if (!m_pending.surface)
        m_pending.region += m_paintedCaret;
    scheduleFrame(FrameWait::Next);
}

// --- Geometry ---

void TerminalWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
    updateGridSize();
}

void TerminalWidget::layoutChildren()
{
    // The scroll bar takes the right edge at its hinted width; std::max keeps the surface width at
    // 0 rather than negative when the widget is narrower than the bar.
    const int barWidth = m_scrollBar->sizeHint().width();
    m_scrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
    m_surface->setGeometry(0, 0, std::max(0, width() - barWidth), height());
    positionFindBar();
}

void TerminalWidget::updateGridSize()
{
    const QSize cell = m_fonts.cellSize();
    const QSize area = m_surface->size();
    // With a 9x18 cell on a 725x430 surface this gives 80 columns (80.5 rounded down) and 23 rows;
    // each count is at least 1.
    const int columns = std::max(1, area.width() / cell.width());
    const int rows = std::max(1, area.height() / cell.height());
    // Size reports count device pixels.
    const qreal ratio = devicePixelRatioF();
    // Pixel sizes are in device pixels, so at a ratio of 2 a 9x18 cell is reported as 18x36. They
    // are sent even when the grid keeps its size.
    m_emulator->setCellPixelSize(qRound(cell.width() * ratio), qRound(cell.height() * ratio));
    if (const QScreen *display = screen())
        m_emulator->setScreenPixelSize(qRound(display->size().width() * ratio), qRound(display->size().height() * ratio));
    if (columns == m_columns.load() && rows == m_rows.load())
        return;
    // Only a column change re-wraps lines; a change of rows alone keeps the selection and the
    // matches.
    const bool rewrapped = columns != m_columns.load();
    m_emulator->resize(rows, columns);
    bufferWritten();
    m_columns.store(columns);
    m_rows.store(rows);
    takeDamage();
    if (rewrapped) {
        // Lines re-wrapped to the new width are laid out on other rows: a
        // selection or a match would now cover other text.
        clearSelection();
        m_matches.clear();
        m_currentMatch = -1;
        if (!m_findQuery.isEmpty())
            reportFindSummary();
    }
    if (TerminalDelegate *d = delegate())
        d->sizeChanged(columns, rows);
}

// --- Renderer ---

void TerminalWidget::installSurface(QWidget *surface)
{
    QWidget *old = m_surface;
    m_surface = surface;
    // Lowering stacks the surface below its sibling widgets, such as the scroll bar.
    m_surface->lower();
    layoutChildren();
    // A child added to a widget that is already visible stays hidden until shown.
    if (isVisible())
        m_surface->show();
    if (old) {
        old->hide();
        old->deleteLater();
    }
}

std::optional<RendererError> TerminalWidget::setGpuRendering(bool on)
{
    // Asking for the current mode does nothing and reports no error.
    if (on == m_gpu)
        return std::nullopt;
    SurfacePaintFunction paint = [this](QPainter &p, const QRect &r) { paintSurface(p, r); };
    if (!on) {
        m_gpu = false;
        installSurface(new RasterSurface(std::move(paint), this));
        return std::nullopt;
    }
    // When the probe fails, m_gpu stays false, the current surface is kept, and the error is
    // returned to the caller.
    const GpuProbe probe = probeGpu();
    if (probe.error) {
        qCInfo(lcEngine) << "GPU renderer unavailable, staying on the CPU:" << probe.error->description();
        return probe.error;
    }
    m_gpuDeviceName = probe.deviceName;
    m_gpu = true;
    auto ready = [this](const QString &name) {
        // An empty name from the ready surface keeps the name the probe found.
        if (!name.isEmpty())
            m_gpuDeviceName = name;
    };
    auto failed = [this](QWidget *surface, const RendererError &error) {
        // The failure is handled later through postTo. The QPointer turns null if the surface has
        // been deleted, so a stale report is dropped.
        postTo(this, [this, error, surface = QPointer<QWidget>(surface)] {
            // A surface already replaced (the CPU was chosen meanwhile) is no news.
            if (!m_gpu || !surface || surface != m_surface)
                return;
            setGpuRendering(false);
            emit gpuRenderingFailed(error);
        });
    };
    installSurface(new GlSurface(std::move(paint), std::move(ready), std::move(failed), this));
    return std::nullopt;
}

// --- Painting ---

void TerminalWidget::refresh()
{
    // A whole-surface repaint covers any partial region, so that region is emptied.
    m_pending.surface = true;
    m_pending.region = QRegion();
    scheduleFrame(FrameWait::Next);
}

void TerminalWidget::paintSurface(QPainter &painter, const QRect &area)
{
    PaintOverlay overlay;
    // Only the rows painted are copied: a blink or an animation above the
    // text repaints a few cells, not the screen.
    const int cellHeight = m_fonts.cellSize().height();
    std::optional<ColorOverrides> programColors;
    // The colour overrides, the selection and the snapshot are read in one emulator read, so they
    // all describe the same state.
    const ScreenSnapshot snapshot = m_emulator->read([&](const ScreenReader &s) {
        // m_shownColorsRevision starts at all ones, so the first paint always builds
        // m_shownPalette; after that it is rebuilt only when the revision moves.
        if (s.colorOverrides().revision != m_shownColorsRevision)
            programColors = s.colorOverrides();
        if (m_selection)
            overlay.selection = engine::selectionRange(s, *m_selection);
        // Only the rows the paint area touches are captured: with 18-pixel cells, an area from y
        // 36 to y 71 covers rows 2 to 3.
        return ScreenSnapshot::capture(s, layoutOf(s), m_inputBarActive, area.top() / cellHeight,
                                       area.bottom() / cellHeight);
    });
    if (snapshot.lastLine)
        overlay.matches = matchesInView(snapshot.topLine, *snapshot.lastLine);
    if (m_currentMatch >= 0 && m_currentMatch < int(m_matches.size()))
        overlay.currentMatch = m_matches[std::size_t(m_currentMatch)];

    // When the caret does not follow focus, it is drawn as if focused.
    const bool focused = hasFocus() || !m_caretFollowsFocus;
    // An unfocused caret is drawn whatever the blink phase, since no blink runs without focus.
    overlay.caretVisible = !m_caretHidden && (m_caretBlinkOn || !focused);
    switch (snapshot.cursor.style) {
    case CaretStyle::BlinkingBlock:
    case CaretStyle::SteadyBlock:
        overlay.caretShape = CaretShape::Block;
        break;
    case CaretStyle::BlinkingUnderline:
    case CaretStyle::SteadyUnderline:
        overlay.caretShape = CaretShape::Underline;
        break;
    case CaretStyle::BlinkingBar:
    case CaretStyle::SteadyBar:
        overlay.caretShape = CaretShape::Bar;
        break;
    }
    // Without focus, a hollow block replaces every program style.
    if (!focused)
        overlay.caretShape = CaretShape::HollowBlock;
    overlay.preedit = m_preedit;

    if (programColors) {
        m_shownColorsRevision = programColors->revision;
        m_shownPalette = m_palette.withOverrides(*programColors);
    }
    paintScreen(painter, area, snapshot, m_fonts, m_shownPalette, m_findColors, overlay);
    // Where a blink must repaint: the caret's cell while the caret is shown
    // there, whichever phase was just painted.
    m_paintedCaret = (m_caretHidden || !m_preedit.isEmpty()) ? QRect() : caretRect(snapshot, m_fonts);

    if (snapshot.cursor.style != m_caretStyle) {
        // The program changed the caret (DECSCUSR); a steady caret caught in
        // the blink's off phase must show at once.
        m_caretStyle = snapshot.cursor.style;
        const bool wasShown = m_caretBlinkOn;
        updateCaretBlink();
        // m_paintedCaret was set just above, so this repaint targets the cell painted in this
        // frame.
        if (m_caretBlinkOn != wasShown)
            caretCellChanged();
    }
}

// --- Scrolling ---

void TerminalWidget::applyViewport(std::optional<std::uint64_t> topLine)
{
    // std::nullopt makes the viewport follow the output again.
    m_emulator->scrollViewportTo(topLine);
    scrollBarChanged();
    refresh();
}

void TerminalWidget::scrollToPosition(const ViewLayout &layout, std::uint64_t position)
{
    const std::optional<ViewLayout::Place> top = layout.at(position);
    // A position at or past the last top position, or one the layout cannot place, follows the
    // output; any other shows its line at the top.
    applyViewport(position >= layout.lastTopPosition() || !top ? std::nullopt : std::optional(top->line));
}

void TerminalWidget::scrollToLine(std::uint64_t line)
{
    const ViewLayout layout = viewLayout();
    scrollToPosition(layout, layout.positionOf(line));
}

void TerminalWidget::scrollToBottom()
{
    const bool following = m_emulator->read([](const ScreenReader &s) { return s.isFollowingOutput(); });
    if (!following)
        applyViewport(std::nullopt);
}

void TerminalWidget::scrollByLines(int delta)
{
    const ViewLayout layout = viewLayout();
    // The sum is signed so a scroll above the start clamps to 0. For example, top 5 with delta -10
    // gives 0, and top 95 with delta +10 and last 100 gives 100, which follows the output.
    const std::int64_t wanted = std::int64_t(layout.topPosition()) + delta;
    const std::int64_t last = std::int64_t(layout.lastTopPosition());
    scrollToPosition(layout, std::uint64_t(std::clamp<std::int64_t>(wanted, 0, last)));
}

TerminalWidget::ScrollNumbers TerminalWidget::scrollNumbers() const
{
    const ViewLayout layout = viewLayout();
    ScrollNumbers numbers;
    // QScrollBar works in int, so the range is capped at INT32_MAX, and the value is capped at
    // that maximum.
    numbers.maximum = int(std::min<std::uint64_t>(layout.lastTopPosition(), std::uint64_t(INT32_MAX)));
    numbers.value = int(std::min<std::uint64_t>(layout.topPosition(), std::uint64_t(numbers.maximum)));
    return numbers;
}

// --- Folds ---

void TerminalWidget::setFoldProvider(std::function<std::vector<LineFold>(const ScreenReader &)> provider)
{
    m_foldProvider = std::move(provider);
    foldsChanged();
}

ViewLayout TerminalWidget::layoutOf(const ScreenReader &screen) const
{
    std::optional<std::uint64_t> scrolledTop;
    if (!screen.isFollowingOutput())
        scrolledTop = screen.viewportTopLine();
    std::vector<LineFold> folds;
    // The fold provider is not consulted on the alternate screen, so folds are not applied there.
    if (m_foldProvider && !screen.isAlternateScreen())
        folds = m_foldProvider(screen);
    return ViewLayout(screen.firstLine(), screen.endLine(), screen.rows(), scrolledTop, std::move(folds));
}

ViewLayout TerminalWidget::viewLayout() const
{
    return m_emulator->read([this](const ScreenReader &s) { return layoutOf(s); });
}

void TerminalWidget::foldsChanged()
{
    // Scrolled back to where the folds now leave nothing further to show,
    // the view is at the end: it follows the output again.
    const ViewLayout layout = viewLayout();
    const bool following = m_emulator->read([](const ScreenReader &s) { return s.isFollowingOutput(); });
    // Folds can shrink the range below a scrolled-back top, leaving it at or past the last top
    // position.
    if (!following && layout.topPosition() >= layout.lastTopPosition())
        m_emulator->scrollViewportTo(std::nullopt);
    if (!m_findQuery.isEmpty() && (isFindBarVisible() || m_findSummary)) {
        runSearch(true);
        // A current match folded away gives way to the next one still shown.
        if (m_currentMatch >= int(m_matches.size()))
            m_currentMatch = int(m_matches.size()) - 1;
        reportFindSummary();
    }
    scrollBarChanged();
    refresh();
}

void TerminalWidget::syncScrollBar()
{
    const ScrollNumbers numbers = scrollNumbers();
    {
        // The blocker stops setValue from emitting valueChanged, which would scroll the view again
        // through the lambda connected in the constructor.
        const QSignalBlocker blocker(m_scrollBar);
        m_scrollBar->setRange(0, numbers.maximum);
        m_scrollBar->setPageStep(std::max(1, m_rows.load()));
        m_scrollBar->setValue(numbers.value);
    }
    reportScrollPosition(numbers);
}

void TerminalWidget::reportScrollPosition(const ScrollNumbers &numbers)
{
    // With no range to scroll, the view counts as at the bottom (1.0); otherwise a value of 50 out
    // of 200 gives 0.25. m_scrollPosition starts at -1, so the first report always reaches the
    // delegate.
    const double position = numbers.maximum == 0 ? 1.0 : double(numbers.value) / double(numbers.maximum);
    if (position != m_scrollPosition) {
        m_scrollPosition = position;
        if (TerminalDelegate *d = delegate())
            d->scrolled(position);
    }
}

} // namespace ovix::engine
