// The first-run sheet and the "Permissões" pane on a real X server, dark and
// light, judged by the server's pictures: the sheet sits on the theme's
// background, the current step's dot is drawn in the accent and the others
// are not, and a granted permission's symbol is drawn in the success colour.
#include "app/screens/XServer.h"

#include "Permissions/PermissionsModel.h"
#include "Platform/UserDefaults.h"
#include "Support/Clock.h"
#include "Theme/ThemeCatalog.h"
#include "Theme/ThemeStore.h"
#include "UI/Motion.h"
#include "UI/Permissions/OnboardingFlow.h"
#include "UI/Permissions/OnboardingParts.h"
#include "UI/Permissions/OnboardingView.h"
#include "UI/Permissions/PermissionStatusBadge.h"
#include "UI/Permissions/PermissionStatusRow.h"
#include "UI/Permissions/PermissionsSettingsView.h"
#include "UI/ThemePalette.h"
#include "UI/ThemeScope.h"

#include "support/EventLoop.h"
#include "support/FakePermissionBackend.h"

#include <QTemporaryDir>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;
using namespace std::chrono_literals;

namespace {

// The dots' drawing: 7 px each, 8 px apart, centred in their widget.
constexpr qreal kDotSide = 7;
// With three dots the row spans 3 × 7 + 2 × 8 = 37 px, and dot i starts at i × 15 px from the
// row's left edge.
constexpr qreal kDotGap = 8;

// Both permissions granted, on a manual clock and a preferences file of
// their own; the views hang below a host that carries the theme.
class PermissionViewsScreens : public ::testing::TestWithParam<const char *>
{
protected:
    // The manual clock is installed and reduced motion is turned off before any view exists, so
    // the views animate and the tests wait on settled. The network result is written into the
    // defaults and full disk access into the backend before the model is built, so the model
    // starts with both permissions granted. The host is given the theme's tokens, its palette and
    // a filled background, so the views below it draw in the chosen theme.
    void SetUp() override
    {
        Clock::install(&m_clock);
        Motion::setReduceMotionOverride(false);
        m_store.useFixed(QString::fromLatin1(GetParam()));
        m_defaults.setValue(PermissionsModel::localNetworkResultKey, rawValue(PermissionStatus::granted));
        auto backend = std::make_unique<FakePermissionBackend>();
        backend->fullDisk = PermissionStatus::granted;
        m_model = std::make_unique<PermissionsModel>(std::move(backend), m_defaults, 2s);
        m_host = std::make_unique<QWidget>();
        ThemeScope::install(m_host.get())->setTokens(m_store.tokens());
        applyThemePalette(m_host.get(), m_store.tokens());
        m_host->setAutoFillBackground(true);
    }
    // The host goes first: the views are its children and were built on a reference to the model,
    // so the model must outlive them.
    void TearDown() override
    {
        m_host.reset();
        m_model.reset();
        Motion::setReduceMotionOverride(std::nullopt);
        Clock::install(nullptr);
    }

    // For example, "onboarding-summary" under the dark theme becomes
    // "onboarding-summary-ovix-dark".
    QString name(const QString &what) const { return what + QLatin1Char('-') + QString::fromLatin1(GetParam()); }
    QColor accent() const { return toQColor(m_store.tokens().accent); }
    QColor success() const { return toQColor(m_store.tokens().success); }

    // Where `widget` lies in its top-level window's picture.
    static QRect area(const QWidget &widget) { return {widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()}; }

    // The pixels of `badge`'s status symbol drawn in the success colour.
    int successPixels(const QImage &picture, const PermissionStatusBadge &badge) const
    {
        // The symbol is taken as a 16 × 16 square at the badge's left edge, centred vertically: a
        // badge at (100, 50) with a height of 24 gives (100, 54, 16, 16).
        const QRect box = area(badge);
        const QRect symbol(box.left(), box.top() + box.height() / 2 - 8, 16, 16);
        return xserver::countNear(picture, symbol, success(), 8);
    }

    // The 3 × 3 pixels at the centre of dot `index`.
    static QRect dotCentre(const OnboardingProgressDots &dots, int index)
    {
        // The dots are centred in their widget, so the row starts at half the spare width: in a 77
        // px wide box at x = 0 it starts at 20, and dot 2's centre lands at int(20 + 30 + 3.5) =
        // 53.
        const QRect box = area(dots);
        const qreal span = 3 * kDotSide + 2 * kDotGap;
        const qreal left = box.left() + (box.width() - span) / 2.0;
        const QPoint centre(int(left + index * (kDotSide + kDotGap) + kDotSide / 2),
                            int(box.top() + box.height() / 2.0));
        return {centre - QPoint(1, 1), QSize(3, 3)};
    }

    // The current dot must have all 9 centre pixels in the accent; every other dot must have none.
    void expectCurrentDot(const QImage &picture, const OnboardingProgressDots &dots, int current) const
    {
        for (int i = 0; i < 3; ++i) {
            const int inAccent = xserver::countNear(picture, dotCentre(dots, i), accent(), 8);
            if (i == current)
                EXPECT_EQ(inAccent, 9) << "dot " << i;
            else
                EXPECT_EQ(inAccent, 0) << "dot " << i;
        }
    }

    // A sheet counts as settled when no step change is under way and none of the dots' animations
    // are running, so a picture never catches a dot half drawn.
    static bool settled(const OnboardingView &sheet)
    {
        if (sheet.isChangingStep())
            return false;
        const auto moves = sheet.progressDots().findChildren<QVariantAnimation *>();
        return std::none_of(moves.begin(), moves.end(), [](const QVariantAnimation *move) {
            return move->state() == QAbstractAnimation::Running;
        });
    }

    ManualClock m_clock;
    QTemporaryDir m_folder;
    // m_folder is declared before m_defaults, so it already exists when its path is used for the
    // preferences file; the store below takes those same defaults.
    UserDefaults m_defaults{m_folder.filePath(QStringLiteral("preferences.json"))};
    ThemeStore m_store{std::vector<Theme>(ThemeCatalog::builtIn().begin(), ThemeCatalog::builtIn().end()), m_defaults,
                       [] { return false; }, [](std::optional<bool>) {}};
    std::unique_ptr<PermissionsModel> m_model;
    std::unique_ptr<QWidget> m_host;
};

TEST_P(PermissionViewsScreens, TheSheetMarksItsStepInTheAccentAndGrantsInSuccess)
{
    // The sheet is a child of the host and is freed with it in TearDown.
    auto *sheet = new OnboardingView(*m_model, std::nullopt, [] {}, m_host.get());
    sheet->move(0, 0);
    sheet->show();
    ASSERT_TRUE(waitUntil([&] { return settled(*sheet); }));
    const QImage first = xserver::shoot(*sheet, name(QStringLiteral("onboarding-first-step")));
    // 560 × 420 is the size the first-run sheet takes in its window.
    ASSERT_EQ(first.size(), QSize(560, 420));
    EXPECT_TRUE(xserver::near(first.pixelColor(4, 4), toQColor(m_store.tokens().background), 2))
        << first.pixelColor(4, 4).name().toStdString();
    expectCurrentDot(first, sheet->progressDots(), 0);
    // Step 0 is a permission step whose badge shows the granted folders.
    auto *step = qobject_cast<OnboardingPermissionStep *>(sheet->currentStep());
    ASSERT_TRUE(step);
    EXPECT_GE(successPixels(first, step->badge()), 40) << "the granted folders' symbol";

    // Index 2 is the summary, so the third dot must become the accent one.
    sheet->flow().setIndex(2);
    ASSERT_TRUE(waitUntil([&] { return settled(*sheet); }));
    const QImage summary = xserver::shoot(*sheet, name(QStringLiteral("onboarding-summary")));
    expectCurrentDot(summary, sheet->progressDots(), 2);
    auto *last = qobject_cast<OnboardingSummaryStep *>(sheet->currentStep());
    ASSERT_TRUE(last);
    // The summary has one badge for each of the two permissions.
    ASSERT_EQ(last->badges().size(), 2);
    for (const PermissionStatusBadge *badge : last->badges())
        EXPECT_GE(successPixels(summary, *badge), 40) << rawValue(badge->item()).toStdString();
}

TEST_P(PermissionViewsScreens, ThePaneDrawsEachGrantInSuccess)
{
    // The pane fills the host, and the picture is taken of the host, which paints the themed
    // background.
    auto *pane = new PermissionsSettingsView(*m_model, m_host.get());
    m_host->resize(640, 560);
    pane->setGeometry(m_host->rect());
    m_host->move(0, 0);
    m_host->show();
    const QImage picture = xserver::shoot(*m_host, name(QStringLiteral("permissions-pane")));
    for (const PermissionItem item : allCases<PermissionItem>()) {
        const PermissionStatusRow &row = pane->row(item);
        ASSERT_TRUE(row.isVisible());
        EXPECT_LE(area(row).bottom(), picture.height()) << "on screen";
        EXPECT_GE(successPixels(picture, row.badge()), 40) << rawValue(item).toStdString();
    }
    // Without the grant the symbol takes no success colour.
    auto &backend = static_cast<FakePermissionBackend &>(m_model->backend());
    backend.fullDisk = PermissionStatus::denied;
    // After the backend's answer changes to denied, the refresh makes the model read it again
    // before the second picture is taken.
    m_model->refreshFullDiskAccess();
    const QImage denied = xserver::shoot(*m_host, name(QStringLiteral("permissions-pane-denied")));
    EXPECT_EQ(successPixels(denied, pane->row(PermissionItem::fullDiskAccess).badge()), 0);
}

// Both tests run once per theme, with the theme's name added to each picture's name.
INSTANTIATE_TEST_SUITE_P(Themes, PermissionViewsScreens, ::testing::Values("ovix-dark", "ovix-light"));

} // namespace
