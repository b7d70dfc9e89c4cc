// The central area's two columns: the panel docks beside the terminal in a
// wide tab and lies over its edge (with its shadow) in a narrow one; it is
// built once, on first opening; its handle resizes it through the
// workspace's sizing.
#include "UI/Composer/AssistantPanelColumns.h"

#include "Support/Clock.h"
#include "UI/Assistant/AssistantPanelResizeHandle.h"
#include "Workspace/AssistantPanelLayout.h"
#include "Workspace/AssistantPanelSizing.h"

#include <QLabel>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace ovix;

namespace {

// Runs the deferred step of a transition, then its animation to the end.
void settleColumns(AssistantPanelColumns &columns)
{
    QCoreApplication::sendPostedEvents();
    if (QVariantAnimation *animation = columns.animation())
        animation->setCurrentTime(animation->duration());
    ASSERT_EQ(columns.animation(), nullptr);
}

} // namespace

TEST(AssistantPanelColumns, DocksOrOverlaysAndBuildsThePanelOnce)
{
    AssistantPanelSizing sizing;
    auto *terminal = new QWidget;
    AssistantPanelColumns columns(terminal, sizing);
    int built = 0;
    columns.makePanel = [&](QWidget *parent) {
        ++built;
        return new QLabel(QStringLiteral("painel"), parent);
    };
    columns.resize(1400, 600);
    columns.show();
    EXPECT_EQ(terminal->geometry(), QRect(0, 0, 1400, 600)) << "closed: the terminal has it all";
    EXPECT_FALSE(columns.panelColumn());

    columns.setOpen(true);
    const int width = int(AssistantPanelLayout::kDefaultWidth);
    EXPECT_EQ(terminal->width(), 1400 - width) << "the terminal narrows before anything moves";
    settleColumns(columns);
    ASSERT_TRUE(columns.panelColumn());
    EXPECT_EQ(columns.panelColumn()->geometry(), QRect(1400 - width, 0, width, 600));
    EXPECT_TRUE(columns.panelColumn()->isVisible());
    EXPECT_EQ(terminal->width(), 1400 - width) << "docked beside the terminal";
    EXPECT_FALSE(columns.shadow()->isVisible()) << "no shadow while docked";

    // Too narrow to keep the terminal's share: the panel lies over it.
    columns.resize(600, 600);
    const AssistantPanelLayout narrow = AssistantPanelLayout::place(600, sizing.width());
    ASSERT_EQ(narrow.kind, AssistantPanelLayout::Kind::overlay);
    EXPECT_EQ(terminal->width(), 600);
    const int left = 600 - int(std::lround(narrow.width));
    EXPECT_EQ(columns.panelColumn()->x(), left);
    EXPECT_TRUE(columns.shadow()->isVisible());
    EXPECT_EQ(columns.shadow()->geometry().right() + 1, left) << "the shadow falls left of the panel";

    columns.setOpen(false);
    settleColumns(columns);
    EXPECT_FALSE(columns.panelColumn()->isVisible());
    EXPECT_FALSE(columns.shadow()->isVisible());
    EXPECT_EQ(terminal->width(), 600);
    columns.setOpen(true);
    settleColumns(columns);
    EXPECT_EQ(built, 1) << "the panel keeps its state across closing";
}

// Narrower than the overlay margin: the panel is laid over at no width.
TEST(AssistantPanelColumns, ATinyAreaLaysThePanelOverAtNoWidth)
{
    AssistantPanelSizing sizing;
    auto *terminal = new QWidget;
    AssistantPanelColumns columns(terminal, sizing);
    columns.resize(40, 300);
    columns.show();
    columns.setOpen(true);
    settleColumns(columns);
    ASSERT_TRUE(columns.panelColumn());
    EXPECT_EQ(columns.panelColumn()->width(), 0);
    EXPECT_EQ(terminal->width(), 40);
}

TEST(AssistantPanelColumns, TheHandleResizesThroughTheSizingAndADoubleClickResets)
{
    ManualClock clock;
    Clock::install(&clock);
    AssistantPanelSizing sizing;
    auto *terminal = new QWidget;
    AssistantPanelColumns columns(terminal, sizing);
    columns.resize(1600, 600);
    columns.show();
    columns.setOpen(true);
    settleColumns(columns);
    AssistantPanelResizeHandle *handle = columns.handle();
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->width(), AssistantPanelResizeHandle::kWidth);
    EXPECT_EQ(handle->mapTo(&columns, QPoint(0, 0)).x(), columns.panelColumn()->x()) << "over the panel's edge";
    EXPECT_DOUBLE_EQ(handle->maximum(), AssistantPanelLayout::widthLimit(1600));
    const QPoint middle = handle->rect().center();

    // Towards the terminal widens the panel.
    QTest::mousePress(handle, Qt::LeftButton, {}, middle);
    QTest::mouseMove(handle, middle - QPoint(100, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, middle - QPoint(100, 0));
    EXPECT_DOUBLE_EQ(sizing.width(), AssistantPanelLayout::kDefaultWidth + 100);
    EXPECT_EQ(columns.panelColumn()->width(), int(AssistantPanelLayout::kDefaultWidth) + 100);
    EXPECT_EQ(terminal->width(), 1600 - int(AssistantPanelLayout::kDefaultWidth) - 100);
    EXPECT_FALSE(sizing.isDragging());

    QTest::mouseDClick(handle, Qt::LeftButton, {}, middle);
    EXPECT_DOUBLE_EQ(sizing.width(), AssistantPanelLayout::kDefaultWidth);
    Clock::install(nullptr);
}
