/*
 * Shared helpers for widget tests. RecordingDelegate stores every callback so tests can read it
 * back from public fields. pixelAt samples the painted widget, and testFont gives a fixed-pitch
 * font. Terminal builds a shown widget sized to a cell grid and wires it to a RecordingDelegate.
 */
#pragma once

#include "Engine/Widget/TerminalWidget.h"

#include "support/EventLoop.h"

#include <QFontDatabase>
#include <QImage>
#include <QScrollBar>
#include <QThread>

#include <memory>

namespace ovix::engine::test {

// Records what the widget asks of its host, and on which thread.
class RecordingDelegate : public TerminalDelegate
{
public:
    void send(const QByteArray &bytes) override
    {
        sent += bytes;
        // Counts sends made on any thread other than the one owning the application object, so
        // tests can expect zero.
        sendsOffMainThread += QThread::currentThread() != QCoreApplication::instance()->thread();
    }
    void setTitle(const QString &text) override { title = text; }
    void bell() override { ++bells; }
    // title, iterm, status and copied keep only the latest value, while bells, changedRows and
    // openedLinks accumulate.
    void osc1337(const QByteArray &payload) override { iterm = payload; }
    void programStatusChanged(const ProgramStatus &s) override { status = s; }
    void rowsChanged(int first, int last) override { changedRows.emplace_back(first, last); }
    void clipboardCopy(const QByteArray &bytes) override { copied = bytes; }
    // Answers with whatever the test stored, which is nullopt unless set.
    std::optional<QByteArray> clipboardRead() override { return clipboardAnswer; }
    void openLink(const QString &link, const QMap<QString, QString> &) override { openedLinks << link; }

    QByteArray sent;
    int sendsOffMainThread = 0;
    QString title;
    int bells = 0;
    QByteArray iterm;
    std::optional<ProgramStatus> status;
    std::vector<std::pair<int, int>> changedRows;
    QByteArray copied;
    std::optional<QByteArray> clipboardAnswer;
    QStringList openedLinks;
};

// The colour the widget paints at a point, in device pixels.
inline QColor pixelAt(TerminalWidget &widget, QPoint point)
{
    // grab renders at the screen's device pixel ratio, so the logical point is scaled; at ratio 2,
    // point (10, 7) samples pixel (20, 14).
    const QImage image = widget.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(QPoint(int(point.x() * ratio), int(point.y() * ratio)));
}

inline QFont testFont()
{
    // A fixed-pitch font gives every cell the same width, which the cell arithmetic below depends
    // on.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(12);
    return font;
}

// A shown terminal of `columns` x `rows` cells with a recording delegate.
struct Terminal {
    std::unique_ptr<TerminalWidget> widget;
    std::unique_ptr<RecordingDelegate> delegate;

    explicit Terminal(int columns = 40, int rows = 10)
        : widget(std::make_unique<TerminalWidget>(testFont())), delegate(std::make_unique<RecordingDelegate>())
    {
        widget->setDelegate(delegate.get());
        const QSize cell = widget->cellSize();
        // The scroll bar's width is added so the text area holds exactly `columns` cells; for
        // example, 40 columns of 9 px plus a 15 px bar gives 375.
        const int bar = widget->findChild<QScrollBar *>()->sizeHint().width();
        widget->resize(columns * cell.width() + bar, rows * cell.height());
        widget->show();
    }

    TerminalWidget *operator->() const { return widget.get(); }
    TerminalWidget &operator*() const { return *widget; }

    std::uint64_t screenTop() const
    {
        return widget->emulator().read([](const ScreenReader &s) { return s.screenTopLine(); });
    }
    std::uint64_t viewportTop() const
    {
        return widget->emulator().read([](const ScreenReader &s) { return s.viewportTopLine(); });
    }
    // Returns the centre of a cell in logical pixels, suited to pixelAt or synthetic mouse events.
    QPoint cellCenter(int row, int column) const
    {
        const QSize cell = widget->cellSize();
        return {column * cell.width() + cell.width() / 2, row * cell.height() + cell.height() / 2};
    }
};

} // namespace ovix::engine::test
