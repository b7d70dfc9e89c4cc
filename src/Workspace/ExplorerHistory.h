#pragma once

#include <QString>
#include <QStringList>

namespace ovix {

// The folders a tab's local explorer left and came back from, as a browser
// keeps them. Not saved with the window state: a restored tab starts empty.
// A plain value, held by its tab on the main thread.
struct ExplorerHistory {
    static constexpr qsizetype kBackLimit = 50;

    QStringList back;    // the last element is the most recent departure
    QStringList forward; // the last element is the nearest one

    // The explorer leaves `folder` for a new one: `folder` ends `back` (once,
    // however often it is left in a row), the oldest departures beyond the
    // limit go, and the way forward is gone.
    void visit(const QString &folder);

    friend bool operator==(const ExplorerHistory &, const ExplorerHistory &) = default;
};

} // namespace ovix
