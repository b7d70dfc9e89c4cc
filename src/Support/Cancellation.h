#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace ovix {

namespace detail {
struct CancellationState;
}

// Drops its callback from the token when destroyed, so a callback never
// outlives the awaiting code that installed it. Move-only.
class CancellationRegistration
{
public:
    CancellationRegistration() = default;
    ~CancellationRegistration() { reset(); }
    CancellationRegistration(CancellationRegistration &&other) noexcept;
    CancellationRegistration &operator=(CancellationRegistration &&other) noexcept;
    CancellationRegistration(const CancellationRegistration &) = delete;
    CancellationRegistration &operator=(const CancellationRegistration &) = delete;

    void reset();

private:
    friend class CancellationToken;
    std::weak_ptr<detail::CancellationState> m_state;
    std::uint64_t m_id = 0;
};

// The reading side of a cancellation: asynchronous work takes one and stops
// when it is cancelled. A default token is never cancelled. Main thread only,
// like the work it stops.
class CancellationToken
{
public:
    CancellationToken() = default;

    bool isCancelled() const;
    // Calls `onCancel` once when the token is cancelled, at once when it
    // already is; the callback is dropped with the registration.
    [[nodiscard]] CancellationRegistration subscribe(std::function<void()> onCancel) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state) : m_state(std::move(state)) {}
    std::shared_ptr<detail::CancellationState> m_state;
};

// The owning side. A source made from a parent token is cancelled with its
// parent, so work awaited by a cancelled task stops with it; cancelling the
// child leaves the parent alone.
class CancellationSource
{
public:
    CancellationSource();
    explicit CancellationSource(const CancellationToken &parent);

    CancellationToken token() const { return CancellationToken(m_state); }
    void cancel() const;
    bool isCancelled() const;

private:
    std::shared_ptr<detail::CancellationState> m_state;
};

namespace detail {
struct CancellationState {
    bool cancelled = false;
    std::uint64_t next = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks;
    CancellationRegistration parent;

    void cancel();
};
} // namespace detail

} // namespace ovix
