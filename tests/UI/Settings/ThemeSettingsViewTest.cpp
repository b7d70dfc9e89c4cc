/*
 * Tests for the theme settings pane, its preview cards and the adaptive grid that lays them out.
 * The fixture builds a ThemeStore over the built-in catalog, backed by a preferences file in a
 * temporary directory. Its desktop-appearance callback reads the fixture's desktopDark flag, and a
 * pane is built over that store and shown. Tests seed stored keys, act through the pane's widgets
 * or straight on the store, then check the store's mode and ids, each card's role, the note and
 * the pickers. Table tests call TearDown between cases, so each case gets a fresh store and pane,
 * but the same preferences file.
 */
#include "UI/Settings/ThemeSettingsView.h"

#include "Platform/UserDefaults.h"
#include "Theme/ThemeCatalog.h"
#include "Theme/ThemeStore.h"
#include "UI/Settings/AdaptiveGridLayout.h"
#include "UI/ThemeScope.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <memory>
#include <set>

using namespace ovix;

namespace {

using Role = ThemePreviewCard::Role;
using Mode = ThemeStore::Mode;

// The bundled themes in a store of their own: its preferences file, and a
// desktop appearance the test sets.
class ThemePane : public ::testing::Test
{
protected:
    // Stored choices are written before the store reads them.
    void openStore(const std::map<QString, QString> &stored = {})
    {
        // Written before the store exists so that its constructor reads them; keys a case leaves
        // out keep whatever an earlier case in the same test wrote, because defaults outlives
        // TearDown.
        for (const auto &[key, value] : stored)
            defaults.setValue(key, value);
        const QList<Theme> &catalog = ThemeCatalog::builtIn();
        // The appearance callback captures this and reads desktopDark on each call, so a test can
        // flip the flag and then call systemAppearanceChanged to have the store see it.
        store = std::make_unique<ThemeStore>(std::vector<Theme>(catalog.begin(), catalog.end()), defaults,
                                             [this] { return desktopDark; }, [](std::optional<bool>) {});
        // The pane is built over *store, so it must be destroyed before the store; TearDown and
        // the member order both keep that.
        pane = std::make_unique<ThemeSettingsView>(*store);
        // At 600 px wide the grid shows three columns, as GridColumnsFollowTheWidth checks.
        pane->resize(600, 700);
        pane->show();
    }

    // Also called directly by the table tests before each case; resetting an empty pointer does
    // nothing, so the first call before any openStore is harmless.
    void TearDown() override
    {
        pane.reset();
        store.reset();
    }

    // Every card's role, by theme id; cards without one are left out.
    std::map<QString, Role> roles() const
    {
        std::map<QString, Role> shown;
        for (ThemePreviewCard *card : pane->cards()) {
            // Each card's own role must agree with what the pane reports for its theme; EXPECT
            // rather than ASSERT so every mismatching id is reported.
            EXPECT_EQ(card->role(), pane->role(card->theme())) << card->theme().id.toStdString();
            if (card->role())
                shown.emplace(card->theme().id, *card->role());
        }
        // Comparing this map with an expected one also checks that no other card carries a role.
        return shown;
    }

    // dir is declared before defaults because the preferences path is taken from it, and members
    // are destroyed in reverse, so defaults goes first.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("preferences.json"))};
    bool desktopDark = false;
    std::unique_ptr<ThemeStore> store;
    std::unique_ptr<ThemeSettingsView> pane;
};

// QString copies of the store's keys, used in the maps of stored values below.
const QString kModeKey = QString::fromLatin1(ThemeStore::kModeKey);
const QString kFixedKey = QString::fromLatin1(ThemeStore::kFixedKey);
const QString kLightKey = QString::fromLatin1(ThemeStore::kLightKey);
const QString kDarkKey = QString::fromLatin1(ThemeStore::kDarkKey);

// Roles in both modes: light and dark marks in automatic mode whatever the desktop shows, one
// in-use mark in fixed mode.
TEST_F(ThemePane, RolesInBothModes)
{
    const struct {
        const char *what;
        std::map<QString, QString> stored;
        bool desktopDark;
        std::map<QString, Role> expected;
    } cases[] = {
        {"automatic: the light and the dark choice", {{kModeKey, "automatic"}, {kLightKey, "papel"}, {kDarkKey, "brasa"}},
         false, {{"papel", Role::light}, {"brasa", Role::dark}}},
        {"automatic, dark desktop: the same two", {{kModeKey, "automatic"}, {kLightKey, "papel"}, {kDarkKey, "brasa"}},
         true, {{"papel", Role::light}, {"brasa", Role::dark}}},
        {"automatic: one theme both choices reads light",
         {{kModeKey, "automatic"}, {kLightKey, "musgo"}, {kDarkKey, "musgo"}}, true, {{"musgo", Role::light}}},
        {"fixed: only the theme in use", {{kModeKey, "fixed"}, {kFixedKey, "areia"}, {kLightKey, "papel"}, {kDarkKey, "brasa"}},
         false, {{"areia", Role::inUse}}},
        {"fixed on an unknown id: the catalog's first is in use",
         {{kModeKey, "fixed"}, {kFixedKey, "no-such-theme"}}, false,
         {{ThemeCatalog::builtIn().first().id, Role::inUse}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with a fresh store and pane; the earlier case's stored keys stay in the
        // file.
        TearDown();
        desktopDark = c.desktopDark;
        openStore(c.stored);
        EXPECT_EQ(roles(), c.expected);
    }
}

// Choosing a card in automatic mode replaces the light or dark choice according to the theme's own
// appearance; in fixed mode it fixes the theme.
TEST_F(ThemePane, ChoosingACardFollowsTheModeAndTheAppearance)
{
    enum class Press { click, space };
    const struct {
        const char *what;
        Mode mode;
        const char *theme;
        Press press;
        Mode mode2;
        const char *fixed;
        const char *light;
        const char *dark;
        Role role;
    } cases[] = {
        {"automatic, a light theme: the light choice", Mode::automatic, "orvalho", Press::click, Mode::automatic,
         "grafite", "orvalho", "brasa", Role::light},
        {"automatic, a dark theme: the dark choice", Mode::automatic, "musgo", Press::space, Mode::automatic,
         "grafite", "papel", "musgo", Role::dark},
        {"fixed, a light theme: fixed to it", Mode::fixed, "orvalho", Press::space, Mode::fixed, "orvalho", "papel",
         "brasa", Role::inUse},
        {"fixed, a dark theme: fixed to it", Mode::fixed, "musgo", Press::click, Mode::fixed, "musgo", "papel",
         "brasa", Role::inUse},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        // Every case starts from fixed grafite, light papel and dark brasa, so the expected
        // columns show the one value the press changed, e.g. an automatic click on orvalho leaves
        // grafite and brasa and turns papel into orvalho.
        openStore({{kModeKey, ThemeStore::modeText(c.mode)}, {kFixedKey, "grafite"}, {kLightKey, "papel"}, {kDarkKey, "brasa"}});
        ThemePreviewCard *card = pane->card(QString::fromLatin1(c.theme));
        ASSERT_TRUE(card);
        // The click lands 2 px inside the bottom-right corner rather than the centre, and the
        // other cases use Space, so both the mouse and the keyboard paths choose.
        if (c.press == Press::click)
            QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 2, card->height() - 2));
        else
            QTest::keyClick(card, Qt::Key_Space);
        EXPECT_EQ(store->mode(), c.mode2);
        EXPECT_EQ(store->fixedID(), QString::fromLatin1(c.fixed));
        EXPECT_EQ(store->lightID(), QString::fromLatin1(c.light));
        EXPECT_EQ(store->darkID(), QString::fromLatin1(c.dark));
        EXPECT_EQ(card->role(), c.role);
    }
}

// Turning automatic off under a dark desktop keeps the dark theme on screen;
// turning it on again brings both choices back.
TEST_F(ThemePane, AutomaticOffFixesTheThemeShownAndOnRestoresTheChoices)
{
    // Set before openStore so the store's first read of the desktop already sees dark.
    desktopDark = true;
    openStore({{kModeKey, "automatic"}, {kFixedKey, "areia"}, {kLightKey, "papel"}, {kDarkKey, "brasa"}});
    ASSERT_TRUE(pane->automaticToggle()->isChecked());
    // The note names the theme in use today: with a dark desktop that is the dark choice, Brasa.
    EXPECT_EQ(pane->modeNote()->text(), ThemeSettingsView::automaticNote(QStringLiteral("Brasa")));
    EXPECT_TRUE(pane->modeNote()->text().endsWith(QStringLiteral("conforme a aparência do sistema. Hoje: Brasa.")));

    // Turning automatic off fixes the theme on screen, brasa, not the stored fixed id areia.
    pane->automaticToggle()->click();
    EXPECT_EQ(store->mode(), Mode::fixed);
    EXPECT_EQ(store->current().id, QStringLiteral("brasa"));
    EXPECT_EQ(pane->modeNote()->text(), ThemeSettingsView::fixedNote());
    EXPECT_EQ(roles(), (std::map<QString, Role>{{"brasa", Role::inUse}}));
    // The pickers stay enabled in fixed mode and keep their choices.
    EXPECT_TRUE(pane->lightPicker()->isEnabled() && pane->darkPicker()->isEnabled());
    EXPECT_EQ(pane->lightPicker()->currentData().toString(), QStringLiteral("papel"));

    pane->automaticToggle()->click();
    EXPECT_EQ(store->mode(), Mode::automatic);
    EXPECT_EQ(roles(), (std::map<QString, Role>{{"papel", Role::light}, {"brasa", Role::dark}}));
    EXPECT_EQ(pane->modeNote()->text(), ThemeSettingsView::automaticNote(QStringLiteral("Brasa")));
}

TEST_F(ThemePane, TheAutomaticNoteFollowsTheDesktopWithoutAnyAction)
{
    openStore({{kModeKey, "automatic"}, {kLightKey, "papel"}, {kDarkKey, "brasa"}});
    EXPECT_EQ(pane->modeNote()->text(), ThemeSettingsView::automaticNote(QStringLiteral("Papel")));
    // Flipping the flag alone changes nothing; systemAppearanceChanged makes the store ask the
    // callback again, and the note follows without any action in the pane.
    desktopDark = true;
    store->systemAppearanceChanged();
    EXPECT_EQ(pane->modeNote()->text(), ThemeSettingsView::automaticNote(QStringLiteral("Brasa")));
    desktopDark = false;
    store->systemAppearanceChanged();
    EXPECT_EQ(pane->modeNote()->text(), ThemeSettingsView::automaticNote(QStringLiteral("Papel")));
}

// A change made elsewhere (the toolbar, another pane) shows at once: the
// switch, the pickers and every card's role and outline colour.
TEST_F(ThemePane, FollowsChangesMadeElsewhere)
{
    openStore({{kModeKey, "automatic"}, {kLightKey, "papel"}, {kDarkKey, "brasa"}});
    // Changes go straight to the store, not through the pane, to show the pane listens for them.
    store->setDark(QStringLiteral("musgo"));
    EXPECT_EQ(pane->darkPicker()->currentData().toString(), QStringLiteral("musgo"));
    // useFixed also turns automatic mode off, as the toggle shows.
    store->useFixed(QStringLiteral("cerrado"));
    EXPECT_FALSE(pane->automaticToggle()->isChecked());
    // Every card is outlined in the accent of the current tokens, whatever its own theme.
    const QColor accent = toQColor(store->tokens().accent);
    for (ThemePreviewCard *card : pane->cards())
        EXPECT_EQ(card->accent(), accent) << card->theme().id.toStdString();
    EXPECT_EQ(roles(), (std::map<QString, Role>{{"cerrado", Role::inUse}}));

    // The pickers write their own choice only.
    pane->lightPicker()->setCurrentIndex(pane->lightPicker()->findData(QStringLiteral("orvalho")));
    EXPECT_EQ(store->lightID(), QStringLiteral("orvalho"));
    EXPECT_EQ(store->darkID(), QStringLiteral("musgo"));
    // Setting the light choice while fixed does not switch the mode back to automatic.
    EXPECT_EQ(store->mode(), Mode::fixed);
}

// The dark group comes first, then the light group, each in the order the store lists them.
TEST_F(ThemePane, GroupsHoldEveryThemeInCatalogOrderDarkFirst)
{
    openStore();
    QStringList shown;
    for (ThemePreviewCard *card : pane->cards())
        shown << card->theme().id;
    QStringList expected;
    for (const Theme &theme : store->darkThemes())
        expected << theme.id;
    for (const Theme &theme : store->lightThemes())
        expected << theme.id;
    EXPECT_EQ(shown, expected);
    pane->show();
    // On screen the dark group sits above the light group.
    EXPECT_LT(pane->darkGroup()->y(), pane->lightGroup()->y());
    for (ThemePreviewCard *card : pane->cards())
        EXPECT_EQ(card->parentWidget(), card->theme().isDark() ? pane->darkGroup() : pane->lightGroup());
}

TEST(ThemePaneEmptyGroup, ShowsOnlyItsTitle)
{
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("preferences.json"))};
    // A store holding only the fallback theme; the assertion below makes sure the light group
    // really is empty.
    ThemeStore store({Theme::fallback()}, defaults, [] { return false; }, [](std::optional<bool>) {});
    ASSERT_TRUE(store.lightThemes().empty());
    ThemeSettingsView pane(store);
    pane.resize(600, 500);
    pane.show();
    // Only the group's title label should be left in it.
    const QList<QLabel *> titles = pane.lightGroup()->findChildren<QLabel *>();
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles.first()->text(), QStringLiteral("Claros"));
    EXPECT_TRUE(pane.lightGroup()->findChildren<ThemePreviewCard *>().isEmpty());
    // An empty group takes no more height than its title, with 1 px of slack.
    EXPECT_LE(pane.lightGroup()->height(), titles.first()->height() + 1);
}

// Columns of 168 to 220 px, 14 apart, as many as the width allows; three in
// a 600 px pane. (Narrower panes scroll sideways past the pickers' width,
// so the grid's own table covers small widths.)
TEST_F(ThemePane, GridColumnsFollowTheWidth)
{
    openStore();
    const struct {
        int paneWidth;
        int columns;
    } cases[] = {{600, 3}, {1000, 5}, {1400, 7}, {600, 3}};
    pane->show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.paneWidth);
        pane->resize(c.paneWidth, 700);
        // Resizing posts events; flushing them and activating the layout settles the geometry
        // before it is read.
        QCoreApplication::sendPostedEvents();
        pane->widget()->layout()->activate();
        std::set<int> lefts;
        for (ThemePreviewCard *card : pane->cards()) {
            // Only the dark group is counted, so the distinct left edges are one grid's columns;
            // this counts all the columns only while the dark group fills at least one whole row.
            if (!card->theme().isDark())
                continue;
            EXPECT_GE(card->width(), ThemeSettingsView::kColumnMinimum);
            EXPECT_LE(card->width(), ThemeSettingsView::kColumnMaximum);
            lefts.insert(card->x());
        }
        EXPECT_EQ(int(lefts.size()), c.columns);
        // Neighbouring columns stand 14 px apart.
        if (lefts.size() > 1) {
            const ThemePreviewCard *first = pane->cards().front();
            // Cards share one width, so the step between the first two left edges is a card's
            // width plus kGridSpacing.
            EXPECT_EQ(*std::next(lefts.begin()) - *lefts.begin(), first->width() + ThemeSettingsView::kGridSpacing);
        }
    }
}

TEST(AdaptiveGridLayout, RowsAreAsHighAsTheirHighestCellAndCellsKeepTheirHeight)
{
    QWidget host;
    // Minimum 100, maximum 150; the geometries below show 10 px between columns and 8 px between
    // rows.
    auto *grid = new AdaptiveGridLayout(100, 150, 10, 8, &host);
    std::vector<QWidget *> cells;
    for (const int height : {30, 50, 20, 40}) {
        auto *cell = new QWidget(&host);
        cell->setFixedHeight(height);
        cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        grid->addWidget(cell);
        cells.push_back(cell);
    }
    // 320 holds three columns of 100 with two gaps of 10 exactly; 50 still gets one column of the
    // minimum 100.
    EXPECT_EQ(grid->columnsFor(320), (AdaptiveGridLayout::Columns{3, 100}));
    EXPECT_EQ(grid->columnsFor(50), (AdaptiveGridLayout::Columns{1, 100}));
    // At 500, four columns need 430 and five would need 540, so four share (500 - 30) / 4 = 117.5,
    // cut to 117.
    EXPECT_EQ(grid->columnsFor(500), (AdaptiveGridLayout::Columns{4, 117}));
    // At 200, two columns would need 210, so one column remains, capped at the maximum 150.
    EXPECT_EQ(grid->columnsFor(200), (AdaptiveGridLayout::Columns{1, 150})) << "no wider than the greatest";
    // Rows of three: the first row is as high as its 50 px cell, then 8 of spacing, then the
    // second row's 40.
    EXPECT_EQ(grid->heightForWidth(320), 50 + 8 + 40);
    grid->setGeometry(QRect(0, 0, 320, grid->heightForWidth(320)));
    // Cells keep their fixed height at the top of a taller row: the 30 px cell is not stretched to
    // 50.
    EXPECT_EQ(cells[0]->geometry(), QRect(0, 0, 100, 30));
    EXPECT_EQ(cells[1]->geometry(), QRect(110, 0, 100, 50));
    EXPECT_EQ(cells[2]->geometry(), QRect(220, 0, 100, 20));
    EXPECT_EQ(cells[3]->geometry(), QRect(0, 58, 100, 40));
}

TEST(ThemePreviewCard, PaintsItsOwnThemeAndTheGivenAccent)
{
    const QList<Theme> &catalog = ThemeCatalog::builtIn();
    const QColor accent(255, 0, 128);
    for (const Theme &theme : {catalog.at(0), catalog.at(1)}) {
        for (const std::optional<Role> role : {std::optional<Role>(), std::optional(Role::inUse)}) {
            SCOPED_TRACE((theme.id + (role ? " with a role" : " without")).toStdString());
            ThemePreviewCard card(theme, role, accent, {});
            // The card gets the height its size hint asks for, so the preview height checked below
            // is its own choice.
            card.resize(200, card.sizeHint().height());
            EXPECT_GE(card.previewRect().height(), ThemePreviewCard::kMinimumPreviewHeight);
            const QImage image = card.grab().toImage();
            const ThemeTokens tokens(theme);
            const QRect preview = card.previewRect();
            // A point 20 px in from the preview's right and 8 px up from its bottom shows the
            // card's own theme background, not the test's.
            EXPECT_EQ(image.pixelColor(preview.right() - 20, preview.bottom() - 8), toQColor(tokens.background));
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(image.pixelColor(card.dotRect(i).center()), toQColor(theme.normal[size_t(i)])) << i;
            // The outline's middle, halfway down the left edge.
            const QColor edge = image.pixelColor(role ? 1 : 0, preview.center().y());
            if (role)
                EXPECT_EQ(edge, accent);
            else
                EXPECT_EQ(edge, toQColor(tokens.separator));
        }
    }
}

// Accessibility: every card is a button named after its theme, with its role as the value and the
// selected state.
TEST(ThemePreviewCard, SpeaksItsNameRoleAndSelection)
{
    const Theme theme = ThemeCatalog::builtIn().at(0);
    const struct {
        std::optional<Role> role;
        const char *value;
        const char *word;
    } cases[] = {
        {std::nullopt, "", ""},
        {Role::inUse, "em uso", ""},
        {Role::light, "tema claro do modo automático", "claro"},
        {Role::dark, "tema escuro do modo automático", "escuro"},
    };
    // One card is reused; setRole changes it in place and the interface is asked for again each
    // case.
    ThemePreviewCard card(theme, std::nullopt, Qt::red, {});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        card.setRole(c.role);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&card);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->role(), QAccessible::Button);
        EXPECT_EQ(face->text(QAccessible::Name), theme.name);
        EXPECT_EQ(face->text(QAccessible::Value), QString::fromUtf8(c.value));
        // A card reads as selected exactly when it has a role.
        EXPECT_EQ(bool(face->state().selected), c.role.has_value());
        // Only the light and dark roles have a short word; in use and no role both give an empty
        // one.
        EXPECT_EQ(ThemePreviewCard::word(c.role), QString::fromUtf8(c.word));
    }
    // StrongFocus lets the card take focus both by Tab and by a click.
    EXPECT_EQ(card.focusPolicy(), Qt::StrongFocus);
}

} // namespace
