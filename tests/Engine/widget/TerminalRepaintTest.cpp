// How often and how much the terminal repaints: counted at the widgets' own
// paint events, on a manual clock so frames are counted, never timed.
#include "WidgetTestSupport.h"

#include "Engine/Widget/RenderSurface.h"
#include "Support/Clock.h"

#include <QApplication>
#include <QPaintEvent>
#include <QTimer>

#include <gtest/gtest.h>

namespace ovix::engine::test {
namespace {

using namespace std::chrono_literals;

struct ManualClockScope {
    ManualClock clock;
    ManualClockScope() { Clock::install(&clock); }
    ~ManualClockScope() { Clock::install(nullptr); }
};

// Every paint event of one widget, with the region it repainted.
class PaintLog : public QObject
{
public:
    explicit PaintLog(QWidget *widget) { widget->installEventFilter(this); }
    std::vector<QRegion> regions;
    int count() const { return int(regions.size()); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

QWidget *surfaceOf(TerminalWidget &widget)
{
    for (QObject *child : widget.children()) {
        if (auto *surface = dynamic_cast<RasterSurface *>(child))
            return surface;
    }
    return nullptr;
}

// The manual clock must outlive the widget, whose pending frame and blink
// it holds.
struct PacedTerminal {
    ManualClockScope time;
    Terminal t;
    PaintLog surface{surfaceOf(*t)};
    PaintLog scrollBar{t->findChild<QScrollBar *>()};
    PaintLog widget{t.widget.get()};

    // Lets every frame asked for so far come and be painted.
    void settle()
    {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            time.clock.advance(TerminalWidget::kFrameMs);
        }
        QCoreApplication::processEvents();
    }
    int paints() const { return surface.count() + scrollBar.count() + widget.count(); }
};

// Real-time Qt timers do not follow the manual clock; this marker lets those
// that fire within a short span come before the counts are compared.
void spinRealTimeBriefly()
{
    bool fired = false;
    QTimer::singleShot(200, [&fired] { fired = true; });
    ASSERT_TRUE(ovix::test::waitUntil([&] { return fired; }));
}

TEST(TerminalRepaint, NothingRepaintsWhileNothingChanges)
{
    PacedTerminal p;
    p.t->setCaretBlinkInterval(0);
    p.t->feed("eco\r\n$ ");
    p.settle();
    ASSERT_GT(p.surface.count(), 0) << "the output was shown";

    const int before = p.paints();
    for (int i = 0; i < 100; ++i) {
        p.time.clock.advance(100ms);
        QCoreApplication::processEvents();
    }
    spinRealTimeBriefly();
    EXPECT_EQ(p.paints(), before) << "ten seconds of the clock without output";
}

TEST(TerminalRepaint, BurstOfOutputPaintsOncePerFrame)
{
    PacedTerminal p;
    p.t->setCaretBlinkInterval(0);
    p.settle();
    const int surfaceBefore = p.surface.count();
    const int barBefore = p.scrollBar.count();
    const int widgetBefore = p.widget.count();

    // A program that never pauses: a batch every millisecond for 160 ms,
    // each one adding a line to the history.
    constexpr int kBatches = 160;
    int wakes = 0;
    for (int i = 0; i < kBatches; ++i) {
        p.t->feed(QByteArray("linha ") + QByteArray::number(i) + "\r\n");
        QCoreApplication::processEvents();
        ++wakes;
        p.time.clock.advance(1ms);
        QCoreApplication::processEvents();
    }
    const int frames = kBatches / int(TerminalWidget::kFrameMs.count());
    EXPECT_EQ(p.surface.count() - surfaceBefore, frames) << "one paint per frame, not per batch";
    EXPECT_LE(p.scrollBar.count() - barBefore, frames) << "the scroll bar follows at the frames too";
    EXPECT_GT(p.scrollBar.count() - barBefore, 0) << "the history grew";
    EXPECT_LE(p.widget.count() - widgetBefore, frames);
    EXPECT_EQ(wakes, kBatches);

    // The burst's end shows once it pauses, and then nothing more comes.
    p.settle();
    const int afterEnd = p.paints();
    p.time.clock.advance(2s);
    QCoreApplication::processEvents();
    EXPECT_EQ(p.paints(), afterEnd);
    const QString last = p.t->emulator().read([](const ScreenReader &s) {
        const std::uint64_t line = s.endLine() - 2;
        return s.text({line, 0}, {line, s.columns()});
    });
    EXPECT_EQ(last, QStringLiteral("linha 159"));
}

TEST(TerminalRepaint, AFloodIsDrawnLessOftenUntilItPauses)
{
    PacedTerminal p;
    p.t->setCaretBlinkInterval(0);
    p.settle();
    // A batch every millisecond for `ms`; the surface's paints meanwhile.
    const auto stream = [&p](int ms) {
        const int before = p.surface.count();
        for (int i = 0; i < ms; ++i) {
            p.t->feed(QByteArray("linha ") + QByteArray::number(i) + "\r\n");
            QCoreApplication::processEvents();
            p.time.clock.advance(1ms);
            QCoreApplication::processEvents();
        }
        return p.surface.count() - before;
    };
    const int flood = int(TerminalWidget::kFloodAfter.count());
    const int rest = 1000 - flood;
    const int full = flood / int(TerminalWidget::kFrameMs.count());
    const int slowed = rest / int(TerminalWidget::kFloodFrameMs.count());
    const int frames = stream(1000);
    EXPECT_GE(frames, full + slowed - 2);
    EXPECT_LE(frames, full + slowed + 2) << "frames every " << TerminalWidget::kFloodFrameMs.count()
                                         << " ms once output has not paused for " << flood << " ms";

    // After a pause, output is drawn at the full rate again.
    p.settle();
    p.time.clock.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(stream(160), 160 / int(TerminalWidget::kFrameMs.count()));
}

struct CaretCase {
    const char *name;
    QByteArray output;
    int column;
    int cells;
    bool blankCell; // nothing drawn under the caret: its colour alone shows
};

TEST(TerminalRepaint, CaretBlinkRepaintsTheCaretsCellOnly)
{
    const CaretCase cases[] = {
        {"narrow", "ab", 2, 1, true},
        {"on a wide character", "a\xe4\xbd\xa0" "b\x1b[2G", 1, 2, false},
        {"at the last column", "\x1b[40G", 39, 1, true},
    };
    for (const CaretCase &c : cases) {
        SCOPED_TRACE(c.name);
        PacedTerminal p;
        p.t->setCaretFollowsFocus(false);
        p.t->setCaretBlinkInterval(500);
        p.t->activateWindow();
        ASSERT_TRUE(ovix::test::waitUntil([&] { return p.t->isActiveWindow(); }));
        p.t->setFocus();
        ASSERT_TRUE(ovix::test::waitUntil([&] { return p.t->hasFocus(); }));
        p.t->feed("\x1b[3;1H" + c.output);
        p.settle();
        // Showing and activating the window repaint it on real time.
        spinRealTimeBriefly();

        const QSize cell = p.t->cellSize();
        const QRect caret(c.column * cell.width(), 2 * cell.height(), c.cells * cell.width(), cell.height());
        const QColor caretColor = p.t->colors().caret;
        const QColor background = p.t->colors().background;
        for (int blink = 0; blink < 4; ++blink) {
            SCOPED_TRACE(blink);
            ASSERT_TRUE(p.t->hasFocus());
            const int surfaceBefore = p.surface.count();
            const int othersBefore = p.scrollBar.count() + p.widget.count();
            p.time.clock.advance(500ms);
            ASSERT_TRUE(ovix::test::waitUntil([&] { return p.surface.count() > surfaceBefore; }));
            QCoreApplication::processEvents();
            EXPECT_EQ(p.surface.count(), surfaceBefore + 1);
            EXPECT_EQ(p.surface.regions.back(), QRegion(caret));
            EXPECT_EQ(p.scrollBar.count() + p.widget.count(), othersBefore);
            if (!c.blankCell)
                continue;
            // The phase just painted: off after the first blink, on after the second.
            const QImage image = surfaceOf(*p.t)->grab().toImage();
            const QColor shown = image.pixelColor(caret.topLeft() + QPoint(1, 1));
            EXPECT_EQ(shown.rgb(), (blink % 2 == 0 ? background : caretColor).rgb());
        }
    }
}

} // namespace
} // namespace ovix::engine::test
