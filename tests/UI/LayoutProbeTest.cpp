/*
 * Checks that the shared LayoutProbe reports a tracked widget's frame in window coordinates. The
 * frame is empty while the widget is hidden, follows moves of ancestors and the widget's own
 * resizes, and is dropped along with the widget when it is deleted.
 */
#include "UI/LayoutProbe.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

using namespace ovix;

namespace {

TEST(LayoutProbe, FramesAreInWindowCoordinatesFollowTheirAncestorsAndGoWithTheWidget)
{
    LayoutProbe &probe = LayoutProbe::shared();
    QWidget window;
    window.resize(400, 300);
    auto *middle = new QWidget(&window);
    middle->setGeometry(10, 20, 300, 200);
    auto *leaf = new QWidget(middle);
    leaf->setGeometry(5, 6, 50, 40);
    probe.track(QStringLiteral("probeLeaf"), leaf);
    EXPECT_EQ(probe.frame(QStringLiteral("probeLeaf")), QRect()) << "hidden: no frame";

    window.show();
    // The leaf at (5,6) inside middle at (10,20) lands at (15,26); moving middle to x 30 puts it
    // at x 35.
    EXPECT_EQ(probe.frame(QStringLiteral("probeLeaf")), QRect(15, 26, 50, 40));

    QSignalSpy changed(&probe, &LayoutProbe::frameChanged);
    middle->move(30, 20);
    EXPECT_EQ(probe.frame(QStringLiteral("probeLeaf")), QRect(35, 26, 50, 40)) << "an ancestor's move moves it";
    leaf->resize(60, 40);
    EXPECT_EQ(probe.frame(QStringLiteral("probeLeaf")).width(), 60);
    EXPECT_GE(changed.count(), 2);

    leaf->hide();
    EXPECT_EQ(probe.frame(QStringLiteral("probeLeaf")), QRect());
    leaf->show();
    delete leaf;
    EXPECT_EQ(probe.widget(QStringLiteral("probeLeaf")), nullptr);
    EXPECT_EQ(probe.frame(QStringLiteral("probeLeaf")), QRect());
}

} // namespace
