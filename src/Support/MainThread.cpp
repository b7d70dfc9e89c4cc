/*
 * Queues jobs onto a context object's thread with Qt's queued invocation, and tells whether the
 * caller runs on the application object's thread.
 */
#include "Support/MainThread.h"

#include <QCoreApplication>
#include <QThread>

namespace ovix {

void postTo(QObject *context, std::function<void()> job)
{
    if (!context)
        return;
    QMetaObject::invokeMethod(context, std::move(job), Qt::QueuedConnection);
}

void postToMainThread(std::function<void()> job)
{
    postTo(QCoreApplication::instance(), std::move(job));
}

bool isMainThread()
{
    // False, not a crash, before the application object exists or after it is gone.
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace ovix
