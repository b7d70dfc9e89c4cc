#pragma once

#include <QObject>
#include <QString>

namespace ovix {

// The one switch "explorerShowsHiddenFiles" (a Bool in the user's defaults,
// false when missing), written by the explorer panel's checkbox and the
// window menu's item. The defaults have no change signal, so both go
// through this object and hear each other. Main thread only.
class ExplorerHiddenFiles final : public QObject
{
    Q_OBJECT

public:
    static inline const QString kKey = QStringLiteral("explorerShowsHiddenFiles");

    static ExplorerHiddenFiles &shared();

    // Read from the defaults on every call, so a test's fresh defaults
    // count at once.
    bool shown() const;
    void setShown(bool shown);

signals:
    void shownChanged(bool shown);

private:
    ExplorerHiddenFiles() = default;
};

} // namespace ovix
