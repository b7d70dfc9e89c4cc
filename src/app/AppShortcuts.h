#pragma once

#include <QKeyCombination>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <span>

class QKeyEvent;

// The application's one constant table of keyboard shortcuts: each command
// with its Linux binding. Ctrl+Shift stands in for the design's Command key;
// plain Ctrl+letter and Alt+letter stay the shell's. Read-only data, so any
// thread may read it; the key-event functions run where the events do, on
// the main thread.
namespace ovix::app::AppShortcuts {

// In declaration order; rawValue() gives each case's name.
enum class Command : std::uint8_t {
    newWindow,
    newTab,
    duplicateTab,
    openFolder,
    closeTab,
    findOutput,
    restartSession,
    reconnect,
    previousTab,
    nextTab,
    renameTab,
    nameWindow,
    focusInput,
    toggleKeyboardOwner,
    interrupt,
    previousBlock,
    nextBlock,
    findInBlock,
    toggleExplorer,
    increaseFont,
    decreaseFont,
    resetFont,
    toggleAssistant,
    toggleDestination,
    toggleAgent,
};

inline constexpr int kCommandCount = 25;

std::span<const Command> allCommands();

// The case name ("nextTab"); command() takes it back, compared exactly.
QString rawValue(Command command);
std::optional<Command> command(QStringView rawValue);

// The command's binding, the one menus show.
QKeySequence shortcut(Command command);
// Every binding that runs the command, its shortcut first: what a QAction
// carries (QAction::setShortcuts). Only increaseFont has a second (Ctrl+=,
// the same key without Shift on most layouts).
QList<QKeySequence> keys(Command command);
// The Tab-key bindings of previousTab (Ctrl+Shift+Tab) and nextTab
// (Ctrl+Tab), which no menu carries; none for the other commands.
std::optional<QKeySequence> alternate(Command command);

// The platform's Quit item keeps this binding; the terminal lets it through
// like the table's.
QKeySequence quitShortcut();
// The settings window's item, let through the same way.
QKeySequence settingsShortcut();

// A binding in Linux notation, "Ctrl+Shift+T", as menus show it.
QString display(const QKeySequence &keys);
QString display(Command command);
// "Nova aba · Ctrl+Shift+T": a title with the command's binding, for
// tooltips and help texts.
QString helpText(const QString &title, Command command);

// The chord of a key event as bindings are written: Backtab is Shift+Tab,
// and only Ctrl, Shift, Alt and Meta count.
QKeyCombination chord(const QKeyEvent *event);
// The command whose keys() the event is. Shift that only typed a symbol
// (Ctrl+Shift+= gives Ctrl++ on a US layout) does not get in the way.
std::optional<Command> commandFor(const QKeyEvent *event);
// Whether the event is one of the application's chords: a command of the
// table or Quit. The terminals let exactly these through.
bool matches(const QKeyEvent *event);

} // namespace ovix::app::AppShortcuts
