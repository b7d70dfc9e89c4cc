#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace ovix {

// Runs `job` on the thread of `context` (the main thread for every model),
// after the current event has been handled. The job is dropped when `context`
// is destroyed before it runs, so a job never outlives its owner.
void postTo(QObject *context, std::function<void()> job);

// Same, with the application object as context.
void postToMainThread(std::function<void()> job);

bool isMainThread();

} // namespace ovix
