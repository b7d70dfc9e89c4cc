/*
 * Tracks the onboarding request, the window that shows it, and its stored completion. A missing or
 * non-numeric stored version counts as 0, which requests onboarding. Setters emit only on change.
 */
#include "Permissions/PermissionsModel.h"

namespace ovix {

namespace {

// The stored version as a number; text, a Bool or anything else is not a
// version at all.
qint64 storedVersion(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        // A Double is truncated, so 1.0 reads as 1.
        return value.toLongLong();
    default:
        // Text such as "1" reads as 0, so onboarding is requested again.
        return 0;
    }
}

} // namespace

void PermissionsModel::setOnboardingRequested(bool requested)
{
    if (std::exchange(m_onboardingRequested, requested) != requested)
        emit onboardingRequestedChanged(requested);
}

void PermissionsModel::setOnboardingOwner(std::optional<WindowId> owner)
{
    if (std::exchange(m_onboardingOwner, owner) != owner)
        emit onboardingOwnerChanged();
}

void PermissionsModel::requestOnboardingIfNeeded()
{
    if (storedVersion(m_defaults.value(onboardingCompletedVersionKey)) < 1)
        setOnboardingRequested(true);
}

void PermissionsModel::showOnboardingAgain()
{
    setOnboardingRequested(true);
}

void PermissionsModel::claimOnboarding(WindowId window)
{
    // A claim made before a request is ignored, not remembered. A second window gets nothing while
    // one owns it.
    if (!m_onboardingRequested || m_onboardingOwner)
        return;
    setOnboardingOwner(window);
}

void PermissionsModel::releaseOnboarding(WindowId window)
{
    // Only the owner can release, so another window's call changes nothing.
    if (m_onboardingOwner == window)
        setOnboardingOwner(std::nullopt);
}

void PermissionsModel::finishOnboarding()
{
    // Storing 1 meets the `< 1` threshold, so onboarding stops being requested on later runs.
    m_defaults.setValue(onboardingCompletedVersionKey, 1);
    setOnboardingRequested(false);
    setOnboardingOwner(std::nullopt);
}

} // namespace ovix
