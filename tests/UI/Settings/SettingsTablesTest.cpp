// The settings window's small rules, as tables: the sidebar selection's
// equality and hash, the size stepper, and the footer's precedence.
#include "UI/Settings/FontSizeStepper.h"
#include "UI/Settings/SettingsNavigation.h"
#include "UI/Settings/SettingsView.h"

#include <QAccessible>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ovix;

namespace {

using Kind = SettingsSelection::Kind;

TEST(SettingsSelection, EqualityAndHashFollowTheCaseAndTheProfileID)
{
    // Two fresh ids give two profile selections that differ only by id.
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    struct Case {
        SettingsSelection left;
        SettingsSelection right;
        bool equal;
    } cases[] = {
        {SettingsSelection::profile(a), SettingsSelection::profile(a), true},
        {SettingsSelection::profile(a), SettingsSelection::profile(b), false},
        {SettingsSelection(Kind::themes), SettingsSelection(Kind::themes), true},
        {SettingsSelection(Kind::general), SettingsSelection(Kind::terminal), false},
        {SettingsSelection::profile(QUuid()), SettingsSelection(Kind::general), false},
        {SettingsSelection(Kind::account), SettingsSelection(Kind::permissions), false},
    };
    for (const Case &c : cases) {
        // Traces each case as the left kind times ten plus the right kind, so kinds 2 and 5 show
        // as 25.
        SCOPED_TRACE(int(c.left.kind()) * 10 + int(c.right.kind()));
        EXPECT_EQ(c.left == c.right, c.equal);
        if (c.equal) {
            // Only equal pairs have a hash rule; the same seed, 7, is passed on both sides.
            EXPECT_EQ(qHash(c.left, 7), qHash(c.right, 7)) << "equal values hash alike";
        }
    }
    // Nine cases and two profiles: eleven distinct values in a set.
    QSet<SettingsSelection> all{SettingsSelection::profile(a), SettingsSelection::profile(b),
                                SettingsSelection::profile(a)};
    // The eight application panes include general, so inserting it again adds nothing. Profile a
    // counted once plus profile b plus eight panes gives 2 + 8 = 10.
    for (const SettingsSelection::PaneItem &item : SettingsSelection::applicationPanes())
        all.insert(item.pane);
    all.insert(SettingsSelection(Kind::general));
    EXPECT_EQ(all.size(), 10);
    // With seed 0 every distinct selection must give a distinct hash, so the set of hashes is as
    // large as the set of selections.
    QSet<size_t> hashes;
    for (const SettingsSelection &selection : all)
        hashes.insert(qHash(selection, 0));
    EXPECT_EQ(hashes.size(), all.size()) << "the case number and the id both count";
}

TEST(FontSizeStepper, StepsByOnePointWithinTheRangeAndKeepsFractions)
{
    // Each case gives a starting size, a step direction, the size after one step, and the whole
    // number shown for the starting size.
    struct Case {
        double size;
        int direction;
        double after;
        int shown;
    } cases[] = {
        {16, 1, 17, 16},     {16, -1, 15, 16},   {10, -1, 10, 10},   {10, 1, 11, 10},
        {28, 1, 28, 28},     {28, -1, 27, 28},   {13.5, 1, 14.5, 13}, {13.5, -1, 12.5, 13},
        {27.5, 1, 28, 27},   {10.5, -1, 10, 10},
    };
    // The range is 10 to 28. A step keeps any fraction (13.5 up gives 14.5) unless it would pass a
    // bound, where it stops (27.5 up gives 28, 10.5 down gives 10). The shown number drops the
    // fraction (13.5 shows 13).
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " by " + std::to_string(c.direction));
        EXPECT_EQ(FontSizeSteps::stepped(c.size, c.direction), c.after);
        EXPECT_EQ(FontSizeSteps::shown(c.size), c.shown);
    }

    // The buttons disable at the bounds: no step down from 10 and no step up from 28.
    FontSizeStepper stepper;
    stepper.setValue(10);
    EXPECT_FALSE(stepper.downButton()->isEnabled()) << "stops at 10";
    EXPECT_TRUE(stepper.upButton()->isEnabled());
    stepper.setValue(28);
    EXPECT_FALSE(stepper.upButton()->isEnabled()) << "stops at 28";
    stepper.setValue(13.5);
    QList<double> stepped;
    // Collects every value the stepper reports. From 13.5, one up-button click gives 14.5, and two
    // Down keys give 13.5 and then 12.5.
    QObject::connect(&stepper, &FontSizeStepper::stepped, [&](double value) { stepped.append(value); });
    stepper.upButton()->click();
    QTest::keyClick(&stepper, Qt::Key_Down);
    QTest::keyClick(&stepper, Qt::Key_Down);
    EXPECT_EQ(stepped, (QList<double>{14.5, 13.5, 12.5}));

    // The accessible value names the last size, 12.5, by its whole part, 12.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&stepper);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Tamanho do texto"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("12 pontos"));
}

TEST(SettingsFooter, AStatusComesBeforeTheUnsavedNote)
{
    using K = SettingsFooterStatus::Kind;
    const QString saved = QStringLiteral("Perfil salvo.");
    const QString refused = QStringLiteral("Dê um nome ao perfil.");
    // Each case gives settingsFooterStatus a status text, whether it is an error, and whether
    // edits are unsaved, along with the footer expected.
    struct Case {
        std::optional<QString> status;
        bool isError;
        bool unsaved;
        SettingsFooterStatus expected;
    } cases[] = {
        {std::nullopt, false, false, {}},
        {std::nullopt, true, false, {}},
        {std::nullopt, false, true, {K::unsaved, QStringLiteral("Alterações não salvas")}},
        {std::nullopt, true, true, {K::unsaved, QStringLiteral("Alterações não salvas")}},
        {saved, false, false, {K::success, saved}},
        {saved, false, true, {K::success, saved}},
        {refused, true, true, {K::error, refused}},
        {refused, true, false, {K::error, refused}},
    };
    // A status wins over the unsaved note, and isError chooses between error and success only when
    // a status is present. With no status the footer shows the unsaved note or nothing, whatever
    // isError says.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status.value_or(QStringLiteral("-")).toStdString());
        EXPECT_EQ(settingsFooterStatus(c.status, c.isError, c.unsaved), c.expected);
    }
}

} // namespace
