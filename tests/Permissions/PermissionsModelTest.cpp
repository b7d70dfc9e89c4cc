/*
 * Drives PermissionsModel through a fake backend that records each network probe with its timeout
 * and settle time, leaves its answer for the test to complete, and counts full-disk probes and
 * opened settings. Preferences live in a JSON file in a temporary folder. reopen() syncs that file
 * and loads a fresh UserDefaults, the way a later launch would, and each model built afterwards
 * reads its stored state from there. The tests cover how stored results and request flags are
 * read, when a refresh probes the network, how undecided answers are recorded, grant counting, the
 * onboarding owner hand-off, the activation hook, and monitoring under a manual clock and
 * cancellation. The last tests run real loopback requests through SystemPermissionBackend with
 * injected send errors.
 */
#include "Permissions/PermissionsModel.h"
#include "Permissions/SystemPermissionBackend.h"

#include "Support/OneShot.h"

#include "support/Await.h"
#include "support/FakePermissionBackend.h"
#include "support/UdpReceiver.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ovix;
using namespace std::chrono_literals;

namespace {

constexpr auto kDiskItem = PermissionItem::fullDiskAccess;
constexpr auto kNetworkItem = PermissionItem::localNetwork;

using FakeBackend = test::FakePermissionBackend;

class PermissionsModelTest : public ::testing::Test
{
protected:
    // A test that installs a ManualClock must not leave it to the next test; clearing it here runs
    // even after a failed assertion.
    void TearDown() override { Clock::install(nullptr); }

    UserDefaults &defaults() { return *m_defaults; }
    // A later run over the same preferences file.
    void reopen()
    {
        // Syncing first puts pending writes on disk, so the new UserDefaults reads what the old
        // one was given.
        m_defaults->sync();
        m_defaults = std::make_unique<UserDefaults>(m_path);
    }

    // The fake's fullDisk value is what the model sees when it probes the folders at construction.
    std::unique_ptr<PermissionsModel> makeModel(PermissionStatus fullDisk = PermissionStatus::unknown)
    {
        auto backend = std::make_unique<FakeBackend>();
        backend->fullDisk = fullDisk;
        // A raw pointer to the backend the model now owns; it is valid only while that model
        // lives, and each makeModel repoints it.
        m_backend = backend.get();
        // The 2s interval shows up in the monitor test as the gap between folder polls: no poll at
        // 1999ms, a poll at 2000ms.
        return std::make_unique<PermissionsModel>(std::move(backend), *m_defaults, 2s);
    }

    FakeBackend &backend() { return *m_backend; }

    // Declaration order matters here: the folder must exist before m_path is built from it and the
    // defaults are opened on that path.
    QTemporaryDir m_folder;
    QString m_path = m_folder.filePath(QStringLiteral("preferences.json"));
    std::unique_ptr<UserDefaults> m_defaults = std::make_unique<UserDefaults>(m_path);
    FakeBackend *m_backend = nullptr;
};

TEST_F(PermissionsModelTest, AFirstLaunchProbesTheFoldersOnlyAndTheFirstWindowTakesTheOnboarding)
{
    auto model = makeModel(PermissionStatus::granted);
    // Construction probes the folders but not the network, so the network stays unknown and no
    // probe is recorded.
    EXPECT_EQ(model->fullDiskAccess(), PermissionStatus::granted);
    EXPECT_EQ(model->localNetwork(), PermissionStatus::unknown);
    EXPECT_EQ(label(model->status(kNetworkItem), kNetworkItem), QStringLiteral("Ainda não pedido"));
    // The status found at construction is no grant.
    EXPECT_EQ(model->grantCount(kDiskItem), 0);
    EXPECT_TRUE(backend().probes.empty());

    // With nothing stored, requestOnboardingIfNeeded raises the request, and the first claim
    // (window 11) takes it.
    model->requestOnboardingIfNeeded();
    model->claimOnboarding(11);
    EXPECT_TRUE(model->onboardingRequested());
    EXPECT_EQ(model->onboardingOwner(), 11);
}

TEST_F(PermissionsModelTest, TheStoredResultIsReadAsItStandsAndAnythingElseIsUnknown)
{
    // Only the two exact lowercase raw values are read back; a wrong case, any other string and
    // any non-string variant all fall back to unknown.
    const std::pair<QVariant, PermissionStatus> cases[] = {
        {QStringLiteral("denied"), PermissionStatus::denied},
        {QStringLiteral("granted"), PermissionStatus::granted},
        {QStringLiteral("Denied"), PermissionStatus::unknown},
        {QStringLiteral("unknownish"), PermissionStatus::unknown},
        {5, PermissionStatus::unknown},
        {true, PermissionStatus::unknown},
    };
    for (const auto &[stored, status] : cases) {
        SCOPED_TRACE(stored.toString().toStdString());
        // Write, reopen, then build, so the model reads the value from the file as a fresh launch
        // would.
        defaults().setValue(PermissionsModel::localNetworkResultKey, stored);
        reopen();
        auto model = makeModel();
        EXPECT_EQ(model->localNetwork(), status);
        // Reading a stored result never starts a probe.
        EXPECT_TRUE(backend().probes.empty());
    }
}

TEST_F(PermissionsModelTest, ARefreshProbesTheNetworkOnlyAfterARequest)
{
    auto model = makeModel();
    // With no request stored, refresh() probes only the folders: one probe at construction plus
    // this one gives 2.
    test::await(model->refresh());
    EXPECT_EQ(backend().fullDiskProbes, 2);
    EXPECT_TRUE(backend().probes.empty());

    // Only a stored Bool counts as requested.
    defaults().setValue(PermissionsModel::localNetworkRequestedKey, QStringLiteral("true"));
    test::await(model->refresh());
    EXPECT_TRUE(backend().probes.empty());

    defaults().setValue(PermissionsModel::localNetworkRequestedKey, true);
    // The network probe is left pending so its parameters can be checked: a refresh probe uses a
    // 3s timeout and a 600ms settle.
    auto refreshing = model->refresh();
    ASSERT_EQ(backend().probes.size(), 1u);
    EXPECT_EQ(backend().probes[0].timeout, 3s);
    EXPECT_EQ(backend().probes[0].settle, 600ms);
    // Completing the fake's answer ends the refresh at once and stores the raw value in the
    // preferences.
    backend().probes[0].answer.complete(PermissionStatus::granted);
    ASSERT_TRUE(refreshing.isReady());
    EXPECT_EQ(model->localNetwork(), PermissionStatus::granted);
    EXPECT_EQ(defaults().string(PermissionsModel::localNetworkResultKey), QStringLiteral("granted"));
}

TEST_F(PermissionsModelTest, AnUndecidedReprobeKeepsTheStoredGrant)
{
    defaults().setValue(PermissionsModel::localNetworkRequestedKey, true);
    defaults().setValue(PermissionsModel::localNetworkResultKey, QStringLiteral("granted"));
    reopen();
    auto model = makeModel();
    int changes = 0;
    QObject::connect(model.get(), &PermissionsModel::localNetworkChanged, [&] { ++changes; });
    auto refreshing = model->refreshLocalNetwork();
    ASSERT_EQ(backend().probes.size(), 1u);
    // An unknown answer over a known grant is dropped: the status stays granted, no change signal
    // fires, and the stored value survives a reopen.
    backend().probes[0].answer.complete(PermissionStatus::unknown);
    ASSERT_TRUE(refreshing.isReady());
    EXPECT_EQ(model->localNetwork(), PermissionStatus::granted);
    EXPECT_EQ(changes, 0);
    reopen();
    EXPECT_EQ(defaults().string(PermissionsModel::localNetworkResultKey), QStringLiteral("granted"));
}

TEST_F(PermissionsModelTest, ARequestMarksItselfStoresADenialAndASecondOneJoinsNothing)
{
    auto model = makeModel();
    // Records each value of the requesting flag in order, to show it rose once and fell once.
    QList<bool> requesting;
    QObject::connect(model.get(), &PermissionsModel::isRequestingLocalNetworkChanged,
                     [&](bool on) { requesting << on; });
    // The first call starts the only probe; the second comes back ready at once because a request
    // is already running.
    auto first = model->requestLocalNetwork();
    auto second = model->requestLocalNetwork();
    EXPECT_TRUE(second.isReady());
    // A re-probe while the request runs leaves the answer to the request.
    auto reprobe = model->refreshLocalNetwork();
    EXPECT_TRUE(reprobe.isReady());
    // Neither the second request nor the re-probe added a probe. A request uses a longer 90s
    // timeout and a 1500ms settle, against a refresh's 3s and 600ms.
    ASSERT_EQ(backend().probes.size(), 1u);
    EXPECT_EQ(backend().probes[0].timeout, 90s);
    EXPECT_EQ(backend().probes[0].settle, 1500ms);
    EXPECT_TRUE(model->isRequestingLocalNetwork());
    // Written before the probe answers.
    EXPECT_EQ(defaults().value(PermissionsModel::localNetworkRequestedKey), QVariant(true));

    backend().probes[0].answer.complete(PermissionStatus::denied);
    ASSERT_TRUE(first.isReady());
    EXPECT_FALSE(model->isRequestingLocalNetwork());
    // Exactly one rise and one fall over the whole request, despite the joined second call and the
    // skipped re-probe.
    EXPECT_EQ(requesting, (QList<bool>{true, false}));
    EXPECT_EQ(model->localNetwork(), PermissionStatus::denied);
    // After a reopen, both the denial and the requested flag are on disk.
    reopen();
    EXPECT_EQ(defaults().string(PermissionsModel::localNetworkResultKey), QStringLiteral("denied"));
    EXPECT_EQ(defaults().value(PermissionsModel::localNetworkRequestedKey), QVariant(true));
}

// An undecided probe never reads as "never asked" once the preferences say
// it was asked: a request says it could not check, and so does a re-probe
// over a status that says nothing. A known status, and a probe its caller
// cut short, keep what was known.
TEST_F(PermissionsModelTest, AnUndecidedProbeSaysItCouldNotCheckUnlessCutShortOrSomethingIsKnown)
{
    // request is a user request; reprobe is a refresh whose token stays live; cancelledReprobe is
    // a refresh whose token is cancelled before the answer arrives.
    enum class Run { request, reprobe, cancelledReprobe };
    struct Case {
        const char *name;
        Run run;
        // nullopt means no stored result; otherwise its raw value is stored before the model is
        // built.
        std::optional<PermissionStatus> stored;
        PermissionStatus answer;
        PermissionStatus after;
    };
    constexpr auto unknown = PermissionStatus::unknown;
    constexpr auto unverified = PermissionStatus::unverified;
    constexpr auto granted = PermissionStatus::granted;
    // Traced: row one stores nothing, runs a request, and the probe answers unknown, so the status
    // becomes unverified rather than unknown. Row five stores granted, re-probes, gets unknown and
    // keeps granted.
    const Case cases[] = {
        {"a request that timed out", Run::request, std::nullopt, unknown, unverified},
        {"a request asked again without an answer", Run::request, unverified, unknown, unverified},
        {"a request answered at last", Run::request, unverified, granted, granted},
        {"a re-probe after an earlier unanswered run", Run::reprobe, std::nullopt, unknown, unverified},
        {"a re-probe over a grant", Run::reprobe, granted, unknown, granted},
        {"a re-probe that finds the network back", Run::reprobe, unverified, granted, granted},
        {"a re-probe cut short by its view", Run::cancelledReprobe, std::nullopt, unknown, unknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The loop reuses one preferences file, so each row first clears the result key.
        defaults().remove(PermissionsModel::localNetworkResultKey);
        // Re-probe rows start as already asked. Request rows start unasked, because the request
        // writes the flag itself.
        defaults().setValue(PermissionsModel::localNetworkRequestedKey, c.run != Run::request);
        if (c.stored)
            defaults().setValue(PermissionsModel::localNetworkResultKey, rawValue(*c.stored));
        reopen();
        auto model = makeModel();
        CancellationSource view;
        // Only the re-probe takes the view's token; the request takes none.
        auto running = c.run == Run::request ? model->requestLocalNetwork() : model->refreshLocalNetwork(view.token());
        ASSERT_EQ(backend().probes.size(), 1u);
        if (c.run == Run::cancelledReprobe)
            view.cancel();
        // completeIfPending allows for an answer that the cancellation may already have settled.
        backend().probes[0].answer.completeIfPending(c.answer);
        ASSERT_TRUE(running.isReady());
        EXPECT_FALSE(model->isRequestingLocalNetwork());
        EXPECT_EQ(model->localNetwork(), c.after);
        // A later run reads the same.
        model.reset();
        reopen();
        EXPECT_EQ(makeModel()->localNetwork(), c.after);
    }
}

TEST_F(PermissionsModelTest, EachTurnToGrantedCountsOnceAndSignalsOnlyOnChange)
{
    auto model = makeModel(PermissionStatus::unknown);
    int statusSignals = 0;
    int countSignals = 0;
    QObject::connect(model.get(), &PermissionsModel::fullDiskAccessChanged, [&] { ++statusSignals; });
    QObject::connect(model.get(), &PermissionsModel::grantCountsChanged, [&] { ++countSignals; });
    // Traced: unknown to granted counts 1; granted again changes nothing; denied and then unknown
    // keep 1; granted again makes 2. The status signal fires on the 4 real changes, the count
    // signal on the 2 turns to granted.
    const std::pair<PermissionStatus, qint64> steps[] = {
        {PermissionStatus::granted, 1}, {PermissionStatus::granted, 1}, {PermissionStatus::denied, 1},
        {PermissionStatus::unknown, 1}, {PermissionStatus::granted, 2},
    };
    for (const auto &[status, count] : steps) {
        backend().fullDisk = status;
        model->refreshFullDiskAccess();
        EXPECT_EQ(model->fullDiskAccess(), status);
        EXPECT_EQ(model->grantCount(kDiskItem), count);
    }
    EXPECT_EQ(statusSignals, 4);
    EXPECT_EQ(countSignals, 2);
    EXPECT_EQ(model->grantCount(kNetworkItem), 0);
    // Only an item granted at least once has an entry in grantCounts.
    EXPECT_EQ(model->grantCounts().size(), 1u);
}

TEST_F(PermissionsModelTest, PerformOpensRequestsOrDoesNothing)
{
    auto model = makeModel();
    // continue_ does nothing and finishes at once.
    EXPECT_TRUE(model->perform(PermissionAction::continue_, kNetworkItem).isReady());
    EXPECT_TRUE(backend().opened.isEmpty());
    EXPECT_TRUE(model->perform(PermissionAction::openSystemSettings, kNetworkItem).isReady());
    EXPECT_EQ(backend().opened, (QList<PermissionItem>{kNetworkItem}));
    // The item passed in is ignored for a request: even with the disk item it asks for the local
    // network, and the grant is counted on the network item.
    auto requesting = model->perform(PermissionAction::requestLocalNetwork, kDiskItem);
    EXPECT_TRUE(model->isRequestingLocalNetwork());
    ASSERT_EQ(backend().probes.size(), 1u);
    backend().probes[0].answer.complete(PermissionStatus::granted);
    EXPECT_TRUE(requesting.isReady());
    EXPECT_EQ(model->grantCount(kNetworkItem), 1);
}

TEST_F(PermissionsModelTest, TheFirstClaimKeepsTheSheetUntilItsWindowLetsGo)
{
    auto model = makeModel();
    int ownerSignals = 0;
    QObject::connect(model.get(), &PermissionsModel::onboardingOwnerChanged, [&] { ++ownerSignals; });
    // A claim made before any request takes nothing and emits no owner signal.
    model->claimOnboarding(1);
    EXPECT_EQ(model->onboardingOwner(), std::nullopt);

    // showOnboardingAgain raises the request. The first claim (window 1) wins, and window 2's
    // claim and release are both ignored.
    model->showOnboardingAgain();
    model->claimOnboarding(1);
    model->claimOnboarding(2);
    EXPECT_EQ(model->onboardingOwner(), 1);
    model->releaseOnboarding(2);
    EXPECT_EQ(model->onboardingOwner(), 1);
    // A release by the owner frees the sheet while the request stays up, so window 2 can claim it
    // next.
    model->releaseOnboarding(1);
    EXPECT_EQ(model->onboardingOwner(), std::nullopt);
    EXPECT_TRUE(model->onboardingRequested());
    model->claimOnboarding(2);
    EXPECT_EQ(model->onboardingOwner(), 2);
    // Three owner changes: to 1, to none, to 2.
    EXPECT_EQ(ownerSignals, 3);

    // finishOnboarding drops the request and the owner and stores completed version 1. That stops
    // requestOnboardingIfNeeded in later runs, though showOnboardingAgain still raises it.
    model->finishOnboarding();
    EXPECT_FALSE(model->onboardingRequested());
    EXPECT_EQ(model->onboardingOwner(), std::nullopt);
    reopen();
    EXPECT_EQ(defaults().value(PermissionsModel::onboardingCompletedVersionKey).toInt(), 1);
    auto later = makeModel();
    later->requestOnboardingIfNeeded();
    EXPECT_FALSE(later->onboardingRequested());
    later->showOnboardingAgain();
    EXPECT_TRUE(later->onboardingRequested());
}

TEST_F(PermissionsModelTest, OnlyAStoredVersionOfOneOrMoreCountsAsCompleted)
{
    // Only a stored number of 1 or more counts as completed, 1.0 included. A missing key, 0, a
    // negative, the string "1" and true all bring the onboarding back.
    const std::pair<QVariant, bool> cases[] = {
        {QVariant(), true}, {0, true},  {-3, true}, {QStringLiteral("1"), true},
        {true, true},       {1, false}, {2, false}, {1.0, false},
    };
    for (const auto &[stored, requested] : cases) {
        SCOPED_TRACE(stored.toString().toStdString());
        // An invalid variant row removes the key instead of storing it.
        if (stored.isValid())
            defaults().setValue(PermissionsModel::onboardingCompletedVersionKey, stored);
        else
            defaults().remove(PermissionsModel::onboardingCompletedVersionKey);
        reopen();
        auto model = makeModel();
        model->requestOnboardingIfNeeded();
        EXPECT_EQ(model->onboardingRequested(), requested);
    }
}

TEST_F(PermissionsModelTest, StartRegistersOneActivationHandlerThatHoldsTheModelWeakly)
{
    // The activation hook listens to QGuiApplication's state signal, so this test needs the
    // program to run a GUI application.
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    auto model = makeModel();
    // Starting twice must connect only once. The single probe so far comes from construction, not
    // from start.
    model->start();
    model->start();
    EXPECT_EQ(backend().fullDiskProbes, 1);
    // Only a turn to active re-probes the folders, and only once.
    emit application->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(backend().fullDiskProbes, 1);
    emit application->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(backend().fullDiskProbes, 2);
    // The signal is emitted again after the model is gone; the handler must not reach the
    // destroyed model.
    model.reset();
    emit application->applicationStateChanged(Qt::ApplicationActive);
}

TEST_F(PermissionsModelTest, MonitorReprobesOncePollsTheFoldersAndEndsAtOnceWhenCancelled)
{
    // A manual clock makes the 2s poll interval steppable.
    ManualClock clock;
    Clock::install(&clock);
    defaults().setValue(PermissionsModel::localNetworkRequestedKey, true);
    auto model = makeModel();
    CancellationSource view;
    // With the requested flag set, monitor first re-probes the network; the one folder probe so
    // far is from construction.
    auto monitoring = model->monitor(view.token());
    ASSERT_EQ(backend().probes.size(), 1u);
    EXPECT_EQ(backend().fullDiskProbes, 1);
    // Answering the re-probe starts the first folder poll at once (2 probes); the next poll comes
    // exactly 2000ms later.
    backend().probes[0].answer.complete(PermissionStatus::granted);
    EXPECT_EQ(backend().fullDiskProbes, 2);
    clock.advance(1999ms);
    EXPECT_EQ(backend().fullDiskProbes, 2);
    clock.advance(1ms);
    EXPECT_EQ(backend().fullDiskProbes, 3);

    // Cancelling ends monitoring at once, leaves no timer on the clock, and starts no further
    // probe of either kind.
    view.cancel();
    ASSERT_TRUE(monitoring.isReady());
    EXPECT_EQ(backend().fullDiskProbes, 3);
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_EQ(backend().probes.size(), 1u);
}

TEST_F(PermissionsModelTest, MonitorCancelledDuringItsReprobeRecordsNothing)
{
    defaults().setValue(PermissionsModel::localNetworkRequestedKey, true);
    defaults().setValue(PermissionsModel::localNetworkResultKey, QStringLiteral("denied"));
    reopen();
    auto model = makeModel();
    CancellationSource view;
    auto monitoring = model->monitor(view.token());
    // Cancelled while its network re-probe is still open: the stored denial stays, and the folder
    // poll that follows a completed re-probe never runs.
    view.cancel();
    ASSERT_TRUE(monitoring.isReady());
    EXPECT_EQ(model->localNetwork(), PermissionStatus::denied);
    EXPECT_EQ(backend().fullDiskProbes, 1);
}

// The system backend aimed at a UDP receiver on 127.0.0.1.
class LoopbackRequest : public PermissionsModelTest
{
protected:
    void SetUp() override
    {
        // Port 0 would mean the receiver has no bound port.
        ASSERT_NE(m_receiver.port(), 0);
        m_port = m_receiver.port();
    }

    test::UdpReceiver m_receiver;
    quint16 m_port = 0;
};

TEST_F(LoopbackRequest, AllowingTheLocalNetworkEndsGrantedOrDeniedWhenTheSendIsRefused)
{
    {
        // A real backend aimed at the loopback receiver, so the request sends an actual datagram.
        PermissionsModel model(std::make_unique<SystemPermissionBackend>(QHostAddress::LocalHost, m_port),
                               defaults(), 2s);
        test::await(model.perform(PermissionAction::requestLocalNetwork, kNetworkItem));
        EXPECT_EQ(model.localNetwork(), PermissionStatus::granted);
        EXPECT_EQ(model.grantCount(kNetworkItem), 1);
        const auto datagram = m_receiver.take();
        EXPECT_TRUE(datagram && !datagram->first.isEmpty());
    }
    // A second model over the same preferences starts from the grant stored above.
    auto refused = std::make_unique<SystemPermissionBackend>(QHostAddress::LocalHost, m_port);
    // A send that fails with EPERM ends the request as denied, and the denial is stored.
    refused->sendDatagram = [](int, const QByteArray &, const sockaddr_in &) { return EPERM; };
    PermissionsModel model(std::move(refused), defaults(), 2s);
    EXPECT_EQ(model.localNetwork(), PermissionStatus::granted);
    test::await(model.requestLocalNetwork());
    EXPECT_EQ(model.localNetwork(), PermissionStatus::denied);
    reopen();
    EXPECT_EQ(defaults().string(PermissionsModel::localNetworkResultKey), QStringLiteral("denied"));
}

// Without a route for the question (only loopback up, the network gone
// during the request) the request ends at once, on a clock that never moves,
// and says it could not check, in this run and the next.
TEST_F(LoopbackRequest, ASendWithNoWayOutEndsTheRequestAtOnceAndAfterARestart)
{
    // The clock never advances, so whatever the request ends with comes without any timeout
    // firing.
    ManualClock clock;
    Clock::install(&clock);
    for (const int errnum : {ENETUNREACH, ENETDOWN, ENODEV}) {
        SCOPED_TRACE(errnum);
        // Each errno row starts from clean preferences.
        defaults().remove(PermissionsModel::localNetworkResultKey);
        defaults().remove(PermissionsModel::localNetworkRequestedKey);
        {
            auto cut = std::make_unique<SystemPermissionBackend>(QHostAddress::LocalHost, m_port);
            cut->sendDatagram = [errnum](int, const QByteArray &, const sockaddr_in &) { return errnum; };
            PermissionsModel model(std::move(cut), defaults(), 2s);
            auto request = model.perform(PermissionAction::requestLocalNetwork, kNetworkItem);
            ASSERT_TRUE(request.isReady());
            EXPECT_FALSE(model.isRequestingLocalNetwork());
            EXPECT_EQ(label(model.localNetwork(), kNetworkItem), QStringLiteral("Não foi possível verificar"));
            EXPECT_EQ(clock.pendingCount(), 0u) << "no timer of the request is left";
        }
        reopen();
        // makeModel uses the fake backend and probes no network, so this label comes from the
        // stored state alone.
        auto later = makeModel();
        EXPECT_EQ(label(later->localNetwork(), kNetworkItem), QStringLiteral("Não foi possível verificar"));
        // A could-not-check status still offers a new request rather than settings.
        EXPECT_EQ(primary(kNetworkItem, later->localNetwork()), PermissionAction::requestLocalNetwork);
    }
}

TEST(PermissionsModelShared, ReadsThePersonalFoldersOfThisUser)
{
    // Tests run with a home folder of their own user, which can read it.
    EXPECT_EQ(PermissionsModel::shared().fullDiskAccess(), PermissionStatus::granted);
    // shared() returns the same object on every call.
    EXPECT_EQ(&PermissionsModel::shared(), &PermissionsModel::shared());
}

} // namespace
