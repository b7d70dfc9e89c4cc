// Tab drags: where a drop goes, and the whole road between two windows.
#include "app/TabDrag.h"

#include "Blocks/Block.h"
#include "Terminal/SessionFixture.h"
#include "Terminal/TerminalSession.h"
#include "UI/Composer/InputCoordinator.h"
#include "UI/Composer/NativeComposer.h"
#include "UI/Composer/TerminalTabContent.h"
#include "UI/Workspace/TabChip.h"
#include "UI/Workspace/TabStrip.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"
#include "app/Application.h"
#include "app/FirstSteps.h"
#include "app/MainWindow.h"
#include "app/TabDragging.h"
#include "app/WindowGeometry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::app;

TEST(TabDrop, TheDropPointDecides)
{
    using Kind = TabDragOutcome::Kind;
    const QList<WorkspaceRegistry::WindowFrame> frames = {
        {7, QRect(0, 0, 800, 600)},     // front
        {9, QRect(400, 300, 800, 600)}, // behind, overlapping
    };
    struct Case {
        const char *name;
        QPoint end;
        bool escape;
        TabDragOutcome expected;
    };
    const Case cases[] = {
        {"own window", {10, 10}, false, {Kind::cancel, 0}},
        {"overlap: the front window wins", {500, 400}, false, {Kind::cancel, 0}},
        {"another window", {1100, 800}, false, {Kind::moveToWindow, 9}},
        {"the desktop", {2000, 50}, false, {Kind::newWindow, 0}},
        {"Escape", {1100, 800}, true, {Kind::cancel, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TabDrop::decide(c.end, frames, 7, c.escape), c.expected);
    }
}

// A torn-out window on a 1600x1000 screen whose top 30 pixels a panel takes:
// the grabbed point under the drop where the whole frame fits, else moved
// in just far enough; shrunk only when it is larger than the free area.
TEST(TabDrop, TornOutFramesLieWhollyOnTheFreeArea)
{
    const QRect available(0, 30, 1600, 970);
    const QMargins decorations(1, 24, 1, 4);
    const QSize frame(802, 548);
    const QPoint grab(150, 12);
    struct Case {
        const char *name;
        QPoint end;
        QSize size;
        QRect expected;
    };
    const Case cases[] = {
        {"in the middle", {800, 400}, frame, {{650, 388}, frame}},
        {"near the right edge", {1590, 400}, frame, {{798, 388}, frame}},
        {"near the bottom right", {1491, 651}, frame, {{798, 452}, frame}},
        {"near the left edge", {40, 400}, frame, {{0, 388}, frame}},
        {"over the panel", {800, 20}, frame, {{650, 30}, frame}},
        {"near the bottom", {800, 990}, frame, {{650, 452}, frame}},
        {"off the top left corner", {-50, -50}, frame, {{0, 30}, frame}},
        {"larger than the screen", {800, 400}, {1700, 1100}, available},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = TabDrop::tornOutFrame(c.end, grab, c.size, available, decorations);
        EXPECT_EQ(placed, c.expected);
        EXPECT_TRUE(available.contains(placed));
    }
}

// Two screens side by side: a tab torn out anywhere on either, along its
// edges and corners included, opens on the screen under the drop, the
// grabbed point under the pointer where the frame fits. Placing the new
// window never hands the frame to the other screen, though its top edge
// lies on a line both screens share.
TEST(TabDrop, ATornOutWindowOpensOnTheScreenUnderTheDrop)
{
    using Screen = WindowPlacement::Screen;
    struct Setup {
        const char *name;
        QList<Screen> screens; // y-down, as Qt gives them
    };
    const Setup setups[] = {
        {"two equal screens",
         {{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)}, {QRect(1280, 0, 1280, 800), QRect(1280, 0, 1280, 800)}}},
        {"a larger second screen with a panel on top",
         {{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)},
          {QRect(1280, 0, 1920, 1080), QRect(1280, 28, 1920, 1052)}}},
    };
    const QMargins decorations(1, 24, 1, 4);
    const QSize size(802, 548);
    const QPoint grab(150, 40);
    for (const Setup &setup : setups) {
        for (qsizetype index = 0; index < setup.screens.size(); ++index) {
            const QRect area = setup.screens[index].frame.toRect();
            const QRect available = setup.screens[index].visible.toRect();
            const int middleX = area.center().x();
            const int middleY = area.center().y();
            const QPoint drops[] = {
                area.topLeft(), {middleX, area.top()}, area.topRight(), {area.left(), middleY},
                {middleX, middleY}, {area.right(), middleY}, area.bottomLeft(), {middleX, area.bottom()},
                area.bottomRight(), {area.left() + 420, area.top() + 30}, {area.left() + 720, area.top() + 100},
            };
            for (const QPoint drop : drops) {
                SCOPED_TRACE(std::string(setup.name) + ", screen " + std::to_string(index) + ", drop at "
                             + std::to_string(drop.x()) + "," + std::to_string(drop.y()));
                const QRect torn = TabDrop::tornOutFrame(drop, grab, size, available, decorations);
                const QRect placed = WindowPlacement::clampYDown(torn, setup.screens, 0);
                EXPECT_EQ(placed, torn) << "placed once, where the drop put it";
                EXPECT_TRUE(available.contains(placed));
                if (available.contains(QRect(drop - grab, size))) {
                    EXPECT_EQ(placed.topLeft() + grab, drop) << "the grabbed point under the pointer";
                }
            }
        }
    }
}

TEST_F(TabDragStory, TabsMoveIntoAnotherWindowAndOutIntoTheirOwn)
{
    Application application;
    MainWindow &first = *application.openWindow();
    first.move(0, 0);
    first.workspace().newTab();
    first.workspace().newTab();
    MainWindow &second = *application.openWindow();
    second.move(1400, 0);
    ASSERT_EQ(first.workspace().tabs().size(), 3);
    ASSERT_EQ(second.workspace().tabs().size(), 1);
    QCoreApplication::processEvents();

    // Onto the other window's only chip: the tab takes its place there.
    const QUuid moving = first.workspace().tabs()[1]->id();
    TabChip *target = second.tabStrip().chip(second.workspace().tabs()[0]->id());
    ASSERT_TRUE(target);
    dragTab(first, moving, target->mapToGlobal(target->rect().center()));
    ASSERT_EQ(second.workspace().tabs().size(), 2);
    EXPECT_EQ(second.workspace().tabs()[0]->id(), moving);
    EXPECT_EQ(second.workspace().selectedTabID(), moving);
    EXPECT_EQ(first.workspace().tabs().size(), 2);
    EXPECT_FALSE(application.registry().draggedTab());

    // Out of every window: a window of its own.
    const QUuid leaving = first.workspace().tabs()[0]->id();
    dragTab(first, leaving, QPoint(900, 1500));
    ASSERT_EQ(application.windows().size(), 3);
    MainWindow *third = application.windows().last();
    ASSERT_EQ(third->workspace().tabs().size(), 1);
    EXPECT_EQ(third->workspace().tabs()[0]->id(), leaving);
    EXPECT_EQ(first.workspace().tabs().size(), 1);
}

// A torn-out tab's window has the frame the drop asked for: the size of the
// window it left (the desktop's title bar and borders not added again) and
// the grabbed point under the pointer. A window's only tab takes the window
// itself along the same way.
TEST_F(TabDragStory, TornOutWindowsKeepTheirSizeAndTheGrabbedPoint)
{
    Application application;
    MainWindow &first = *application.openWindow();
    first.resize(WindowMetrics::kMinimumSize.toSize());
    first.move(0, 0);
    first.workspace().newTab();
    QCoreApplication::processEvents();
    const QRect source = first.frameGeometry();
    ASSERT_NE(source, first.geometry()) << "the platform frames its windows";
    const QRect screen = first.screen()->availableGeometry();
    ASSERT_GE(screen.height(), source.height() + 20) << "room to place the frame as asked";

    const auto grabOf = [](MainWindow &window, const QUuid &tab) {
        TabChip *chip = window.tabStrip().chip(tab);
        return chip ? chip->mapToGlobal(chip->rect().center()) - window.frameGeometry().topLeft() : QPoint();
    };
    const QUuid leaving = first.workspace().tabs()[0]->id();
    const QPoint grab = grabOf(first, leaving);
    // Right of the window, the frame's top 10 pixels below the screen's.
    const QPoint end(source.right() + 100, screen.top() + 10 + grab.y());
    dragTab(first, leaving, end);
    ASSERT_EQ(application.windows().size(), 2);
    MainWindow &torn = *application.windows().last();
    ASSERT_EQ(torn.workspace().tabs().size(), 1);
    QCoreApplication::processEvents();
    const QRect placed = torn.frameGeometry();
    EXPECT_EQ(placed.size(), source.size()) << "the frame keeps the source's size";
    EXPECT_EQ(torn.size(), first.size());
    EXPECT_EQ(placed.top(), end.y() - grab.y()) << "the grabbed point lands under the pointer";
    const bool fitsAcross = end.x() - grab.x() + source.width() <= screen.right() + 1;
    EXPECT_EQ(placed.left(), fitsAcross ? end.x() - grab.x() : screen.left()) << "moved onto the screen only";

    // The only tab: its window follows the drop, frame and all, onto the
    // screen as well.
    const QUuid only = torn.workspace().tabs()[0]->id();
    const QPoint grabOnly = grabOf(torn, only);
    const QSize size = torn.size();
    const QPoint again(std::max(source.right(), placed.right()) + 200, placed.top() + grabOnly.y() + 30);
    dragTab(torn, only, again);
    QCoreApplication::processEvents();
    ASSERT_EQ(application.windows().size(), 2);
    const QRect followed = torn.frameGeometry();
    EXPECT_EQ(followed.size(), placed.size());
    EXPECT_EQ(followed.top(), again.y() - grabOnly.y());
    EXPECT_EQ(followed.left(), std::max(screen.left(), screen.right() + 1 - followed.width()))
        << "dropped right of the screen: its right edge on the screen's, as far as the width allows";
    EXPECT_EQ(torn.size(), size);
}

// A tab dropped into another window, and from there torn out into a window
// of its own, takes its keys there at once, as if it had been selected by a
// click: Return runs the line, Up brings it back, Ctrl+Shift+Up picks a
// block. Each drop arrives as a mouse event does, so what the window the
// tab left tidies up later runs as it would, before the first key.
TEST_F(TabDragStory, AMovedTabTakesItsKeysAtOnce)
{
    Application application;
    MainWindow &first = *application.openWindow();
    first.move(0, 0);
    first.workspace().newTab();
    MainWindow &second = *application.openWindow();
    second.move(1400, 0);
    TerminalTab &moving = *first.workspace().selectedTab();
    TerminalSession &session = moving.session();
    ASSERT_TRUE(waitForPrompt(session)) << viewText(session).toStdString();
    // Taller than the view: from below, Ctrl+Shift+Up picks this block,
    // which starts above the view's top.
    const QString tall = QStringLiteral("seq 1 200");
    ASSERT_TRUE(session.submit(tall));
    ASSERT_TRUE(drive([&] {
        return session.isShellReady()
            && std::any_of(session.blocks().begin(), session.blocks().end(), [&](const Block &block) {
                   return block.isFinished() && block.command == tall;
               });
    })) << viewText(session).toStdString();

    const auto drop = [&](MainWindow &from, QPoint end, const std::function<bool()> &arrived) {
        QPointer<TerminalTabContent> left = from.tabContent();
        ASSERT_TRUE(left && &left->tab() == &moving);
        QTimer::singleShot(0, &from, [&from, &moving, end] { dragTab(from, moving.id(), end); });
        ASSERT_TRUE(drive([&] { return arrived() && !left; })) << "the tab's view in the window it left is gone";
    };
    const auto keysWorkIn = [&](MainWindow &window, const QString &word) {
        ASSERT_EQ(window.session(), &session);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const auto editor = [&] { return qobject_cast<QPlainTextEdit *>(window.tabContent()->composer()->hosted()); };
        ASSERT_TRUE(drive([&] { return window.input().owner().isComposer() && QApplication::focusWidget() == editor(); }));

        const auto focusedCommand = [&] {
            for (const Block &block : session.blocks()) {
                if (block.id == session.focusedBlockID())
                    return block.command.value_or(QString());
            }
            return QString();
        };
        const auto blockKey = [&](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier | Qt::ShiftModifier);
        };
        blockKey(Qt::Key_Up);
        EXPECT_EQ(focusedCommand().toStdString(), tall.toStdString()) << "Ctrl+Shift+Up picks a block";
        for (int presses = 0; session.focusedBlockID() && presses < 10; ++presses)
            blockKey(Qt::Key_Down);
        EXPECT_FALSE(session.focusedBlockID()) << "Ctrl+Shift+Down goes back below the blocks";
        ASSERT_TRUE(drive([&] { return QApplication::focusWidget() == editor(); }));

        const QString line = QStringLiteral("echo ") + word;
        QTest::keyClicks(editor(), line);
        QTest::keyClick(editor(), Qt::Key_Return);
        const auto ran = [&] {
            const QStringList lines = viewText(session).split(u'\n');
            return std::count_if(lines.begin(), lines.end(), [&](const QString &text) { return text.trimmed() == word; });
        };
        ASSERT_TRUE(drive([&] { return ran() == 1 && session.isShellReady(); }))
            << "Return runs the line\n" << viewText(session).toStdString();
        EXPECT_EQ(editor()->toPlainText(), QString());
        ASSERT_TRUE(drive([&] {
            const TerminalTab &tab = *window.workspace().selectedTab();
            return !tab.history().isEmpty() && tab.history().first().command == line;
        }));
        QTest::keyClick(editor(), Qt::Key_Up);
        EXPECT_EQ(editor()->toPlainText().toStdString(), line.toStdString()) << "Up brings back what ran";
        QTest::keyClick(editor(), Qt::Key_U, Qt::ControlModifier);
    };

    TabChip *target = second.tabStrip().chip(second.workspace().tabs()[0]->id());
    ASSERT_TRUE(target);
    drop(first, target->mapToGlobal(target->rect().center()), [&] { return second.workspace().selectedTab() == &moving; });
    keysWorkIn(second, QStringLiteral("dois"));

    MainWindow *third = nullptr;
    drop(second, QPoint(900, 1500), [&] {
        for (MainWindow *window : application.windows()) {
            if (window != &first && window != &second && window->workspace().selectedTab() == &moving)
                third = window;
        }
        return third && third->isVisible();
    });
    keysWorkIn(*third, QStringLiteral("tres"));
}

// A question that opens while a tab is being dragged gets the mouse and the
// keyboard: the drag ends first, as Escape ends it, and the release drops
// nothing. So does the dragged tab going away mid-drag.
TEST_F(TabDragStory, ARequestMidDragEndsTheDragFirst)
{
    Application application;
    MainWindow &first = *application.openWindow();
    first.move(0, 0);
    TerminalTab &running = *first.workspace().selectedTab();
    first.workspace().newTab();
    TerminalTab &idle = *first.workspace().tabs().last();
    MainWindow &second = *application.openWindow();
    second.move(1400, 0);
    second.workspace().selectedTab()->terminalComposer().replace(QStringLiteral("rascunho"));
    for (TerminalTab *tab : {&running, &idle})
        ASSERT_TRUE(waitForPrompt(tab->session())) << viewText(tab->session()).toStdString();
    ASSERT_TRUE(running.session().submit(QStringLiteral("sleep 1000")));
    ASSERT_TRUE(drive([&] { return running.session().presentation() == TerminalPresentation::foreground; }));
    first.workspace().selectTab(running.id());
    QCoreApplication::processEvents();
    const QRect firstFrame = first.frameGeometry();
    // Off every window: a drop there would tear the tab out.
    const QPoint end(900, 1500);

    struct Case {
        const char *request;
        std::function<void()> send;
        QString title; // the question asked, answered "Cancelar"
    };
    const std::vector<Case> cases = {
        {"quit", [&] { application.requestQuit(); }, QStringLiteral("Encerrar as sessões do OVIX?")},
        {"close the window", [&] { first.close(); }, QStringLiteral("Fechar janela?")},
        {"close another window", [&] { second.close(); }, QStringLiteral("Fechar janela?")},
        {"close the running tab", [&] { first.workspace().requestCloseTab(running.id()); },
         QStringLiteral("Fechar aba?")},
    };
    for (const Case &request : cases) {
        SCOPED_TRACE(request.request);
        const QList<TerminalTab *> order = first.workspace().tabs();
        startTabDrag(first, running.id(), end);
        ASSERT_EQ(QWidget::mouseGrabber(), &first) << "the drag runs";

        QString asked;
        bool grabbed = true;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            answer.stop();
            asked = box->text();
            grabbed = QWidget::mouseGrabber() || QWidget::keyboardGrabber();
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == QLatin1String("Cancelar"))
                    button->click();
            }
        });
        answer.start(5);
        request.send();
        ASSERT_TRUE(drive([&] { return !asked.isEmpty() && !QApplication::activeModalWidget(); }));
        EXPECT_EQ(asked, request.title);
        EXPECT_FALSE(grabbed) << "the question takes the mouse and the keys";
        EXPECT_FALSE(QWidget::mouseGrabber());
        EXPECT_FALSE(QWidget::keyboardGrabber());
        EXPECT_FALSE(application.registry().draggedTab());

        releaseTabDrag(first, running.id(), end);
        QCoreApplication::processEvents();
        EXPECT_EQ(application.windows().size(), 2) << "nothing torn out";
        EXPECT_EQ(first.workspace().tabs(), order) << "the tab stays where it was";
        EXPECT_EQ(first.frameGeometry(), firstFrame);
    }
    EXPECT_EQ(running.session().presentation(), TerminalPresentation::foreground) << "every question was cancelled";

    // The dragged tab closed mid-drag: the window it leaves stays put.
    first.workspace().selectTab(idle.id());
    const QUuid gone = idle.id();
    startTabDrag(first, gone, end);
    first.workspace().requestCloseTab(gone);
    ASSERT_TRUE(drive([&] { return !first.workspace().tab(gone); })) << "an idle tab closes without a question";
    EXPECT_FALSE(QWidget::mouseGrabber());
    EXPECT_FALSE(QWidget::keyboardGrabber());
    releaseTabDrag(first, gone, end);
    QCoreApplication::processEvents();
    EXPECT_EQ(application.windows().size(), 2);
    EXPECT_EQ(first.frameGeometry(), firstFrame);
    // The closed tab's view goes as the event loop would have let it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
