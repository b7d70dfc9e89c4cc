// The shortcut table: one distinct Linux binding per command, shown in Linux
// notation, and each chord reaching its command from a focused terminal
// while the shell keeps its own keys.
#include "app/AppShortcuts.h"

#include "Engine/Widget/TerminalWidget.h"
#include "Terminal/SessionFixture.h"

#include <QAction>
#include <QKeyEvent>
#include <QMainWindow>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace ovix;
using namespace ovix::test;
namespace {

namespace shortcuts = ovix::app::AppShortcuts;
using Command = shortcuts::Command;

// One expected row of the shortcut table: the command, its raw string name and its binding as
// displayed.
struct ShortcutTableRow {
    Command command;
    const char *rawValue;
    const char *display;
};

// The whole table, in declaration order.
const ShortcutTableRow kShortcutTable[] = {
    {Command::newWindow, "newWindow", "Ctrl+Shift+N"},
    {Command::newTab, "newTab", "Ctrl+Shift+T"},
    {Command::duplicateTab, "duplicateTab", "Ctrl+Shift+D"},
    {Command::openFolder, "openFolder", "Ctrl+Shift+O"},
    {Command::closeTab, "closeTab", "Ctrl+Shift+W"},
    {Command::findOutput, "findOutput", "Ctrl+Shift+F"},
    {Command::restartSession, "restartSession", "Ctrl+Shift+R"},
    {Command::reconnect, "reconnect", "Ctrl+Shift+S"},
    {Command::previousTab, "previousTab", "Ctrl+PgUp"},
    {Command::nextTab, "nextTab", "Ctrl+PgDown"},
    {Command::renameTab, "renameTab", "Ctrl+Alt+Shift+T"},
    {Command::nameWindow, "nameWindow", "Ctrl+Alt+Shift+N"},
    {Command::focusInput, "focusInput", "Ctrl+Shift+L"},
    {Command::toggleKeyboardOwner, "toggleKeyboardOwner", "Ctrl+Shift+K"},
    {Command::interrupt, "interrupt", "Ctrl+Shift+X"},
    {Command::previousBlock, "previousBlock", "Ctrl+Shift+Up"},
    {Command::nextBlock, "nextBlock", "Ctrl+Shift+Down"},
    {Command::findInBlock, "findInBlock", "Ctrl+Alt+Shift+F"},
    {Command::toggleExplorer, "toggleExplorer", "Ctrl+Shift+E"},
    {Command::increaseFont, "increaseFont", "Ctrl++"},
    {Command::decreaseFont, "decreaseFont", "Ctrl+-"},
    {Command::resetFont, "resetFont", "Ctrl+0"},
    {Command::toggleAssistant, "toggleAssistant", "Ctrl+Shift+J"},
    {Command::toggleDestination, "toggleDestination", "Ctrl+Shift+A"},
    {Command::toggleAgent, "toggleAgent", "Ctrl+Shift+I"},
};

// Walks the table in order. It checks that allCommands lists the same commands in the same order,
// that each command converts to and from its raw value and displays as expected, and that its main
// shortcut is the first of its keys.
TEST(AppShortcuts, EveryCommandHasItsRowInLinuxNotation)
{
    ASSERT_EQ(shortcuts::allCommands().size(), std::size(kShortcutTable));
    for (std::size_t i = 0; i < std::size(kShortcutTable); ++i) {
        const ShortcutTableRow &row = kShortcutTable[i];
        SCOPED_TRACE(row.rawValue);
        EXPECT_EQ(shortcuts::allCommands()[i], row.command);
        EXPECT_EQ(shortcuts::rawValue(row.command), row.rawValue);
        EXPECT_EQ(shortcuts::command(QString::fromLatin1(row.rawValue)), row.command);
        EXPECT_EQ(shortcuts::display(row.command), row.display);
        EXPECT_EQ(shortcuts::keys(row.command).front(), shortcuts::shortcut(row.command));
    }
    // Lookup by raw value is case-sensitive, and unknown names such as quit give nullopt.
    EXPECT_EQ(shortcuts::command(u"NextTab"), std::nullopt) << "raw values are compared exactly";
    EXPECT_EQ(shortcuts::command(u"quit"), std::nullopt);

    // increaseFont has two bindings so that Ctrl with the unshifted plus key, which produces =,
    // also works.
    EXPECT_EQ(shortcuts::keys(Command::increaseFont),
              (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl++")), QKeySequence(QStringLiteral("Ctrl+="))}));
    EXPECT_EQ(shortcuts::display(*shortcuts::alternate(Command::nextTab)), "Ctrl+Tab");
    EXPECT_EQ(shortcuts::display(*shortcuts::alternate(Command::previousTab)), "Ctrl+Shift+Tab");
    // Only some commands have an alternate; newTab has none.
    EXPECT_EQ(shortcuts::alternate(Command::newTab), std::nullopt);
    EXPECT_EQ(shortcuts::display(shortcuts::quitShortcut()), "Ctrl+Shift+Q");
    EXPECT_EQ(shortcuts::display(shortcuts::settingsShortcut()), "Ctrl+,");
    EXPECT_EQ(shortcuts::helpText(QStringLiteral("Nova aba"), Command::newTab), "Nova aba · Ctrl+Shift+T");
    EXPECT_EQ(shortcuts::helpText(QStringLiteral("Nomear janela"), Command::nameWindow),
              "Nomear janela · Ctrl+Alt+Shift+N");
}

// Gathers every application binding into one map keyed by chord, then checks that each chord
// leaves the keys programs in the terminal need.
TEST(AppShortcuts, BindingsAreDistinctAndLeaveTheShellItsKeys)
{
    // Every binding that runs something: the table's, the Tab alternates,
    // Quit, and the terminal's own copy and paste.
    std::map<int, QString> taken;
    // Each binding must be a single chord. toCombined packs key and modifiers into one int, so
    // emplace fails on a second owner of the same chord, and the message names both owners.
    const auto take = [&](const QKeySequence &keys, const QString &owner) {
        ASSERT_EQ(keys.count(), 1) << owner.toStdString();
        const auto [it, added] = taken.emplace(keys[0].toCombined(), owner);
        EXPECT_TRUE(added) << keys.toString().toStdString() << ": " << owner.toStdString() << " and "
                           << it->second.toStdString();
    };
    for (const Command command : shortcuts::allCommands()) {
        for (const QKeySequence &keys : shortcuts::keys(command))
            take(keys, shortcuts::rawValue(command));
        if (const auto alternate = shortcuts::alternate(command))
            take(*alternate, shortcuts::rawValue(command) + QStringLiteral(" (Tab)"));
    }
    take(shortcuts::quitShortcut(), QStringLiteral("quit"));
    take(shortcuts::settingsShortcut(), QStringLiteral("settings"));
    // Copy and paste belong to the terminal and are listed so that no table binding can take them.
    take(QKeySequence(QStringLiteral("Ctrl+Shift+C")), QStringLiteral("terminal copy"));
    take(QKeySequence(QStringLiteral("Ctrl+Shift+V")), QStringLiteral("terminal paste"));

    for (const auto &[combined, owner] : taken) {
        const QKeyCombination chord = QKeyCombination::fromCombined(combined);
        const QString text = QKeySequence(chord).toString(QKeySequence::PortableText);
        SCOPED_TRACE(text.toStdString());
        const Qt::KeyboardModifiers mods = chord.keyboardModifiers();
        // Every chord needs Ctrl and none uses Meta. A letter also needs Shift, so Ctrl+T stays
        // free while Ctrl+Shift+T is allowed.
        EXPECT_TRUE(mods & Qt::ControlModifier) << "Alt and Shift alone belong to the programs";
        EXPECT_FALSE(mods & Qt::MetaModifier);
        const bool letter = chord.key() >= Qt::Key_A && chord.key() <= Qt::Key_Z;
        EXPECT_TRUE(!letter || (mods & Qt::ShiftModifier)) << "Ctrl+letter belongs to the shell";
        // The PortableText form must carry no macOS modifier or arrow glyphs, since the notation
        // is Linux.
        for (const QStringView glyph : {u"⌘", u"⇧", u"⌥", u"⌃", u"↑", u"↓", u"⇥"})
            EXPECT_FALSE(text.contains(glyph));
    }
}

// One key press and what it should give: the table command, if any, and whether matches claims it
// for the application.
struct ShortcutEventCase {
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::optional<Command> command;
    bool application;
};

TEST(AppShortcuts, KeyEventsFindTheirCommand)
{
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // The rows show how chords are normalised. Ctrl+Shift+= arrives as Key_Plus with Shift and
    // still means increaseFont, and the keypad flag is ignored for minus. Ctrl+Shift+comma arrives
    // as Key_Less and is typed, and Shift on Page Up is kept, so it is no tab switch. Quit and
    // settings are application keys with no table command.
    const ShortcutEventCase cases[] = {
        {"ctrl+shift+t", Qt::Key_T, ctrlShift, Command::newTab, true},
        {"ctrl+alt+shift+t", Qt::Key_T, ctrlShift | Qt::AltModifier, Command::renameTab, true},
        {"ctrl+page up", Qt::Key_PageUp, ctrl, Command::previousTab, true},
        {"ctrl+shift+up", Qt::Key_Up, ctrlShift, Command::previousBlock, true},
        {"ctrl++", Qt::Key_Plus, ctrl, Command::increaseFont, true},
        {"ctrl+= (plus without shift)", Qt::Key_Equal, ctrl, Command::increaseFont, true},
        {"ctrl+shift+= gives plus", Qt::Key_Plus, ctrlShift, Command::increaseFont, true},
        {"ctrl+keypad minus", Qt::Key_Minus, ctrl | Qt::KeypadModifier, Command::decreaseFont, true},
        {"ctrl+0", Qt::Key_0, ctrl, Command::resetFont, true},
        {"ctrl+shift+q quits", Qt::Key_Q, ctrlShift, std::nullopt, true},
        {"ctrl+comma opens the settings", Qt::Key_Comma, ctrl, std::nullopt, true},
        {"ctrl+shift+comma is typed", Qt::Key_Less, ctrlShift, std::nullopt, false},
        {"ctrl+t is the shell's", Qt::Key_T, ctrl, std::nullopt, false},
        {"ctrl+c", Qt::Key_C, ctrl, std::nullopt, false},
        {"ctrl+d", Qt::Key_D, ctrl, std::nullopt, false},
        {"ctrl+shift+c copies in the terminal", Qt::Key_C, ctrlShift, std::nullopt, false},
        {"ctrl+shift+v pastes in the terminal", Qt::Key_V, ctrlShift, std::nullopt, false},
        {"ctrl+shift+b is typed", Qt::Key_B, ctrlShift, std::nullopt, false},
        {"ctrl+up", Qt::Key_Up, ctrl, std::nullopt, false},
        {"ctrl+shift+page up keeps its shift", Qt::Key_PageUp, ctrlShift, std::nullopt, false},
        {"ctrl+meta+shift+t", Qt::Key_T, ctrlShift | Qt::MetaModifier, std::nullopt, false},
        {"ctrl+tab is the tab cycler's", Qt::Key_Tab, ctrl, std::nullopt, false},
    };
    // Each case builds a real key press event and checks both the command lookup and the
    // application test.
    for (const ShortcutEventCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(shortcuts::commandFor(&event), c.command);
        EXPECT_EQ(shortcuts::matches(&event), c.application);
    }
}

// The table installed as the terminals' rule, for one test.
class ApplicationChords
{
public:
    // Installs matches as the rule every TerminalWidget uses to decide which key presses go to the
    // application, and restores the previous rule when the test ends so that other tests keep
    // their own.
    ApplicationChords() : m_saved(engine::TerminalWidget::isApplicationShortcut)
    {
        engine::TerminalWidget::isApplicationShortcut = &shortcuts::matches;
    }
    ~ApplicationChords() { engine::TerminalWidget::isApplicationShortcut = m_saved; }

private:
    std::function<bool(const QKeyEvent *)> m_saved;
};

class ShortcutsAtTheTerminal : public SessionEnvironment
{
};

// A window whose focused terminal runs bash: each chord of the table runs its
// command; chords outside the table, Ctrl+C and Ctrl+D are the shell's even
// where a window action claims them.
TEST_F(ShortcutsAtTheTerminal, EachChordRunsItsCommandAndTheShellKeepsItsKeys)
{
    // Made before the window and session so the rule is in place when keys arrive. Being declared
    // first, it is destroyed after them.
    ApplicationChords chords;
    QMainWindow window;
    auto session = makeSession(QStringLiteral("/usr/bin/bash"));
    OVIXTerminalView *view = session->terminalView();
    window.setCentralWidget(view);

    // Each command gets an action with all its bindings that records the command when triggered,
    // so every key press can be traced to exactly what ran.
    std::vector<Command> ran;
    for (const Command command : shortcuts::allCommands()) {
        auto *action = new QAction(shortcuts::rawValue(command), &window);
        action->setShortcuts(shortcuts::keys(command));
        QObject::connect(action, &QAction::triggered, [&ran, command] { ran.push_back(command); });
        window.addAction(action);
    }
    int claimed = 0;
    // Binds keys the terminal must keep. Any trigger of this action means the terminal let one of
    // them through to the window.
    auto *claiming = new QAction(QStringLiteral("claims the shell's keys"), &window);
    claiming->setShortcuts({QKeySequence(QStringLiteral("Ctrl+C")), QKeySequence(QStringLiteral("Ctrl+D")),
                            QKeySequence(QStringLiteral("Ctrl+Shift+B")), QKeySequence(QStringLiteral("Ctrl+Shift+C"))});
    QObject::connect(claiming, &QAction::triggered, [&claimed] { ++claimed; });
    window.addAction(claiming);
    int settingsOpened = 0;
    auto *settings = new QAction(QStringLiteral("Ajustes…"), &window);
    settings->setShortcut(shortcuts::settingsShortcut());
    QObject::connect(settings, &QAction::triggered, [&settingsOpened] { ++settingsOpened; });
    window.addAction(settings);

    window.show();
    window.activateWindow();
    // The window must be active and the view focused before the shell starts, or the key clicks
    // would go elsewhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }));
    session->start();
    // On failure the message shows the screen text.
    ASSERT_TRUE(waitForPrompt(*session)) << viewText(*session).toStdString();

    for (const Command command : shortcuts::allCommands()) {
        for (const QKeySequence &keys : shortcuts::keys(command)) {
            SCOPED_TRACE(keys.toString().toStdString());
            ran.clear();
            // Each binding is one chord, so its first and only entry is sent; ran must then hold
            // just that command.
            QTest::keyClick(view, keys[0].key(), keys[0].keyboardModifiers());
            EXPECT_EQ(ran, std::vector<Command>{command});
        }
    }
    // Ctrl+comma is the settings shortcut, outside the table, and it also reaches the window.
    QTest::keyClick(view, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(settingsOpened, 1);
    ran.clear();
    // Ctrl+Shift+B is outside the table and Ctrl+Shift+C is the terminal's copy, so neither may
    // trigger the claiming action.
    for (const QKeyCombination chord : {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_B),
                                        QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C)})
        QTest::keyClick(view, chord.key(), chord.keyboardModifiers());
    EXPECT_EQ(claimed, 0);

    // With a program in front and the keyboard given to it, Ctrl+D ends cat
    // and Ctrl+C interrupts sleep: both reached the program's terminal. The
    // marker comes from the program's own process group, which then has the
    // terminal; the keyboard is given once the session has seen the command
    // start (which hands it back to the input bar).
    struct Story {
        const char *command;
        Qt::Key key;
        int exitCode;
    };
    const Story stories[] = {
        {"sh -c 'echo ready-$((6*7)); exec cat'", Qt::Key_D, 0},
        {"sh -c 'echo ready-$((6*8)); exec sleep 100'", Qt::Key_C, 130},
    };
    for (const Story &story : stories) {
        SCOPED_TRACE(story.command);
        // The shell computes 6*7 or 6*8, so ready-42 or ready-48 shows only in the program's
        // output and not in the echoed command. The first story gets 42.
        const QString marker = QStringLiteral("ready-%1").arg(&story == stories ? 42 : 48);
        ASSERT_TRUE(session->submit(QString::fromLatin1(story.command)));
        // Waits until the session reports a foreground program and the marker is on screen,
        // meaning the program is running.
        ASSERT_TRUE(waitUntil(
            [&] {
                return session->presentation() == TerminalPresentation::foreground
                       && viewText(*session).contains(marker);
            },
            kShellTimeoutMs));
        // Fails the test if the session refuses to give the terminal the keyboard.
        ASSERT_TRUE(session->focusTerminalByUser());
        // Counts the completed-command records so the wait below can see the record this key
        // produces.
        const std::size_t before = m_records.size();
        QTest::keyClick(view, story.key, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return m_records.size() > before; }, kShellTimeoutMs))
            << viewText(*session).toStdString();
        EXPECT_EQ(m_records.back().command, story.command);
        // cat ends normally on end of input, giving 0; sleep killed by SIGINT gives 130, which is
        // the shell's 128 plus signal number 2.
        EXPECT_EQ(m_records.back().exitCode, story.exitCode);
    }
    // The claiming action never fired and no table command ran, since ran was last cleared before
    // the Ctrl+Shift+B and C presses.
    EXPECT_EQ(claimed, 0);
    EXPECT_TRUE(ran.empty());
}

} // namespace
