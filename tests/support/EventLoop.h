#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace ovix::test {

// Runs the event loop until `done` holds or `timeoutMs` passes; returns
// whether it held. Tests wait on markers with this, never on bare sleeps.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace ovix::test
