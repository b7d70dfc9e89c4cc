// The resize handle on a manual clock: a drag starts only after a pixel of
// travel, its steps reach the sizing at most once per 50 ms, assistive
// technology reads the laid-out width and steps it, a double click resets.
#include "UI/Assistant/AssistantPanelResizeHandle.h"

#include "Support/Clock.h"
#include "Workspace/AssistantPanelLayout.h"
#include "Workspace/AssistantPanelSizing.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace ovix;
using namespace std::chrono_literals;

namespace {

// Fixture that places the handle 100 pixels into a 600x400 parent, installs a manual clock so the
// 50 ms limit depends only on advance() calls, and counts every commit the sizing reports.
class PanelHandle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before the handle is built so any time it reads comes from m_clock; TearDown
        // uninstalls it so no later test reads a destroyed clock.
        Clock::install(&m_clock);
        sizing.didCommit = [this] { ++commits; };
        parent.resize(600, 400);
        handle = new AssistantPanelResizeHandle(sizing, &parent);
        handle->setGeometry(100, 0, AssistantPanelResizeHandle::kWidth, 400);
        // The first argument to setMetrics is the laid-out width the handle reports and steps from
        // (420 here), as the drag and accessibility tests below show.
        handle->setMetrics(420, 900);
        parent.show();
    }
    void TearDown() override { Clock::install(nullptr); }

    // A pointer event at a global position that may fall between pixels.
    void send(QEvent::Type type, QPointF global, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        // Subtracting from the unrounded global point keeps its fraction, so half-pixel travel
        // reaches the handle as such.
        const QPointF local = global - QPointF(handle->mapToGlobal(QPoint(0, 0)));
        QMouseEvent event(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    }

    ManualClock m_clock;
    AssistantPanelSizing sizing;
    int commits = 0;
    // Declared after sizing, so it is destroyed first and deletes the handle while the sizing the
    // handle was given still exists.
    QWidget parent;
    AssistantPanelResizeHandle *handle = nullptr;
};


TEST_F(PanelHandle, ADragStartsAfterAPixelAndStepsAtMostEvery50ms)
{
    const QPointF start = handle->mapToGlobal(QPointF(4, 200));
    send(QEvent::MouseButtonPress, start);
    send(QEvent::MouseMove, start + QPointF(-0.5, 0));
    EXPECT_FALSE(sizing.isDragging()) << "half a pixel is no drag";

    // Thirty pixels to the left widen the panel from the laid-out 420 to 450, so leftward travel
    // grows it.
    send(QEvent::MouseMove, start + QPointF(-30, 0));
    EXPECT_TRUE(sizing.isDragging());
    EXPECT_DOUBLE_EQ(sizing.width(), 450) << "the first step applies at once, from the laid-out width";
    // Thirty milliseconds is under the 50 ms spacing, so the step to 480 is held back.
    m_clock.advance(30ms);
    send(QEvent::MouseMove, start + QPointF(-60, 0));
    EXPECT_DOUBLE_EQ(sizing.width(), 450) << "30 ms later the step waits";
    EXPECT_EQ(commits, 0);
    // Sixty pixels of travel give 420 + 60 = 480 on release, and the whole drag makes exactly one
    // commit.
    send(QEvent::MouseButtonRelease, start + QPointF(-60, 0), Qt::NoButton);
    EXPECT_DOUBLE_EQ(sizing.width(), 480) << "the release applies what waited";
    EXPECT_FALSE(sizing.isDragging());
    EXPECT_EQ(commits, 1);

    // A press and release without travel is no drag and commits nothing.
    send(QEvent::MouseButtonPress, start);
    send(QEvent::MouseButtonRelease, start, Qt::NoButton);
    EXPECT_EQ(commits, 1);
}

TEST_F(PanelHandle, ADragBelowTheMinimumLimitStillWidensTo320)
{
    // With the laid-out width at 200, below the layout minimum, the drag must end at the minimum
    // rather than at 200 plus its 200 pixels of travel.
    handle->setMetrics(200, 250); // a narrow window lays the panel over at 200
    const QPointF start = handle->mapToGlobal(QPointF(4, 200));
    send(QEvent::MouseButtonPress, start);
    send(QEvent::MouseMove, start + QPointF(-200, 0));
    send(QEvent::MouseButtonRelease, start + QPointF(-200, 0), Qt::NoButton);
    EXPECT_DOUBLE_EQ(sizing.width(), AssistantPanelLayout::kMinimumWidth);
}

TEST_F(PanelHandle, AssistiveTechnologyReadsTheWidthAndStepsIt)
{
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(handle);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Largura do assistente"));
    EXPECT_EQ(element->childCount(), 0);
    QAccessibleValueInterface *value = element->valueInterface();
    QAccessibleActionInterface *actions = element->actionInterface();
    ASSERT_TRUE(value && actions);

    // 419.6 is read as 419, so the reported value is truncated, not rounded.
    handle->setMetrics(419.6, 900);
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("419 pontos"));
    EXPECT_EQ(value->currentValue().toInt(), 419);

    struct Step {
        double current;
        QString action;
        double width;
    };
    // Each row sets the laid-out width, runs one action and expects a width: 420 moves by 16
    // either way, 330 - 16 = 314 is raised to 320, and 640 cannot grow. Every action commits, even
    // when nothing changes.
    const Step steps[] = {
        {640, QAccessibleActionInterface::increaseAction(), 640}, // at the top: no change, still a commit
        {420, QAccessibleActionInterface::increaseAction(), 436},
        {420, QAccessibleActionInterface::decreaseAction(), 404},
        {330, QAccessibleActionInterface::decreaseAction(), 320},
    };
    int expectedCommits = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.current);
        handle->setMetrics(step.current, 900);
        actions->doAction(step.action);
        EXPECT_DOUBLE_EQ(sizing.width(), step.width);
        EXPECT_EQ(commits, ++expectedCommits);
    }
}

TEST_F(PanelHandle, ADoubleClickResetsAndTheStripIsTransparent)
{
    // Moving the width away from the default makes the reset visible.
    sizing.restore(600);
    QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(4, 200));
    EXPECT_DOUBLE_EQ(sizing.width(), AssistantPanelLayout::kDefaultWidth);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(handle->cursor().shape(), Qt::SplitHCursor);
    EXPECT_EQ(handle->toolTip(), QStringLiteral("Arraste para ajustar a largura · duplo clique volta ao padrão"));

    // What lies beneath shows through.
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::red);
    parent.setPalette(palette);
    parent.setAutoFillBackground(true);
    // With the parent painted red, every pixel of row 10 under the handle must stay red, so the
    // handle paints nothing opaque there.
    const QImage picture = parent.grab(handle->geometry()).toImage();
    for (int x = 0; x < picture.width(); ++x)
        EXPECT_EQ(picture.pixelColor(x, 10), QColor(Qt::red)) << x;
}

} // namespace
