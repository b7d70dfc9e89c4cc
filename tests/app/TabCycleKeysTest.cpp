// Ctrl+Tab and Ctrl+Shift+Tab switch the tabs of the main window the
// keyboard is in, before the focused widget (a terminal) can take Tab.
#include "app/TabCycleKeys.h"

#include "Engine/Widget/TerminalWidget.h"
#include "support/EventLoop.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace ovix;
using ovix::app::TabCycleKeys;

namespace {

// A terminal delegate that appends every byte sequence the terminal hands to its program, so an
// empty `sent` means no key got through to the program.
class CycleSentBytes : public engine::TerminalDelegate
{
public:
    void send(const QByteArray &bytes) override { sent += bytes; }
    QByteArray sent;
};

// Records the key presses that reached a widget.
class KeyPressWatch : public QObject
{
public:
    explicit KeyPressWatch(QObject *target) { target->installEventFilter(this); }
    int presses = 0;

protected:
    // Counts only key presses and returns false, so the event still goes on to the target; a press
    // stopped before reaching the target leaves the count at 0.
    bool eventFilter(QObject *, QEvent *event) override
    {
        presses += event->type() == QEvent::KeyPress;
        return false;
    }
};

// Two shown top-level windows: a QMainWindow whose central widget is a terminal, and a plain
// widget holding a line edit that stands for a window that is not a main window.
struct CycleWindows {
    QMainWindow main;
    engine::TerminalWidget *terminal = new engine::TerminalWidget(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QWidget settings;
    QLineEdit *settingsField = new QLineEdit(&settings);
    CycleSentBytes delegate;

    CycleWindows()
    {
        terminal->setDelegate(&delegate);
        main.setCentralWidget(terminal);
        main.show();
        settings.show();
    }
};

enum class CycleTarget { mainWindow, settingsWindow };

struct TabCycleCase {
    const char *name;
    CycleTarget target;
    int key;
    Qt::KeyboardModifiers modifiers;
    // An empty string means no callback may run and the press must reach the widget; otherwise
    // exactly that one callback runs.
    const char *switched; // "next", "previous" or "" when the key goes on
};

TEST(TabCycleKeys, CtrlTabSwitchesTabsOnlyInMainWindows)
{
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // Shift+Tab may arrive as Key_Backtab or as Key_Tab with Shift, and Backtab with only Ctrl
    // still counts as previous; Alt or Meta added, or no Ctrl, means no switch, while the keypad
    // modifier is ignored.
    const TabCycleCase cases[] = {
        {"ctrl+tab", CycleTarget::mainWindow, Qt::Key_Tab, ctrl, "next"},
        {"ctrl+shift+tab as Qt reports it", CycleTarget::mainWindow, Qt::Key_Backtab, ctrlShift, "previous"},
        {"ctrl+shift+tab as Tab", CycleTarget::mainWindow, Qt::Key_Tab, ctrlShift, "previous"},
        {"ctrl+backtab, shift unreported", CycleTarget::mainWindow, Qt::Key_Backtab, ctrl, "previous"},
        {"ctrl+keypad tab", CycleTarget::mainWindow, Qt::Key_Tab, ctrl | Qt::KeypadModifier, "next"},
        {"ctrl+alt+tab", CycleTarget::mainWindow, Qt::Key_Tab, ctrl | Qt::AltModifier, ""},
        {"ctrl+meta+tab", CycleTarget::mainWindow, Qt::Key_Tab, ctrl | Qt::MetaModifier, ""},
        {"tab", CycleTarget::mainWindow, Qt::Key_Tab, Qt::NoModifier, ""},
        {"shift+tab", CycleTarget::mainWindow, Qt::Key_Backtab, Qt::ShiftModifier, ""},
        {"ctrl+page down is the menus'", CycleTarget::mainWindow, Qt::Key_PageDown, ctrl, ""},
        {"ctrl+tab in the settings window", CycleTarget::settingsWindow, Qt::Key_Tab, ctrl, ""},
    };
    CycleWindows windows;
    TabCycleKeys keys;
    QStringList switched;
    // Both callbacks also check they were given the main window, never the settings window.
    keys.nextTab = [&](QMainWindow *window) {
        EXPECT_EQ(window, &windows.main);
        switched << QStringLiteral("next");
    };
    keys.previousTab = [&](QMainWindow *window) {
        EXPECT_EQ(window, &windows.main);
        switched << QStringLiteral("previous");
    };
    for (const TabCycleCase &c : cases) {
        SCOPED_TRACE(c.name);
        switched.clear();
        QWidget *target = c.target == CycleTarget::mainWindow ? static_cast<QWidget *>(windows.terminal)
                                                         : static_cast<QWidget *>(windows.settingsField);
        KeyPressWatch watch(target);
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        // sendEvent delivers at once, so the counts can be checked right after it returns.
        QCoreApplication::sendEvent(target, &press);
        const QString expected = QString::fromLatin1(c.switched);
        EXPECT_EQ(switched, expected.isEmpty() ? QStringList() : QStringList{expected});
        // Per case, either one callback ran and the target saw no press, or none ran and the
        // target saw exactly one.
        EXPECT_EQ(watch.presses, expected.isEmpty() ? 1 : 0) << "consumed exactly when it switched";
    }
}

// Typed at a focused terminal, through the window's shortcut handling: the
// tab switches and the program gets nothing; without the cycler, or without
// its callbacks, the program gets the key.
TEST(TabCycleKeys, TheTerminalGetsCtrlTabOnlyWhenNothingSwitches)
{
    CycleWindows windows;
    // The window must be active and the terminal focused, because keyClick here goes through the
    // window's shortcut handling rather than straight to a filter.
    windows.main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&windows.main));
    windows.terminal->setFocus();
    ASSERT_TRUE(ovix::test::waitUntil([&] { return windows.terminal->hasFocus(); }));

    auto keys = std::make_unique<TabCycleKeys>();
    int nexts = 0;
    const auto countNext = [&](QMainWindow *) { ++nexts; };
    keys->nextTab = countNext;
    QTest::keyClick(windows.terminal, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(nexts, 1);
    EXPECT_TRUE(windows.delegate.sent.isEmpty());

    // With a null callback the cycler lets Ctrl+Tab pass, so the terminal sends bytes for it.
    keys->nextTab = nullptr;
    QTest::keyClick(windows.terminal, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(windows.delegate.sent.isEmpty()) << "no callback: the key goes on";

    // Cleared so that only the press after the reset is judged.
    windows.delegate.sent.clear();
    keys->nextTab = countNext;
    // The cycler is destroyed with nextTab still set: the count stays at 1 and the terminal gets
    // the key, so nothing of it outlives its object.
    keys.reset();
    QTest::keyClick(windows.terminal, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(nexts, 1);
    EXPECT_FALSE(windows.delegate.sent.isEmpty()) << "gone with its object";
}

} // namespace
