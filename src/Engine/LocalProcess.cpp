#include "Engine/LocalProcess.h"
#include "Engine/LocalProcessChild.h"
#include "Support/Log.h"
#include "Support/MainThread.h"
#include "Support/SystemErrorText.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ovix::engine {

using child::ChildCommand;
using child::ChildPlan;
using child::ChildReport;
using child::ChildStep;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 64 * 1024;
// Read in one wake before the loop looks at writes and the child again.
constexpr std::size_t kReadPerWake = 1024 * 1024;
constexpr std::size_t kWriteQueueLimit = 64 * 1024 * 1024;
// Small writes are merged into queue blocks of this size.
constexpr std::size_t kQueueBlock = 64 * 1024;
// What is still readable when the child ends is drained up to this bound, so
// a background job that keeps writing to the terminal cannot hold the end back.
constexpr std::size_t kDrainLimit = 4 * 1024 * 1024;
// Only when pidfd_open is unavailable: how often the child is looked for.
constexpr int kWaitPollIntervalMs = 50;

StartFailure makeFailure(const QString &what, int error)
{
    return {error, QStringLiteral("%1: %2").arg(what, systemErrorText(error))};
}

class UniqueFd
{
public:
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset()
    {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }

private:
    int m_fd = -1;
};

winsize toWinsize(const WindowSize &size)
{
    return {size.rows, size.cols, size.xpixel, size.ypixel};
}

std::optional<int> exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return std::nullopt;
}

// Bytes for the child that the pseudo-terminal did not take yet.
class WriteQueue
{
public:
    bool empty() const { return m_size == 0; }

    // False when the bytes would pass the limit; then nothing is queued.
    bool append(const char *data, std::size_t length)
    {
        if (m_size + length > kWriteQueueLimit)
            return false;
        if (!m_blocks.empty() && m_blocks.back().size() + length <= kQueueBlock)
            m_blocks.back().append(data, length);
        else
            m_blocks.emplace_back(data, length);
        m_size += length;
        return true;
    }

    // Writes what `fd` takes; false when the terminal refuses for good.
    bool flushTo(int fd)
    {
        while (!m_blocks.empty()) {
            const std::string &block = m_blocks.front();
            const ssize_t written = ::write(fd, block.data() + m_offset, block.size() - m_offset);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return errno == EAGAIN || errno == EWOULDBLOCK;
            }
            m_offset += std::size_t(written);
            m_size -= std::size_t(written);
            if (m_offset == block.size()) {
                m_blocks.pop_front();
                m_offset = 0;
            }
        }
        return true;
    }

    void clear()
    {
        m_blocks.clear();
        m_offset = 0;
        m_size = 0;
    }

private:
    std::deque<std::string> m_blocks;
    std::size_t m_offset = 0; // into the front block
    std::size_t m_size = 0;
};

enum class ReadResult { Data, Nothing, Ended };

} // namespace

struct LocalProcess::Core : std::enable_shared_from_this<LocalProcess::Core> {
    Core(LocalProcessDelegate *d, QObject *context, bool direct)
        : delegate(d)
        , deliveryContext(context ? context : QCoreApplication::instance())
        , directDelivery(direct)
    {
    }

    // Held while a callback runs, so detaching waits for a running callback.
    // Recursive: a delegate may destroy its process from inside a callback.
    std::recursive_mutex delegateMutex;
    LocalProcessDelegate *delegate;

    // Held only to check `detached` and post; never during a callback, so the
    // reading thread never waits for the delivery thread.
    std::mutex postMutex;
    bool detached = false;
    QPointer<QObject> deliveryContext;
    const bool directDelivery;

    // Guards the child's identity and the descriptors shared with callers:
    // only the reading thread closes them, and only under this lock.
    mutable std::mutex mutex;
    bool started = false;
    pid_t pid = -1; // -1 once reaped
    int master = -1;
    int wake = -1; // eventfd that interrupts the reading thread's poll
    bool masterEnded = false;
    WriteQueue queue;
    bool overflowLogged = false;
    std::chrono::milliseconds killDelay{500};
    std::optional<Clock::time_point> killDeadline;

    void wakeLocked() const
    {
        if (wake >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t ignored = ::write(wake, &one, sizeof one);
        }
    }

    void post(std::function<void()> job)
    {
        std::lock_guard lock(postMutex);
        if (!detached)
            postTo(deliveryContext.data(), std::move(job));
    }

    void deliverOutput(const char *data, std::size_t length)
    {
        if (directDelivery) {
            std::lock_guard lock(delegateMutex);
            if (delegate)
                delegate->processOutput(data, length);
            return;
        }
        post([self = shared_from_this(), bytes = QByteArray(data, qsizetype(length))] {
            std::lock_guard lock(self->delegateMutex);
            if (self->delegate)
                self->delegate->processOutput(bytes.constData(), std::size_t(bytes.size()));
        });
    }

    void deliverTermination(std::optional<int> exitCode)
    {
        post([self = shared_from_this(), exitCode] {
            std::lock_guard lock(self->delegateMutex);
            if (self->delegate)
                self->delegate->processTerminated(exitCode);
        });
    }

    // Reads while the terminal has more, up to `limit` bytes, and hands on
    // each read as it comes. A read takes at most what the line discipline
    // holds (4 KiB); handing it on at once lets the kernel refill that while
    // the parser works, where gathering reads into one batch would leave
    // each read waiting for the refill. No poll is needed between reads.
    ReadResult readSome(int fd, std::vector<char> &buffer, std::size_t limit)
    {
        std::size_t total = 0;
        bool ended = false;
        while (total < limit) {
            const ssize_t count = ::read(fd, buffer.data(), buffer.size());
            if (count > 0) {
                total += std::size_t(count);
                deliverOutput(buffer.data(), std::size_t(count));
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            // EOF, or EIO once no one holds the slave side any more.
            ended = count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        if (ended)
            return ReadResult::Ended;
        return total > 0 ? ReadResult::Data : ReadResult::Nothing;
    }

    void endMasterOutput()
    {
        std::lock_guard lock(mutex);
        masterEnded = true;
        queue.clear();
    }

    void flushQueue()
    {
        std::lock_guard lock(mutex);
        if (!queue.flushTo(master)) {
            masterEnded = true;
            queue.clear();
        }
    }

    void escalate()
    {
        std::lock_guard lock(mutex);
        if (pid > 0)
            ::kill(pid, SIGKILL);
        killDeadline.reset();
    }

    // Reaps the child; with `hang` false only when it has already ended.
    // Under the lock, so terminate() never signals a reused pid.
    bool reap(bool hang, std::optional<int> &exitCode)
    {
        std::lock_guard lock(mutex);
        int status = 0;
        pid_t result;
        do
            result = ::waitpid(pid, &status, hang ? 0 : WNOHANG);
        while (result < 0 && errno == EINTR);
        if (result == 0)
            return false;
        // ECHILD: someone else reaped it, so the code is unknown.
        exitCode = result == pid ? exitCodeOf(status) : std::nullopt;
        pid = -1;
        return true;
    }

    void run(int pidfd);
};

void LocalProcess::Core::run(int pidfd)
{
    std::vector<char> buffer(kReadChunk);
    int masterFd;
    int wakeFd;
    {
        std::lock_guard lock(mutex);
        masterFd = master;
        wakeFd = wake;
    }

    bool masterOpen = true;
    bool reaped = false;
    std::optional<int> exitCode;
    for (;;) {
        short masterEvents = POLLIN;
        std::optional<Clock::time_point> deadline;
        {
            std::lock_guard lock(mutex);
            if (!queue.empty())
                masterEvents |= POLLOUT;
            deadline = killDeadline;
        }

        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        fds[count++] = {wakeFd, POLLIN, 0};
        const nfds_t masterIndex = masterOpen ? count : fds.size();
        if (masterOpen)
            fds[count++] = {masterFd, masterEvents, 0};
        const nfds_t pidIndex = pidfd >= 0 ? count : fds.size();
        if (pidfd >= 0)
            fds[count++] = {pidfd, POLLIN, 0};

        int timeout = pidfd >= 0 ? -1 : kWaitPollIntervalMs;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            const int leftMs = int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
            timeout = timeout < 0 ? leftMs : std::min(timeout, leftMs);
        }

        if (::poll(fds.data(), count, timeout) < 0) {
            if (errno == EINTR)
                continue;
            qCWarning(lcEngine) << "poll on the pseudo-terminal failed:" << systemErrorLogText(errno);
            escalate();
            reaped = reap(true, exitCode);
            break;
        }

        if (fds[0].revents & POLLIN) {
            std::uint64_t counter;
            [[maybe_unused]] const ssize_t ignored = ::read(wakeFd, &counter, sizeof counter);
        }
        if (masterIndex < count) {
            const short events = fds[masterIndex].revents;
            if (events & POLLOUT)
                flushQueue();
            if ((events & (POLLIN | POLLHUP | POLLERR))
                && readSome(masterFd, buffer, kReadPerWake) == ReadResult::Ended) {
                masterOpen = false;
                endMasterOutput();
            }
        }
        if (deadline && Clock::now() >= *deadline)
            escalate();

        if (pidIndex < count) {
            if (fds[pidIndex].revents)
                break;
        } else if (reap(false, exitCode)) {
            reaped = true;
            break;
        }
    }

    // The child is gone (or a zombie): take what it left, then reap it.
    for (std::size_t drained = 0; masterOpen && drained < kDrainLimit; drained += buffer.size()) {
        if (readSome(masterFd, buffer, buffer.size()) != ReadResult::Data)
            break;
    }
    if (!reaped)
        reap(true, exitCode);

    {
        std::lock_guard lock(mutex);
        ::close(master);
        ::close(wake);
        master = -1;
        wake = -1;
        masterEnded = true;
        queue.clear();
        killDeadline.reset();
    }
    if (pidfd >= 0)
        ::close(pidfd);
    deliverTermination(exitCode);
}

LocalProcess::LocalProcess(LocalProcessDelegate *delegate, QObject *deliveryContext, bool directDelivery)
    : m_core(std::make_shared<Core>(delegate, deliveryContext, directDelivery))
{
}

LocalProcess::~LocalProcess()
{
    {
        std::lock_guard lock(m_core->postMutex);
        m_core->detached = true;
    }
    {
        std::lock_guard lock(m_core->delegateMutex);
        m_core->delegate = nullptr;
    }
    // The reading thread holds its own reference: it escalates, reaps,
    // closes the descriptors and ends without anyone waiting for it.
    terminate();
}

std::optional<StartFailure> LocalProcess::start(const StartRequest &request)
{
    Core &core = *m_core;
    {
        std::lock_guard lock(core.mutex);
        if (core.started)
            return StartFailure{EALREADY, QStringLiteral("o processo já foi iniciado")};
        core.started = true;
    }
    const QString terminalFailure = QStringLiteral("não foi possível abrir o pseudoterminal");

    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!master.valid())
        return makeFailure(terminalFailure, errno);
    std::array<char, 128> slavePath{};
    if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0
        || ::ptsname_r(master.get(), slavePath.data(), slavePath.size()) != 0)
        return makeFailure(terminalFailure, errno);

    // Held until exec, so the master never sees the slave closed before the
    // child has opened it.
    UniqueFd slave(::open(slavePath.data(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave.valid())
        return makeFailure(terminalFailure, errno);
    struct termios attributes {};
    if (::tcgetattr(slave.get(), &attributes) == 0) {
        // Line editing in canonical mode erases whole UTF-8 characters.
        attributes.c_iflag |= IUTF8;
        ::tcsetattr(slave.get(), TCSANOW, &attributes);
    }
    const WindowSize size = core.delegate ? core.delegate->processWindowSize() : WindowSize{};
    const winsize windowSize = toWinsize(size);
    if (::ioctl(master.get(), TIOCSWINSZ, &windowSize) != 0)
        return makeFailure(terminalFailure, errno);

    int reportPipe[2];
    if (::pipe2(reportPipe, O_CLOEXEC) != 0)
        return makeFailure(QStringLiteral("não foi possível criar o processo"), errno);
    UniqueFd reportRead(reportPipe[0]);
    UniqueFd reportWrite(reportPipe[1]);
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.valid())
        return makeFailure(QStringLiteral("não foi possível criar o processo"), errno);

    const ChildCommand command(request);
    ChildPlan plan;
    command.fill(plan);
    plan.slavePath = slavePath.data();
    plan.reportFd = reportWrite.get();
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        plan.descriptorLimit = int(std::min<rlim_t>(limit.rlim_cur, 65536));
    plan.defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&plan.defaultAction.sa_mask);
    sigemptyset(&plan.emptyMask);

    // Blocked across fork so no handler of ours runs in the child before the
    // child has reset every disposition.
    sigset_t allSignals;
    sigset_t previousMask;
    sigfillset(&allSignals);
    ::pthread_sigmask(SIG_SETMASK, &allSignals, &previousMask);
    // vfork: the child only makes system calls on what the plan holds until
    // it execs or exits, so it can borrow our memory instead of copying the
    // page tables of the whole program, which cost the main thread tens of
    // milliseconds at every start and a page fault per page written after.
    const pid_t child = ::vfork();
    if (child == 0)
        child::runChild(plan);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    if (child < 0)
        return makeFailure(QStringLiteral("não foi possível criar o processo"), forkError);

    reportWrite.reset();
    ChildReport report{};
    ssize_t got;
    do
        got = ::read(reportRead.get(), &report, sizeof report);
    while (got < 0 && errno == EINTR);
    if (got == ssize_t(sizeof report)) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (report.step == ChildStep::Exec)
            return makeFailure(QStringLiteral("não foi possível executar %1").arg(request.executable), report.error);
        return makeFailure(QStringLiteral("não foi possível preparar o terminal do processo"), report.error);
    }
    slave.reset();

    const int pidfd = openPidfd(child);
    if (pidfd < 0)
        qCDebug(lcEngine) << "pidfd_open unavailable, watching the child by polling:" << systemErrorLogText(errno);

    {
        std::lock_guard lock(core.mutex);
        core.pid = child;
        core.master = master.release();
        core.wake = wake.release();
    }
    try {
        std::thread([core = m_core, pidfd] { core->run(pidfd); }).detach();
    } catch (const std::system_error &error) {
        std::lock_guard lock(core.mutex);
        ::kill(child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        ::close(core.master);
        ::close(core.wake);
        if (pidfd >= 0)
            ::close(pidfd);
        core.pid = -1;
        core.master = -1;
        core.wake = -1;
        return makeFailure(QStringLiteral("não foi possível iniciar a leitura do terminal"), error.code().value());
    }
    return std::nullopt;
}

bool LocalProcess::isRunning() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->pid > 0;
}

pid_t LocalProcess::pid() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->pid;
}

int LocalProcess::masterDescriptor() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->master;
}

bool LocalProcess::write(const char *data, std::size_t length)
{
    Core &core = *m_core;
    std::lock_guard lock(core.mutex);
    if (core.master < 0 || core.masterEnded)
        return false;
    if (core.queue.empty()) {
        while (length > 0) {
            const ssize_t written = ::write(core.master, data, length);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    break;
                return false;
            }
            data += written;
            length -= std::size_t(written);
        }
        if (length == 0)
            return true;
    }
    const bool wasEmpty = core.queue.empty();
    if (!core.queue.append(data, length)) {
        if (!core.overflowLogged) {
            core.overflowLogged = true;
            qCWarning(lcEngine) << "the child is not reading its input; dropping input beyond"
                                << kWriteQueueLimit << "queued bytes";
        }
        return false;
    }
    if (wasEmpty)
        core.wakeLocked();
    return true;
}

bool LocalProcess::resize(const WindowSize &size)
{
    std::lock_guard lock(m_core->mutex);
    if (m_core->master < 0)
        return false;
    const winsize windowSize = toWinsize(size);
    return ::ioctl(m_core->master, TIOCSWINSZ, &windowSize) == 0;
}

std::optional<struct termios> LocalProcess::terminalAttributes() const
{
    std::lock_guard lock(m_core->mutex);
    if (m_core->master < 0)
        return std::nullopt;
    // On Linux the master answers with the slave's settings: the child's.
    struct termios attributes {};
    if (::tcgetattr(m_core->master, &attributes) != 0)
        return std::nullopt;
    return attributes;
}

std::optional<QByteArray> LocalProcess::controlBytesForPaste() const
{
    const std::optional<struct termios> attributes = terminalAttributes();
    if (!attributes)
        return std::nullopt;
    // Only the characters the line discipline acts on in its current modes:
    // a line editor in raw mode keeps signals, a full-screen program often
    // none of them.
    const tcflag_t local = attributes->c_lflag;
    const bool interrupts = local & ISIG;
    const bool canonical = local & ICANON;
    const bool extended = local & IEXTEN;
    const bool flow = attributes->c_iflag & IXON;
    const struct {
        int slot;
        bool active;
    } table[] = {
        {VINTR, interrupts}, {VQUIT, interrupts}, {VSUSP, interrupts},
        {VERASE, canonical}, {VKILL, canonical}, {VEOF, canonical},
        {VWERASE, canonical && extended}, {VREPRINT, canonical && extended},
        {VLNEXT, extended},  {VDISCARD, extended},
        {VSTART, flow},      {VSTOP, flow},
    };
    QByteArray bytes;
    for (const auto &entry : table) {
        const cc_t byte = attributes->c_cc[entry.slot];
        if (entry.active && byte != _POSIX_VDISABLE && byte != 0 && !bytes.contains(char(byte)))
            bytes.append(char(byte));
    }
    std::sort(bytes.begin(), bytes.end(), [](char a, char b) { return uchar(a) < uchar(b); });
    return bytes;
}

void LocalProcess::setKillEscalationDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_core->mutex);
    m_core->killDelay = delay;
}

void LocalProcess::terminate()
{
    Core &core = *m_core;
    std::lock_guard lock(core.mutex);
    if (core.pid <= 0)
        return;
    ::kill(core.pid, SIGHUP);
    if (!core.killDeadline)
        core.killDeadline = Clock::now() + core.killDelay;
    core.wakeLocked();
}

QByteArray LocalProcess::approximateControlBytes()
{
    // The usual defaults: ^C ^\ DEL ^U ^D ^Q ^S ^Z ^V ^W ^R ^O, sorted.
    QByteArray bytes("\x03\x1c\x7f\x15\x04\x11\x13\x1a\x16\x17\x12\x0f");
    std::sort(bytes.begin(), bytes.end(), [](char a, char b) { return uchar(a) < uchar(b); });
    return bytes;
}

QStringList workingDirectoryCandidates(const QString &requested, const QString &home)
{
    QStringList candidates;
    for (const QString &folder : {requested, home, QStringLiteral("/")}) {
        if (!folder.isEmpty() && !candidates.contains(folder))
            candidates.append(folder);
    }
    return candidates;
}

// Through syscall(): glibc 2.36's <sys/pidfd.h> declares pidfd_open without
// C linkage, so C++ cannot link against it.
int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

} // namespace ovix::engine
