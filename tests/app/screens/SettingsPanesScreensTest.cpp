// The "Temas" and "Atualizações" panes on a real X server, dark and light,
// judged by the server's pictures: each card's miniature shows its own
// theme's background, and the card in use is outlined in the applied accent.
#include "app/screens/XServer.h"

#include "Platform/UserDefaults.h"
#include "Theme/ThemeCatalog.h"
#include "Theme/ThemeStore.h"
#include "UI/Settings/ThemeSettingsView.h"
#include "UI/Settings/UpdateSettingsView.h"
#include "UI/ThemePalette.h"
#include "UI/ThemeScope.h"
#include "Updates/AppUpdater.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// Member order matters here, because members are built in declaration order: `dir` must exist
// before `defaults` writes its preferences file inside it, and `defaults` must exist before
// `store` is handed a reference to it. The store gets a copy of the built-in catalog and two
// callbacks, one returning false and one ignoring what it is given.
struct PaneScene {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("preferences.json"))};
    ThemeStore store{std::vector<Theme>(ThemeCatalog::builtIn().begin(), ThemeCatalog::builtIn().end()), defaults,
                     [] { return false; }, [](std::optional<bool>) {}};
};

// Where `widget` lies in its top-level window's picture.
QRect area(const QWidget &widget)
{
    // `mapTo` the top-level window gives the widget's origin in the window's own coordinates,
    // which is where the picture's pixels are counted from. For example, a card at (10, 20) inside
    // a pane at (0, 0) gives (10, 20).
    return {widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()};
}

TEST(SettingsPanesScreens, ThemesPaneCardsShowTheirOwnColoursAndTheAppliedAccent)
{
    // Each theme gets a fresh scene, so nothing one pass stores in the preferences file is read by
    // the other.
    for (const QString &applied : {QStringLiteral("ovix-dark"), QStringLiteral("ovix-light")}) {
        SCOPED_TRACE(applied.toStdString());
        PaneScene scene;
        // The theme is fixed before the palette and the pane are built from the store's tokens.
        scene.store.useFixed(applied);
        QWidget window;
        applyThemePalette(&window, scene.store.tokens());
        window.setAutoFillBackground(true);
        // The pane is parented to `window`, so it is destroyed with it at the end of each pass.
        auto *pane = new ThemeSettingsView(scene.store, &window);
        pane->setGeometry(0, 0, 760, 900);
        window.resize(760, 900);
        window.move(0, 0);
        window.show();
        // The theme id in the picture's name keeps the dark and light pictures apart.
        const QImage picture = xserver::shoot(window, QStringLiteral("themes-pane-") + applied);

        const QColor accent = toQColor(scene.store.tokens().accent);
        int checked = 0;
        for (ThemePreviewCard *card : pane->cards()) {
            // The 900-pixel-high window cannot hold every card, so hidden cards and cards reaching
            // past the picture's bottom are skipped. The count checked after the loop keeps this
            // from passing when nothing is checked.
            if (!card->isVisible() || area(*card).bottom() >= picture.height())
                continue;
            SCOPED_TRACE(card->theme().id.toStdString());
            // `previewRect` is in card coordinates, so it is shifted by the card's place in the
            // window.
            const QRect preview = card->previewRect().translated(area(*card).topLeft());
            const QColor background = toQColor(ThemeTokens(card->theme()).background);
            // Below the dots, away from the text and the outline.
            EXPECT_TRUE(xserver::near(picture.pixelColor(preview.right() - 20, preview.bottom() - 8), background))
                << picture.pixelColor(preview.right() - 20, preview.bottom() - 8).name().toStdString();
            // This samples one pixel in from the preview's left edge at mid height, where an
            // outline would be drawn.
            const QColor edge = picture.pixelColor(preview.left() + 1, preview.center().y());
            if (card->theme().id == applied)
                EXPECT_TRUE(xserver::near(edge, accent)) << edge.name().toStdString();
            else
                EXPECT_FALSE(xserver::near(edge, accent)) << edge.name().toStdString();
            ++checked;
        }
        // At least eight cards must have been checked, so a layout that pushes cards off the
        // picture fails here rather than passing on too few samples.
        EXPECT_GE(checked, 8) << "most cards are on screen";
    }
}

TEST(SettingsPanesScreens, UpdatesPaneSaysUpdatesAreNotConfigured)
{
    for (const QString &applied : {QStringLiteral("ovix-dark"), QStringLiteral("ovix-light")}) {
        SCOPED_TRACE(applied.toStdString());
        PaneScene scene;
        scene.store.useFixed(applied);
        // The updater is built on a fixed build version, with no second component and the scene's
        // own preferences.
        AppUpdater updater(AppVersion::fromBuild(QStringLiteral("1.4.0"), QString()), nullptr, scene.defaults);
        QWidget window;
        applyThemePalette(&window, scene.store.tokens());
        window.setAutoFillBackground(true);
        auto *pane = new UpdateSettingsView(updater, UpdateSettingsView::buildFeedHost(), &window);
        pane->setGeometry(0, 0, 640, 420);
        window.resize(640, 420);
        window.move(0, 0);
        window.show();
        const QImage picture = xserver::shoot(window, QStringLiteral("updates-pane-") + applied);
        // This is an ASSERT, not an EXPECT, because the lines below dereference the notice.
        ASSERT_TRUE(pane->notice());
        EXPECT_TRUE(pane->notice()->isVisible());
        EXPECT_FALSE(pane->checkNowButton()->isEnabled());
        // The window stands in its palette's colour, and the notice's text
        // is drawn on it.
        EXPECT_TRUE(xserver::near(picture.pixelColor(picture.width() - 4, picture.height() - 4),
                                  window.palette().color(QPalette::Window)));
        // The notice's area, minus the pixels near the window colour, must leave more than 20
        // pixels. For example, a 300×20 notice has 6000 pixels, so at least 5980 of them may match
        // the background, leaving 21 or more for drawn text.
        const QRect notice = area(*pane->notice());
        EXPECT_GT(notice.width() * notice.height() - xserver::countNear(picture, notice,
                                                                        window.palette().color(QPalette::Window)),
                  20)
            << "the notice's text shows";
    }
}

} // namespace
