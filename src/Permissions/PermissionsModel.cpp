#include "Permissions/PermissionsModel.h"

#include "Permissions/SystemPermissionBackend.h"
#include "Support/Delay.h"
#include "Support/RawValue.h"

#include <QGuiApplication>
#include <QPointer>

namespace ovix {

using namespace std::chrono_literals;

namespace {

constexpr Duration kReprobeTimeout = 3s;
constexpr Duration kReprobeSettle = 600ms;
constexpr Duration kRequestTimeout = 90s;
constexpr Duration kRequestSettle = 1500ms;

} // namespace

PermissionsModel::PermissionsModel(std::unique_ptr<PermissionBackend> backend, UserDefaults &defaults,
                                   Duration pollInterval, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_defaults(defaults)
    , m_pollInterval(pollInterval)
{
    m_fullDiskAccess = m_backend->fullDiskAccessStatus();
    // A stored result of another case or type reads as undetermined.
    if (const auto stored = m_defaults.string(localNetworkResultKey))
        m_localNetwork = fromRawValue<PermissionStatus>(*stored).value_or(PermissionStatus::unknown);
}

PermissionsModel &PermissionsModel::shared()
{
    using namespace std::chrono_literals;
    static PermissionsModel *model = [] {
        // The probe always asks the multicast group; only tests aim it
        // elsewhere, through the backend's constructor, never a preference.
        return new PermissionsModel(std::make_unique<SystemPermissionBackend>(), UserDefaults::standard(), 2s);
    }();
    return *model;
}

PermissionStatus PermissionsModel::status(PermissionItem item) const
{
    return item == PermissionItem::fullDiskAccess ? m_fullDiskAccess : m_localNetwork;
}

qint64 PermissionsModel::grantCount(PermissionItem item) const
{
    const auto found = m_grantCounts.find(item);
    return found == m_grantCounts.end() ? 0 : found->second;
}

void PermissionsModel::update(PermissionItem item, PermissionStatus status)
{
    PermissionStatus &current = item == PermissionItem::fullDiskAccess ? m_fullDiskAccess : m_localNetwork;
    if (current == status)
        return;
    current = status;
    if (item == PermissionItem::fullDiskAccess)
        emit fullDiskAccessChanged(status);
    else
        emit localNetworkChanged(status);
    if (status == PermissionStatus::granted) {
        ++m_grantCounts[item];
        emit grantCountsChanged();
    }
}

void PermissionsModel::refreshFullDiskAccess()
{
    update(PermissionItem::fullDiskAccess, m_backend->fullDiskAccessStatus());
}

bool PermissionsModel::localNetworkWasRequested() const
{
    // Only a stored true counts: anything else never triggers a probe.
    const QVariant requested = m_defaults.value(localNetworkRequestedKey);
    return requested.typeId() == QMetaType::Bool && requested.toBool();
}

void PermissionsModel::recordLocalNetwork(PermissionStatus status)
{
    // Nothing learned: what was known before stays.
    if (status == PermissionStatus::unknown)
        return;
    m_defaults.setValue(localNetworkResultKey, rawValue(status));
    update(PermissionItem::localNetwork, status);
}

QCoro::Task<> PermissionsModel::refreshLocalNetwork(CancellationToken cancel)
{
    if (!localNetworkWasRequested())
        co_return;
    // A running request records its own result.
    if (m_isRequestingLocalNetwork)
        co_return;
    PermissionStatus status = co_await m_backend->probeLocalNetwork(kReprobeTimeout, kReprobeSettle, cancel);
    if (status == PermissionStatus::unknown) {
        // Cut short by its caller, a request under way, or a status that
        // already says more: keep what is known.
        if (cancel.isCancelled() || m_isRequestingLocalNetwork || m_localNetwork != PermissionStatus::unknown)
            co_return;
        // Asked before and still no answer is not "never asked".
        status = PermissionStatus::unverified;
    }
    recordLocalNetwork(status);
}

QCoro::Task<> PermissionsModel::refresh()
{
    refreshFullDiskAccess();
    co_await refreshLocalNetwork();
}

QCoro::Task<> PermissionsModel::monitor(CancellationToken cancel)
{
    co_await refreshLocalNetwork(cancel);
    while (!cancel.isCancelled()) {
        refreshFullDiskAccess();
        // A sleep ended by cancellation ends the loop at its check.
        co_await delayFor(m_pollInterval, cancel);
    }
}

void PermissionsModel::start()
{
    if (m_activationObserver)
        return;
    m_activationObserver = QMetaObject::Connection();
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        return;
    QPointer<PermissionsModel> model(this);
    // Not bound to the model as context, so the handler is what holds it,
    // weakly; it is never unregistered.
    m_activationObserver = connect(application, &QGuiApplication::applicationStateChanged, application,
                                   [model](Qt::ApplicationState state) {
                                       if (state == Qt::ApplicationActive && model)
                                           model->refresh();
                                   });
}

bool PermissionsModel::canOpenSystemSettings(PermissionItem item) const
{
    return m_backend->canOpenSystemSettings(item);
}

bool PermissionsModel::openSystemSettings(PermissionItem item, PermissionBackend::OpenFailure failed)
{
    return m_backend->openSystemSettings(item, std::move(failed));
}

void PermissionsModel::setRequestingLocalNetwork(bool requesting)
{
    if (std::exchange(m_isRequestingLocalNetwork, requesting) != requesting)
        emit isRequestingLocalNetworkChanged(requesting);
}

QCoro::Task<> PermissionsModel::requestLocalNetwork()
{
    // A second request while one runs is dropped, not queued.
    if (m_isRequestingLocalNetwork)
        co_return;
    setRequestingLocalNetwork(true);
    m_defaults.setValue(localNetworkRequestedKey, true);
    const PermissionStatus status = co_await m_backend->probeLocalNetwork(kRequestTimeout, kRequestSettle);
    // A request that learned nothing (no way out for the question, or no
    // decision in time) says so, now and after a restart, rather than
    // reading as never asked.
    recordLocalNetwork(status == PermissionStatus::unknown ? PermissionStatus::unverified : status);
    setRequestingLocalNetwork(false);
}

QCoro::Task<> PermissionsModel::perform(PermissionAction action, PermissionItem item)
{
    switch (action) {
    case PermissionAction::openSystemSettings:
        openSystemSettings(item);
        break;
    case PermissionAction::requestLocalNetwork:
        co_await requestLocalNetwork();
        break;
    case PermissionAction::continue_:
        break;
    }
}

} // namespace ovix
