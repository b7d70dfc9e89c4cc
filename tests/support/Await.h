#pragma once

#include <QCoro/QCoroTask>

#include <optional>
#include <type_traits>
#include <utility>

namespace ovix::test {

namespace detail {
template <class T>
QCoro::Task<std::optional<T>> holding(QCoro::Task<T> task)
{
    co_return co_await std::move(task);
}
} // namespace detail

// Runs the event loop until `task` ends and returns its result. Unlike
// QCoro::waitFor, the result needs no default constructor.
template <class T>
T await(QCoro::Task<T> &&task)
{
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(std::move(task));
    } else {
        return *QCoro::waitFor(detail::holding(std::move(task)));
    }
}

template <class T>
T await(QCoro::Task<T> &task)
{
    return await(std::move(task));
}

} // namespace ovix::test
