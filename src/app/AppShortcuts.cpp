/*
 * Maps each Command to a name and a Linux key chord through one constant table whose row order
 * equals the enumeration's values, and answers lookups in both directions. Command-to-row lookups
 * index the table directly, which a compile-time check keeps sound, while name and key lookups
 * scan it. Key events are first reduced by chord(), then matched against the rows plus the extra
 * Ctrl+= for increaseFont, with a second try that drops Shift when it only produced a symbol. Quit
 * and Settings sit outside the table and are added only by matches().
 */
#include "app/AppShortcuts.h"

#include <QChar>
#include <QKeyEvent>

#include <array>

namespace ovix::app::AppShortcuts {

namespace {

// One binding; its position in kShortcutRows must equal the command's numeric value.
struct ShortcutRow {
    Command command;
    const char *name;
    QKeyCombination keys;
};

constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrlAltShift = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;

// GNOME Terminal and Konsole habits where the design's Command-key chords
// would clash or stand for something else on Linux: PageUp/PageDown cycle
// tabs, Ctrl with + - 0 zooms, and renaming takes Ctrl+Alt+Shift.
constexpr std::array<ShortcutRow, kCommandCount> kShortcutRows{{
    {Command::newWindow, "newWindow", QKeyCombination(kCtrlShift, Qt::Key_N)},
    {Command::newTab, "newTab", QKeyCombination(kCtrlShift, Qt::Key_T)},
    {Command::duplicateTab, "duplicateTab", QKeyCombination(kCtrlShift, Qt::Key_D)},
    {Command::openFolder, "openFolder", QKeyCombination(kCtrlShift, Qt::Key_O)},
    {Command::closeTab, "closeTab", QKeyCombination(kCtrlShift, Qt::Key_W)},
    {Command::findOutput, "findOutput", QKeyCombination(kCtrlShift, Qt::Key_F)},
    {Command::restartSession, "restartSession", QKeyCombination(kCtrlShift, Qt::Key_R)},
    {Command::reconnect, "reconnect", QKeyCombination(kCtrlShift, Qt::Key_S)},
    {Command::previousTab, "previousTab", QKeyCombination(Qt::ControlModifier, Qt::Key_PageUp)},
    {Command::nextTab, "nextTab", QKeyCombination(Qt::ControlModifier, Qt::Key_PageDown)},
    {Command::renameTab, "renameTab", QKeyCombination(kCtrlAltShift, Qt::Key_T)},
    {Command::nameWindow, "nameWindow", QKeyCombination(kCtrlAltShift, Qt::Key_N)},
    {Command::focusInput, "focusInput", QKeyCombination(kCtrlShift, Qt::Key_L)},
    {Command::toggleKeyboardOwner, "toggleKeyboardOwner", QKeyCombination(kCtrlShift, Qt::Key_K)},
    {Command::interrupt, "interrupt", QKeyCombination(kCtrlShift, Qt::Key_X)},
    {Command::previousBlock, "previousBlock", QKeyCombination(kCtrlShift, Qt::Key_Up)},
    {Command::nextBlock, "nextBlock", QKeyCombination(kCtrlShift, Qt::Key_Down)},
    {Command::findInBlock, "findInBlock", QKeyCombination(kCtrlAltShift, Qt::Key_F)},
    {Command::toggleExplorer, "toggleExplorer", QKeyCombination(kCtrlShift, Qt::Key_E)},
    {Command::increaseFont, "increaseFont", QKeyCombination(Qt::ControlModifier, Qt::Key_Plus)},
    {Command::decreaseFont, "decreaseFont", QKeyCombination(Qt::ControlModifier, Qt::Key_Minus)},
    {Command::resetFont, "resetFont", QKeyCombination(Qt::ControlModifier, Qt::Key_0)},
    {Command::toggleAssistant, "toggleAssistant", QKeyCombination(kCtrlShift, Qt::Key_J)},
    {Command::toggleDestination, "toggleDestination", QKeyCombination(kCtrlShift, Qt::Key_A)},
    {Command::toggleAgent, "toggleAgent", QKeyCombination(kCtrlShift, Qt::Key_I)},
}};

// A second increaseFont binding kept out of the rows, so shortcut() and display() show only Ctrl++
// while keys() and commandFor() still accept Ctrl+=.
constexpr QKeyCombination kIncreaseFontUnshifted(Qt::ControlModifier, Qt::Key_Equal);
// Quit and Settings have no Command, so only matches() and their own accessors see them.
constexpr QKeyCombination kQuit(kCtrlShift, Qt::Key_Q);
// Ctrl+comma, as in most Linux applications with a preferences window.
constexpr QKeyCombination kSettings(Qt::ControlModifier, Qt::Key_Comma);

// rowOf() indexes by the command's value, so a row out of order would hand out another command's
// keys; for example nextTab (value 9) placed at index 8 fails this check and the build.
constexpr bool rowsFollowTheEnumeration()
{
    for (std::size_t i = 0; i < kShortcutRows.size(); ++i) {
        if (std::size_t(kShortcutRows[i].command) != i)
            return false;
    }
    return true;
}
static_assert(rowsFollowTheEnumeration());

// Built at compile time so allCommands() can return a span over static storage in enumeration
// order.
constexpr std::array<Command, kCommandCount> commandList()
{
    std::array<Command, kCommandCount> list{};
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i] = kShortcutRows[i].command;
    return list;
}
constexpr std::array<Command, kCommandCount> kCommands = commandList();

// Valid for every enumerator, since the table has kCommandCount rows numbered 0 to 24.
const ShortcutRow &rowOf(Command command)
{
    return kShortcutRows[std::size_t(command)];
}

// Shift that produced a symbol is part of the character, not of the chord.
bool isShiftedSymbol(QKeyCombination combination)
{
    // The upper bound leaves out Qt's special keys, whose codes lie above 0xffff, so Ctrl+Shift+Up
    // keeps its Shift and still means previousBlock.
    const int key = combination.key();
    return (combination.keyboardModifiers() & Qt::ShiftModifier) && key > Qt::Key_Space && key <= 0xffff
           && !QChar(char16_t(key)).isLetter();
}

} // namespace

std::span<const Command> allCommands()
{
    return kCommands;
}

QString rawValue(Command command)
{
    return QString::fromLatin1(rowOf(command).name);
}

// Case-sensitive linear scan; an unknown or empty name gives nullopt.
std::optional<Command> command(QStringView rawValue)
{
    for (const ShortcutRow &row : kShortcutRows) {
        if (rawValue == QLatin1StringView(row.name))
            return row.command;
    }
    return std::nullopt;
}

QKeySequence shortcut(Command command)
{
    return QKeySequence(rowOf(command).keys);
}

// Shortcut first, as QAction::setShortcuts treats the first entry as the primary one.
QList<QKeySequence> keys(Command command)
{
    QList<QKeySequence> list{shortcut(command)};
    if (command == Command::increaseFont)
        list.append(QKeySequence(kIncreaseFontUnshifted));
    return list;
}

// These chords are not rows, so commandFor() and matches() never report them; callers bind them on
// their own.
std::optional<QKeySequence> alternate(Command command)
{
    switch (command) {
    case Command::previousTab:
        return QKeySequence(QKeyCombination(kCtrlShift, Qt::Key_Tab));
    case Command::nextTab:
        return QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Tab));
    default:
        return std::nullopt;
    }
}

QKeySequence quitShortcut()
{
    return QKeySequence(kQuit);
}

QKeySequence settingsShortcut()
{
    return QKeySequence(kSettings);
}

QString display(const QKeySequence &keys)
{
    // Portable text is never translated, so help texts read as menus do
    // whatever translations are loaded.
    return keys.toString(QKeySequence::PortableText);
}

QString display(Command command)
{
    return display(shortcut(command));
}

QString helpText(const QString &title, Command command)
{
    return title + QStringLiteral(" · ") + display(command);
}

QKeyCombination chord(const QKeyEvent *event)
{
    // Dropping KeypadModifier lets keypad + and - match Ctrl++ and Ctrl+-.
    const Qt::KeyboardModifiers counted = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
    Qt::KeyboardModifiers modifiers = event->modifiers() & counted;
    int key = event->key();
    // Shift+Tab arrives as Key_Backtab; turning it into Shift+Tab lets it compare equal to
    // Ctrl+Shift+Tab.
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
    }
    return QKeyCombination(modifiers, Qt::Key(key));
}

std::optional<Command> commandFor(const QKeyEvent *event)
{
    const QKeyCombination pressed = chord(event);
    // Looks in the rows first, then at Ctrl+=, which belongs to no row.
    const auto find = [](QKeyCombination wanted) -> std::optional<Command> {
        for (const ShortcutRow &row : kShortcutRows) {
            if (row.keys == wanted)
                return row.command;
        }
        if (wanted == kIncreaseFontUnshifted)
            return Command::increaseFont;
        return std::nullopt;
    };
    if (const auto found = find(pressed))
        return found;
    // Example: on a US layout Ctrl+Shift+= arrives as Ctrl+Shift+Plus. No row matches, and Plus is
    // not a letter, so Shift is dropped and Ctrl+Plus finds increaseFont. Letters keep their
    // Shift, so Ctrl+Shift+T is never read as Ctrl+T.
    if (isShiftedSymbol(pressed))
        return find(QKeyCombination(pressed.keyboardModifiers() & ~Qt::ShiftModifier, pressed.key()));
    return std::nullopt;
}

// Checks the table first, then compares the chord exactly, Shift included, against Quit and
// Settings.
bool matches(const QKeyEvent *event)
{
    if (commandFor(event))
        return true;
    const QKeyCombination pressed = chord(event);
    return pressed == kQuit || pressed == kSettings;
}

} // namespace ovix::app::AppShortcuts
