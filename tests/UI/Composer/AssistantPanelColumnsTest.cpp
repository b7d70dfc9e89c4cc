// The central area's two columns: the panel docks beside the terminal in a
// wide tab and lies over its edge in a narrow one; it is built once, on first
// opening; its handle resizes it through the workspace's sizing.
#include "UI/Composer/AssistantPanelColumns.h"

#include "Support/Clock.h"
#include "Workspace/AssistantPanelLayout.h"
#include "Workspace/AssistantPanelSizing.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace ovix;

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
    ASSERT_TRUE(columns.panelColumn());
    const int width = int(AssistantPanelLayout::kDefaultWidth);
    EXPECT_EQ(columns.panelColumn()->geometry(), QRect(1400 - width, 0, width, 600));
    EXPECT_EQ(terminal->width(), 1400 - width) << "docked beside the terminal";

    // Too narrow to keep the terminal's share: the panel lies over it.
    columns.resize(600, 600);
    const AssistantPanelLayout narrow = AssistantPanelLayout::place(600, sizing.width());
    ASSERT_EQ(narrow.kind, AssistantPanelLayout::Kind::overlay);
    EXPECT_EQ(terminal->width(), 600);
    EXPECT_EQ(columns.panelColumn()->x(), 600 - int(std::lround(narrow.width)));

    columns.setOpen(false);
    EXPECT_FALSE(columns.panelColumn()->isVisible());
    EXPECT_EQ(terminal->width(), 600);
    columns.setOpen(true);
    EXPECT_EQ(built, 1) << "the panel keeps its state across closing";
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
    QWidget *handle = columns.handle();
    ASSERT_TRUE(handle);
    const QPoint middle = handle->rect().center();

    // Towards the terminal widens the panel.
    QTest::mousePress(handle, Qt::LeftButton, {}, middle);
    QTest::mouseMove(handle, middle - QPoint(100, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, middle - QPoint(100, 0));
    EXPECT_DOUBLE_EQ(sizing.width(), AssistantPanelLayout::kDefaultWidth + 100);
    EXPECT_EQ(columns.panelColumn()->width(), int(AssistantPanelLayout::kDefaultWidth) + 100);
    EXPECT_FALSE(sizing.isDragging());

    QTest::mouseDClick(handle, Qt::LeftButton, {}, middle);
    EXPECT_DOUBLE_EQ(sizing.width(), AssistantPanelLayout::kDefaultWidth);
    Clock::install(nullptr);
}
