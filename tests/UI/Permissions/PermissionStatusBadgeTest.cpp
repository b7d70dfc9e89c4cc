/*
 * Checks PermissionStatusBadge and PermissionStatusRow. The first test runs a table that mixes the
 * badge's animated flag, reduced motion, a count change and whether the count moved before the
 * badge was first shown. For each row it reads the transition and bounce the badge reports after a
 * grant. The other tests check that only a new grant bounces, that a narrow row wraps its reason
 * text while its icon and badge keep their width, and that every symbol name the badges use has a
 * drawing.
 */
#include "UI/Permissions/PermissionStatusBadge.h"
#include "UI/Permissions/PermissionStatusRow.h"

#include "PermissionsViewFixture.h"

#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Motion.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>

using namespace ovix;
using namespace ovix::test;
using Transition = PermissionStatusBadge::SymbolTransition;

namespace {


// Every case sets the global reduce-motion override, so TearDown clears it to keep it from
// reaching later tests.
class PermissionStatusBadgeTest : public ::testing::Test
{
protected:
    void TearDown() override { Motion::setReduceMotionOverride(std::nullopt); }
};

// A grant seen on screen: how the symbol turns, how the change eases, and
// whether the symbol bounces.
TEST_F(PermissionStatusBadgeTest, AGrantAnimatesAndBouncesOnlyWithFullMotionAndOnlyOnScreen)
{
    // The first four fields are inputs and the last three are the change the badge should report
    // after a grant.
    struct Case {
        bool animated;
        bool reduce;
        bool countChanges;
        // The count moved before the badge first came on screen.
        bool beforeFirstShow;
        Transition symbol;
        int durationMs; // 0: shown at once
        int bounces;
    };
    // The expected duration is read from the same spring the badge uses, so these rows keep
    // passing if the spring's parameters change.
    const int springMs = Motion::spring(0.5, 0.85).durationMs;
    // Full motion with a rising count on screen gives a replace with the spring and one bounce. If
    // the count does not rise, or it rose before the first show, the badge still replaces the
    // symbol but does not bounce. With reduced motion it cross-fades over 200 ms. A badge that is
    // not animated changes at once.
    const Case cases[] = {
        {true, false, true, false, Transition::replace, springMs, 1},
        {true, false, false, false, Transition::replace, springMs, 0},
        {true, false, true, true, Transition::replace, springMs, 0},
        {true, true, true, false, Transition::crossFade, 200, 0},
        {true, true, false, false, Transition::crossFade, 200, 0},
        {false, false, true, false, Transition::none, 0, 0},
        {false, true, true, false, Transition::none, 0, 0},
        {false, false, true, true, Transition::none, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "animated " << c.animated << " reduce " << c.reduce << " count "
                                        << c.countChanges << " before show " << c.beforeFirstShow);
        Motion::setReduceMotionOverride(c.reduce);
        PermissionStatusBadge badge(kNetwork, PermissionStatus::unknown, 0, c.animated);
        // The count reaches 1 while the badge is hidden, so the later grant at the same count
        // brings no new count and does not bounce.
        if (c.beforeFirstShow) {
            badge.set(PermissionStatus::denied, 1);
            badge.show();
            // Showing the badge for the first time must not bounce for a count that changed off
            // screen.
            EXPECT_EQ(badge.bounceCount(), 0);
            badge.set(PermissionStatus::granted, 1);
        } else {
            badge.show();
            // With countChanges false the count stays at 0, so the badge gets a grant but no new
            // count.
            badge.set(PermissionStatus::granted, c.countChanges ? 1 : 0);
        }
        ASSERT_TRUE(badge.lastChange().has_value());
        EXPECT_EQ(badge.lastChange()->symbol, c.symbol);
        // A change with no animation counts as duration 0, which matches the "shown at once" rows.
        EXPECT_EQ(badge.lastChange()->animation ? badge.lastChange()->animation->durationMs : 0, c.durationMs);
        // The badge reports that it is changing only while a timed transition runs.
        EXPECT_EQ(badge.isChanging(), c.durationMs > 0);
        EXPECT_EQ(badge.bounceCount(), c.bounces);
        EXPECT_EQ(badge.isBouncing(), c.bounces > 0);
        // The accessible name gives the item and the new status, whatever the motion settings.
        EXPECT_EQ(badge.accessibleName(), QStringLiteral("Rede local: Permitido"));
    }
}

TEST_F(PermissionStatusBadgeTest, AStatusChangeWithoutANewGrantDoesNotBounce)
{
    PermissionStatusBadge badge(kDisk, PermissionStatus::unknown, 0, true);
    badge.show();
    badge.set(PermissionStatus::granted, 1);
    EXPECT_EQ(badge.bounceCount(), 1);
    // Moving to denied at the same count of 1 is a status change without a new grant, so the count
    // stays at 1.
    badge.set(PermissionStatus::denied, 1);
    EXPECT_EQ(badge.bounceCount(), 1);
    EXPECT_EQ(badge.accessibleName(), QStringLiteral("Acesso total ao disco: Não permitido"));
    badge.set(PermissionStatus::unknown, 1);
    // The unknown status reads as "could not verify", not as "not allowed".
    EXPECT_EQ(badge.label(), QStringLiteral("Não foi possível verificar"));
}

TEST_F(PermissionStatusBadgeTest, ANarrowRowWrapsItsReasonAndKeepsItsIconColumnAndBadge)
{
    PermissionStatusRow row(kDisk, PermissionStatus::unknown, 0, false);
    // The reason label is measured at a wide size first so the narrow layout has a single-line
    // height to compare against.
    row.resize(900, 100);
    row.show();
    const int wideHeight = row.reasonLabel().height();
    const int badgeWidth = row.badge().sizeHint().width();
    // If heightForWidth gives no positive height, the row falls back to 300 px so it still has
    // room to wrap.
    row.resize(260, row.heightForWidth(260) > 0 ? row.heightForWidth(260) : 300);
    // Forces the layout to recompute now, so the sizes read next reflect the 260 px width.
    row.layout()->activate();
    EXPECT_GT(row.reasonLabel().height(), wideHeight);
    // The icon column keeps a fixed width of 26 px at any row width.
    EXPECT_EQ(row.icon().width(), 26);
    EXPECT_EQ(row.badge().width(), badgeWidth);
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Acesso total ao disco: Não foi possível verificar"));
    // The icon has no accessible name of its own, and the row's name carries the item and the
    // status.
    EXPECT_TRUE(row.icon().accessibleName().isEmpty());
}

TEST_F(PermissionStatusBadgeTest, EveryStatusAndItemSymbolHasADrawingOfItsOwn)
{
    // Every status and item symbol name must resolve to a drawing.
    for (const QString &name : {QStringLiteral("checkmark.circle.fill"), QStringLiteral("exclamationmark.circle.fill"),
                               QStringLiteral("circle.dashed"), QStringLiteral("lock.shield"),
                               QStringLiteral("network"), QStringLiteral("checkmark.seal"),
                               QStringLiteral("arrow.down.circle")})
        EXPECT_TRUE(hasAssistantSymbol(name)) << name.toStdString();
}

} // namespace
