/*
 * Builds the application's updater and keeps it in step with the update framework. `live` decides
 * from the build's configuration whether there is a controller at all. The updater mirrors the
 * controller's three switches and pushes the user's changes to it. The check-on-launch preference
 * is kept in the user defaults. `scheduleLaunchCheck` arms one delayed quiet check that reads
 * every switch only when it fires.
 */
#include "Updates/AppUpdater.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUpdates, "dev.ovix.terminal.updates")

namespace ovix {

QString AppUpdater::notConfiguredMessage()
{
    return QStringLiteral("Atualizações não estão configuradas neste build.");
}

std::unique_ptr<AppUpdater> AppUpdater::live(UserDefaults &defaults)
{
    return live(UpdateConfiguration::fromBuild(), {}, defaults);
}

std::unique_ptr<AppUpdater> AppUpdater::live(const UpdateConfiguration &configuration,
                                             const ControllerFactory &makeController, UserDefaults &defaults)
{
    std::unique_ptr<UpdateController> controller;
    // Tells a half-set or malformed configuration (warned about) from an empty one (silent); a
    // feed address with an empty key, for example, is not usable but counts as given.
    const bool given = !configuration.feedUrl.isEmpty() || !configuration.publicKey.isEmpty();
    if (!configuration.isUsable()) {
        if (given)
            qCWarning(lcUpdates) << "the update feed or its key is unreadable; updates stay off";
    } else if (!makeController) {
        // Reached from the one-argument `live`, which passes an empty factory.
        qCInfo(lcUpdates) << "updates are configured, but this build has no update framework";
    } else {
        controller = makeController(configuration);
    }
    // An updater is returned in every case, with a null controller when none was made.
    return std::make_unique<AppUpdater>(AppVersion::current(), std::move(controller), defaults);
}

AppUpdater::AppUpdater(AppVersion currentVersion, std::unique_ptr<UpdateController> controller,
                       UserDefaults &defaults, std::function<void()> backgroundCheck, QObject *parent)
    : QObject(parent)
    , m_currentVersion(std::move(currentVersion))
    , m_controller(std::move(controller))
    , m_defaults(defaults)
    , m_backgroundCheck(std::move(backgroundCheck))
{
    if (!m_backgroundCheck) {
        // The default quiet check goes to the controller and does nothing without one.
        m_backgroundCheck = [this] {
            if (m_controller)
                m_controller->checkInBackground();
        };
    }
    const QVariant stored = m_defaults.value(QString(checksOnLaunchKey));
    // Only a stored boolean counts; an absent value or one of another type reads as true.
    m_checksOnLaunch = stored.typeId() == QMetaType::Bool ? stored.toBool() : true;
    if (m_controller) {
        // Without a controller these three keep their false defaults for the updater's whole life.
        m_automaticallyChecks = m_controller->automaticallyChecks();
        m_automaticallyInstalls = m_controller->automaticallyInstalls();
        m_canCheckForUpdates = m_controller->canCheckForUpdates();
        // After construction the controller's can-check state reaches the updater only through
        // this signal.
        connect(m_controller.get(), &UpdateController::canCheckForUpdatesChanged, this,
                &AppUpdater::setCanCheckForUpdates);
    }
}

AppUpdater::~AppUpdater() = default;

std::optional<QString> AppUpdater::unavailableReason() const
{
    if (m_controller)
        return std::nullopt;
    return notConfiguredMessage();
}

void AppUpdater::setCanCheckForUpdates(bool canCheck)
{
    if (m_canCheckForUpdates == canCheck)
        return;
    m_canCheckForUpdates = canCheck;
    emit canCheckForUpdatesChanged(canCheck);
}

void AppUpdater::setAutomaticallyChecks(bool on)
{
    // Forwarded even when the cached value is equal, so the controller always receives the
    // request; the cache then follows the request, not a read-back.
    if (m_controller)
        m_controller->setAutomaticallyChecks(on);
    if (m_automaticallyChecks == on)
        return;
    m_automaticallyChecks = on;
    emit automaticallyChecksChanged(on);
}

void AppUpdater::setAutomaticallyInstalls(bool on)
{
    if (m_controller)
        m_controller->setAutomaticallyInstalls(on);
    if (m_automaticallyInstalls == on)
        return;
    m_automaticallyInstalls = on;
    emit automaticallyInstallsChanged(on);
}

void AppUpdater::setChecksOnLaunch(bool on)
{
    // Written even when unchanged, so a stored value of the wrong type is
    // replaced.
    m_defaults.setValue(QString(checksOnLaunchKey), on);
    if (m_checksOnLaunch == on)
        return;
    m_checksOnLaunch = on;
    emit checksOnLaunchChanged(on);
}

void AppUpdater::checkForUpdates()
{
    if (m_controller)
        m_controller->checkForUpdates();
}

std::optional<QDateTime> AppUpdater::lastCheckDate() const
{
    if (!m_controller)
        return std::nullopt;
    return m_controller->lastCheckDate();
}

void AppUpdater::scheduleLaunchCheck(Duration delay, const QProcessEnvironment &environment)
{
    // A second call does nothing, even when the first was skipped for test mode.
    if (m_launchCheckScheduled)
        return;
    m_launchCheckScheduled = true;
    // Test mode is checked after the flag is set, so no later call can schedule a check either.
    if (environment.value(QStringLiteral("OVIX_TEST_MODE")) == u"1")
        return;
    // The switches are read when the time comes, so one turned off during
    // the wait cancels the check.
    m_launchCheck.start(delay, [this] {
        if (m_checksOnLaunch && m_automaticallyChecks && m_canCheckForUpdates)
            m_backgroundCheck();
    });
}

} // namespace ovix
