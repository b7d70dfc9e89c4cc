#include "Updates/AppUpdater.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace ovix;
using namespace std::chrono_literals;

namespace {

// The update framework as the updater sees it; it counts what it is asked.
class FakeUpdateController final : public UpdateController
{
public:
    bool automaticallyChecks() const override { return checks; }
    void setAutomaticallyChecks(bool on) override
    {
        checks = on;
        ++settingWrites;
    }
    bool automaticallyInstalls() const override { return installs; }
    void setAutomaticallyInstalls(bool on) override
    {
        installs = on;
        ++settingWrites;
    }
    bool canCheckForUpdates() const override { return canCheck; }
    std::optional<QDateTime> lastCheckDate() const override { return lastCheck; }
    void checkForUpdates() override { ++userChecks; }
    void checkInBackground() override { ++backgroundChecks; }

    void setCanCheck(bool on)
    {
        canCheck = on;
        emit canCheckForUpdatesChanged(on);
    }

    bool checks = true;
    bool installs = false;
    bool canCheck = true;
    std::optional<QDateTime> lastCheck;
    int settingWrites = 0;
    int userChecks = 0;
    int backgroundChecks = 0;
};

struct ManualClockInstalled {
    ManualClock clock;
    ManualClockInstalled() { Clock::install(&clock); }
    ~ManualClockInstalled() { Clock::install(nullptr); }
};

class AppUpdaterTest : public ::testing::Test
{
protected:
    std::unique_ptr<AppUpdater> updaterWithFake()
    {
        auto controller = std::make_unique<FakeUpdateController>();
        fake = controller.get();
        return std::make_unique<AppUpdater>(AppVersion{"1.4.0", "212"}, std::move(controller), defaults);
    }

    QTemporaryDir dir;
    UserDefaults defaults{dir.path() + "/preferences.json"};
    FakeUpdateController *fake = nullptr;
    ManualClockInstalled time;
};

const UpdateConfiguration kUsable{"https://updates.ovix.dev/feed.xml", QString(QByteArray(32, '\7').toBase64())};

TEST(AppVersion, DisplayTextAndIdentifier)
{
    const struct {
        AppVersion version;
        const char *display;
        const char *identifier;
    } cases[] = {
        {{"1.4.0", "212"}, "Versão 1.4.0 (build 212)", "1.4.0"},
        {{"1.4.0", std::nullopt}, "Versão 1.4.0", "1.4.0"},
        {{std::nullopt, "212"}, "Versão não definida (build sem versão)", "dev"},
        {{std::nullopt, std::nullopt}, "Versão não definida (build sem versão)", "dev"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.version.displayText(), QString::fromUtf8(c.display));
        EXPECT_EQ(c.version.identifier(), QString::fromUtf8(c.identifier));
    }
    EXPECT_EQ(AppVersion::fromBuild("1.4.0", ""), (AppVersion{"1.4.0", std::nullopt})) << "an empty option is none";
    EXPECT_EQ(AppVersion::fromBuild("", " "), (AppVersion{}));
}

TEST(AppVersion, CurrentComesFromTheBuild)
{
    const AppVersion current = AppVersion::current();
    EXPECT_EQ(current.version, QStringLiteral(OVIX_EXPECTED_VERSION));
    EXPECT_EQ(current, AppVersion::fromBuild(OVIX_EXPECTED_VERSION, OVIX_EXPECTED_BUILD));
}

TEST(UpdateConfiguration, OnlyAReadableFeedAndKeyCount)
{
    const QString key = kUsable.publicKey;
    const struct {
        UpdateConfiguration configuration;
        bool usable;
    } cases[] = {
        {kUsable, true},
        {{}, false},
        {{kUsable.feedUrl, ""}, false},
        {{"", key}, false},
        {{"http://updates.ovix.dev/feed.xml", key}, false},
        {{"https://", key}, false},
        {{"updates.ovix.dev/feed.xml", key}, false},
        {{"https://exa mple.com/feed", key}, false},
        {{kUsable.feedUrl, "não é base64"}, false},
        {{kUsable.feedUrl, QString(QByteArray(31, '\7').toBase64())}, false},
        {{kUsable.feedUrl, QString(QByteArray(33, '\7').toBase64())}, false},
        {{kUsable.feedUrl, key + "=="}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.configuration.isUsable(), c.usable)
            << c.configuration.feedUrl.toStdString() << " " << c.configuration.publicKey.toStdString();
    EXPECT_FALSE(UpdateConfiguration::fromBuild().isUsable()) << "a build without update options";
}

TEST_F(AppUpdaterTest, ThisBuildCannotCheckAndSaysWhy)
{
    auto updater = AppUpdater::live(defaults);
    EXPECT_FALSE(updater->isAvailable());
    EXPECT_EQ(updater->unavailableReason(), QStringLiteral("Atualizações não estão configuradas neste build."));
    EXPECT_EQ(updater->currentVersion(), AppVersion::current());
    EXPECT_FALSE(updater->automaticallyChecks());
    EXPECT_FALSE(updater->automaticallyInstalls());
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_FALSE(updater->lastCheckDate());
    updater->checkForUpdates();
    EXPECT_TRUE(updater->checksOnLaunch()) << "a fresh user checks on launch";

    // The switches only move their own value.
    int changed = 0;
    QObject::connect(updater.get(), &AppUpdater::automaticallyChecksChanged, [&] { ++changed; });
    updater->setAutomaticallyChecks(true);
    EXPECT_TRUE(updater->automaticallyChecks());
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(defaults.contains("updates.automaticallyChecks"));

    // Even with every switch on, the launch check finds nothing to start.
    updater->scheduleLaunchCheck(AppUpdater::launchCheckDelay, QProcessEnvironment());
    time.clock.advance(10s);
    EXPECT_EQ(time.clock.pendingCount(), 0u);
}

TEST_F(AppUpdaterTest, AControllerIsMadeOnlyFromAUsableConfiguration)
{
    int made = 0;
    const AppUpdater::ControllerFactory factory = [&](const UpdateConfiguration &configuration) {
        EXPECT_EQ(configuration.feedUrl, kUsable.feedUrl);
        ++made;
        return std::make_unique<FakeUpdateController>();
    };
    for (const UpdateConfiguration &unusable :
         {UpdateConfiguration{}, UpdateConfiguration{kUsable.feedUrl, "chave"}, UpdateConfiguration{"ftp://x/", kUsable.publicKey}}) {
        auto updater = AppUpdater::live(unusable, factory, defaults);
        EXPECT_FALSE(updater->isAvailable());
        EXPECT_EQ(updater->unavailableReason(), AppUpdater::notConfiguredMessage());
    }
    EXPECT_EQ(made, 0);
    auto configured = AppUpdater::live(kUsable, factory, defaults);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(configured->isAvailable());
    EXPECT_FALSE(configured->unavailableReason());
    EXPECT_FALSE(AppUpdater::live(kUsable, {}, defaults)->isAvailable()) << "no framework, no controller";
}

TEST_F(AppUpdaterTest, SwitchesWriteThroughToTheFramework)
{
    auto updater = updaterWithFake();
    EXPECT_TRUE(updater->automaticallyChecks());
    EXPECT_FALSE(updater->automaticallyInstalls());
    EXPECT_TRUE(updater->canCheckForUpdates());

    int installs = 0;
    QObject::connect(updater.get(), &AppUpdater::automaticallyInstallsChanged, [&] { ++installs; });
    updater->setAutomaticallyInstalls(true);
    updater->setAutomaticallyInstalls(true);
    EXPECT_TRUE(fake->installs);
    EXPECT_EQ(fake->settingWrites, 2) << "every assignment reaches the framework";
    EXPECT_EQ(installs, 1) << "observers hear of changes only";
    updater->setAutomaticallyChecks(false);
    EXPECT_FALSE(fake->checks);

    int canCheck = 0;
    QObject::connect(updater.get(), &AppUpdater::canCheckForUpdatesChanged, [&] { ++canCheck; });
    fake->setCanCheck(false);
    fake->setCanCheck(false);
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_EQ(canCheck, 1);

    updater->checkForUpdates();
    EXPECT_EQ(fake->userChecks, 1);
    EXPECT_FALSE(updater->lastCheckDate());
    fake->lastCheck = QDateTime::fromSecsSinceEpoch(1700000000);
    EXPECT_EQ(updater->lastCheckDate(), fake->lastCheck);
}

TEST_F(AppUpdaterTest, CheckOnLaunchIsAStoredPreference)
{
    EXPECT_TRUE(updaterWithFake()->checksOnLaunch());
    updaterWithFake()->setChecksOnLaunch(false);
    EXPECT_EQ(defaults.value("updates.checkOnLaunch"), QVariant(false));
    EXPECT_FALSE(updaterWithFake()->checksOnLaunch());
    EXPECT_FALSE(AppUpdater::live(defaults)->checksOnLaunch()) << "kept without a controller too";

    defaults.setValue("updates.checkOnLaunch", QStringLiteral("não"));
    auto updater = updaterWithFake();
    EXPECT_TRUE(updater->checksOnLaunch()) << "a value of another type reads as on";
    updater->setChecksOnLaunch(true);
    EXPECT_EQ(defaults.value("updates.checkOnLaunch"), QVariant(true)) << "and is replaced on the next write";
}

TEST_F(AppUpdaterTest, OneQuietCheckFiveSecondsAfterLaunch)
{
    auto updater = updaterWithFake();
    updater->scheduleLaunchCheck(AppUpdater::launchCheckDelay, QProcessEnvironment());
    updater->scheduleLaunchCheck(AppUpdater::launchCheckDelay, QProcessEnvironment());
    time.clock.advance(4900ms);
    EXPECT_EQ(fake->backgroundChecks, 0);
    time.clock.advance(100ms);
    EXPECT_EQ(fake->backgroundChecks, 1);
    updater->scheduleLaunchCheck(AppUpdater::launchCheckDelay, QProcessEnvironment());
    time.clock.advance(1min);
    EXPECT_EQ(fake->backgroundChecks, 1) << "one launch check per run";
    EXPECT_EQ(fake->userChecks, 0);
}

TEST_F(AppUpdaterTest, TheLaunchCheckWaitsForEverySwitch)
{
    const struct {
        const char *name;
        std::function<void(AppUpdater &, FakeUpdateController &)> during;
        bool checks;
    } cases[] = {
        {"all on", [](AppUpdater &, FakeUpdateController &) {}, true},
        {"check on launch off", [](AppUpdater &u, FakeUpdateController &) { u.setChecksOnLaunch(false); }, false},
        {"automatic checks off", [](AppUpdater &u, FakeUpdateController &) { u.setAutomaticallyChecks(false); }, false},
        {"cannot check", [](AppUpdater &, FakeUpdateController &f) { f.setCanCheck(false); }, false},
        {"off and on again", [](AppUpdater &u, FakeUpdateController &) {
             u.setAutomaticallyChecks(false);
             u.setAutomaticallyChecks(true);
         }, true},
    };
    for (const auto &c : cases) {
        defaults.remove("updates.checkOnLaunch");
        auto updater = updaterWithFake();
        updater->scheduleLaunchCheck(AppUpdater::launchCheckDelay, QProcessEnvironment());
        time.clock.advance(2s);
        c.during(*updater, *fake);
        time.clock.advance(3s);
        EXPECT_EQ(fake->backgroundChecks, c.checks ? 1 : 0) << c.name;
    }
}

TEST_F(AppUpdaterTest, TestModeSchedulesNothingEver)
{
    const struct {
        const char *value;
        bool checks;
    } cases[] = {{"1", false}, {"true", true}, {"0", true}, {" 1", true}};
    for (const auto &c : cases) {
        auto updater = updaterWithFake();
        QProcessEnvironment environment;
        environment.insert("OVIX_TEST_MODE", c.value);
        updater->scheduleLaunchCheck(AppUpdater::launchCheckDelay, environment);
        updater->scheduleLaunchCheck(AppUpdater::launchCheckDelay, QProcessEnvironment());
        time.clock.advance(10s);
        EXPECT_EQ(fake->backgroundChecks, c.checks ? 1 : 0) << c.value;
    }
}

TEST_F(AppUpdaterTest, AGoneUpdaterChecksNothing)
{
    int checks = 0;
    auto updater = std::make_unique<AppUpdater>(AppVersion{}, std::make_unique<FakeUpdateController>(), defaults,
                                                [&] { ++checks; });
    updater->scheduleLaunchCheck(AppUpdater::launchCheckDelay, QProcessEnvironment());
    updater.reset();
    time.clock.advance(10s);
    EXPECT_EQ(checks, 0);
}

} // namespace
