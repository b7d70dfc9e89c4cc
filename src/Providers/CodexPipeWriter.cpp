/*
 * Runs the writer on the Codex program's input and gives its failures their user texts. enqueue,
 * cancel and the counters change the shared Core under its lock and signal an eventfd. A thread of
 * the writer's own moves accepted messages from the inbox to its pending queue and writes them in
 * bounded rounds. The Core is shared by the handle and the thread, so it outlives whichever ends
 * first. Once terminal is set, each later enqueue returns it and the thread drops what it holds.
 * finish is the one place that closes the pipe and may call the failure handler.
 */
#include "Providers/CodexPipeWriter.h"

#include <cerrno>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ovix {

QString CodexPipeFailure::description() const
{
    switch (m_kind) {
    case Kind::Posix:
        return QStringLiteral("Não foi possível enviar a solicitação ao Codex. Tente conectar novamente.");
    case Kind::Closed:
        return QStringLiteral("O Codex está desconectado.");
    case Kind::Backpressure:
        // The limits named in this text are fixed words; the real limits are the ones passed to
        // create.
        return QStringLiteral("A fila local de envio ao Codex está cheia (128 MiB ou 64 mensagens). "
                              "Aguarde e tente novamente.");
    case Kind::TooLarge:
        return QStringLiteral("O envio excede o limite local de tamanho do Codex (128 MiB). Reduza os "
                              "anexos/contexto ou inicie uma nova conversa. Seu rascunho foi preservado.");
    }
    // Reached only if m_kind holds a value outside the enum.
    return {};
}

struct CodexPipeWriter::Core {
    Core(int fd, int wakeFd, qint64 bytes, qint64 messages, FailureHandler handler)
        : maxBufferedBytes(bytes)
        , maxBufferedMessages(messages)
        , descriptor(fd)
        , wake(wakeFd)
        , onFailure(std::move(handler))
    {
    }
    ~Core()
    {
        if (descriptor >= 0)
            ::close(descriptor);
        ::close(wake);
    }

    // Guards everything up to the thread's own fields below.
    mutable std::mutex lock;
    // Once set, enqueue returns this failure for every later message and the thread drops whatever
    // reaches its inbox.
    std::optional<CodexPipeFailure> terminal; // set once, never cleared
    // Counts every accepted message until it is completely written, so it covers both inbox and
    // pending and not only the inbox.
    qint64 bufferedBytes = 0;
    qint64 bufferedMessages = 0;
    std::deque<QByteArray> inbox; // accepted, not yet taken by the thread
    bool stopRequested = false;   // cancel() or destruction
    const qint64 maxBufferedBytes;
    const qint64 maxBufferedMessages;

    // The writer thread's own; the descriptor is closed by it at the end.
    int descriptor;
    // An eventfd whose counter is incremented by any thread to interrupt the thread's poll. It is
    // never written by the pipe.
    const int wake;
    std::deque<QByteArray> pending;
    // Bytes of pending.front() already written. It is reset to 0 each time the front message is
    // retired.
    qint64 offset = 0;
    // Makes finish run only once, even though run, drain and poll errors can all reach it.
    bool finished = false;
    FailureHandler onFailure;

    void wakeThread() const
    {
        const std::uint64_t one = 1;
        // Eventfd writes only fail if the counter would overflow, and an already high counter
        // wakes the poll anyway, so the result is ignored.
        [[maybe_unused]] const ssize_t ignored = ::write(wake, &one, sizeof one);
    }

    void run();
    void drain();
    void retireFront();
    void finish(std::optional<CodexPipeFailure> failure);
};

void CodexPipeWriter::Core::run()
{
    for (;;) {
        bool stop;
        {
            // Everything shared is read or moved in a single locked step, so a message accepted
            // after this point waits for the next pass.
            std::lock_guard guard(lock);
            stop = stopRequested;
            // Messages accepted before a cancel are dropped here instead of being written.
            if (terminal)
                inbox.clear();
            while (!inbox.empty()) {
                pending.push_back(std::move(inbox.front()));
                inbox.pop_front();
            }
        }
        if (stop) {
            finish(std::nullopt);
            return;
        }

        pollfd fds[2] = {{wake, POLLIN, 0}, {descriptor, POLLOUT, 0}};
        // With nothing pending, only the eventfd is polled. Watching POLLOUT on an always-writable
        // pipe would otherwise make the loop spin.
        const nfds_t count = pending.empty() ? 1 : 2;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            finish(CodexPipeFailure::posix(errno));
            return;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t counter;
            // Reading resets the eventfd counter to zero, so the next poll blocks until a new
            // signal arrives.
            [[maybe_unused]] const ssize_t ignored = ::read(wake, &counter, sizeof counter);
        }
        // Any revents counts, including POLLERR or POLLHUP. The write in drain then fails and
        // reports the real error, for example EPIPE once the reader is gone.
        if (count == 2 && fds[1].revents) {
            drain();
            if (finished)
                return;
        }
    }
}

void CodexPipeWriter::Core::retireFront()
{
    // The counters go down only when a message is completely written. A message that is half
    // written still counts against the limits.
    const qint64 length = pending.front().size();
    pending.pop_front();
    offset = 0;
    std::lock_guard guard(lock);
    bufferedBytes -= length;
    bufferedMessages -= 1;
}

void CodexPipeWriter::Core::drain()
{
    // A round stops at kRoundBytes or kRoundCalls. For example, a 200,000-byte message needs at
    // least four rounds: three full rounds of 65,536 bytes, then 3,392 bytes. Between rounds the
    // loop polls again and takes in new messages or a cancel.
    qint64 bytesLeft = kRoundBytes;
    int callsLeft = kRoundCalls;
    while (!pending.empty() && bytesLeft > 0 && callsLeft > 0) {
        bool stop;
        {
            std::lock_guard guard(lock);
            // Checked before every write, so a cancel or destruction stops within a single write
            // call.
            stop = terminal.has_value() || stopRequested;
        }
        if (stop) {
            // Cancelled or destroyed while writing: stop quietly.
            finish(std::nullopt);
            return;
        }
        const QByteArray &front = pending.front();
        if (offset == front.size()) {
            // Nothing left of it (an empty message needs no write at all).
            retireFront();
            continue;
        }
        const qint64 length = std::min(front.size() - offset, bytesLeft);
        --callsLeft;
        // The descriptor is non-blocking, so a short write only moves offset forward and the rest
        // goes in the next iteration or round.
        const ssize_t written = ::write(descriptor, front.constData() + offset, std::size_t(length));
        if (written > 0) {
            offset += written;
            bytesLeft -= written;
            if (offset == front.size())
                retireFront();
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // A zero return from write is treated as EIO so the handler still receives a nonzero error
        // number.
        finish(CodexPipeFailure::posix(written < 0 ? errno : EIO));
        return;
    }
}

void CodexPipeWriter::Core::finish(std::optional<CodexPipeFailure> failure)
{
    if (finished)
        return;
    finished = true;
    std::optional<CodexPipeFailure> report;
    {
        std::lock_guard guard(lock);
        if (!terminal) {
            // A quiet stop, that is cancel, destruction or a cancel seen in drain, leaves Closed
            // for later enqueue calls and sets no report. The report is set only when this call
            // records a real failure first.
            terminal = failure.value_or(CodexPipeFailure::closed());
            report = failure;
        }
        bufferedBytes = 0;
        bufferedMessages = 0;
        inbox.clear();
    }
    pending.clear();
    offset = 0;
    // The handler is moved out before the call, so it runs at most once and outside the lock. It
    // runs after the descriptor is closed, and any later finish does nothing.
    FailureHandler handler = std::exchange(onFailure, {});
    ::close(descriptor);
    // Setting -1 keeps the Core destructor from closing this descriptor again.
    descriptor = -1;
    if (report && handler)
        handler(*report);
}

Expected<std::unique_ptr<CodexPipeWriter>, CodexPipeFailure>
CodexPipeWriter::create(int descriptor, qint64 maxBufferedBytes, qint64 maxBufferedMessages, FailureHandler onFailure)
{
    // A limit of 0 would refuse every message, including empty ones.
    Q_ASSERT(maxBufferedBytes >= 1 && maxBufferedMessages >= 1);
    // The duplicate belongs to the Core alone, so the caller's descriptor and its flags stay the
    // caller's own. Because the flag is on the duplicate, it is not inherited by children spawned
    // later.
    const int duplicate = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0)
        return Unexpected(CodexPipeFailure::posix(errno));
    // Without a reader a write fails with EPIPE rather than raising SIGPIPE,
    // since the process ignores that signal.
    const int flags = ::fcntl(duplicate, F_GETFL);
    // O_NONBLOCK is set on the open file description, so the caller's descriptor for the same pipe
    // also becomes non-blocking.
    if (flags < 0 || ::fcntl(duplicate, F_SETFL, flags | O_NONBLOCK) < 0) {
        const int error = errno;
        ::close(duplicate);
        return Unexpected(CodexPipeFailure::posix(error));
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        const int error = errno;
        ::close(duplicate);
        return Unexpected(CodexPipeFailure::posix(error));
    }
    // The Core is built only after every system call has succeeded, so each failure path above has
    // to close only what it opened itself.
    auto core = std::make_shared<Core>(duplicate, wake, maxBufferedBytes, maxBufferedMessages, std::move(onFailure));
    return std::unique_ptr<CodexPipeWriter>(new CodexPipeWriter(std::move(core)));
}

CodexPipeWriter::CodexPipeWriter(std::shared_ptr<Core> core)
    : m_core(std::move(core))
    // The thread keeps the core alive, so a writer destroyed from inside its
    // own failure handler cannot pull it away.
    , m_thread([core = m_core] { core->run(); })
{
}

CodexPipeWriter::~CodexPipeWriter()
{
    {
        // The flag is set before the wake, so the woken thread is certain to see it on its next
        // pass.
        std::lock_guard guard(m_core->lock);
        m_core->stopRequested = true;
    }
    m_core->wakeThread();
    // When the writer is destroyed on its own thread, that thread cannot join itself. Detaching
    // lets run return later with the Core still held by the lambda.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

Expected<void, CodexPipeFailure> CodexPipeWriter::enqueue(QByteArray message)
{
    std::lock_guard guard(m_core->lock);
    if (m_core->terminal)
        return Unexpected(*m_core->terminal);
    const qint64 length = message.size();
    // Checked before backpressure: a message that could never fit gets TooLarge, even when the
    // backlog is empty.
    if (length > m_core->maxBufferedBytes)
        return Unexpected(CodexPipeFailure::tooLarge());
    // The remaining room is computed as a subtraction to avoid overflow. For example, with a limit
    // of 100, 70 bytes buffered and a 40-byte message, 40 > 30 gives Backpressure.
    if (m_core->bufferedMessages >= m_core->maxBufferedMessages
        || length > m_core->maxBufferedBytes - m_core->bufferedBytes)
        return Unexpected(CodexPipeFailure::backpressure());
    m_core->bufferedMessages += 1;
    m_core->bufferedBytes += length;
    // Appended under the lock, so the thread takes messages in the order
    // they were accepted.
    m_core->inbox.push_back(std::move(message));
    m_core->wakeThread();
    return {};
}

void CodexPipeWriter::cancel()
{
    std::lock_guard guard(m_core->lock);
    if (m_core->terminal)
        return;
    // terminal is set here, not in the thread, so an enqueue that follows at once is refused with
    // Closed even before the thread wakes.
    m_core->terminal = CodexPipeFailure::closed();
    m_core->stopRequested = true;
    m_core->wakeThread();
}

qint64 CodexPipeWriter::bufferedMessages() const
{
    std::lock_guard guard(m_core->lock);
    return m_core->bufferedMessages;
}

qint64 CodexPipeWriter::bufferedBytes() const
{
    std::lock_guard guard(m_core->lock);
    return m_core->bufferedBytes;
}

} // namespace ovix
