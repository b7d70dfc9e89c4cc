#pragma once

#include <QProxyStyle>

namespace ovix {

// The application's style: Fusion, which draws the same everywhere and takes
// the palette the theme forces, with two mends for themed windows. Fusion
// derives frames from the window colour, so on a dark theme the frames of
// text fields and check boxes all but vanish: they are drawn again from the
// text colour. And a combo box's pop-up is a window of its own, which would
// take the application's palette (a fixed blue highlight) instead of the
// themed one of its box: it follows its box's palette. Main thread.
class ThemeStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    ThemeStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;

    // Whether frames are redrawn for this palette: a dark window colour.
    static bool strengthensFrames(const QPalette &palette);
};

} // namespace ovix
