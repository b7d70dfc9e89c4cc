/*
 * Gives the tab's bar views their theme. A view looks up the nearest ThemeScope when it gets a
 * parent or is shown, restyles at once, and restyles again on each tokensChanged from that scope.
 * The free helpers set a widget's text colour or its font's pixel size.
 */
#include "UI/Composer/ThemedView.h"

#include "Platform/TextSize.h"
#include "UI/ThemeScope.h"

#include <QEvent>

namespace ovix {

ThemedView::ThemedView(QWidget *parent) : QWidget(parent) {}

ThemeTokens ThemedView::tokens() const
{
    return ThemeScope::tokensFor(this);
}

bool ThemedView::event(QEvent *event)
{
    // Both events look up the scope again, because reparenting can move the view under a different
    // ThemeScope and a first show is when the tree above it is settled.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        followScope();
    return QWidget::event(event);
}

void ThemedView::followScope()
{
    // Dropping the old connection first keeps at most one live link, so repeated Show events or
    // moves between scopes don't stack restyle calls. With no scope found, restyle still runs once
    // with whatever tokensFor returns.
    QObject::disconnect(m_scopeConnection);
    if (ThemeScope *scope = ThemeScope::find(this))
        m_scopeConnection = connect(scope, &ThemeScope::tokensChanged, this, [this] { restyle(); });
    restyle();
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    // Views recolour at every change of their session; setting a palette,
    // even an equal one, is resolved against the parent's.
    const auto kept = [&](QPalette::ColorRole role) {
        return palette.isBrushSet(QPalette::Active, role) && palette.color(role) == color;
    };
    // The early return skips setPalette, and the PaletteChange it sends, only when all three roles
    // are already set explicitly on the widget to this very colour; one differing role rewrites
    // all three.
    if (kept(QPalette::WindowText) && kept(QPalette::ButtonText) && kept(QPalette::Text))
        return;
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void setTextSize(QWidget *widget, qreal pixels)
{
    widget->setFont(TextSize::sized(widget->font(), pixels));
}

} // namespace ovix
