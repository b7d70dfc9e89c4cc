#pragma once

#include "Updates/AppVersion.h"
#include "Updates/UpdateConfiguration.h"
#include "Updates/UpdateController.h"

#include "Platform/UserDefaults.h"
#include "Support/Clock.h"
#include "Support/DelayedTask.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <QObject>
#include <QProcessEnvironment>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ovix {

// The application's one front of the update framework. Without a controller
// (a build made without update options, or without a framework) it cannot
// check: the framework's switches read false, the checks do nothing, and
// `unavailableReason` says why. The application's own preference for a
// check shortly after launch lives in the user defaults either way.
//
// Main thread only; the change signals fire only when a value changes.
class AppUpdater : public QObject
{
    Q_OBJECT

public:
    static constexpr QLatin1StringView checksOnLaunchKey{"updates.checkOnLaunch"};
    static constexpr std::chrono::seconds launchCheckDelay{5};
    static QString notConfiguredMessage();

    using ControllerFactory = std::function<std::unique_ptr<UpdateController>(const UpdateConfiguration &)>;

    // This build's updater. The build carries no update framework and sends
    // nothing over the network, so there is no controller.
    static std::unique_ptr<AppUpdater> live(UserDefaults &defaults = UserDefaults::standard());
    // A controller from `makeController` only when `configuration` is usable.
    static std::unique_ptr<AppUpdater> live(const UpdateConfiguration &configuration,
                                            const ControllerFactory &makeController, UserDefaults &defaults);

    // An empty `backgroundCheck` asks the controller for its quiet check.
    AppUpdater(AppVersion currentVersion, std::unique_ptr<UpdateController> controller, UserDefaults &defaults,
               std::function<void()> backgroundCheck = {}, QObject *parent = nullptr);
    ~AppUpdater() override;

    const AppVersion &currentVersion() const { return m_currentVersion; }
    bool isAvailable() const { return m_controller != nullptr; }
    // None when the updater can check; else notConfiguredMessage().
    std::optional<QString> unavailableReason() const;

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    bool automaticallyChecks() const { return m_automaticallyChecks; }
    void setAutomaticallyChecks(bool on);
    bool automaticallyInstalls() const { return m_automaticallyInstalls; }
    void setAutomaticallyInstalls(bool on);
    // True unless the user turned it off (a stored value of another type
    // counts as absent and is replaced on the next write).
    bool checksOnLaunch() const { return m_checksOnLaunch; }
    void setChecksOnLaunch(bool on);

    void checkForUpdates();
    std::optional<QDateTime> lastCheckDate() const;

    // Asks, once per updater, for a quiet check after `delay`; none when
    // OVIX_TEST_MODE is "1". The check runs only when, at that moment,
    // check-on-launch, automatic checks and can-check all hold.
    void scheduleLaunchCheck(Duration delay, const QProcessEnvironment &environment);

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    void automaticallyChecksChanged(bool on);
    void automaticallyInstallsChanged(bool on);
    void checksOnLaunchChanged(bool on);

private:
    void setCanCheckForUpdates(bool canCheck);

    AppVersion m_currentVersion;
    std::unique_ptr<UpdateController> m_controller;
    UserDefaults &m_defaults;
    std::function<void()> m_backgroundCheck;
    bool m_canCheckForUpdates = false;
    bool m_automaticallyChecks = false;
    bool m_automaticallyInstalls = false;
    bool m_checksOnLaunch = true;
    bool m_launchCheckScheduled = false;
    DelayedTask m_launchCheck{this};
};

} // namespace ovix
