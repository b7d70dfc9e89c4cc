#pragma once

#include <QDateTime>
#include <QObject>

#include <optional>

namespace ovix {

// The update framework behind the updater: it finds, verifies, downloads and
// installs new versions, keeps its two settings itself and shows its own
// windows for a check the user asked for. Main thread only.
class UpdateController : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    virtual bool automaticallyInstalls() const = 0;
    virtual void setAutomaticallyInstalls(bool on) = 0;
    // Whether a check could start now (none is running, the framework is up).
    virtual bool canCheckForUpdates() const = 0;
    virtual std::optional<QDateTime> lastCheckDate() const = 0;
    // A check the user asked for, with the framework's own messages.
    virtual void checkForUpdates() = 0;
    // A quiet check: nothing is shown when there is nothing new.
    virtual void checkInBackground() = 0;

signals:
    void canCheckForUpdatesChanged(bool canCheck);
};

} // namespace ovix
