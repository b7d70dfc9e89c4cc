#pragma once

#include "Engine/LocalProcess.h"
#include "Shell/ShellEvent.h"
#include "Shell/ShellOSCParser.h"
#include "Support/Clock.h"
#include "Terminal/PTYWindowSize.h"
#include "Terminal/PreludeEchoFilter.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ovix {

// What ends a prelude-echo hold does with the echoed line.
enum class PreludeEcho { Drop, Keep };

// Sits between one launched child and its terminal view. The engine's reading
// thread calls processOutput; the adapter feeds every byte to the view there
// and then, and hops each shell report, and a tail of the output while the
// session wants it, to the main thread through `context`.
//
// Locks: the size, the forwarding state and the hold each have their own,
// never two at once. Every feed happens under the hold lock, so bytes let go
// by a hold and new bytes never interleave; the view's own lock is taken
// inside the feed, always after ours.
class PTYAdapter final : public engine::LocalProcessDelegate
{
public:
    // The view's feed entry point: callable from any thread, and the bytes
    // are in the emulator when it returns.
    using Feed = std::function<void(const char *, std::size_t)>;

    // Each runs on the thread of `context` (the main thread), from a queued
    // job that is dropped when the context is gone.
    struct Callbacks {
        std::function<void(const std::vector<ShellEvent> &)> events; // one event per call
        std::function<void(const QByteArray &)> output;               // at most the last 512 bytes
        std::function<void(std::optional<std::int32_t>)> terminated;  // no code: ended by a signal
        std::function<void(const QString &)> failed;                  // why the child did not start
        // While a hold is active: the echo of the prelude line came back
        // whole, so the shell has taken that line.
        std::function<void()> preludeEchoed;
        // While a hold is active: the prelude has turned echo and line
        // editing off and waits for the activation line.
        std::function<void()> preludeReady;
    };

    static constexpr qsizetype kForwardedTail = 512;
    // Least time between two deliveries of forwarded output: while a command
    // streams, its output is handed on in a few batches, not per read.
    static constexpr std::chrono::milliseconds kForwardInterval{5};
    static constexpr qsizetype kHeldMaximum = 131072;

    // `context` must outlive the process callbacks (the session destroys its
    // LocalProcess, which waits for a running callback, before the adapter).
    PTYAdapter(Feed feed, QObject *context, Callbacks callbacks);
    // Lets go of held output unchanged, so a session ending during a hold
    // still shows what its child wrote.
    ~PTYAdapter() override;
    PTYAdapter(const PTYAdapter &) = delete;
    PTYAdapter &operator=(const PTYAdapter &) = delete;

    // --- engine::LocalProcessDelegate ---
    void processOutput(const char *data, std::size_t length) override;
    void processTerminated(std::optional<int> exitCode) override;
    engine::WindowSize processWindowSize() override;

    // The child could not be started; the session reports LocalProcess::start's failure here.
    void processFailedToStart(const engine::StartFailure &failure);

    // Feeds one run to the view, or keeps it while a hold is active.
    void feedOrHold(QByteArrayView run);

    // Main thread. Holds output back until the next report (the echo is then
    // cut out) or until `timeout` passes on the current Clock (released
    // unchanged). A new hold replaces the old one and drops what it held.
    void holdPreludeEcho(Duration timeout);
    // Ends the active hold, or only the hold of `generation` when given.
    void endPreludeHold(std::optional<std::uint64_t> generation, PreludeEcho echo);
    // Feeds whatever is held, unchanged, and ends the hold. For teardown.
    void releaseHeldOutput() { endPreludeHold(std::nullopt, PreludeEcho::Keep); }

    bool isHoldingOutput() const;
    std::uint64_t holdGeneration() const;

    void setWindowSize(const PTYWindowSize &size);
    PTYWindowSize windowSize() const;

    // Whether output is forwarded to `output`; a delivery already queued
    // still brings what was pending.
    void setForwardsOutput(bool forwards);
    bool forwardsOutput() const;
    // Whether forwarded output still waits for its delivery.
    bool hasUndeliveredOutput() const;

private:
    // Shared with the queued output jobs, which may run after the adapter is
    // gone. Each job delivers its own batch; `open` is the batch whose job is
    // queued (or waiting out kForwardInterval) and still takes bytes. A report
    // closes it and its job delivers the batch first, so output keeps its
    // place around reports on the main thread.
    struct Forwarding {
        std::mutex lock;
        bool forwardsOutput = false;
        // Command starts this thread has seen and the main thread has not
        // handled yet: until it has, its older view of the session may not
        // turn forwarding off.
        int unhandledBegins = 0;
        std::shared_ptr<QByteArray> open;
        std::chrono::steady_clock::time_point lastDelivery; // main thread only
    };
    using Batch = std::shared_ptr<QByteArray>;
    // Main thread: hands on what `batch` holds, once, and closes it.
    static void deliverBatch(Forwarding &state, const Batch &batch,
                             const std::function<void(const QByteArray &)> &output);

    void deliverEvent(ShellEvent event);
    void forward(QByteArrayView run);
    void feedLocked(QByteArrayView bytes);

    const Feed m_feed;
    const QPointer<QObject> m_context;
    const Callbacks m_callbacks;

    ShellOSCParser m_parser{ShellOSCParser::kDefaultMaximum}; // reading thread only

    mutable std::mutex m_sizeLock;
    PTYWindowSize m_size;

    const std::shared_ptr<Forwarding> m_forwarding = std::make_shared<Forwarding>();

    mutable std::mutex m_holdLock;
    std::optional<PreludeEchoFilter> m_echoFilter;
    std::uint64_t m_holdGeneration = 0;

    // Owner of the hold timers: they die with the adapter.
    QObject m_timerOwner;
};

} // namespace ovix
