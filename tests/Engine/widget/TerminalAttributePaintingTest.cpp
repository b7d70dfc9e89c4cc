// What the graphic rendition looks like on screen, read from the painted
// pixels: faint text, overline, underline styles and colours, and the glyphs
// of wide characters that the monospaced font lacks.
#include "WidgetTestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

namespace ovix::engine::test {
namespace {

// The widget's pixels, one image pixel a logical pixel.
QImage shot(TerminalWidget &widget)
{
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (image.devicePixelRatio() != 1.0)
        image = image.scaled(widget.size());
    return image;
}

// The cells [first, first + count) of `row` as an image.
QImage cells(const Terminal &t, const QImage &image, int row, int first, int count)
{
    const QSize cell = t->cellSize();
    return image.copy(first * cell.width(), row * cell.height(), count * cell.width(), cell.height());
}

// Pixels that are not the background.
struct Ink {
    std::vector<std::vector<int>> rowsAt; // per x, the inked y's
    int inked = 0;

    Ink(const QImage &image, const QColor &background)
    {
        rowsAt.resize(std::size_t(image.width()));
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixelColor(x, y).rgb() != background.rgb()) {
                    rowsAt[std::size_t(x)].push_back(y);
                    ++inked;
                }
            }
        }
    }
    int emptyColumns() const
    {
        return int(std::count_if(rowsAt.begin(), rowsAt.end(), [](const auto &ys) { return ys.empty(); }));
    }
    int longestRun() const
    {
        int best = 0, run = 0;
        for (const auto &ys : rowsAt) {
            run = ys.empty() ? 0 : run + 1;
            best = std::max(best, run);
        }
        return best;
    }
    // How far the topmost inked pixel moves up and down along the line.
    int topTravel() const
    {
        int low = 1 << 20, high = -1;
        for (const auto &ys : rowsAt) {
            if (ys.empty())
                continue;
            low = std::min(low, ys.front());
            high = std::max(high, ys.front());
        }
        return high < 0 ? 0 : high - low;
    }
    // Separate runs of inked rows within one column.
    int bandsAt(int x) const
    {
        const auto &ys = rowsAt[std::size_t(x)];
        int bands = 0;
        for (std::size_t i = 0; i < ys.size(); ++i)
            bands += i == 0 || ys[i] != ys[i - 1] + 1;
        return bands;
    }
};

TEST(TerminalAttributePainting, FaintTextIsDrawnAtReducedIntensity)
{
    Terminal t;
    t->setCaretHidden(true);
    // Full blocks: the cell's centre shows the text colour itself.
    t->feed("\x1b[31m\u2588\x1b[2m\u2588\x1b[0m \u2588\x1b[2m\u2588\x1b[0m");
    const QImage image = shot(*t);
    const auto at = [&](int column) { return image.pixelColor(t.cellCenter(0, column)); };
    const QColor background = t->colors().background;
    const QColor red = t->colors().indexed(1);
    EXPECT_EQ(at(0).rgb(), red.rgb());
    EXPECT_EQ(at(3).rgb(), t->colors().foreground.rgb());
    for (const auto &[normal, faint] : {std::pair{at(0), at(1)}, std::pair{at(3), at(4)}}) {
        EXPECT_LT(faint.lightness(), normal.lightness());
        EXPECT_GT(faint.lightness(), background.lightness());
        EXPECT_NE(faint.rgb(), background.rgb());
    }
    EXPECT_GT(at(1).red(), at(1).green()) << "still red";
}

TEST(TerminalAttributePainting, OverlineRunsAlongTheTopOfTheCell)
{
    Terminal t;
    t->setCaretHidden(true);
    t->feed("\x1b[53m   \x1b[55m   ");
    const QImage image = shot(*t);
    const QColor foreground = t->colors().foreground;
    const QColor background = t->colors().background;
    const int width = t->cellSize().width();
    for (int x = 0; x < 3 * width; ++x)
        ASSERT_EQ(image.pixelColor(x, 0).rgb(), foreground.rgb()) << x;
    EXPECT_EQ(image.pixelColor(4 * width, 0).rgb(), background.rgb()) << "ended by SGR 55";
    const Ink ink(cells(t, image, 0, 0, 3), background);
    for (const auto &ys : ink.rowsAt)
        ASSERT_LT(ys.back(), t->cellSize().height() / 4) << "nothing but the line at the top";
}

struct UnderlineColourCase {
    const char *name;
    QByteArray sgr;
    QColor expected; // invalid: the palette entry given by `index`
    int index = -1;
};

TEST(TerminalAttributePainting, UnderlineColourIsItsOwn)
{
    const UnderlineColourCase cases[] = {
        {"semicolons_rgb", "\x1b[4;58;2;0;255;0m", QColor(0, 255, 0)},
        {"colons_rgb", "\x1b[4;58:2::255:0:255m", QColor(255, 0, 255)},
        {"semicolons_indexed", "\x1b[4:2;58;5;4m", QColor(), 4},
        {"colons_indexed", "\x1b[4:5;58:5:2m", QColor(), 2},
        {"default", "\x1b[4;58;5;4m\x1b[59m", QColor(), -2},
    };
    for (const UnderlineColourCase &c : cases) {
        SCOPED_TRACE(c.name);
        Terminal t;
        t->setCaretHidden(true);
        t->feed(c.sgr + "    \x1b[0m");
        const QColor expected = c.expected.isValid() ? c.expected
                                : c.index >= 0       ? t->colors().indexed(std::uint8_t(c.index))
                                                     : t->colors().foreground;
        const QImage line = cells(t, shot(*t), 0, 0, 4);
        const Ink ink(line, t->colors().background);
        ASSERT_GT(ink.inked, 0);
        int exact = 0;
        for (int x = 0; x < line.width(); ++x) {
            for (int y : ink.rowsAt[std::size_t(x)])
                exact += line.pixelColor(x, y).rgb() == expected.rgb();
        }
        EXPECT_GT(exact, ink.inked * 3 / 4) << "in the underline's colour";
    }
}

// Each style told apart by the shape of its ink under four blank cells.
TEST(TerminalAttributePainting, UnderlineStylesHaveTheirOwnShapes)
{
    Terminal t;
    t->setCaretHidden(true);
    t->feed("\x1b[4m    \x1b[0m\r\n\x1b[4:2m    \x1b[0m\r\n\x1b[4:3m    \x1b[0m\r\n"
            "\x1b[4:4m    \x1b[0m\r\n\x1b[4:5m    \x1b[0m");
    const QImage image = shot(*t);
    const QColor background = t->colors().background;
    const int width = 4 * t->cellSize().width();
    const auto line = [&](int row) { return Ink(cells(t, image, row, 0, 4), background); };

    const Ink single = line(0);
    EXPECT_EQ(single.emptyColumns(), 0);
    EXPECT_EQ(single.topTravel(), 0);
    EXPECT_EQ(single.bandsAt(width / 2), 1);

    const Ink twice = line(1);
    EXPECT_EQ(twice.emptyColumns(), 0);
    EXPECT_EQ(twice.bandsAt(width / 2), 2);

    // A wave: unbroken, rising and falling.
    const Ink curly = line(2);
    EXPECT_EQ(curly.emptyColumns(), 0) << "a curly line is unbroken";
    EXPECT_GE(curly.topTravel(), 2) << "and waves";

    const Ink dotted = line(3);
    EXPECT_GE(dotted.emptyColumns(), width / 3);
    EXPECT_LE(dotted.longestRun(), 2);

    const Ink dashed = line(4);
    EXPECT_GE(dashed.emptyColumns(), width / 4);
    EXPECT_GE(dashed.longestRun(), 3);
    EXPECT_EQ(dashed.topTravel(), 0);
}

// A colourful pixel: what an emoji font draws, never the grey text colour.
bool hasColour(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.hsvSaturation() > 120 && c.value() > 120)
                return true;
        }
    }
    return false;
}

// CJK and emoji come from the fallback fonts, not as the empty box the
// monospaced font draws for what it lacks, and stay within their two cells.
TEST(TerminalAttributePainting, WideCharactersDrawTheirGlyphsInTheirTwoCells)
{
    Terminal t;
    t->setCaretHidden(true);
    // U+65E5, U+1F600, and U+3FFFD, a wide code point no font draws.
    t->feed("\xe6\x97\xa5  \xf0\x9f\x98\x80  \xf0\xbf\xbf\xbd  ");
    const QImage image = shot(*t);
    const QColor background = t->colors().background;
    const QImage cjk = cells(t, image, 0, 0, 2);
    const QImage emoji = cells(t, image, 0, 4, 2);
    const QImage box = cells(t, image, 0, 8, 2);
    ASSERT_GT(Ink(box, background).inked, 0) << "the missing glyph's box is drawn";

    EXPECT_GT(Ink(cjk, background).inked, 0);
    EXPECT_NE(cjk, box) << "a glyph, not the box";
    EXPECT_FALSE(hasColour(cjk));
    EXPECT_NE(emoji, box);
    EXPECT_TRUE(hasColour(emoji)) << "the colour emoji font";

    for (int column : {2, 3, 6, 7})
        EXPECT_EQ(Ink(cells(t, image, 0, column, 1), background).inked, 0) << "cell " << column << " stays empty";
}

// Printable ASCII is put on its cells without shaping: each glyph is the
// one its variant's font draws for that character alone, at its cell.
TEST(TerminalAttributePainting, AsciiTextIsEachCharacterDrawnAtItsCell)
{
    Terminal t;
    t->setCaretHidden(true);
    // Spaced, and a blank row between variants, so that no glyph's overhang
    // meets another's: a brace's tail can reach into the row below.
    const QByteArray text = "A g { | } ~ W ; 0 @";
    t->feed(text + "\r\n\r\n\x1b[1m" + text + "\r\n\r\n\x1b[0;3m" + text + "\r\n\r\n\x1b[1m" + text + "\x1b[0m");
    const QImage image = shot(*t);
    const FontSet &fonts = t->fonts();
    const QSize cell = fonts.cellSize();
    for (int row = 0; row < 4; ++row) {
        const bool bold = row % 2 == 1;
        const bool italic = row >= 2;
        SCOPED_TRACE(::testing::Message() << "bold " << bold << ", italic " << italic);
        QImage expected(text.size() * cell.width(), cell.height(), QImage::Format_RGB32);
        expected.fill(t->colors().background);
        {
            QPainter painter(&expected);
            painter.setFont(fonts.variant(bold, italic));
            painter.setPen(t->colors().foreground);
            for (int column = 0; column < text.size(); ++column) {
                if (text[column] != ' ')
                    painter.drawText(QPointF(column * cell.width(), fonts.ascent()), QString(QChar(text[column])));
            }
        }
        const QImage drawn = cells(t, image, 2 * row, 0, int(text.size()));
        ASSERT_GT(Ink(drawn, t->colors().background).inked, 0);
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x)
                differing += drawn.pixel(x, y) != expected.pixel(x, y);
        }
        EXPECT_EQ(differing, 0);
    }
}

} // namespace
} // namespace ovix::engine::test
