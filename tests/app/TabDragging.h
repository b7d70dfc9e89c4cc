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

// A mouse event at `global`, as the chip `at` hands it on.
inline QMouseEvent chipEvent(QWidget &at, QEvent::Type type, QPoint global)
{
    return QMouseEvent(type, at.mapFromGlobal(global), at.mapFromGlobal(global), global, Qt::LeftButton,
                       type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
}

// Presses the chip of `tab` and moves the pointer, the button held, to
// `to`: the drag runs.
inline void startTabDrag(MainWindow &window, const QUuid &tab, QPoint to)
{
    TabStrip &strip = window.tabStrip();
    TabChip *chip = strip.chip(tab);
    ASSERT_TRUE(chip);
    const QPoint start = chip->mapToGlobal(chip->rect().center());
    QMouseEvent press = chipEvent(*chip, QEvent::MouseButtonPress, start);
    emit strip.chipPressed(tab, &press);
    QMouseEvent nudge = chipEvent(*chip, QEvent::MouseMove, start + QPoint(3, 0));
    emit strip.chipMoved(tab, &nudge);
    QMouseEvent move = chipEvent(*chip, QEvent::MouseMove, to);
    emit strip.chipMoved(tab, &move);
}

// Lets go of the button at `end`, as the chip that was pressed reports it
// (whichever window it stands in by then, or none).
inline void releaseTabDrag(MainWindow &window, const QUuid &tab, QPoint end)
{
    TabStrip &strip = window.tabStrip();
    QWidget *at = strip.chip(tab) ? static_cast<QWidget *>(strip.chip(tab)) : &strip;
    QMouseEvent release = chipEvent(*at, QEvent::MouseButtonRelease, end);
    emit strip.chipReleased(tab, &release);
}

// Presses the chip of `tab`, moves the pointer to `end` and lets go.
inline void dragTab(MainWindow &window, const QUuid &tab, QPoint end)
{
    startTabDrag(window, tab, end);
    releaseTabDrag(window, tab, end);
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
