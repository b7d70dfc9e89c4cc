// The widget's side of the output: the emulator's callbacks, hopped to the
// main thread, and the pacing of repaints.
#include "Engine/Widget/TerminalWidget.h"

#include "Support/MainThread.h"

#include <algorithm>
#include <utility>

namespace ovix::engine {

namespace {

// OSC 9;4;state[;progress]: the progress report terminals show in their tab.
std::optional<ProgramStatus> parseProgress(const QByteArray &payload)
{
    const QList<QByteArray> fields = payload.split(';');
    if (fields.size() < 2 || fields[0] != "4")
        return std::nullopt;
    bool ok = false;
    const int state = fields[1].toInt(&ok);
    if (!ok || state < 0 || state > 4)
        return std::nullopt;
    ProgramStatus status;
    status.state = ProgramStatus::State(state);
    status.payload = payload;
    if (fields.size() > 2 && !fields[2].isEmpty()) {
        const int progress = fields[2].toInt(&ok);
        if (ok)
            status.progress = std::clamp(progress, 0, 100);
    }
    return status;
}

} // namespace

// --- Observer: feeding thread ---

void TerminalWidget::Observer::contentChanged()
{
    m_widget->m_dirty.store(true, std::memory_order_release);
    // One wake-up in flight at a time, however many batches arrive.
    if (!m_widget->m_wakePending.exchange(true))
        postTo(m_widget, [w = m_widget] { w->outputArrived(); });
}

void TerminalWidget::Observer::titleChanged(const QString &title)
{
    postTo(m_widget, [w = m_widget, title] {
        if (TerminalDelegate *d = w->delegate())
            d->setTitle(title);
        emit w->titleChanged(title);
    });
}

void TerminalWidget::Observer::workingDirectoryReported(const QString &directory)
{
    postTo(m_widget, [w = m_widget, directory] {
        if (TerminalDelegate *d = w->delegate())
            d->workingDirectoryReported(directory);
    });
}

void TerminalWidget::Observer::bell()
{
    postTo(m_widget, [w = m_widget] {
        if (TerminalDelegate *d = w->delegate())
            d->bell();
        emit w->bellRang();
    });
}

void TerminalWidget::Observer::clipboardWrite(const QByteArray & /*selections*/, const QByteArray &data)
{
    postTo(m_widget, [w = m_widget, data] {
        if (TerminalDelegate *d = w->delegate())
            d->clipboardCopy(data);
    });
}

void TerminalWidget::Observer::clipboardReadRequested(const QByteArray &selections)
{
    postTo(m_widget, [w = m_widget, selections] { w->answerClipboardRead(selections); });
}

void TerminalWidget::Observer::semanticPrompt(const SemanticPromptEvent &event)
{
    m_widget->semanticPromptReceived(event);
}

void TerminalWidget::Observer::bufferActivated(bool alternate)
{
    m_widget->bufferActivated(alternate);
    postTo(m_widget, [w = m_widget] {
        // Selection and matches belong to the buffer that was shown.
        w->clearSelection();
        w->m_matches.clear();
        w->m_currentMatch = -1;
        if (!w->m_findQuery.isEmpty())
            w->reportFindSummary();
        w->scrollBarChanged();
        w->refresh();
    });
}

void TerminalWidget::Observer::mouseModeChanged(MouseMode mode)
{
    postTo(m_widget, [w = m_widget, mode] { w->setCursor(mode == MouseMode::None ? Qt::IBeamCursor : Qt::ArrowCursor); });
}

void TerminalWidget::Observer::otherOsc(int code, const QByteArray &payload)
{
    postTo(m_widget, [w = m_widget, code, payload] { w->handleOtherOsc(code, payload); });
}

void TerminalWidget::Observer::reply(const QByteArray &bytes)
{
    std::function<bool(const QByteArray &)> writer;
    {
        std::lock_guard lock(m_widget->m_writerMutex);
        writer = m_widget->m_responseWriter;
    }
    if (writer && writer(bytes))
        return;
    postTo(m_widget, [w = m_widget, bytes] { w->deliverReply(bytes); });
}

// --- Main thread ---

// The wake-up stays pending until the collection task runs: batches fed
// meanwhile only mark the widget dirty and are taken in by the task. The
// first batch of a burst is taken at once, so typing echoes without delay.
// The task runs on the frames' clock, as everything that follows output here
// only leads to the next frame.
void TerminalWidget::outputArrived()
{
    if (m_dirty.exchange(false, std::memory_order_acq_rel))
        takeDamage();
    m_collectTask.start(kCollectMs, [this] { collectDue(); });
}

void TerminalWidget::collectDue()
{
    // Cleared before the check, so a batch fed after it wakes us again.
    m_wakePending.store(false);
    if (m_dirty.exchange(false, std::memory_order_acq_rel))
        takeDamage();
}

// The emulator announces new content only when its damage goes from none to
// some, so damage must be taken after every change, the widget's own
// (resize, caret style) included, or later output would go unannounced.
void TerminalWidget::takeDamage()
{
    const Damage damage = m_emulator->takeDamage();
    if (m_reportsChangedRows && damage.firstRow >= 0) {
        if (TerminalDelegate *d = delegate())
            d->rowsChanged(damage.firstRow, damage.lastRow);
    }
    checkSelectionAfterOutput(damage);
    m_pending.surface = true;
    m_pending.region = QRegion();
    m_pending.scrollBar = true;
    scheduleFrame(FrameWait::Settle);
}

void TerminalWidget::scrollBarChanged()
{
    // The host hears of a scroll it asked for at once (the block overlay
    // redraws for it); the bar itself shows it at the next frame.
    reportScrollPosition(scrollNumbers());
    m_pending.scrollBar = true;
    scheduleFrame(FrameWait::Next);
}

std::chrono::milliseconds TerminalWidget::frameInterval(Instant now) const
{
    const bool flooding = now - m_lastOutput <= kFrameMs && now - m_streamingSince >= kFloodAfter;
    return flooding ? kFloodFrameMs : kFrameMs;
}

// Output waits for its burst to pause (kSettleMs), but never longer than a
// frame from the burst's first batch: a program that never pauses (a build
// log, `yes`) would otherwise hold the screen until it stopped. Whatever the
// reason, two frames are at least a frame interval apart. The pending task
// is moved only when it must come earlier; when it fires early for output
// that went on, it waits again.
void TerminalWidget::scheduleFrame(FrameWait wait)
{
    const Instant now = Clock::current().now();
    if (wait == FrameWait::Settle) {
        // Output after a frame's worth of silence starts a new stream.
        if (now - m_lastOutput > kFrameMs)
            m_streamingSince = now;
        m_lastOutput = now;
    }
    const auto interval = frameInterval(now);
    Instant due = now;
    if (wait == FrameWait::Settle) {
        if (!m_outputDeadline)
            m_outputDeadline = now + interval;
        due = std::min(now + kSettleMs, *m_outputDeadline);
    }
    if (m_lastFrame)
        due = std::max(due, *m_lastFrame + interval);
    if (m_frameTask.isPending() && m_frameDue <= due)
        return;
    m_frameDue = due;
    m_frameTask.start(std::chrono::ceil<std::chrono::milliseconds>(due - now), [this] { frameDue(); });
}

void TerminalWidget::frameDue()
{
    const Instant now = Clock::current().now();
    Instant due = now;
    if (m_outputDeadline)
        due = std::min(m_lastOutput + kSettleMs, *m_outputDeadline);
    if (m_lastFrame)
        due = std::max(due, *m_lastFrame + frameInterval(now));
    if (due > now) {
        m_frameDue = due;
        m_frameTask.start(std::chrono::ceil<std::chrono::milliseconds>(due - now), [this] { frameDue(); });
        return;
    }
    m_lastFrame = now;
    m_outputDeadline.reset();
    paintFrame();
}

void TerminalWidget::paintFrame()
{
    const PendingFrame frame = std::exchange(m_pending, PendingFrame{});
    if (frame.scrollBar)
        syncScrollBar();
    if (frame.surface)
        m_surface->update();
    else if (!frame.region.isEmpty())
        m_surface->update(frame.region);
}

void TerminalWidget::deliverReply(const QByteArray &reply)
{
    sendToChild(reply);
}

void TerminalWidget::answerClipboardRead(const QByteArray &selections)
{
    TerminalDelegate *d = delegate();
    if (!d)
        return;
    const std::optional<QByteArray> data = d->clipboardRead();
    if (!data)
        return;
    const QByteArray which = selections.isEmpty() ? QByteArray("c") : selections;
    sendToChild("\x1b]52;" + which + ';' + data->toBase64() + "\x1b\\");
}

void TerminalWidget::handleOtherOsc(int code, const QByteArray &payload)
{
    TerminalDelegate *d = delegate();
    if (!d)
        return;
    switch (code) {
    case 1337:
        d->osc1337(payload);
        break;
    case 5522:
        for (const QByteArray &reply : m_clipboardProtocol.handle(payload, *d)) {
            // The delegate may have gone while it was asked.
            if (!delegate())
                return;
            sendToChild(reply);
        }
        break;
    case 9:
        if (std::optional<ProgramStatus> status = parseProgress(payload))
            d->programStatusChanged(*status);
        break;
    default:
        break;
    }
}

void TerminalWidget::sendToChild(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (TerminalDelegate *d = delegate())
        d->send(bytes);
}

} // namespace ovix::engine
