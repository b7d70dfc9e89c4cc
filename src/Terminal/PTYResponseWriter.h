#pragma once

#include "Engine/LocalProcess.h"

#include <QByteArray>

#include <memory>

namespace ovix {

// Writes the emulator's replies (device attributes, status reports) straight
// to the child from the feeding thread. What it declines goes through the
// view's main-thread send path, where the session treats it like keys.
class PTYResponseWriter
{
public:
    explicit PTYResponseWriter(std::weak_ptr<engine::LocalProcess> process) : m_process(std::move(process)) {}

    // False without writing when the reply holds a carriage return (the
    // session must see it, as it could submit a line) or the process is gone.
    bool write(const QByteArray &reply) const;

private:
    const std::weak_ptr<engine::LocalProcess> m_process;
};

} // namespace ovix
