#pragma once

#include "app/AppShortcuts.h"

#include <QObject>

#include <functional>
#include <optional>

class QKeyEvent;
class QMainWindow;

namespace ovix::app {

// Ctrl+Tab and Ctrl+Shift+Tab switch the tabs of the main window the
// keyboard is in, wherever its focus is (the terminal included, which would
// otherwise take Tab for its program). An event filter on the application,
// so it sees keys before any widget; main thread only. Keys of other
// windows (settings, dialogs, popups) go on as usual.
class TabCycleKeys final : public QObject
{
    Q_OBJECT

public:
    // Installs itself on the application at once and removes itself when
    // destroyed.
    explicit TabCycleKeys(QObject *parent = nullptr);
    ~TabCycleKeys() override;

    // Called with the main window whose tabs to switch. Without a callback
    // the key goes on as usual.
    std::function<void(QMainWindow *window)> previousTab;
    std::function<void(QMainWindow *window)> nextTab;

    // Which of the two commands the event's chord is: exactly Ctrl+Tab or
    // Ctrl+Shift+Tab (Qt reports the latter as Backtab); any other modifier
    // makes it neither.
    static std::optional<AppShortcuts::Command> command(const QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace ovix::app
