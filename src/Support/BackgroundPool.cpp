#include "Support/BackgroundPool.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace ovix {

namespace {

QThreadPool &pool()
{
    static QThreadPool workers;
    return workers;
}

// As Qt does for its own pool: the jobs end while the application object
// still exists, since their answers are posted to it.
void finishJobs()
{
    pool().clear();
    pool().waitForDone();
}

} // namespace

QThreadPool &backgroundPool()
{
    static const bool finishedAtExit = [] {
        qAddPostRoutine(finishJobs);
        return true;
    }();
    Q_UNUSED(finishedAtExit);
    return pool();
}

} // namespace ovix
