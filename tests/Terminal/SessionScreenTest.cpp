#include "Terminal/SessionFixture.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>

#include <string>

using namespace ovix;
using namespace ovix::test;

namespace {

// Runs where the program was started on two offscreen screens, the second at
// twice the pixel ratio (tests/Terminal/CMakeLists.txt registers that run).
class SessionOnTwoScreens : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        if (QGuiApplication::screens().size() < 2)
            GTEST_SKIP() << "needs the two-screen configuration";
    }

    // The pixel fields of the window size, as the program in the terminal
    // reads them (TIOCGWINSZ).
    std::string childPixels(TerminalSession &session)
    {
        const QString command = QStringLiteral(
            "perl -e '$w = \"\\0\" x 8; ioctl(STDOUT, 0x5413, $w) or die; @s = unpack(\"S4\", $w); "
            "print \"px=$s[2],$s[3]\\n\"'");
        if (!run(session, command))
            return {};
        static const QRegularExpression answer(QStringLiteral("px=(\\d+,\\d+)"));
        QString last;
        for (auto it = answer.globalMatch(viewText(session)); it.hasNext();)
            last = it.next().captured(1);
        return last.toStdString();
    }

    static std::string expectedPixels(const OVIXTerminalView &view, double ratio)
    {
        const QSize cell = view.cellSize();
        return std::to_string(qRound(view.columns() * cell.width() * ratio)) + ","
               + std::to_string(qRound(view.rows() * cell.height() * ratio));
    }
};

// A program that sizes images by the window's pixels gets device pixels, and
// gets them again when the window moves to a screen of another pixel ratio.
TEST_F(SessionOnTwoScreens, ChildPixelSizeFollowsTheScreensPixelRatio)
{
    QScreen *plain = QGuiApplication::screens().at(0);
    QScreen *dense = QGuiApplication::screens().at(1);
    ASSERT_EQ(plain->devicePixelRatio(), 1.0);
    ASSERT_EQ(dense->devicePixelRatio(), 2.0);

    QWidget window;
    window.resize(640, 360);
    auto session = makeSession(QStringLiteral("/usr/bin/bash"));
    OVIXTerminalView *view = session->terminalView();
    view->setParent(&window);
    view->setGeometry(0, 0, 640, 360);
    window.show();
    session->start();
    ASSERT_TRUE(waitForPrompt(*session)) << session->integrationStatus().toStdString();
    EXPECT_EQ(childPixels(*session), expectedPixels(*view, 1.0));

    window.windowHandle()->setScreen(dense);
    ASSERT_TRUE(waitUntil([&] { return view->devicePixelRatioF() == 2.0; }));
    EXPECT_EQ(childPixels(*session), expectedPixels(*view, 2.0));

    window.windowHandle()->setScreen(plain);
    ASSERT_TRUE(waitUntil([&] { return view->devicePixelRatioF() == 1.0; }));
    EXPECT_EQ(childPixels(*session), expectedPixels(*view, 1.0));
}

} // namespace
