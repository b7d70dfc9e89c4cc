/*
 * Checks that paintAssistantSymbol draws a visible shape for every name assistantSymbolNames
 * lists, that an unknown name still draws something though hasAssistantSymbol rejects it, and that
 * filled variants differ from outlines.
 */
#include "UI/Assistant/AssistantSymbols.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace ovix;

namespace {

// How many pixels of a 32 px drawing carry the symbol's colour.
int inkOf(const QString &name)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintAssistantSymbol(painter, name, QRectF(0, 0, 32, 32), QColor(255, 0, 0));
    painter.end();
    // Only pixels with alpha above 128 count, so faint antialiased edges add nothing.
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    return ink;
}

TEST(AssistantSymbols, EveryNamedSymbolDrawsAShapeOfItsOwn)
{
    // The unknown name is checked first: it must draw a fallback yet not be reported as known.
    const int unknown = inkOf(QStringLiteral("no.such.symbol"));
    EXPECT_GT(unknown, 0) << "an unknown name still shows something";
    EXPECT_FALSE(hasAssistantSymbol(QStringLiteral("no.such.symbol")));
    for (const QString &name : assistantSymbolNames()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(hasAssistantSymbol(name));
        EXPECT_GT(inkOf(name), 8);
    }
    // A filled symbol keeps its cut-out: the background shows through.
    EXPECT_LT(inkOf(QStringLiteral("xmark.circle.fill")), int(3.1416 * 15 * 15));
    EXPECT_GT(inkOf(QStringLiteral("terminal.fill")), inkOf(QStringLiteral("terminal")));
}

} // namespace
