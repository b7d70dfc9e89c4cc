#pragma once

#include "Engine/Emulator.h"
#include "Engine/Widget/LineText.h"
#include "Engine/Widget/TerminalPalette.h"
#include "Engine/Widget/ViewLayout.h"

#include <QColor>
#include <QFont>
#include <QRawFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

class QPainter;

namespace ovix::engine {

// The visible lines and caret, copied under the emulator's lock so painting
// can run without holding it.
struct ScreenSnapshot {
    // The line of a row that shows none: a fold, or a row below the last line.
    static constexpr std::uint64_t kNoLine = std::numeric_limits<std::uint64_t>::max();

    int rows = 0;
    int columns = 0;
    std::uint64_t topLine = 0;              // line shown in the first row
    std::optional<std::uint64_t> lastLine;  // the last line shown, a fold there counted whole
    std::vector<std::uint64_t> lineNumbers; // per visible row; kNoLine where it shows none
    std::vector<Row> lines;                 // one per visible row
    CursorState cursor;
    std::optional<int> caretRow; // viewport row of the caret when the caret is on the screen and shown
    // Cells from here on are left out (the prompt line under the input bar).
    std::optional<TextPos> hiddenFrom;

    // `layout` places the lines on the rows. `hidePrompt`: leave out the
    // shell's current prompt line and below. Only the view rows from
    // `firstRow` to `lastRow` and the caret's row are copied; the others stay
    // empty.
    static ScreenSnapshot capture(const ScreenReader &screen, const ViewLayout &layout, bool hidePrompt,
                                  int firstRow = 0, int lastRow = std::numeric_limits<int>::max());
};

// Where the shell's current prompt begins on the normal screen, while no
// command output has followed it: the view leaves it and all below out while
// an input bar stands in for it.
std::optional<TextPos> currentPromptStart(const ScreenReader &screen);

// The monospaced font in its four variants, each spaced so that its glyphs
// advance by exactly one cell.
class FontSet
{
public:
    explicit FontSet(const QFont &font = QFont());
    const QFont &base() const { return m_variants[0]; }
    const QFont &variant(bool bold, bool italic) const { return m_variants[index(bold, italic)]; }
    QSize cellSize() const { return m_cell; }
    int ascent() const { return m_ascent; }
    int underlineOffset() const { return m_underline; } // below the baseline
    int strikeOffset() const { return m_strike; }       // above the baseline
    int lineWidth() const { return m_lineWidth; }
    // The variant's own font file, and its glyph for a printable ASCII
    // character (0 when that font lacks it): such text is placed on the cells
    // directly, with no shaping at each frame.
    const QRawFont &raw(bool bold, bool italic) const { return m_raw[index(bold, italic)]; }
    quint32 asciiGlyph(bool bold, bool italic, char32_t ch) const
    {
        return ch >= kFirstAscii && ch <= kLastAscii ? m_ascii[index(bold, italic)][ch - kFirstAscii] : 0;
    }

private:
    static constexpr char32_t kFirstAscii = 0x21; // a space draws nothing
    static constexpr char32_t kLastAscii = 0x7e;
    static std::size_t index(bool bold, bool italic) { return (bold ? 1 : 0) | (italic ? 2 : 0); }

    std::array<QFont, 4> m_variants;
    std::array<QRawFont, 4> m_raw;
    std::array<std::array<quint32, kLastAscii - kFirstAscii + 1>, 4> m_ascii{};
    QSize m_cell;
    int m_ascent = 0;
    int m_underline = 0;
    int m_strike = 0;
    int m_lineWidth = 1;
};

enum class CaretShape : std::uint8_t { Block, Underline, Bar, HollowBlock };

// What to paint over the cells: selection, find matches, caret, preedit.
struct PaintOverlay {
    std::optional<TextRange> selection;
    std::vector<TextRange> matches; // those in view
    std::optional<TextRange> currentMatch;
    bool caretVisible = false;
    CaretShape caretShape = CaretShape::Block;
    QString preedit;
};

struct FindColors {
    QColor match{0xe5, 0xc0, 0x7b};
    QColor currentMatch{0xff, 0x8c, 0x32};
    QColor text{0x1e, 0x1e, 0x1e};
};

// The cells the caret covers (two on a wide character), in surface pixels;
// empty when the snapshot shows no caret.
QRect caretRect(const ScreenSnapshot &snapshot, const FontSet &fonts);

// Paints a snapshot: the one routine behind both the raster and the OpenGL
// surface. `area` limits the rows painted.
void paintScreen(QPainter &painter, const QRect &area, const ScreenSnapshot &snapshot, const FontSet &fonts,
                 const TerminalPalette &palette, const FindColors &findColors, const PaintOverlay &overlay);

} // namespace ovix::engine
