#include "UI/Settings/UpdateSettingsView.h"

#include "Platform/UserDefaults.h"
#include "Updates/AppUpdater.h"
#include "Updates/UpdateController.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace ovix;

namespace {

// The update framework as the pane reaches it through the updater.
class FakeUpdateController final : public UpdateController
{
public:
    bool automaticallyChecks() const override { return checks; }
    void setAutomaticallyChecks(bool on) override { checks = on; }
    bool automaticallyInstalls() const override { return installs; }
    void setAutomaticallyInstalls(bool on) override { installs = on; }
    bool canCheckForUpdates() const override { return canCheck; }
    std::optional<QDateTime> lastCheckDate() const override { return lastCheck; }
    void checkForUpdates() override { ++userChecks; }
    void checkInBackground() override {}

    void setCanCheck(bool on)
    {
        canCheck = on;
        emit canCheckForUpdatesChanged(on);
    }

    bool checks = false;
    bool installs = false;
    bool canCheck = false;
    std::optional<QDateTime> lastCheck;
    int userChecks = 0;
};

const QDateTime kNow(QDate(2025, 3, 12), QTime(15, 0), Qt::UTC);

class UpdatePane : public ::testing::Test
{
protected:
    // With a controller when `configured`.
    void open(bool configured, const QString &host = QStringLiteral("updates.ovix.dev"))
    {
        std::unique_ptr<FakeUpdateController> controller;
        if (configured) {
            controller = std::make_unique<FakeUpdateController>();
            fake = controller.get();
        }
        updater = std::make_unique<AppUpdater>(AppVersion{QStringLiteral("1.4.0"), QStringLiteral("212")},
                                               std::move(controller), defaults);
        pane = std::make_unique<UpdateSettingsView>(*updater, host);
        pane->now = [] { return kNow; };
        pane->refresh();
    }

    void TearDown() override
    {
        pane.reset();
        updater.reset();
    }

    struct Enabled {
        bool checks, onLaunch, installs, checkNow;
        bool operator==(const Enabled &) const = default;
    };
    Enabled enabled() const
    {
        return {pane->automaticChecksToggle()->isEnabled(), pane->checksOnLaunchToggle()->isEnabled(),
                pane->automaticInstallsToggle()->isEnabled(), pane->checkNowButton()->isEnabled()};
    }

    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("preferences.json"))};
    FakeUpdateController *fake = nullptr;
    std::unique_ptr<AppUpdater> updater;
    std::unique_ptr<UpdateSettingsView> pane;
};

TEST(UpdatePaneText, LastCheckIsRelativeInBrazilianPortuguese)
{
    // Whatever the system's language.
    const QByteArray lang = qgetenv("LANG");
    qputenv("LANG", "C");
    const QLocale locale;
    QLocale::setDefault(QLocale::c());
    const struct {
        std::optional<QDateTime> date;
        const char *text;
    } cases[] = {
        {std::nullopt, "Nenhuma verificação feita ainda."},
        {QDateTime(), "Nenhuma verificação feita ainda."},
        {kNow.addSecs(-30), "Última verificação: agora"},
        {kNow.addSecs(-5 * 60), "Última verificação: há 5 min"},
        {kNow.addDays(-1), "Última verificação: ontem"},
        {kNow.addDays(-3), "Última verificação: há 3 dias"},
        // In another time zone, the same moment.
        {kNow.addDays(-1).toOffsetFromUtc(-3 * 3600), "Última verificação: ontem"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UpdateSettingsView::lastCheckText(c.date, kNow), QString::fromUtf8(c.text));
    }
    QLocale::setDefault(locale);
    qputenv("LANG", lang);
}

TEST_F(UpdatePane, NotConfiguredSaysSoAndDisablesEverything)
{
    defaults.setValue(QString(AppUpdater::checksOnLaunchKey), false);
    open(false);
    ASSERT_TRUE(pane->notice());
    EXPECT_EQ(pane->notice()->text(), QStringLiteral("Atualizações não estão configuradas neste build."));
    EXPECT_FALSE(pane->explanationNote()) << "no note about checks that never run";
    EXPECT_EQ(enabled(), (Enabled{false, false, false, false}));
    EXPECT_FALSE(pane->automaticChecksToggle()->isChecked());
    EXPECT_FALSE(pane->automaticInstallsToggle()->isChecked());
    EXPECT_FALSE(pane->checksOnLaunchToggle()->isChecked()) << "the stored value shows";
    EXPECT_EQ(pane->lastCheckLine()->text(), QStringLiteral("Nenhuma verificação feita ainda."));
    EXPECT_EQ(pane->versionLine()->text(), QStringLiteral("Versão 1.4.0 (build 212)"));
    EXPECT_TRUE(pane->versionLine()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(UpdatePane, SwitchesFollowTheUpdater)
{
    open(true);
    EXPECT_FALSE(pane->notice());
    ASSERT_TRUE(pane->explanationNote());
    EXPECT_TRUE(pane->explanationNote()->text().contains(QStringLiteral("As versões vêm de updates.ovix.dev, assinadas;")));
    const struct {
        const char *what;
        bool checks;
        bool canCheck;
        Enabled expected;
    } cases[] = {
        {"checks off, cannot check", false, false, {true, false, true, false}},
        {"checks on, cannot check", true, false, {true, true, true, false}},
        {"checks on, can check", true, true, {true, true, true, true}},
        {"checks off, can check", false, true, {true, false, true, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        updater->setAutomaticallyChecks(c.checks);
        fake->setCanCheck(c.canCheck);
        EXPECT_EQ(enabled(), c.expected);
        EXPECT_EQ(pane->automaticChecksToggle()->isChecked(), c.checks);
    }
}

TEST_F(UpdatePane, SwitchesWriteThroughAndLaunchCheckKeepsItsValueWhileDisabled)
{
    open(true);
    QCheckBox *checks = pane->automaticChecksToggle();
    QCheckBox *onLaunch = pane->checksOnLaunchToggle();
    QCheckBox *installs = pane->automaticInstallsToggle();
    ASSERT_TRUE(onLaunch->isChecked()) << "on when never stored";

    checks->click();
    EXPECT_TRUE(fake->checks);
    onLaunch->click();
    EXPECT_FALSE(updater->checksOnLaunch());
    defaults.sync();
    EXPECT_EQ(UserDefaults(defaults.filePath()).value(QString(AppUpdater::checksOnLaunchKey)), QVariant(false));
    installs->click();
    EXPECT_TRUE(fake->installs);

    checks->click();
    EXPECT_FALSE(fake->checks);
    EXPECT_FALSE(onLaunch->isEnabled());
    EXPECT_FALSE(onLaunch->isChecked()) << "keeps its value";
    checks->click();
    EXPECT_TRUE(onLaunch->isEnabled());
    EXPECT_FALSE(onLaunch->isChecked());
}

TEST_F(UpdatePane, CheckNowRunsTheCheckAndTheLastCheckLineFollows)
{
    open(true);
    EXPECT_EQ(pane->lastCheckLine()->text(), QStringLiteral("Nenhuma verificação feita ainda."));
    fake->setCanCheck(true);
    pane->checkNowButton()->click();
    EXPECT_EQ(fake->userChecks, 1);
    // The check runs: it cannot start another, then it ends with a date.
    fake->setCanCheck(false);
    fake->lastCheck = kNow.addSecs(-2 * 3600);
    fake->setCanCheck(true);
    EXPECT_EQ(pane->lastCheckLine()->text(), QStringLiteral("Última verificação: há 2 h"));
}

TEST_F(UpdatePane, NoFeedHostLeavesTheNoteOut)
{
    open(true, QString());
    EXPECT_FALSE(pane->explanationNote());
}

} // namespace
