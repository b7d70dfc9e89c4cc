#include "app/TabCycleKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>

namespace ovix::app {

TabCycleKeys::TabCycleKeys(QObject *parent) : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

TabCycleKeys::~TabCycleKeys()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

std::optional<AppShortcuts::Command> TabCycleKeys::command(const QKeyEvent *event)
{
    const QKeySequence pressed(AppShortcuts::chord(event));
    for (const AppShortcuts::Command candidate : {AppShortcuts::Command::previousTab, AppShortcuts::Command::nextTab}) {
        if (AppShortcuts::alternate(candidate) == pressed)
            return candidate;
    }
    return std::nullopt;
}

bool TabCycleKeys::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    // Key events reach the window handle first and then the focused widget:
    // the widget tells which window the keyboard is in.
    if (!watched->isWidgetType())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const std::optional<AppShortcuts::Command> found = command(key);
    if (!found)
        return false;
    auto *window = qobject_cast<QMainWindow *>(static_cast<QWidget *>(watched)->window());
    const auto &callback = *found == AppShortcuts::Command::nextTab ? nextTab : previousTab;
    if (!window || !callback)
        return false;
    // No window shortcut and no terminal may claim the chord first.
    key->accept();
    if (type == QEvent::KeyPress)
        callback(window);
    return true;
}

} // namespace ovix::app
