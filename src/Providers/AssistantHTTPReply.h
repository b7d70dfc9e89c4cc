#pragma once

#include "Providers/ProviderError.h"
#include "Support/Cancellation.h"
#include "Support/Clock.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <optional>

namespace ovix {

// One network reply as the transport reads it: a coroutine awaits `changed()`
// and then looks at what arrived. Wakes on new bytes, on the headers, at the
// end of the transfer, on the caller's cancellation and when the whole
// transfer limit has passed on the current Clock; the last two abort the
// reply. Every wake is posted to the event loop, so the reader never resumes
// inside Qt's signal emission or inside the caller's cancel().
//
// Main thread only. Owns the reply: destroying the reader aborts a transfer
// still running and deletes the reply later.
class AssistantHTTPReply
{
public:
    // The property set on a reply that was aborted because the application is
    // quitting; it ends as a cancellation, not as a time-out.
    static constexpr const char *kAbortedAtQuit = "ovixAbortedAtQuit";

    AssistantHTTPReply(QNetworkReply *reply, CancellationToken cancel, Duration wholeLimit);
    ~AssistantHTTPReply();
    AssistantHTTPReply(const AssistantHTTPReply &) = delete;
    AssistantHTTPReply &operator=(const AssistantHTTPReply &) = delete;

    struct Bell;
    struct Awaiter {
        std::shared_ptr<Bell> bell;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter) noexcept;
        void await_resume() noexcept;
    };
    // Resumes the caller once something may have changed.
    Awaiter changed() const { return Awaiter{m_bell}; }

    // The HTTP status once the headers are in, else none.
    std::optional<int> status() const;
    // The transfer has ended (bytes may still wait to be read).
    bool finished() const;
    // A header of the answer ("Content-Type"), empty when absent.
    QByteArray header(const QByteArray &name) const;
    // Up to `most` bytes that have arrived and were not read yet.
    QByteArray read(qsizetype most);
    // The transfer has ended and every byte has been read.
    bool drained() const;
    // How the transfer ended, once it has: none when it ended normally or
    // with an HTTP answer, else the transport failure or the cancellation.
    std::optional<ProviderError> failure() const;
    bool cancelled() const;

private:
    QPointer<QNetworkReply> m_reply;
    std::shared_ptr<Bell> m_bell;
    QMetaObject::Connection m_connections[3];
    CancellationRegistration m_registration;
    Clock *m_clock; // the clock the deadline was scheduled on
    Clock::TimerId m_deadline = 0;
};

} // namespace ovix
