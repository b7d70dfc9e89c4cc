#include "UI/Composer/AdaptiveLabel.h"

#include <QToolButton>

namespace ovix {

void AdaptiveLabel::apply(QToolButton *button, const QColor &color) const
{
    const int side = qMax(12, button->fontMetrics().height() - 2);
    button->setIcon(composerSymbolIcon(systemImage, color, side));
    button->setIconSize(QSize(side, side));
    button->setText(title);
    button->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button->setAccessibleName(title);
}

} // namespace ovix
