#pragma once

#include "Support/Clock.h"

#include <QObject>

#include <functional>

namespace ovix {

// One pending delayed job bound to an owner: starting it again replaces the
// pending job, cancelling or destroying the task drops it, and it never runs
// after its owner is gone.
class DelayedTask
{
public:
    explicit DelayedTask(QObject *owner) : m_owner(owner) {}
    ~DelayedTask() { cancel(); }
    DelayedTask(const DelayedTask &) = delete;
    DelayedTask &operator=(const DelayedTask &) = delete;

    void start(Duration delay, std::function<void()> job);
    void cancel();
    bool isPending() const { return m_id != 0; }

private:
    QObject *m_owner;
    Clock *m_clock = nullptr;
    Clock::TimerId m_id = 0;
};

} // namespace ovix
