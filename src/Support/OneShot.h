#pragma once

#include <QtGlobal>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace ovix {

// A result delivered once by a callback (a finished signal, a timer, a
// cancellation) to the one coroutine that awaits it. Copies share the same
// result, so the callback keeps a copy while the coroutine awaits another.
// `complete` must be called exactly once; a second call is a fault of ours,
// asserted in debug builds and ignored otherwise, so a waiter never resumes
// twice. Main thread only.
//
//     OneShot<int> done;
//     connect(job, &Job::finished, [done](int status) { done.complete(status); });
//     const int status = co_await done;
template <class T>
class OneShot
{
public:
    OneShot() : m_state(std::make_shared<State>()) {}

    void complete(T value) const
    {
        Q_ASSERT_X(!m_state->value, "OneShot::complete", "completed twice");
        if (m_state->value)
            return;
        m_state->value.emplace(std::move(value));
        if (auto waiter = std::exchange(m_state->waiter, {}))
            waiter.resume();
    }
    // For callbacks that may race (a result against a cancellation): the
    // first one wins, the later ones do nothing.
    void completeIfPending(T value) const
    {
        if (!m_state->value)
            complete(std::move(value));
    }
    bool isDone() const { return m_state->value.has_value(); }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

public:
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) noexcept
        {
            Q_ASSERT_X(!state->waiter, "OneShot", "awaited twice");
            state->waiter = waiter;
        }
        T await_resume() { return std::move(*state->value); }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace ovix
