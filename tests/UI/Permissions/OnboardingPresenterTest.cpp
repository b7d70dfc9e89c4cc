/*
 * Tests OnboardingPresenter across windows sharing one PermissionsModel. Only one window owns the
 * sheet, and ownership passes on when that window closes. Concluding or closing the sheet stores
 * the completed version once, and the settings page can bring the sheet back. openWindow follows a
 * main window's order: create the presenter, show, call windowShown, then wait for exposure and
 * flush posted events before checking for the sheet.
 */
#include "UI/Permissions/OnboardingPresenter.h"

#include "UI/Permissions/OnboardingFlow.h"
#include "UI/Permissions/OnboardingParts.h"
#include "UI/Permissions/OnboardingView.h"
#include "UI/Permissions/PermissionStatusBadge.h"
#include "UI/Permissions/PermissionStatusRow.h"
#include "UI/Permissions/PermissionsSettingsView.h"

#include "PermissionsViewFixture.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace ovix;
using namespace ovix::test;

namespace {

class OnboardingPresenterTest : public PermissionsViewFixture
{
protected:
    // A shown window with its presenter, as a main window does it.
    struct Window {
        std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
        OnboardingPresenter *presenter = nullptr;
    };
    std::unique_ptr<Window> openWindow(std::function<std::optional<bool>()> updates = {})
    {
        auto window = std::make_unique<Window>();
        window->widget->resize(800, 600);
        window->presenter = new OnboardingPresenter(model(), window->widget.get(), std::move(updates));
        window->widget->show();
        window->presenter->windowShown();
        // The sheet comes once the window is on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window->widget.get()));
        QCoreApplication::sendPostedEvents();
        return window;
    }
    // Settles any probe still pending with unknown before the fixture's own teardown, but only
    // when a backend was made.
    void TearDown() override
    {
        if (m_backend)
            backend().answerAll(PermissionStatus::unknown);
        PermissionsViewFixture::TearDown();
    }
};

TEST_F(OnboardingPresenterTest, TwoWindowsShowOneSheetAndConcludeStoresTheVersionOnce)
{
    makeModel();
    QSignalSpy requested(&model(), &PermissionsModel::onboardingRequestedChanged);
    auto first = openWindow();
    auto second = openWindow();
    ASSERT_NE(first->presenter->sheet(), nullptr);
    EXPECT_EQ(second->presenter->sheet(), nullptr);
    OnboardingView &sheet = *first->presenter->sheet();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.parentWidget(), first->widget.get());
    // The model records ownership by the owning window's native id.
    EXPECT_EQ(model().onboardingOwner(), qint64(first->widget->winId()));

    // Return on the summary concludes; the extra click afterwards must not store or signal again,
    // which the count of two (requested, then finished) confirms.
    sheet.flow().setIndex(2);
    QTest::keyClick(&sheet, Qt::Key_Return);
    sheet.primaryButton().click();
    EXPECT_EQ(defaults().value(PermissionsModel::onboardingCompletedVersionKey), QVariant(1));
    EXPECT_EQ(first->presenter->sheet(), nullptr);
    EXPECT_FALSE(model().onboardingRequested());
    // Requested once, finished once.
    EXPECT_EQ(requested.count(), 2);

    // A completed onboarding stays away from later windows.
    auto third = openWindow();
    EXPECT_EQ(third->presenter->sheet(), nullptr);
}

TEST_F(OnboardingPresenterTest, AStoredVersionThatIsNoCompletionShowsTheSheetAgain)
{
    // Only an Int of at least 1 counts as completed, so 0, -3, the string "1" and true show the
    // sheet again while 1 and 2 keep it away.
    const QVariant stored[] = {0, -3, QStringLiteral("1"), true, 1, 2};
    for (const QVariant &value : stored) {
        SCOPED_TRACE(value.toString().toStdString());
        defaults().setValue(PermissionsModel::onboardingCompletedVersionKey, value);
        makeModel();
        auto window = openWindow();
        const bool completed = value.typeId() == QMetaType::Int && value.toInt() >= 1;
        EXPECT_EQ(window->presenter->sheet() != nullptr, !completed);
        window.reset();
    }
}

TEST_F(OnboardingPresenterTest, AClosedWindowHandsTheSheetToTheNextAndTheWindowManagerFinishes)
{
    makeModel();
    auto first = openWindow();
    auto second = openWindow();
    ASSERT_NE(first->presenter->sheet(), nullptr);
    // Destroying the owner hands the sheet to the second window, whose id becomes the owner.
    first.reset();
    ASSERT_NE(second->presenter->sheet(), nullptr);
    EXPECT_EQ(model().onboardingOwner(), qint64(second->widget->winId()));

    // Closed during a request: the request runs on in the model and the
    // onboarding is over.
    OnboardingView &sheet = *second->presenter->sheet();
    // Clicking on the network step starts a request; closing the sheet mid-request ends onboarding
    // and stores version 1, yet the request runs on and its later answer still updates the model.
    sheet.flow().advance();
    sheet.primaryButton().click();
    ASSERT_TRUE(model().isRequestingLocalNetwork());
    sheet.close();
    EXPECT_FALSE(model().onboardingRequested());
    EXPECT_EQ(defaults().value(PermissionsModel::onboardingCompletedVersionKey), QVariant(1));
    EXPECT_EQ(second->presenter->sheet(), nullptr);
    EXPECT_TRUE(model().isRequestingLocalNetwork());
    backend().probes.front().answer.complete(PermissionStatus::granted);
    EXPECT_EQ(model().localNetwork(), PermissionStatus::granted);
}

TEST_F(OnboardingPresenterTest, ThePageBringsTheFirstStepsBackAndStopsPollingWhenItLeaves)
{
    makeModel();
    // With onboarding already finished, a new window shows no sheet until the page asks for one.
    model().finishOnboarding();
    auto window = openWindow();
    EXPECT_EQ(window->presenter->sheet(), nullptr);

    PermissionsSettingsView page(model());
    page.show();
    EXPECT_TRUE(page.isMonitoring());
    page.showOnboardingButton().click();
    ASSERT_NE(window->presenter->sheet(), nullptr);
    // Asking again while the sheet is up changes nothing.
    QSignalSpy owner(&model(), &PermissionsModel::onboardingOwnerChanged);
    // A second request while the sheet is up leaves the owner and the stored version unchanged.
    page.showOnboardingButton().click();
    EXPECT_EQ(owner.count(), 0);
    EXPECT_EQ(defaults().value(PermissionsModel::onboardingCompletedVersionKey), QVariant(1));

    // With the window gone the shown page still polls, one full-disk probe per two-second advance;
    // once hidden, ten more seconds add no probe.
    window.reset();
    const int probes = backend().fullDiskProbes;
    clock().advance(std::chrono::seconds(2));
    EXPECT_EQ(backend().fullDiskProbes, probes + 1);
    page.hide();
    EXPECT_FALSE(page.isMonitoring());
    clock().advance(std::chrono::seconds(10));
    EXPECT_EQ(backend().fullDiskProbes, probes + 1);
}

// A status change on the page shows in the badge at once, with no transition or bounce, and leaves
// no note.
TEST_F(OnboardingPresenterTest, ThePageRowsNeverAnimate)
{
    makeModel(PermissionStatus::unknown);
    PermissionsSettingsView page(model());
    page.show();
    backend().fullDisk = PermissionStatus::granted;
    model().refreshFullDiskAccess();
    PermissionStatusBadge &badge = page.row(PermissionItem::fullDiskAccess).badge();
    EXPECT_EQ(badge.status(), PermissionStatus::granted);
    EXPECT_FALSE(badge.isChanging());
    EXPECT_EQ(badge.bounceCount(), 0);
    EXPECT_TRUE(page.note(PermissionItem::fullDiskAccess).isEmpty());
}

} // namespace
