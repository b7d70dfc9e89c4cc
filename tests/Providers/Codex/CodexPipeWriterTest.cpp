/*
 * Tests CodexPipeWriter over real Linux pipes shrunk to one page, so a few kilobytes fill them. A
 * writer is created over the write end with a byte limit and a message limit, and enqueue accepts
 * or refuses each message against them. Accepted messages reach the reader in order, and a write
 * failure is reported once through the failure handler, from the writer's own thread. Tests fill
 * the pipe to hold messages in the writer, then drain it with readExactly and poll the writer's
 * counts with waitUntil.
 */
#include "Providers/CodexPipeWriter.h"

#include "support/EventLoop.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace ovix {
namespace {

using test::waitUntil;

// A real pipe shrunk to one page, so a few kilobytes fill it.
struct Pipe {
    // readEnd and writeEnd are -1 once closed; capacity is the pipe size the kernel granted.
    int readEnd = -1;
    int writeEnd = -1;
    int capacity = 0;

    Pipe()
    {
        int fds[2];
        // O_CLOEXEC keeps both ends out of any child process started meanwhile.
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        readEnd = fds[0];
        writeEnd = fds[1];
        // F_SETPIPE_SZ is Linux-specific and returns the capacity actually set, which may be
        // rounded up, so fill() uses the returned value.
        capacity = ::fcntl(writeEnd, F_SETPIPE_SZ, 4096);
        EXPECT_GT(capacity, 0);
    }
    ~Pipe()
    {
        closeRead();
        if (writeEnd >= 0)
            ::close(writeEnd);
    }
    void closeRead()
    {
        if (readEnd >= 0)
            ::close(std::exchange(readEnd, -1));
    }
    void closeWrite() { ::close(std::exchange(writeEnd, -1)); }

    // Fills the pipe so that nothing more can be written until it is read.
    int fill()
    {
        // The write end is made non-blocking so the loop stops when the pipe is full instead of
        // hanging. The flag stays set afterwards.
        const int flags = ::fcntl(writeEnd, F_GETFL);
        ::fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK);
        const QByteArray block(capacity, 'f');
        int written = 0;
        for (;;) {
            const ssize_t n = ::write(writeEnd, block.constData(), std::size_t(block.size()));
            // A failed or zero write, the would-block error once full among them, ends the loop.
            if (n <= 0)
                break;
            written += int(n);
        }
        return written;
    }

    // Blocking reads run until count bytes have arrived or the pipe reports end or error. chunk
    // caps each read; small chunks keep the pipe nearly full.
    QByteArray readExactly(qsizetype count, qsizetype chunk = 65536)
    {
        QByteArray bytes;
        QByteArray buffer(chunk, Qt::Uninitialized);
        while (bytes.size() < count) {
            const ssize_t n = ::read(readEnd, buffer.data(), std::size_t(std::min(chunk, count - bytes.size())));
            if (n <= 0)
                break;
            bytes.append(buffer.constData(), n);
        }
        return bytes;
    }
};

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// What the writer reported through onFailure, from its own thread.
struct Reports {
    std::mutex mutex;
    std::vector<CodexPipeFailure> failures;

    // The handler captures this, so each test declares Reports before the writer and it outlives
    // the writer.
    CodexPipeWriter::FailureHandler handler()
    {
        return [this](CodexPipeFailure failure) {
            std::lock_guard guard(mutex);
            failures.push_back(failure);
        };
    }
    std::size_t count()
    {
        std::lock_guard guard(mutex);
        return failures.size();
    }
};

// With no Reports, the writer gets an empty handler.
std::unique_ptr<CodexPipeWriter> makeWriter(const Pipe &pipe, qint64 bytes, qint64 messages, Reports *reports = nullptr)
{
    auto writer = CodexPipeWriter::create(pipe.writeEnd, bytes, messages,
                                          reports ? reports->handler() : CodexPipeWriter::FailureHandler());
    EXPECT_TRUE(writer.hasValue());
    return std::move(writer).value();
}

// The full pipe holds every message inside the writer. With a count limit of 2, the third is
// refused until draining the filler and "a" frees a slot.
TEST(CodexPipeWriter, OneMessageOverTheCountIsRefusedUntilTheReaderTakesOne)
{
    Pipe pipe;
    const int filler = pipe.fill();
    auto writer = makeWriter(pipe, 1 << 20, 2);
    EXPECT_TRUE(writer->enqueue("a\n").hasValue());
    EXPECT_TRUE(writer->enqueue("b\n").hasValue());
    EXPECT_EQ(writer->enqueue("c\n").error(), CodexPipeFailure::backpressure());

    EXPECT_EQ(pipe.readExactly(filler).size(), filler);
    EXPECT_EQ(pipe.readExactly(2), "a\n");
    ASSERT_TRUE(waitUntil([&] { return writer->bufferedMessages() < 2; }));
    EXPECT_TRUE(writer->enqueue("c\n").hasValue());
    EXPECT_EQ(pipe.readExactly(4), "b\nc\n");
}

TEST(CodexPipeWriter, AMessageOverTheByteLimitIsTooLargeEvenWhenIdle)
{
    Pipe pipe;
    auto writer = makeWriter(pipe, 100, 64);
    // 101 bytes against a 100-byte limit is refused as too large even with nothing queued; exactly
    // 100 is accepted.
    EXPECT_EQ(writer->enqueue(QByteArray(101, 'x')).error(), CodexPipeFailure::tooLarge());
    EXPECT_TRUE(writer->enqueue(QByteArray(100, 'x')).hasValue());
    EXPECT_EQ(pipe.readExactly(100), QByteArray(100, 'x'));
}

TEST(CodexPipeWriter, AMessageThatFitsTheCountButNotTheBytesMeetsBackpressure)
{
    Pipe pipe;
    pipe.fill();
    auto writer = makeWriter(pipe, 100, 64);
    EXPECT_TRUE(writer->enqueue(QByteArray(60, 'x')).hasValue());
    // 60 + 50 = 110 would exceed the 100-byte limit, so this meets backpressure. 60 + 40 = 100
    // fits exactly, giving 100 bytes in 2 messages.
    EXPECT_EQ(writer->enqueue(QByteArray(50, 'y')).error(), CodexPipeFailure::backpressure());
    EXPECT_TRUE(writer->enqueue(QByteArray(40, 'z')).hasValue());
    EXPECT_EQ(writer->bufferedBytes(), 100);
    EXPECT_EQ(writer->bufferedMessages(), 2);
}

TEST(CodexPipeWriter, AnEmptyMessageCountsWhileItWaitsAndWritesNothing)
{
    Pipe pipe;
    const int filler = pipe.fill();
    auto writer = makeWriter(pipe, 100, 64);
    // The empty message holds one of the 64 slots until its turn comes, then leaves without
    // writing a byte, so the next read yields exactly "after\n".
    EXPECT_TRUE(writer->enqueue(QByteArray()).hasValue());
    EXPECT_EQ(writer->bufferedMessages(), 1);
    EXPECT_EQ(pipe.readExactly(filler).size(), filler);
    ASSERT_TRUE(waitUntil([&] { return writer->bufferedMessages() == 0; }));
    EXPECT_TRUE(writer->enqueue("after\n").hasValue());
    EXPECT_EQ(pipe.readExactly(6), "after\n");
}

TEST(CodexPipeWriter, ALargeMessageThroughASlowReaderArrivesWholeBeforeTheNext)
{
    Pipe pipe;
    // A 200 KiB message against a 1 MiB limit; it ends in a newline so the next message follows it
    // directly.
    auto writer = makeWriter(pipe, 1 << 20, 64);
    QByteArray large(200 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char('a' + i % 26);
    large.back() = '\n';
    EXPECT_TRUE(writer->enqueue(large).hasValue());
    EXPECT_TRUE(writer->enqueue("next\n").hasValue());
    // Small reads keep the one-page pipe full, so the message goes out in
    // many parts, each continuing where the last one stopped.
    EXPECT_EQ(pipe.readExactly(large.size() + 5, 1000), large + "next\n");
    ASSERT_TRUE(waitUntil([&] { return writer->bufferedMessages() == 0; }));
}

TEST(CodexPipeWriter, AClosedReaderFailsOnceWithBrokenPipeAndEveryLaterMessageWithTheSame)
{
    Pipe pipe;
    Reports reports;
    auto writer = makeWriter(pipe, 1 << 20, 64, &reports);
    pipe.closeRead();
    // Accepted first; the failure only appears when the writer tries the closed pipe and gets
    // EPIPE.
    EXPECT_TRUE(writer->enqueue("lost\n").hasValue());
    ASSERT_TRUE(waitUntil([&] { return reports.count() == 1; }));
    EXPECT_EQ(reports.failures.front(), CodexPipeFailure::posix(EPIPE));
    // After the failure, each later enqueue is refused with the same error, nothing is kept, and
    // destroying the writer reports nothing more.
    EXPECT_EQ(writer->enqueue("again\n").error(), CodexPipeFailure::posix(EPIPE));
    EXPECT_EQ(writer->enqueue("again\n").error(), CodexPipeFailure::posix(EPIPE));
    EXPECT_EQ(writer->bufferedMessages(), 0);
    writer.reset();
    EXPECT_EQ(reports.count(), 1u);
}

TEST(CodexPipeWriter, CancelRefusesAtOnceWithoutReporting)
{
    Pipe pipe;
    pipe.fill();
    Reports reports;
    auto writer = makeWriter(pipe, 1 << 20, 64, &reports);
    EXPECT_TRUE(writer->enqueue("waiting\n").hasValue());
    // Cancel drops the waiting message, refuses every later one as closed, can be called twice,
    // and never calls the failure handler.
    writer->cancel();
    EXPECT_EQ(writer->enqueue("late\n").error(), CodexPipeFailure::closed());
    writer->cancel();
    EXPECT_EQ(writer->enqueue("late\n").error(), CodexPipeFailure::closed());
    ASSERT_TRUE(waitUntil([&] { return writer->bufferedMessages() == 0; }));
    writer.reset();
    EXPECT_EQ(reports.count(), 0u);
}

TEST(CodexPipeWriter, CreationOnABadDescriptorFailsWithItsErrorNumber)
{
    // A descriptor of -1 makes create fail with EBADF.
    const auto writer = CodexPipeWriter::create(-1, 100, 1, {});
    ASSERT_FALSE(writer.hasValue());
    EXPECT_EQ(writer.error(), CodexPipeFailure::posix(EBADF));
}

TEST(CodexPipeWriter, NoDescriptorOutlivesTheWriter)
{
    struct Case {
        const char *name;
        bool fill;
        bool closeReader;
    };
    const Case cases[] = {{"idle", false, false}, {"messages waiting", true, false}, {"failed", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pipe pipe;
        if (c.fill)
            pipe.fill();
        // Counted after the pipe exists, so only descriptors the writer opens could change the
        // number.
        const int before = openDescriptors();
        Reports reports;
        auto writer = makeWriter(pipe, 1 << 20, 64, &reports);
        EXPECT_TRUE(writer->enqueue("message\n").hasValue());
        if (c.closeReader) {
            pipe.closeRead();
            EXPECT_TRUE(writer->enqueue("more\n").hasValue());
            ASSERT_TRUE(waitUntil([&] { return reports.count() == 1; }));
        }
        writer.reset();
        // In the failed case the read end was closed after counting, so one fewer is expected.
        EXPECT_EQ(openDescriptors(), before - (c.closeReader ? 1 : 0));
    }
}

TEST(CodexPipeWriter, FailureTextsNameTheClientLimits)
{
    EXPECT_EQ(CodexPipeFailure::posix(EPIPE).description(),
              QStringLiteral("Não foi possível enviar a solicitação ao Codex. Tente conectar novamente."));
    EXPECT_EQ(CodexPipeFailure::closed().description(), QStringLiteral("O Codex está desconectado."));
    // The backpressure and too-large texts state the client's limits; failures built from
    // different error numbers are unequal.
    EXPECT_TRUE(CodexPipeFailure::backpressure().description().contains(QStringLiteral("(128 MiB ou 64 mensagens)")));
    EXPECT_TRUE(CodexPipeFailure::tooLarge().description().startsWith(
        QStringLiteral("O envio excede o limite local de tamanho do Codex (128 MiB).")));
    EXPECT_NE(CodexPipeFailure::posix(EPIPE), CodexPipeFailure::posix(EIO));
}

} // namespace
} // namespace ovix
