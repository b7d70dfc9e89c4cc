#pragma once

#include "Theme/ThemeStore.h"
#include "UI/Workspace/WorkspaceSymbols.h"

#include <QMetaObject>
#include <QString>
#include <QToolButton>

#include <array>
#include <functional>

class QAction;
class QMenu;

namespace ovix {

// What the theme control shows for one state of the theme store. Pure.
struct ThemeMenuFace {
    struct Item {
        QString text;
        WorkspaceSymbol symbol; // the check mark on the item in force
        friend bool operator==(const Item &, const Item &) = default;
    };

    WorkspaceSymbol icon;
    QString help;
    // Automatic, light, dark.
    std::array<Item, 3> items;

    // `lightName` and `darkName`: the names of the themes chosen for each
    // appearance, empty when the id names no theme. The check marks follow
    // the mode and the appearance of `current`, not the ids: a fixed light
    // theme checks the light item even when it is not the light choice.
    static ThemeMenuFace make(ThemeStore::Mode mode, const Theme &current, const QString &lightName,
                              const QString &darkName);
    static ThemeMenuFace of(const ThemeStore &store);

    friend bool operator==(const ThemeMenuFace &, const ThemeMenuFace &) = default;
};

// The toolbar's theme control. A click fixes the theme of the other
// appearance; the arrow opens the menu: automatic, the light choice, the
// dark choice and the themes settings. Icon, tool tip, accessible name and
// menu follow every change signal of the store, whether the menu is open or
// not. Main thread only.
class ThemeMenuButton final : public QToolButton
{
    Q_OBJECT

public:
    static constexpr int kSymbolSide = 16;

    explicit ThemeMenuButton(ThemeStore &store, QWidget *parent = nullptr);

    // Opens the settings window on its themes pane; the menu item is
    // disabled while there is none.
    void setOpenThemeSettings(std::function<void()> open);

    WorkspaceSymbol themeIcon() const { return m_face.icon; }
    QString themeHelp() const { return m_face.help; }
    const ThemeMenuFace &face() const { return m_face; }
    // Each item's action carries its shown symbol as data (an int).
    QMenu *themeMenu() const { return m_menu; }
    QAction *settingsAction() const { return m_settings; }

protected:
    bool event(QEvent *event) override;

private:
    void refresh();
    void followScope();

    ThemeStore &m_store;
    ThemeMenuFace m_face;
    QMenu *m_menu;
    std::array<QAction *, 3> m_items{};
    QAction *m_settings;
    std::function<void()> m_openThemeSettings;
    QMetaObject::Connection m_scopeConnection;
};

} // namespace ovix
