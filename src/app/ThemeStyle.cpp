#include "app/ThemeStyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace ovix {

namespace {

// The redrawn frames: the text colour at this opacity reads as a frame on a
// dark surface without competing with the text itself.
constexpr qreal kFrameOpacity = 0.38;

QColor frameColor(const QPalette &palette)
{
    QColor color = palette.color(QPalette::Text);
    color.setAlphaF(kFrameOpacity);
    return color;
}

} // namespace

ThemeStyle::ThemeStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

bool ThemeStyle::strengthensFrames(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (!option || !strengthensFrames(option->palette))
        return;
    // A focused control keeps Fusion's accent outline.
    const bool focused = option->state & State_HasFocus;
    if (element == PE_FrameLineEdit && !focused) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(frameColor(option->palette), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2.0, 2.0);
        painter->restore();
    } else if (element == PE_IndicatorCheckBox && !(focused && (option->state & State_KeyboardFocusChange))) {
        painter->save();
        painter->translate(0.5, 0.5);
        painter->setPen(QPen(frameColor(option->palette), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
}

void ThemeStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // The pop-up is built on first use, inside the themed box.
    if (widget->inherits("QComboBoxPrivateContainer")) {
        widget->setAttribute(Qt::WA_WindowPropagation);
        if (QWidget *box = widget->parentWidget())
            widget->setPalette(box->palette());
    }
}

} // namespace ovix
