#pragma once

#include "Permissions/PermissionBackend.h"
#include "Permissions/PermissionItem.h"

#include "Platform/UserDefaults.h"
#include "Support/Cancellation.h"
#include "Support/Clock.h"
#include "Support/Coroutine.h"

#include <QLatin1StringView>
#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace ovix {

// The one place that knows the state of OVIX's two permissions: it probes
// them through its backend, keeps the outcome of the local-network request
// in the preferences, re-probes when the application becomes active and
// while a permissions view runs monitor(), and counts how often each
// permission turned to granted, so views can animate the change. It also
// holds the first-run onboarding request and which window shows it.
//
// Main thread only, the body of every coroutine included; they give up the
// thread only while awaiting a probe or a sleep on Clock::current(). The
// change signals fire only when a value changes. A model must outlive the
// tasks it started (the shared one lives for the run).
class PermissionsModel : public QObject
{
    Q_OBJECT

public:
    static constexpr QLatin1StringView onboardingCompletedVersionKey{"onboardingCompletedVersion"};
    static constexpr QLatin1StringView localNetworkRequestedKey{"permissions.localNetworkRequested"};
    static constexpr QLatin1StringView localNetworkResultKey{"permissions.localNetworkResult"};

    // A main window's WindowNumber (its winId()).
    using WindowId = qint64;

    // Probes Full Disk Access at once (not counted as a grant); the local
    // network starts as stored, without a probe.
    PermissionsModel(std::unique_ptr<PermissionBackend> backend, UserDefaults &defaults, Duration pollInterval,
                     QObject *parent = nullptr);

    // The system backend, the standard preferences, a 2-second poll.
    static PermissionsModel &shared();

    PermissionStatus fullDiskAccess() const { return m_fullDiskAccess; }
    PermissionStatus localNetwork() const { return m_localNetwork; }
    bool isRequestingLocalNetwork() const { return m_isRequestingLocalNetwork; }
    // Grants since launch per item; a missing entry counts 0.
    const std::map<PermissionItem, qint64> &grantCounts() const { return m_grantCounts; }
    bool onboardingRequested() const { return m_onboardingRequested; }
    std::optional<WindowId> onboardingOwner() const { return m_onboardingOwner; }
    PermissionBackend &backend() const { return *m_backend; }
    Duration pollInterval() const { return m_pollInterval; }

    PermissionStatus status(PermissionItem item) const;
    qint64 grantCount(PermissionItem item) const;

    void refreshFullDiskAccess();
    // Re-probes the local network (3 s, settle 0.6 s) when it was requested
    // in this or an earlier run and no request runs now. An undecided answer
    // keeps a known status; over `unknown` it records `unverified`, unless
    // `cancel` cut it short.
    QCoro::Task<> refreshLocalNetwork(CancellationToken cancel = {});
    QCoro::Task<> refresh();
    // Keeps the statuses fresh until `cancel` fires: one local-network
    // re-probe, then Full Disk Access every poll interval. Ends at once when
    // cancelled while sleeping, without another probe.
    QCoro::Task<> monitor(CancellationToken cancel);
    // Refreshes whenever the application becomes active; registers once,
    // however often it is called. Nothing is refreshed by the call itself.
    void start();

    bool canOpenSystemSettings(PermissionItem item) const;
    // False when nothing took it; `failed` when what took it gave up later
    // (see PermissionBackend::openSystemSettings).
    bool openSystemSettings(PermissionItem item, PermissionBackend::OpenFailure failed = {});
    // Probes with the long limits (90 s, settle 1.5 s); a second request
    // while one runs returns at once. An undecided probe is stored as
    // `unverified`.
    QCoro::Task<> requestLocalNetwork();
    QCoro::Task<> perform(PermissionAction action, PermissionItem item);

    void requestOnboardingIfNeeded();
    void showOnboardingAgain();
    // The first window to claim a requested onboarding shows it.
    void claimOnboarding(WindowId window);
    void releaseOnboarding(WindowId window);
    void finishOnboarding();

signals:
    void fullDiskAccessChanged(PermissionStatus status);
    void localNetworkChanged(PermissionStatus status);
    void isRequestingLocalNetworkChanged(bool requesting);
    void grantCountsChanged();
    void onboardingRequestedChanged(bool requested);
    void onboardingOwnerChanged();

private:
    void update(PermissionItem item, PermissionStatus status);
    void recordLocalNetwork(PermissionStatus status);
    void setRequestingLocalNetwork(bool requesting);
    void setOnboardingRequested(bool requested);
    void setOnboardingOwner(std::optional<WindowId> owner);
    bool localNetworkWasRequested() const;

    std::unique_ptr<PermissionBackend> m_backend;
    UserDefaults &m_defaults;
    Duration m_pollInterval;
    PermissionStatus m_fullDiskAccess = PermissionStatus::unknown;
    PermissionStatus m_localNetwork = PermissionStatus::unknown;
    bool m_isRequestingLocalNetwork = false;
    std::map<PermissionItem, qint64> m_grantCounts;
    bool m_onboardingRequested = false;
    std::optional<WindowId> m_onboardingOwner;
    std::optional<QMetaObject::Connection> m_activationObserver;
};

} // namespace ovix
