/*
 * Checks ThemeStore, which picks the current theme from a catalog. Its mode is either automatic,
 * which follows the desktop's dark setting, or fixed, which shows one chosen theme. The mode and
 * the fixed, light and dark ids are kept in UserDefaults under the store's keys. Each store gets a
 * fresh preferences file, a desktop-darkness callback reading desktopDark, and a callback
 * recording every application appearance override, where nullopt releases the override. Tests
 * cover first run, adopting an older light/dark preference, validation against the catalog,
 * appliers, signals, and a preferences file left byte for byte when nothing changes.
 */
#include "Platform/UserDefaults.h"
#include "Theme/ThemeStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <memory>
#include <vector>

using namespace ovix;

namespace {

// The theme is a copy of the fallback with id and name set to id. Light ones get a near-white
// background and a dark foreground.
Theme makeTheme(const QString &id, bool dark)
{
    Theme theme = Theme::fallback();
    theme.id = id;
    theme.name = id;
    theme.appearance = dark ? Theme::Appearance::dark : Theme::Appearance::light;
    if (!dark) {
        theme.background = ThemeColor(250, 250, 250);
        theme.foreground = ThemeColor(30, 30, 30);
    }
    return theme;
}

// Records the id of each theme pushed to it, in push order.
class Probe : public QObject, public ThemeApplicable
{
public:
    std::vector<QString> applied;
    void applyTheme(const Theme &theme, const ThemeTokens &) override { applied.push_back(theme.id); }
};

// A store over its own preferences file, with a desktop appearance the test
// sets and a record of every forced application appearance.
struct StoreFixture : ::testing::Test {
    QTemporaryDir dir;
    // This is a pointer so that a test can swap in defaults that read a hand-written file at the
    // same path. dir is declared first, so it exists when the path is taken.
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(dir.path() + "/preferences.json");
    bool desktopDark = false;
    std::vector<std::optional<bool>> forced;
    // Two dark and two light themes, with the built-in ids first.
    std::vector<Theme> catalog{makeTheme("ovix-dark", true), makeTheme("ovix-light", false),
                               makeTheme("night", true), makeTheme("paper", false)};

    // An empty themes list means the catalog above. To start with a truly empty catalog, a test
    // must therefore build the store directly.
    std::unique_ptr<ThemeStore> makeStore(std::vector<Theme> themes = {})
    {
        return std::make_unique<ThemeStore>(
            themes.empty() ? catalog : themes, *defaults, [this] { return desktopDark; },
            [this](std::optional<bool> dark) { forced.push_back(dark); });
    }
    // Reads the raw stored string, which is nullopt when the key is absent.
    std::optional<QString> stored(const char *key) { return defaults->string(QString::fromLatin1(key)); }
};

TEST_F(StoreFixture, FirstRunFollowsTheDesktopAndAdoptionWritesTheKeys)
{
    auto store = makeStore();
    EXPECT_EQ(store->mode(), ThemeStore::Mode::automatic);
    EXPECT_EQ(store->fixedID(), "ovix-dark");
    EXPECT_EQ(store->lightID(), "ovix-light");
    EXPECT_EQ(store->darkID(), "ovix-dark");
    // With nothing stored, the store is automatic, and desktopDark is false, so the light theme
    // shows.
    EXPECT_EQ(store->current().id, "ovix-light");
    // Adopting with no old preference writes all four keys with their defaults.
    store->adoptLegacyAppearance(std::nullopt);
    EXPECT_EQ(stored(ThemeStore::kModeKey), "automatic");
    EXPECT_EQ(stored(ThemeStore::kFixedKey), "ovix-dark");
    EXPECT_EQ(stored(ThemeStore::kLightKey), "ovix-light");
    EXPECT_EQ(stored(ThemeStore::kDarkKey), "ovix-dark");

    // A later launch with an old preference changes nothing.
    auto again = makeStore();
    // A stored mode already exists, so the old preference is ignored.
    again->adoptLegacyAppearance(true);
    EXPECT_EQ(again->mode(), ThemeStore::Mode::automatic);
}

TEST_F(StoreFixture, LegacyPreferenceFixesTheTheme)
{
    struct Case {
        bool prefersDark;
        const char *expected;
    } cases[] = {{true, "ovix-dark"}, {false, "ovix-light"}};
    for (const Case &c : cases) {
        // The defaults are shared across iterations, so the mode key is removed to make each
        // adoption start as a first run.
        defaults->remove(ThemeStore::kModeKey);
        auto store = makeStore();
        store->adoptLegacyAppearance(c.prefersDark);
        EXPECT_EQ(store->mode(), ThemeStore::Mode::fixed);
        EXPECT_EQ(store->current().id, c.expected);
        ASSERT_FALSE(forced.empty());
        // Fixed mode forces the application's appearance to match the fixed theme.
        EXPECT_EQ(forced.back(), c.prefersDark) << "fixed mode forces the theme's appearance";
    }
}

TEST_F(StoreFixture, StoredValuesAreValidatedAgainstTheCatalog)
{
    struct Case {
        const char *mode;
        const char *light;
        std::vector<Theme> themes;
        ThemeStore::Mode expectedMode;
        const char *expectedLight;
    } cases[] = {
        {"Automatic", "paper", {}, ThemeStore::Mode::automatic, "paper"},
        {"auto", "removed", {}, ThemeStore::Mode::automatic, "ovix-light"},
        {"fixed", "removed", {makeTheme("night", true), makeTheme("paper", false)}, ThemeStore::Mode::fixed, "night"},
    };
    for (const Case &c : cases) {
        defaults->setValue(ThemeStore::kModeKey, QString::fromLatin1(c.mode));
        defaults->setValue(ThemeStore::kLightKey, QString::fromLatin1(c.light));
        auto store = makeStore(c.themes);
        EXPECT_EQ(store->mode(), c.expectedMode) << c.mode;
        EXPECT_EQ(store->lightID(), c.expectedLight) << c.light;
        // Replacing an invalid id does not write to the preferences file.
        EXPECT_EQ(stored(ThemeStore::kLightKey), QString::fromLatin1(c.light)) << "replaced in memory only";
    }
}

TEST_F(StoreFixture, AnEmptyCatalogFallsBackToTheBuiltInTheme)
{
    auto store = std::make_unique<ThemeStore>(std::vector<Theme>{}, *defaults, [] { return true; },
                                              [](std::optional<bool>) {});
    // An empty catalog is replaced by the fallback theme alone, with fallback tokens.
    ASSERT_EQ(store->themes().size(), 1u);
    EXPECT_EQ(store->current(), Theme::fallback());
    EXPECT_EQ(store->tokens(), ThemeTokens::fallback());
}

TEST_F(StoreFixture, ChoicesCommitAndReachEveryApplier)
{
    auto store = makeStore();
    Probe first, second;
    store->registerApplier(&first);
    // Registering pushes the current theme at once, and a second registration of the same applier
    // is ignored.
    store->registerApplier(&first);
    EXPECT_EQ(first.applied.size(), 1u);
    store->registerApplier(&second);

    // An unknown id is rejected with no write and no push.
    store->useFixed("removed");
    EXPECT_FALSE(defaults->contains(ThemeStore::kModeKey)) << "an unknown id writes nothing";
    EXPECT_EQ(first.applied.size(), 1u);

    store->useFixed("night");
    // Choosing the already-current theme still pushes it to every applier.
    store->useFixed("night"); // the same theme is pushed again
    EXPECT_EQ(first.applied, (std::vector<QString>{"ovix-light", "night", "night"}));
    EXPECT_EQ(stored(ThemeStore::kFixedKey), "night");

    // In fixed mode the dark id is stored, but what is shown does not change.
    store->setDark("paper"); // fixed mode: saved, but the fixed theme stays
    EXPECT_EQ(store->darkID(), "paper");
    EXPECT_EQ(stored(ThemeStore::kDarkKey), "paper");
    EXPECT_EQ(store->current().id, "night");
    EXPECT_EQ(second.applied.back(), "night");
}

TEST_F(StoreFixture, AutomaticModeFollowsTheDesktop)
{
    auto store = makeStore();
    Probe probe;
    store->registerApplier(&probe);
    // Starting in automatic mode releases any appearance override.
    store->start();
    ASSERT_FALSE(forced.empty());
    EXPECT_EQ(forced.back(), std::nullopt) << "automatic mode releases the override";

    desktopDark = true;
    // The store reads desktopDark again on each notification.
    store->systemAppearanceChanged();
    EXPECT_EQ(store->current().id, "ovix-dark");
    EXPECT_EQ(probe.applied.back(), "ovix-dark");

    // toggle from automatic (dark shown) fixes the light theme
    store->toggleLightDark();
    // Toggling from automatic while dark shows fixes the light theme and forces a light
    // appearance.
    EXPECT_EQ(store->mode(), ThemeStore::Mode::fixed);
    EXPECT_EQ(store->current().id, "ovix-light");
    EXPECT_EQ(forced.back(), false);

    const auto pushes = probe.applied.size();
    desktopDark = false;
    // In fixed mode a desktop change pushes nothing.
    store->systemAppearanceChanged(); // fixed: nothing
    EXPECT_EQ(probe.applied.size(), pushes);

    desktopDark = true;
    // Returning to automatic releases the override and then reads the desktop again, so the dark
    // theme shows.
    store->useAutomatic();
    EXPECT_EQ(forced.back(), std::nullopt);
    EXPECT_TRUE(store->systemIsDark()) << "re-read after releasing the override";
    EXPECT_EQ(store->current().id, "ovix-dark");
}

// Every launch starts the store. With the choice already stored that is no
// change, and the file (here written by hand, in another layout than ours,
// with a key of another store) keeps its bytes.
TEST_F(StoreFixture, StartingWithTheStoredChoiceLeavesThePreferencesFileAsItIs)
{
    const char *const files[] = {
        R"({"ovix.theme.mode":"fixed","ovix.theme.fixed":"night","ovix.theme.light":"paper",)"
        R"("ovix.theme.dark":"ovix-dark","ovix.cursor.shape":"bar"})",
        R"({"ovix.theme.mode":"automatic","ovix.theme.fixed":"ovix-dark","ovix.theme.light":"ovix-light",)"
        R"("ovix.theme.dark":"night","ovix.cursor.shape":"bar"})",
    };
    // Each text is written by hand, reread through new defaults, then passed through adoption and
    // start. After sync the file must hold exactly the same bytes. Any write of an unchanged value
    // would reformat it, and the other store's key must survive.
    for (const char *text : files) {
        SCOPED_TRACE(text);
        const QString path = defaults->filePath();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        defaults = std::make_unique<UserDefaults>(path);
        auto store = makeStore();
        // A mode is stored, so this old preference must change nothing.
        store->adoptLegacyAppearance(true);
        store->start();
        defaults->sync();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray(text));
        file.close();
    }
}

TEST_F(StoreFixture, ObserversHearOnlyRealChanges)
{
    auto store = makeStore();
    int current = 0, mode = 0;
    QObject::connect(store.get(), &ThemeStore::currentChanged, [&] { ++current; });
    QObject::connect(store.get(), &ThemeStore::modeChanged, [&] { ++mode; });
    // useAutomatic while already automatic, with the same theme, emits neither signal.
    store->useAutomatic(); // already automatic, same theme
    EXPECT_EQ(current, 0);
    EXPECT_EQ(mode, 0);
    // This changes both the mode and the shown theme (from ovix-light to paper), so each signal
    // fires once.
    store->useFixed("paper");
    EXPECT_EQ(current, 1);
    EXPECT_EQ(mode, 1);
}

} // namespace
