// The widget's side of the output: the emulator's callbacks, hopped to the
// main thread, and the pacing of repaints.
#include "Engine/Widget/TerminalWidget.h"

#include "Support/MainThread.h"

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
        w->syncScrollBar();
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

void TerminalWidget::outputArrived()
{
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
    syncScrollBar();

    m_settleTimer.start();
    if (!m_frameLimitTimer.isActive())
        m_frameLimitTimer.start();
}

void TerminalWidget::repaintNow()
{
    m_settleTimer.stop();
    m_frameLimitTimer.stop();
    refresh();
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
