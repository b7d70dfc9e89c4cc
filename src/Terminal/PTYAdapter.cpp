#include "Terminal/PTYAdapter.h"

#include "Support/Clock.h"
#include "Support/MainThread.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>
#include <variant>

namespace ovix {

PTYAdapter::PTYAdapter(Feed feed, QObject *context, Callbacks callbacks)
    : m_feed(std::move(feed))
    , m_context(context)
    , m_callbacks(std::move(callbacks))
{
}

PTYAdapter::~PTYAdapter()
{
    releaseHeldOutput();
}

void PTYAdapter::processOutput(const char *data, std::size_t length)
{
    for (ShellStreamElement &element : m_parser.feedOrdered(QByteArrayView(data, qsizetype(length)))) {
        if (auto *event = std::get_if<ShellEvent>(&element)) {
            deliverEvent(std::move(*event));
        } else {
            const QByteArrayView run = std::get<QByteArrayView>(element);
            feedOrHold(run);
            forward(run);
        }
    }
}

void PTYAdapter::deliverEvent(ShellEvent event)
{
    // A report means the remote shell has read the activation line: its echo,
    // if held, is cut out, and the bytes before the report reach the view
    // before the report leaves this thread.
    endPreludeHold(std::nullopt, PreludeEcho::Drop);
    // Bytes after the report travel in a new batch, queued behind it. A
    // command's start turns forwarding on here, before the main thread has
    // read the report (which would do so too), so that a fast remote prompt
    // right behind it is not lost.
    Batch before;
    const bool began = std::holds_alternative<ShellEvent::Began>(event.kind);
    {
        std::lock_guard lock(m_forwarding->lock);
        if (began) {
            m_forwarding->forwardsOutput = true;
            ++m_forwarding->unhandledBegins;
        }
        before = std::exchange(m_forwarding->open, nullptr);
    }
    // Same clock as the default Clock; taken here so main-thread handling
    // measures from arrival, not from when its job ran.
    event.observedAt = ContinuousClock::now();
    postTo(m_context.data(), [began, events = m_callbacks.events, list = std::vector<ShellEvent>{std::move(event)},
                              state = m_forwarding, before = std::move(before), output = m_callbacks.output] {
        // The batch's own job may still be waiting out the interval.
        if (before)
            deliverBatch(*state, before, output);
        if (events)
            events(list);
        if (began) {
            std::lock_guard lock(state->lock);
            --state->unhandledBegins;
        }
    });
}

void PTYAdapter::forward(QByteArrayView run)
{
    Forwarding &forwarding = *m_forwarding;
    std::shared_ptr<QByteArray> newBatch;
    {
        std::lock_guard lock(forwarding.lock);
        if (!forwarding.forwardsOutput)
            return;
        if (!forwarding.open)
            newBatch = forwarding.open = std::make_shared<QByteArray>();
        QByteArray &batch = *forwarding.open;
        // Only the tail is kept: a long run is not copied whole to be cut.
        batch.append(run.last(std::min(run.size(), kForwardedTail)));
        if (batch.size() > kForwardedTail)
            batch.remove(0, batch.size() - kForwardedTail);
    }
    if (!newBatch)
        return;
    postTo(m_context.data(), [context = m_context, state = m_forwarding, batch = std::move(newBatch),
                              output = m_callbacks.output] {
        const auto wait = state->lastDelivery + kForwardInterval - std::chrono::steady_clock::now();
        if (wait <= std::chrono::steady_clock::duration::zero()) {
            deliverBatch(*state, batch, output);
            return;
        }
        // Plain time, not the session's clock: this only paces, and a test's
        // manual clock must not hold output back.
        QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(wait), context.data(),
                           [state, batch, output] { deliverBatch(*state, batch, output); });
    });
}

void PTYAdapter::deliverBatch(Forwarding &state, const Batch &batch,
                              const std::function<void(const QByteArray &)> &output)
{
    QByteArray taken;
    {
        std::lock_guard lock(state.lock);
        taken.swap(*batch);
        if (state.open == batch)
            state.open.reset();
    }
    if (taken.isEmpty())
        return;
    state.lastDelivery = std::chrono::steady_clock::now();
    if (output)
        output(taken);
}

void PTYAdapter::feedLocked(QByteArrayView bytes)
{
    if (!bytes.isEmpty() && m_feed)
        m_feed(bytes.data(), std::size_t(bytes.size()));
}

void PTYAdapter::feedOrHold(QByteArrayView run)
{
    std::lock_guard lock(m_holdLock);
    if (!m_echoFilter) {
        feedLocked(run);
        return;
    }
    m_echoFilter->held.append(run);
    const auto post = [this](const std::function<void()> &callback) {
        postTo(m_context.data(), [callback] {
            if (callback)
                callback();
        });
    };
    if (m_echoFilter->takeEchoSighting())
        post(m_callbacks.preludeEchoed);
    if (m_echoFilter->takeReadySighting())
        post(m_callbacks.preludeReady);
    if (m_echoFilter->held.size() > kHeldMaximum) {
        // No echo is that long: this is real output, show it as it came.
        const QByteArray held = std::move(m_echoFilter->held);
        m_echoFilter.reset();
        feedLocked(held);
    }
}

void PTYAdapter::holdPreludeEcho(Duration timeout)
{
    std::uint64_t generation;
    {
        std::lock_guard lock(m_holdLock);
        m_echoFilter = PreludeEchoFilter{};
        generation = ++m_holdGeneration;
    }
    // An earlier hold's timer stays scheduled but no longer matches.
    Clock::current().schedule(timeout, &m_timerOwner,
                              [this, generation] { endPreludeHold(generation, PreludeEcho::Keep); });
}

void PTYAdapter::endPreludeHold(std::optional<std::uint64_t> generation, PreludeEcho echo)
{
    std::lock_guard lock(m_holdLock);
    if (!m_echoFilter || (generation && *generation != m_holdGeneration))
        return;
    const PreludeEchoFilter filter = std::move(*m_echoFilter);
    m_echoFilter.reset();
    feedLocked(echo == PreludeEcho::Drop ? filter.released() : filter.held);
}

bool PTYAdapter::isHoldingOutput() const
{
    std::lock_guard lock(m_holdLock);
    return m_echoFilter.has_value();
}

std::uint64_t PTYAdapter::holdGeneration() const
{
    std::lock_guard lock(m_holdLock);
    return m_holdGeneration;
}

void PTYAdapter::processTerminated(std::optional<int> exitCode)
{
    // Queued behind the reports and output jobs already on their way.
    postTo(m_context.data(), [terminated = m_callbacks.terminated, exitCode] {
        if (terminated)
            terminated(exitCode ? std::optional<std::int32_t>(std::int32_t(*exitCode)) : std::nullopt);
    });
}

void PTYAdapter::processFailedToStart(const engine::StartFailure &failure)
{
    postTo(m_context.data(), [failed = m_callbacks.failed, text = failure.description] {
        if (failed)
            failed(text);
    });
}

engine::WindowSize PTYAdapter::processWindowSize()
{
    std::lock_guard lock(m_sizeLock);
    return m_size.toEngine();
}

void PTYAdapter::setWindowSize(const PTYWindowSize &size)
{
    std::lock_guard lock(m_sizeLock);
    m_size = size;
}

PTYWindowSize PTYAdapter::windowSize() const
{
    std::lock_guard lock(m_sizeLock);
    return m_size;
}

void PTYAdapter::setForwardsOutput(bool forwards)
{
    std::lock_guard lock(m_forwarding->lock);
    m_forwarding->forwardsOutput = forwards || m_forwarding->unhandledBegins > 0;
}

bool PTYAdapter::forwardsOutput() const
{
    std::lock_guard lock(m_forwarding->lock);
    return m_forwarding->forwardsOutput;
}

bool PTYAdapter::hasUndeliveredOutput() const
{
    std::lock_guard lock(m_forwarding->lock);
    return m_forwarding->open != nullptr;
}

} // namespace ovix
