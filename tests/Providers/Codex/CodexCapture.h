#pragma once

#include "Providers/CodexError.h"
#include "Support/Coroutine.h"
#include "Support/Result.h"

#include <QJsonObject>

#include <memory>
#include <optional>

namespace ovix::test {

using CodexAnswer = Expected<QJsonObject, CodexError>;
using CodexAnswerSlot = std::shared_ptr<std::optional<CodexAnswer>>;

// Runs `task` on its own and puts its outcome into `slot`; the slot outlives
// the test body when the task ends after it.
inline QCoro::Task<> captureInto(QCoro::Task<CodexAnswer> task, CodexAnswerSlot slot)
{
    *slot = co_await std::move(task);
}

inline CodexAnswerSlot capture(QCoro::Task<CodexAnswer> task)
{
    auto slot = std::make_shared<std::optional<CodexAnswer>>();
    captureInto(std::move(task), slot);
    return slot;
}

} // namespace ovix::test
