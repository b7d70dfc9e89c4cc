#pragma once

// Dragging a chip of a main window's tab strip as the pointer would.
#include "UI/Workspace/TabChip.h"
#include "UI/Workspace/TabStrip.h"
#include "Workspace/Workspace.h"
#include "Terminal/SessionFixture.h"
#include "app/FirstSteps.h"
#include "app/MainWindow.h"

#include <QMouseEvent>
#include <QUuid>

#include <gtest/gtest.h>

namespace ovix::app {

// Presses the chip of `tab`, moves the pointer to `end` and lets go.
inline void dragTab(MainWindow &window, const QUuid &tab, QPoint end)
{
    TabStrip &strip = window.tabStrip();
    TabChip *chip = strip.chip(tab);
    ASSERT_TRUE(chip);
    const QPoint start = chip->mapToGlobal(chip->rect().center());
    const auto event = [&](QEvent::Type type, QPoint global) {
        return QMouseEvent(type, chip->mapFromGlobal(global), chip->mapFromGlobal(global), global,
                           Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                           Qt::NoModifier);
    };
    QMouseEvent press = event(QEvent::MouseButtonPress, start);
    emit strip.chipPressed(tab, &press);
    QMouseEvent nudge = event(QEvent::MouseMove, start + QPoint(3, 0));
    emit strip.chipMoved(tab, &nudge);
    ASSERT_EQ(window.workspace().tabs().size() > 0, true);
    QMouseEvent move = event(QEvent::MouseMove, end);
    emit strip.chipMoved(tab, &move);
    QMouseEvent release = event(QEvent::MouseButtonRelease, end);
    emit strip.chipReleased(tab, &release);
}

// Windows whose tabs run real shells, in a profile past its first steps.
class TabDragStory : public test::SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        m_environment.set("XDG_CONFIG_HOME", homePath(QStringLiteral(".config")).toLocal8Bit());
        ovix::test::finishFirstSteps();
    }
};

} // namespace ovix::app
