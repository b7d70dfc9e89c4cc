/*
 * Takes a strong reference to the process only for the write; returns false when a carriage return
 * is present or the process is gone.
 */
#include "Terminal/PTYResponseWriter.h"

namespace ovix {

bool PTYResponseWriter::write(const QByteArray &reply) const
{
    if (reply.contains('\r'))
        return false;
    const std::shared_ptr<engine::LocalProcess> process = m_process.lock();
    if (!process)
        return false;
    process->write(reply);
    return true;
}

} // namespace ovix
