#pragma once

#include "Support/Coroutine.h"

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ovix {

// One running task that several callers await: the first starts it, later
// ones join, and every one of them receives a copy of the same outcome (the
// single-flight refresh). Copies share the task; it runs to its end even when
// every copy is gone. Main thread only.
template <class T>
class SharedTask
{
public:
    SharedTask() = default;

    static SharedTask start(QCoro::Task<T> task)
    {
        SharedTask shared;
        shared.m_state = std::make_shared<State>();
        drive(std::move(task), shared.m_state);
        return shared;
    }

    bool isValid() const { return m_state != nullptr; }
    bool isFinished() const { return m_state && m_state->result.has_value(); }
    // The same running task (not merely an equal outcome).
    friend bool operator==(const SharedTask &a, const SharedTask &b) { return a.m_state == b.m_state; }

private:
    struct State {
        std::optional<T> result;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->result.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
        T await_resume() const { return *state->result; }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:

    static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        state->result.emplace(co_await std::move(task));
        // A waiter may start another shared task or drop its copy of this
        // one; the state is kept alive by this frame until all have run.
        auto waiters = std::exchange(state->waiters, {});
        for (auto waiter : waiters)
            waiter.resume();
    }

    std::shared_ptr<State> m_state;
};

} // namespace ovix
