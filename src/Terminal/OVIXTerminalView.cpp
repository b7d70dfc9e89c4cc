/*
 * A terminal widget that gives the engine its theme colours and cursor settings, chooses CPU or
 * GPU rendering, and passes engine events on to callbacks. m_window tracks the window the view
 * belongs to: showEvent joins a new window, and ParentChange leaves one. The renderer choice takes
 * effect only while the view is in a window. When CPU is chosen but the GPU cannot be turned off,
 * a retry runs after rendererRetryDelay, up to kMaxRendererAttempt times. Events raised on the
 * engine's thread are posted to this object before their callbacks run. The paste provider and the
 * selection listener are swapped and read under m_pasteLock.
 */
#include "Terminal/OVIXTerminalView.h"

#include "Theme/Theme.h"
#include "Theme/ThemeTokens.h"

#include "Engine/LocalProcess.h"
#include "Support/MainThread.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>

namespace ovix {

namespace {

// The first pass is attempt 0, so at most eight retries (attempts 1 to 8) follow it.
constexpr int kMaxRendererAttempt = 8;

// Each 8-bit channel widened to 16 bits by repeating the byte.
QColor engineColor(const ThemeColor &c)
{
    // For example, 0xFF times 257 gives 0xFFFF and 0x80 gives 0x8080. Alpha is always opaque.
    return QColor::fromRgba64(quint16(c.red * 257), quint16(c.green * 257), quint16(c.blue * 257), 65535);
}

} // namespace

// applyChosenRenderer changes and reads the renderer only through these two callables. Failures
// raised by the widget reach gpuFailed.
OVIXTerminalView::OVIXTerminalView(const QFont &font, QWidget *parent)
    : engine::TerminalWidget(font, parent),
      metalSwitch([](OVIXTerminalView &view, bool on) { return view.setGpuRendering(on); }),
      rendersWithMetal([](const OVIXTerminalView &view) { return view.isGpuRendering(); })
{
    connect(this, &engine::TerminalWidget::gpuRenderingFailed, this, &OVIXTerminalView::gpuFailed);
}

void OVIXTerminalView::applyTheme(const Theme &theme, const ThemeTokens &tokens)
{
    // Theme ANSI entries 0 to 15 map one to one onto the engine palette.
    std::array<QColor, 16> palette;
    const auto ansi = theme.ansi();
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = engineColor(ansi[i]);
    setAnsiPalette(palette);
    // The contrast-corrected text colour, not the theme's own foreground.
    setForegroundColor(engineColor(tokens.textPrimary));
    setBackgroundColor(engineColor(tokens.background));
    setCaretColor(engineColor(tokens.caret));
    setSelectionBackgroundColor(engineColor(tokens.selection));
    setSelectedTextColor(engineColor(tokens.selectionText));
}

void OVIXTerminalView::applyCursor(const CursorPreference &preference)
{
    // For example, slow gives 1000 ms. Steady gives 600 ms, which its steady style ignores.
    setCaretBlinkInterval(int(engineInterval(preference.blink) * 1000));
    setHostCaretStyle(preference.cursorStyle());
}

void OVIXTerminalView::applyRendering(TerminalRendering rendering)
{
    // The choice is remembered even without a window, and joinWindow applies it later. With no
    // window, any pending retry is simply dropped.
    m_chosenRendering = rendering;
    if (hasWindow())
        applyChosenRenderer(0);
    else
        m_cpuRetryTask.cancel();
}

void OVIXTerminalView::applyChosenRenderer(int attempt)
{
    // Cancelling first leaves at most one pending retry.
    m_cpuRetryTask.cancel();
    // Named only by the outcomes that draw on the GPU: on the CPU nothing
    // needs the probe behind the name.
    const auto device = [] { return RenderingPreferences::metalDeviceName().value_or(QStringLiteral("GPU")); };
    // CPU was chosen and there are three outcomes. If the GPU is off, report cpu. If it stayed on
    // without an error, report metal. If it stayed on with an error, keep it, report the reason
    // and schedule a retry; a busy renderer gets its own text.
    if (m_chosenRendering == TerminalRendering::cpu) {
        const std::optional<engine::RendererError> error = metalSwitch(*this, false);
        if (!rendersWithMetal(*this)) {
            setOutcome(RenderingOutcome::cpu());
            return;
        }
        if (!error) {
            setOutcome(RenderingOutcome::metal(device()));
            return;
        }
        const QString reason = error->kind == engine::RendererFailureKind::RendererBusy
                                   ? QStringLiteral("o renderizador estava ocupado")
                                   : RenderingOutcome::reasonFor(*error);
        scheduleCPURetry(attempt + 1);
        setOutcome(RenderingOutcome::metalKept(device(), reason));
        return;
    }
    // If switching on fails, the view is switched back off and the reason is reported. If it
    // succeeds but the view still does not draw on the GPU, the fallback uses a fixed reason.
    if (const std::optional<engine::RendererError> error = metalSwitch(*this, true)) {
        metalSwitch(*this, false);
        setOutcome(RenderingOutcome::cpuFallback(RenderingOutcome::reasonFor(*error)));
        return;
    }
    setOutcome(rendersWithMetal(*this) ? RenderingOutcome::metal(device())
                                : RenderingOutcome::cpuFallback(QStringLiteral("o renderizador não iniciou")));
}

// For example, attempt 9 returns at once. The callback checks the view again when it runs, because
// the view may be destroyed, its choice changed or its window lost during the delay.
void OVIXTerminalView::scheduleCPURetry(int attempt)
{
    if (attempt > kMaxRendererAttempt)
        return;
    QPointer<OVIXTerminalView> self(this);
    m_cpuRetryTask.start(rendererRetryDelay, [self, attempt] {
        if (self && self->m_chosenRendering == TerminalRendering::cpu && self->hasWindow())
            self->applyChosenRenderer(attempt);
    });
}

// Notifies only on a real change, so repeated retries that report the same metalKept outcome stay
// quiet.
void OVIXTerminalView::setOutcome(RenderingOutcome outcome)
{
    if (m_renderingOutcome == outcome)
        return;
    m_renderingOutcome = std::move(outcome);
    if (m_onRenderingOutcomeChanged)
        m_onRenderingOutcomeChanged();
}

// If CPU was chosen, the failure leaves the view where the user wanted it, so the outcome is plain
// cpu rather than a fallback.
void OVIXTerminalView::gpuFailed(const engine::RendererError &error)
{
    // The widget is back on the CPU already; the outcome says why.
    m_cpuRetryTask.cancel();
    setOutcome(m_chosenRendering == TerminalRendering::cpu
                   ? RenderingOutcome::cpu()
                   : RenderingOutcome::cpuFallback(RenderingOutcome::reasonFor(error)));
}

bool OVIXTerminalView::event(QEvent *event)
{
    // The base class handles the event first, and its result is returned unchanged.
    const bool handled = engine::TerminalWidget::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
        // Moved out of its window; it joins the next one when shown there.
        if (hasWindow() && window() != m_window)
            leaveWindow();
        break;
    case QEvent::ScreenChangeInternal:
        // Another screen may mean another pixel ratio for the same cells.
        if (hasWindow() && onWindowChanged)
            onWindowChanged();
        break;
    default:
        break;
    }
    return handled;
}

// Showing in a different window leaves the old window before joining the new one, so
// onWindowChanged sees the view without a window in between.
void OVIXTerminalView::showEvent(QShowEvent *event)
{
    engine::TerminalWidget::showEvent(event);
    // Showing again in the same window (a tab brought back, a window
    // restored) is no new mounting; an ancestor moved elsewhere is.
    if (window() == m_window)
        return;
    if (hasWindow())
        leaveWindow();
    joinWindow();
}

void OVIXTerminalView::joinWindow()
{
    // m_window is set before onWindowChanged so the callback sees the new window. The renderer is
    // chosen before onMounted runs.
    m_window = window();
    if (onWindowChanged)
        onWindowChanged();
    applyChosenRenderer(0);
    if (onMounted)
        onMounted();
}

void OVIXTerminalView::leaveWindow()
{
    // Clearing m_window makes a queued retry's hasWindow check fail, and the pending retry is
    // cancelled as well.
    m_window = nullptr;
    if (onWindowChanged)
        onWindowChanged();
    m_cpuRetryTask.cancel();
}

void OVIXTerminalView::setPasteProvider(std::function<std::optional<QByteArray>()> provider)
{
    std::lock_guard lock(m_pasteLock);
    m_pasteProvider = std::move(provider);
}

void OVIXTerminalView::setSelectionListener(std::function<void()> listener)
{
    std::lock_guard lock(m_pasteLock);
    m_selectionListener = std::move(listener);
}

QByteArray OVIXTerminalView::controlBytesForPaste() const
{
    // The provider is copied under the lock and called outside it, so it runs without holding
    // m_pasteLock. If there is no provider, or it returns none, the engine's approximate bytes are
    // used.
    std::function<std::optional<QByteArray>()> provider;
    {
        std::lock_guard lock(m_pasteLock);
        provider = m_pasteProvider;
    }
    if (provider) {
        if (std::optional<QByteArray> bytes = provider())
            return *bytes;
    }
    return engine::LocalProcess::approximateControlBytes();
}

void OVIXTerminalView::selectionChanged()
{
    // The listener is copied under the lock and posted to this object's thread rather than run
    // where the selection changed.
    engine::TerminalWidget::selectionChanged();
    std::function<void()> listener;
    {
        std::lock_guard lock(m_pasteLock);
        listener = m_selectionListener;
    }
    if (listener)
        postTo(this, std::move(listener));
}

// With a line, scrolls to that line; with none, scrolls to the bottom.
void OVIXTerminalView::scrollAnnouncing(std::optional<std::uint64_t> line)
{
    if (line)
        scrollToLine(*line);
    else
        scrollToBottom();
    // Qt 6.4 has no announcement event; the end of a scroll on the view is
    // what tells a screen reader to read the rows now shown.
    QAccessibleEvent event(this, QAccessible::ScrollingEnd);
    // The scroll happens either way; the event is delivered only when postAccessibilityEvent is
    // set.
    if (postAccessibilityEvent)
        postAccessibilityEvent(event);
}

void OVIXTerminalView::bufferActivated(bool alternate)
{
    // Raised on the thread that feeds the engine.
    postTo(this, [this, alternate] {
        if (onAlternateScreenChanged)
            onAlternateScreenChanged(alternate);
    });
}

void OVIXTerminalView::semanticPromptReceived(const engine::SemanticPromptEvent &event)
{
    postTo(this, [this, event] {
        if (onSemanticPrompt)
            onSemanticPrompt(event);
    });
}

void OVIXTerminalView::mousePressEvent(QMouseEvent *event)
{
    // Raised before the base class handles the press.
    if (onUserMouseDown)
        onUserMouseDown();
    engine::TerminalWidget::mousePressEvent(event);
}

void OVIXTerminalView::keyPressEvent(QKeyEvent *event)
{
    // Typed text, not the terminal's own shortcuts or bare control keys.
    const QString text = event->text();
    // For example, "a" with Shift counts as typed text. Ctrl+C does not, and neither does Enter,
    // whose text is not printable. onUserText runs only while input is enabled and before the key
    // is passed on.
    const bool typesText = !text.isEmpty() && text.at(0).isPrint()
                           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (isUserInputEnabled() && typesText && onUserText)
        onUserText();
    engine::TerminalWidget::keyPressEvent(event);
}

void OVIXTerminalView::inputMethodEvent(QInputMethodEvent *event)
{
    // Only committed text counts; pre-edit updates alone do not call onUserText.
    if (isUserInputEnabled() && !event->commitString().isEmpty() && onUserText)
        onUserText();
    engine::TerminalWidget::inputMethodEvent(event);
}

void OVIXTerminalView::pasteFromClipboard()
{
    if (isUserInputEnabled()) {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        // Clipboard data with an image but no text or URLs goes to onImagePaste, and the base
        // paste is skipped. With input disabled, neither callback runs, but the base paste is
        // still called.
        const bool imageOnly = data && data->hasImage() && !data->hasText() && !data->hasUrls();
        if (imageOnly && onImagePaste) {
            onImagePaste();
            return;
        }
        if (onUserText)
            onUserText();
    }
    engine::TerminalWidget::pasteFromClipboard();
}

} // namespace ovix
