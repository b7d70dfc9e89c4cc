#include "UI/Composer/AdaptiveLabel.h"

#include <QToolButton>

namespace ovix {

void AdaptiveLabel::apply(QToolButton *button, const QColor &color) const
{
    // Applied at every change of the session: each setter that changes
    // something lays the bar out again, so only what differs is set.
    const int side = qMax(12, button->fontMetrics().height() - 2);
    const QIcon icon = composerSymbolIcon(systemImage, color, side);
    if (button->icon().cacheKey() != icon.cacheKey())
        button->setIcon(icon);
    if (button->iconSize() != QSize(side, side))
        button->setIconSize(QSize(side, side));
    if (button->text() != title)
        button->setText(title);
    const Qt::ToolButtonStyle style = compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon;
    if (button->toolButtonStyle() != style)
        button->setToolButtonStyle(style);
    if (button->accessibleName() != title)
        button->setAccessibleName(title);
}

} // namespace ovix
