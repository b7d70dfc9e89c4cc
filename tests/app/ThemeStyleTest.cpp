// The application's style over themed palettes: frames of text fields and
// check boxes stay visible on a dark theme, and a combo box's pop-up
// highlights in its box's colours, not the application's.
#include "app/ThemeStyle.h"


#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

using namespace ovix;

namespace {

// The darkest and lightest grey along a horizontal line of `image`.
std::pair<int, int> greyRange(const QImage &image, int y)
{
    int low = 255;
    int high = 0;
    for (int x = 0; x < image.width(); ++x) {
        const int grey = qGray(image.pixel(x, y));
        low = std::min(low, grey);
        high = std::max(high, grey);
    }
    return {low, high};
}

TEST(ThemeStyle, ATextFieldsFrameStandsOutOnADarkPalette)
{
    ThemeStyle style;
    QPalette dark;
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        dark.setColor(role, QColor(0x1e, 0x1e, 0x1e));
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        dark.setColor(role, QColor(0xe6, 0xe6, 0xe6));
    ASSERT_TRUE(ThemeStyle::strengthensFrames(dark));

    QLineEdit field;
    field.setStyle(&style);
    field.setPalette(dark);
    field.resize(200, 30);
    const QImage image = field.grab().toImage();
    // The top edge carries the frame: clearly lighter than the dark fill.
    EXPECT_GE(greyRange(image, 0).second - 0x1e, 60) << "the frame's grey";

    QPalette light = dark;
    light.setColor(QPalette::Window, Qt::white);
    EXPECT_FALSE(ThemeStyle::strengthensFrames(light)) << "light themes keep Fusion's own frames";
}

TEST(ThemeStyle, AComboBoxPopUpHighlightsInItsBoxsColours)
{
    // The pop-up takes the application's style, as in the application.
    const QString previous = QApplication::style()->name();
    QApplication::setStyle(new ThemeStyle);
    const auto restore = qScopeGuard([&] { QApplication::setStyle(previous); });
    QWidget window;
    QPalette themed = window.palette();
    themed.setColor(QPalette::Highlight, QColor(0xd9, 0x4f, 0x1e));
    window.setPalette(themed);
    auto *box = new QComboBox(&window);
    box->addItems({QStringLiteral("um"), QStringLiteral("dois")});
    window.show();
    box->showPopup();
    QWidget *popup = box->view()->window();
    ASSERT_NE(popup, &window);
    EXPECT_EQ(popup->palette().color(QPalette::Highlight), QColor(0xd9, 0x4f, 0x1e));
    EXPECT_EQ(box->view()->palette().color(QPalette::Highlight), QColor(0xd9, 0x4f, 0x1e));
    box->hidePopup();
}

} // namespace
