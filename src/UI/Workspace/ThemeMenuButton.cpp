/*
 * Builds the theme control's look from the theme store and turns its clicks into store calls.
 * ThemeMenuFace::make derives the icon, tool tip and three menu items from the mode, the current
 * theme and the two theme names. ThemeMenuButton keeps one face and rebuilds it in refresh
 * whenever any of seven store signals, or its theme scope's tokensChanged, fires. The button body
 * toggles light and dark; the arrow opens the menu, whose first three actions are filled from the
 * face by index.
 */
#include "UI/Workspace/ThemeMenuButton.h"

#include "UI/ThemeScope.h"

#include <QAction>
#include <QEvent>
#include <QMenu>

namespace ovix {

ThemeMenuFace ThemeMenuFace::make(ThemeStore::Mode mode, const Theme &current, const QString &lightName,
                                  const QString &darkName)
{
    // Automatic mode takes precedence; only when it is off does the current theme's darkness pick
    // the icon and offer the opposite appearance.
    const bool automatic = mode == ThemeStore::Mode::automatic;
    const bool dark = current.isDark();
    ThemeMenuFace face;
    if (automatic) {
        face.icon = WorkspaceSymbol::circleLeftHalfFilled;
        face.help = QStringLiteral("Tema automático (") + current.name + QStringLiteral(") · clique para fixar o tema ")
            + (dark ? QStringLiteral("claro") : QStringLiteral("escuro"));
    } else if (dark) {
        face.icon = WorkspaceSymbol::moon;
        face.help = QStringLiteral("Usar o tema claro (") + lightName + QStringLiteral(")");
    } else {
        face.icon = WorkspaceSymbol::sun;
        face.help = QStringLiteral("Usar o tema escuro (") + darkName + QStringLiteral(")");
    }
    // Only one item gets the check mark, and the others keep their own symbol. Example: fixed mode
    // with a dark current theme gives half-filled circle, sun, check mark.
    face.items = {{
        {QStringLiteral("Automático (claro/escuro do sistema)"),
         automatic ? WorkspaceSymbol::checkmark : WorkspaceSymbol::circleLeftHalfFilled},
        {QStringLiteral("Claro · ") + lightName,
         !automatic && !dark ? WorkspaceSymbol::checkmark : WorkspaceSymbol::sun},
        {QStringLiteral("Escuro · ") + darkName, !automatic && dark ? WorkspaceSymbol::checkmark : WorkspaceSymbol::moon},
    }};
    return face;
}

ThemeMenuFace ThemeMenuFace::of(const ThemeStore &store)
{
    // An id that names no theme yields an empty name, so that item's text ends right after the
    // separator.
    auto nameOf = [&store](const QString &id) {
        const auto theme = store.theme(id);
        return theme ? theme->name : QString();
    };
    return make(store.mode(), store.current(), nameOf(store.lightID()), nameOf(store.darkID()));
}

ThemeMenuButton::ThemeMenuButton(ThemeStore &store, QWidget *parent)
    : QToolButton(parent), m_store(store), m_face(ThemeMenuFace::of(store)), m_menu(new QMenu(this))
{
    // MenuButtonPopup splits the button: the body emits clicked and the arrow part opens the menu.
    setPopupMode(QToolButton::MenuButtonPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(true);
    setIconSize(QSize(kSymbolSide, kSymbolSide));
    setMenu(m_menu);

    // The actions are stored in the order of ThemeMenuFace::items (automatic, light, dark), and
    // refresh pairs them by index.
    m_items[0] = m_menu->addAction(QString(), this, [this] { m_store.useAutomatic(); });
    // The ids are read when the item is chosen: the store may have changed
    // them since the menu was drawn.
    m_items[1] = m_menu->addAction(QString(), this, [this] { m_store.useFixed(m_store.lightID()); });
    m_items[2] = m_menu->addAction(QString(), this, [this] { m_store.useFixed(m_store.darkID()); });
    m_menu->addSeparator();
    m_settings = m_menu->addAction(QStringLiteral("Ajustes de temas…"), this, [this] {
        if (m_openThemeSettings)
            m_openThemeSettings();
    });
    // Stays disabled until setOpenThemeSettings hands in a non-empty function.
    m_settings->setEnabled(false);

    connect(this, &QToolButton::clicked, this, [this] { m_store.toggleLightDark(); });
    for (auto signal : {&ThemeStore::modeChanged, &ThemeStore::fixedIDChanged, &ThemeStore::lightIDChanged,
                        &ThemeStore::darkIDChanged, &ThemeStore::systemIsDarkChanged, &ThemeStore::currentChanged,
                        &ThemeStore::tokensChanged})
        connect(&m_store, signal, this, &ThemeMenuButton::refresh);
    // Fills the actions' text and icons before the button is first shown.
    refresh();
}

void ThemeMenuButton::setOpenThemeSettings(std::function<void()> open)
{
    m_openThemeSettings = std::move(open);
    // An empty function disables the item again.
    m_settings->setEnabled(bool(m_openThemeSettings));
}

void ThemeMenuButton::refresh()
{
    m_face = ThemeMenuFace::of(m_store);
    // Icons are redrawn in the nearest scope's primary text colour at the widget's device pixel
    // ratio, not recoloured.
    const QColor ink = toQColor(ThemeScope::tokensFor(this).textPrimary);
    const qreal ratio = devicePixelRatioF();
    setIcon(workspaceSymbolIcon(m_face.icon, kSymbolSide, ink, ratio));
    setToolTip(m_face.help);
    setAccessibleName(m_face.help);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const ThemeMenuFace::Item &item = m_face.items[i];
        m_items[i]->setText(item.text);
        m_items[i]->setIcon(workspaceSymbolIcon(item.symbol, kSymbolSide, ink, ratio));
        m_items[i]->setData(int(item.symbol));
    }
}

bool ThemeMenuButton::event(QEvent *event)
{
    // Reparenting or showing can change which theme scope is the nearest ancestor, so the
    // connection is remade then.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        followScope();
    return QToolButton::event(event);
}

void ThemeMenuButton::followScope()
{
    // At most one scope connection is kept; the old one is dropped even when no scope is found
    // now.
    QObject::disconnect(m_scopeConnection);
    if (ThemeScope *scope = ThemeScope::find(this))
        m_scopeConnection = connect(scope, &ThemeScope::tokensChanged, this, &ThemeMenuButton::refresh);
    refresh();
}

} // namespace ovix
