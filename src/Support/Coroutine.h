#pragma once

#include <QCoro/QCoroTask>

// Asynchronous work on the main thread is written as QCoro coroutines
// (QCoro::Task<T>), with Cancellation, OneShot, SharedTask and delayFor from
// this folder for what QCoro lacks. Every coroutine of ours keeps three
// habits, each the cure of a fault met with QCoro 0.8 and g++ 12:
//
// - `co_return m_member;` moves out of the member (QCoro's Task passes an
//   lvalue on with std::move), so a value that must stay is returned as a
//   copy: `co_return QString(m_token);`.
// - No conditional expression that builds an object inside a co_await
//   expression: g++ 12 destroys that temporary twice. Build it in a local,
//   then await.
// - A lambda that captures is never itself a coroutine: its captures die with
//   the closure while the coroutine still runs. Pass values as parameters.
//
// Log macros stay out of coroutine bodies too: their local of an internal
// type would land in the frame (-Wsubobject-linkage); log from a plain
// function instead.
