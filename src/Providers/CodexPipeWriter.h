#pragma once

#include "Support/Result.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace ovix {

// Why the writer on the Codex program's input refused a message or stopped.
// Equal by case, and by error number for Posix. A plain value, usable from
// any thread.
class CodexPipeFailure
{
public:
    enum class Kind { Posix, Closed, Backpressure, TooLarge };

    static CodexPipeFailure posix(int error) { return CodexPipeFailure(Kind::Posix, error); }
    static CodexPipeFailure closed() { return CodexPipeFailure(Kind::Closed); }
    static CodexPipeFailure backpressure() { return CodexPipeFailure(Kind::Backpressure); }
    static CodexPipeFailure tooLarge() { return CodexPipeFailure(Kind::TooLarge); }

    Kind kind() const { return m_kind; }
    // The error number of a Posix failure; 0 for the other kinds.
    int code() const { return m_code; }

    QString description() const;

    friend bool operator==(const CodexPipeFailure &, const CodexPipeFailure &) = default;

private:
    explicit CodexPipeFailure(Kind kind, int code = 0) : m_kind(kind), m_code(code) {}

    Kind m_kind;
    int m_code;
};

// The write side of the Codex program's standard input: whole messages in,
// a bounded backlog, written without blocking by a thread of its own.
//
// Threads: `enqueue`, `cancel` and the counters are callable from any thread;
// they hold `m_core->lock` only for a few field updates. The writer thread
// alone touches the backlog being written and the descriptor; it poll()s for
// POLLOUT only while messages wait, and an eventfd wakes it for new messages,
// cancellation and destruction. `onFailure` runs on the writer thread,
// outside the lock, at most once, only for a pipe failure (never for
// `cancel()` or destruction); it must not destroy the writer.
//
// Once stopped, the writer refuses everything for good; the next process
// gets a new writer.
class CodexPipeWriter
{
public:
    using FailureHandler = std::function<void(CodexPipeFailure)>;

    // Each readiness round writes at most this much, in at most kRoundCalls
    // write calls, so one large message does not hold the thread.
    static constexpr qint64 kRoundBytes = 65'536;
    static constexpr int kRoundCalls = 16;

    // Works on a close-on-exec, non-blocking duplicate of `descriptor`; the
    // caller keeps its own and may close it at once. Both limits are at
    // least 1.
    static Expected<std::unique_ptr<CodexPipeWriter>, CodexPipeFailure>
    create(int descriptor, qint64 maxBufferedBytes, qint64 maxBufferedMessages, FailureHandler onFailure);

    // Stops the thread and closes the duplicate; waiting messages are dropped
    // without a report.
    ~CodexPipeWriter();
    CodexPipeWriter(const CodexPipeWriter &) = delete;
    CodexPipeWriter &operator=(const CodexPipeWriter &) = delete;

    // Accepts one framed message whole, or refuses it at once: the failure
    // the writer stopped with, TooLarge (longer than the byte limit), or
    // Backpressure (no room now). A refusal leaves the writer as it was.
    Expected<void, CodexPipeFailure> enqueue(QByteArray message);

    // Stops without a report; later messages are refused with Closed.
    void cancel();

    // Accepted messages and bytes not yet completely written.
    qint64 bufferedMessages() const;
    qint64 bufferedBytes() const;

    struct Core;

private:
    explicit CodexPipeWriter(std::shared_ptr<Core> core);
    std::shared_ptr<Core> m_core;
    std::thread m_thread;
};

} // namespace ovix
