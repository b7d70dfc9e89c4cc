#include "Providers/CodexOutputReader.h"

#include <QSocketNotifier>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace ovix {

namespace {
constexpr qsizetype kReadChunk = 64 * 1024;
// Bounds one wake-up, so a chatty program cannot hold the event loop.
constexpr int kReadsPerWakeUp = 16;
} // namespace

void CodexOutputReader::DeleteLater::operator()(CodexOutputReader *reader) const
{
    reader->stop();
    reader->deleteLater();
}

CodexOutputReader::Handle CodexOutputReader::start(int descriptor, Handler handler)
{
    return Handle(new CodexOutputReader(descriptor, std::move(handler)));
}

CodexOutputReader::CodexOutputReader(int descriptor, Handler handler)
    : m_descriptor(descriptor)
    , m_handler(std::move(handler))
    , m_notifier(new QSocketNotifier(descriptor, QSocketNotifier::Read, this))
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
    connect(m_notifier, &QSocketNotifier::activated, this, &CodexOutputReader::readAvailable);
}

CodexOutputReader::~CodexOutputReader()
{
    stop();
}

void CodexOutputReader::stop()
{
    m_handler = {};
    if (m_descriptor < 0)
        return;
    m_notifier->setEnabled(false);
    ::close(m_descriptor);
    m_descriptor = -1;
}

void CodexOutputReader::readAvailable()
{
    QByteArray buffer(kReadChunk, Qt::Uninitialized);
    for (int reads = 0; reads < kReadsPerWakeUp && m_descriptor >= 0; ++reads) {
        const ssize_t count = ::read(m_descriptor, buffer.data(), std::size_t(buffer.size()));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // A copy: the handler may stop this reader and so drop its own slot.
        const Handler handler = m_handler;
        if (count <= 0) {
            // The end of the output (or a pipe that can no longer be read).
            stop();
            if (handler)
                handler(QByteArray());
            return;
        }
        if (handler)
            handler(QByteArray(buffer.constData(), count));
    }
}

} // namespace ovix
