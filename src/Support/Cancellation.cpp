/*
 * Cancellation is shared state behind a shared pointer: sources own and cancel it, tokens read it
 * and register callbacks in its id-keyed table, and registrations hold it weakly so they can
 * remove their entry without keeping the state alive.
 */
#include "Support/Cancellation.h"

#include <utility>

namespace ovix {

void detail::CancellationState::cancel()
{
    // A second cancel returns at once, so each callback runs at most once.
    if (std::exchange(cancelled, true))
        return;
    // A callback may drop other registrations or resume work that subscribes
    // anew, so the table is emptied before any of them runs.
    auto pending = std::exchange(callbacks, {});
    for (auto &[id, callback] : pending)
        callback();
}

CancellationRegistration::CancellationRegistration(CancellationRegistration &&other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(std::exchange(other.m_id, 0))
{
}

CancellationRegistration &CancellationRegistration::operator=(CancellationRegistration &&other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        // Zeroing the moved-from id leaves the old registration with nothing to erase.
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void CancellationRegistration::reset()
{
    if (auto state = m_state.lock())
        state->callbacks.erase(m_id);
    m_state.reset();
    m_id = 0;
}

bool CancellationToken::isCancelled() const
{
    return m_state && m_state->cancelled;
}

CancellationRegistration CancellationToken::subscribe(std::function<void()> onCancel) const
{
    CancellationRegistration registration;
    if (!m_state)
        return registration;
    if (m_state->cancelled) {
        onCancel();
        return registration;
    }
    registration.m_state = m_state;
    // Ids start at 1, so 0 means no entry.
    registration.m_id = m_state->next++;
    m_state->callbacks.emplace(registration.m_id, std::move(onCancel));
    return registration;
}

CancellationSource::CancellationSource()
    : m_state(std::make_shared<detail::CancellationState>())
{
}

CancellationSource::CancellationSource(const CancellationToken &parent)
    : CancellationSource()
{
    // The child is captured weakly so the parent's table does not keep it alive; when the child
    // dies, the registration held in its state removes the callback.
    std::weak_ptr<detail::CancellationState> child = m_state;
    m_state->parent = parent.subscribe([child] {
        if (auto state = child.lock())
            state->cancel();
    });
}

void CancellationSource::cancel() const
{
    m_state->cancel();
}

bool CancellationSource::isCancelled() const
{
    return m_state->cancelled;
}

} // namespace ovix
