/*
 * Paints a captured ScreenSnapshot with QPainter: cell backgrounds, text and line decorations for
 * each row, then the caret or the input-method text on top. ScreenSnapshot::capture copies the
 * requested rows, plus the caret's row, from the screen through the ViewLayout, so painting works
 * from that copy alone. For each row, RowPainter first resolves every column's final colours into
 * a reused CellLook array. It then fills backgrounds, draws text and draws decorations, in that
 * order, so text and lines lie over the fills. FontSet measures the cell from the font and
 * prepares raw ASCII glyph tables that let plain runs skip text shaping.
 */
#include "Engine/Widget/TerminalPainter.h"

#include "Engine/CellText.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

namespace ovix::engine {

namespace {

// The default Cell stands in for columns past a row's stored cells and for hidden cells, so
// CellLook::cell and the caret code never hold a null pointer.
const Cell kBlankCell{};

// The colours one column is painted with once every overlay is applied; `cell` points into the
// snapshot's row or at kBlankCell, so it is valid only while the snapshot lives.
struct CellLook {
    const Cell *cell = &kBlankCell;
    QColor fg;
    QColor bg;
    QColor line; // underline
};

// Goes through appendCellText so that any combining marks stored with the cell are drawn along
// with it.
QString cellText(const Row &row, int column)
{
    QString text;
    appendCellText(text, row, column);
    return text;
}

// A code of 0 or a space has no glyph, so both the text pass and the block caret draw nothing for
// it.
bool isBlankGlyph(const Cell &cell)
{
    return cell.ch == 0 || cell.ch == ' ';
}

// One wave per cell, so that neighbouring cells join, kept inside the cell.
void drawCurly(QPainter &painter, const QRect &cells, int cellWidth, int under, int lineWidth, const QColor &color)
{
    // The amplitude is a tenth of the cell height held to 1..3 px, so a 20 px cell gives 2.
    // `centre` is the underline position, moved up when needed so that the wave plus half the pen
    // stays above the cell's bottom.
    const qreal amplitude = std::clamp(cells.height() / 10.0, 1.0, 3.0);
    const qreal half = lineWidth / 2.0;
    const qreal centre = std::min(under + half, cells.bottom() + 1 - amplitude - half);
    const qreal halfWave = cellWidth / 2.0;
    QPainterPath path(QPointF(cells.left(), centre));
    int step = 0;
    // Each step adds a half wave of cellWidth/2 that bows alternately up and down, so two steps
    // make one wave per cell. With an 8 px cell over 16 px, the loop runs at 0, 4, 8 and 12.
    for (qreal at = cells.left(); at < cells.right() + 1; at += halfWave, ++step) {
        // A quadratic curve reaches half way to its control point.
        const qreal control = step % 2 == 0 ? centre - amplitude * 2 : centre + amplitude * 2;
        path.quadTo(QPointF(at + halfWave / 2, control), QPointF(at + halfWave, centre));
    }
    painter.save();
    // Clipping to the cells trims any overshoot and antialiased pen edges beyond the row;
    // save/restore keeps the clip and pen from leaking into later drawing.
    painter.setClipRect(cells, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

// Made once per paintScreen call and reused for every row; m_looks is sized to the column count
// once and overwritten by resolve for each row.
class RowPainter
{
public:
    RowPainter(QPainter &painter, const ScreenSnapshot &snapshot, const FontSet &fonts,
               const TerminalPalette &palette, const FindColors &findColors, const PaintOverlay &overlay)
        : m_painter(painter), m_snapshot(snapshot), m_fonts(fonts), m_palette(palette), m_find(findColors),
          m_overlay(overlay), m_cell(fonts.cellSize()), m_looks(std::size_t(snapshot.columns))
    {
    }

    // resolve must fill m_looks before the three passes read it. Rows that capture left uncopied
    // have no cells, so they paint as blank cells.
    void paint(int viewRow)
    {
        const Row &row = m_snapshot.lines[std::size_t(viewRow)];
        const std::uint64_t line = m_snapshot.lineNumbers[std::size_t(viewRow)];
        const int y = viewRow * m_cell.height();
        resolve(row, line);
        paintBackground(y);
        paintText(row, y);
        paintDecorations(y);
    }

private:
    // Order decides which colour wins. Reverse swaps after palette lookup, and faint then blends
    // toward the swapped background. Find highlights replace both colours, with the current match
    // ahead of the others. Selection then overrides the background, and the text colour too when
    // selectedText is valid. The underline colour is resolved last, so a default underline colour
    // follows the final text colour.
    void resolve(const Row &row, std::uint64_t line)
    {
        for (int column = 0; column < m_snapshot.columns; ++column) {
            CellLook &look = m_looks[std::size_t(column)];
            const TextPos pos{line, column};
            // Hidden means at or after hiddenFrom; such cells paint as blank cells.
            const bool hidden = m_snapshot.hiddenFrom && !(pos < *m_snapshot.hiddenFrom);
            look.cell = (!hidden && column < int(row.cells.size())) ? &row.cells[std::size_t(column)] : &kBlankCell;
            const Cell &cell = *look.cell;
            look.fg = m_palette.resolve(cell.fg(), m_palette.foreground);
            look.bg = m_palette.resolve(cell.bg(), m_palette.background);
            if (cell.reverse)
                std::swap(look.fg, look.bg);
            if (cell.faint)
                look.fg = TerminalPalette::faint(look.fg, look.bg);
            if (m_overlay.currentMatch && m_overlay.currentMatch->contains(pos)) {
                look.bg = m_find.currentMatch;
                look.fg = m_find.text;
            } else if (std::any_of(m_overlay.matches.begin(), m_overlay.matches.end(),
                                   [&](const TextRange &m) { return m.contains(pos); })) {
                look.bg = m_find.match;
                look.fg = m_find.text;
            }
            if (m_overlay.selection && m_overlay.selection->contains(pos)) {
                look.bg = m_palette.selectionBackground;
                if (m_palette.selectedText.isValid())
                    look.fg = m_palette.selectedText;
            }
            look.line = cell.underlineColored ? m_palette.resolve(row.underlineColorAt(column), look.fg) : look.fg;
        }
    }

    // Adjacent columns with equal backgrounds share one fillRect. Runs in the default background
    // are skipped because paintScreen has already filled the area with it. For backgrounds A A B
    // default, this gives one fill over columns 0–1, one over column 2, and none for column 3.
    void paintBackground(int y)
    {
        const int columns = m_snapshot.columns;
        for (int column = 0; column < columns;) {
            int end = column + 1;
            while (end < columns && m_looks[std::size_t(end)].bg == m_looks[std::size_t(column)].bg)
                ++end;
            const QColor &bg = m_looks[std::size_t(column)].bg;
            if (bg != m_palette.background)
                m_painter.fillRect(column * m_cell.width(), y, (end - column) * m_cell.width(), m_cell.height(), bg);
            column = end;
        }
    }

    // Runs of narrow characters in one style are drawn as one string (the
    // fonts are spaced to the cell); wide characters and characters with
    // combining marks are drawn alone at their own cell.
    void paintText(const Row &row, int y)
    {
        const int columns = m_snapshot.columns;
        const qreal baseline = y + m_fonts.ascent();
        for (int column = 0; column < columns;) {
            const CellLook &look = m_looks[std::size_t(column)];
            const Cell &cell = *look.cell;
            // Width-0 cells draw nothing here; a wide character's leading cell draws across both
            // columns.
            if (cell.width == 0 || isBlankGlyph(cell)) {
                ++column;
                continue;
            }
            m_painter.setFont(m_fonts.variant(cell.bold, cell.italic));
            m_painter.setPen(look.fg);
            // Wide or combining cells are drawn alone. The column advances by the cell's width, at
            // least 1, so the next cell is never revisited.
            if (cell.width == 2 || cell.combining) {
                m_painter.drawText(QPointF(column * m_cell.width(), baseline), cellText(row, column));
                column += std::max(1, int(cell.width));
                continue;
            }
            const int start = column;
            // A run goes on while cells stay narrow, free of combining marks, and match in bold,
            // italic and text colour. Blank cells inside it keep it going, and background changes
            // never end it since backgrounds are already painted.
            while (column < columns) {
                const CellLook &next = m_looks[std::size_t(column)];
                const Cell &c = *next.cell;
                if (c.width != 1 || c.combining || c.bold != cell.bold || c.italic != cell.italic
                    || next.fg != look.fg)
                    break;
                ++column;
            }
            // The raw-glyph path is tried first. If it declines, drawText lays out the run's
            // string, letting Qt shape it and pick glyphs from the fallback families.
            if (!paintAscii(start, column, baseline, cell.bold, cell.italic))
                m_painter.drawText(QPointF(start * m_cell.width(), baseline), runText(start, column));
        }
    }

    // A run of printable ASCII whose glyphs the variant's own font has, put
    // on its cells; false, having drawn nothing, for any other run.
    bool paintAscii(int start, int end, qreal baseline, bool bold, bool italic)
    {
        // Blank cells add no glyph, yet later glyphs still land on their own columns because every
        // position is column times cell width. The first character with no table glyph (non-ASCII,
        // or missing from the raw font) returns false before anything is drawn. A run of only
        // blanks returns true with nothing to draw. Positions are absolute, so the run is drawn at
        // the origin.
        m_glyphs.clear();
        m_positions.clear();
        for (int column = start; column < end; ++column) {
            const char32_t ch = m_looks[std::size_t(column)].cell->ch;
            if (ch == 0 || ch == U' ')
                continue;
            const quint32 glyph = m_fonts.asciiGlyph(bold, italic, ch);
            if (glyph == 0)
                return false;
            m_glyphs.append(glyph);
            m_positions.append(QPointF(column * m_cell.width(), baseline));
        }
        if (m_glyphs.isEmpty())
            return true;
        QGlyphRun run;
        run.setRawFont(m_fonts.raw(bold, italic));
        run.setGlyphIndexes(m_glyphs);
        run.setPositions(m_positions);
        m_painter.drawGlyphRun(QPointF(), run);
        return true;
    }

    // Empty cells become spaces, so the string keeps one character per column and, with the fonts
    // spaced to the cell, each later character stays over its own cell.
    QString runText(int start, int end) const
    {
        QString text;
        for (int column = start; column < end; ++column) {
            const Cell &c = *m_looks[std::size_t(column)].cell;
            const char32_t ch = c.ch ? char32_t(c.ch) : U' ';
            text.append(QString::fromUcs4(&ch, 1));
        }
        return text;
    }

    // Decorations are drawn per cell and span width × cell width, so a wide character gets one
    // unbroken line. `under` is the underline's top, clamped so a lineWidth stroke still fits
    // inside the cell. With y 0, cell height 18, ascent 14, offset 3 and lineWidth 1, it is
    // min(17, 17) = 17.
    void paintDecorations(int y)
    {
        const int baseline = y + m_fonts.ascent();
        const int lineWidth = m_fonts.lineWidth();
        for (int column = 0; column < m_snapshot.columns; ++column) {
            const CellLook &look = m_looks[std::size_t(column)];
            const Cell &cell = *look.cell;
            if (cell.width == 0 || (!cell.underline && !cell.strike && !cell.overline))
                continue;
            const int x = column * m_cell.width();
            const int cells = std::max(1, int(cell.width));
            const int width = m_cell.width() * cells;
            const int under = std::min(baseline + m_fonts.underlineOffset(), y + m_cell.height() - lineWidth);
            switch (Underline(cell.underline)) {
            case Underline::None:
                break;
            case Underline::Single:
                m_painter.fillRect(x, under, width, lineWidth, look.line);
                break;
            case Underline::Double:
                // The two lines lie one lineWidth plus a pixel above, and a pixel below, the
                // single underline's place, leaving a 2 px gap around it.
                m_painter.fillRect(x, under - lineWidth - 1, width, lineWidth, look.line);
                m_painter.fillRect(x, under + 1, width, lineWidth, look.line);
                break;
            case Underline::Curly:
                drawCurly(m_painter, QRect(x, y, width, m_cell.height()), m_cell.width(), under, lineWidth,
                          look.line);
                break;
            case Underline::Dotted:
                // Dots are lineWidth long every 2 × lineWidth, and the last one is cut short at
                // the cell's edge.
                for (int dot = 0; dot < width; dot += 2 * lineWidth)
                    m_painter.fillRect(x + dot, under, std::min(lineWidth, width - dot), lineWidth, look.line);
                break;
            case Underline::Dashed: {
                // One dash in the middle of each cell.
                const int dash = std::max(lineWidth, (m_cell.width() + 1) / 2);
                for (int c = 0; c < cells; ++c)
                    m_painter.fillRect(x + c * m_cell.width() + (m_cell.width() - dash) / 2, under, dash, lineWidth,
                                       look.line);
                break;
            }
            }
            // Overline and strike use the text colour, not the underline colour; the strike sits
            // strikeOffset above the baseline.
            if (cell.overline)
                m_painter.fillRect(x, y, width, lineWidth, look.fg);
            if (cell.strike)
                m_painter.fillRect(x, baseline - m_fonts.strikeOffset(), width, lineWidth, look.fg);
        }
    }

    QPainter &m_painter;
    const ScreenSnapshot &m_snapshot;
    const FontSet &m_fonts;
    const TerminalPalette &m_palette;
    const FindColors &m_find;
    const PaintOverlay &m_overlay;
    QSize m_cell;
    std::vector<CellLook> m_looks;
    QList<quint32> m_glyphs;    // kept between runs for their storage
    QList<QPointF> m_positions;
};

// Called only when caretRow is set. The column is taken from caretRect's left edge, so on a wide
// character it is the leading cell even when the cursor sits on the second half.
void paintCaret(QPainter &painter, const ScreenSnapshot &snapshot, const FontSet &fonts,
                const TerminalPalette &palette, const PaintOverlay &overlay)
{
    const QRect rect = caretRect(snapshot, fonts);
    const QSize size = fonts.cellSize();
    const Row &row = snapshot.lines[std::size_t(*snapshot.caretRow)];
    const int column = rect.left() / size.width();
    const Cell *cell = column < int(row.cells.size()) ? &row.cells[std::size_t(column)] : &kBlankCell;

    switch (overlay.caretShape) {
    case CaretShape::Block:
        painter.fillRect(rect, palette.caret);
        // The glyph is redrawn in the background colour over the caret fill so it stays readable;
        // the cell's own colours are not used here.
        if (!isBlankGlyph(*cell)) {
            painter.setFont(fonts.variant(cell->bold, cell->italic));
            painter.setPen(palette.background);
            painter.drawText(QPointF(rect.left(), rect.top() + fonts.ascent()), cellText(row, column));
        }
        break;
    case CaretShape::HollowBlock:
        painter.setPen(QPen(palette.caret, 1));
        painter.setBrush(Qt::NoBrush);
        // Shrinking by one pixel keeps the 1 px outline inside the caret's cells.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        break;
    case CaretShape::Underline: {
        // An eighth of the cell height, at least 2 px: an 18 px cell gives 2.
        const int height = std::max(2, size.height() / 8);
        painter.fillRect(rect.left(), rect.bottom() + 1 - height, rect.width(), height, palette.caret);
        break;
    }
    case CaretShape::Bar:
        painter.fillRect(rect.left(), rect.top(), std::max(2, size.width() / 6), rect.height(), palette.caret);
        break;
    }
}

// Input-method text being composed, shown at the caret until committed.
void paintPreedit(QPainter &painter, const ScreenSnapshot &snapshot, const FontSet &fonts,
                  const TerminalPalette &palette, const QString &preedit)
{
    // The width comes from the base font's measure of the whole string, so the background fill may
    // cover more or fewer cells than the text has columns. The fill hides the cells beneath, and a
    // 1 px foreground line along the bottom marks the text as uncommitted.
    const QSize size = fonts.cellSize();
    const QPointF origin(snapshot.cursor.column * size.width(), *snapshot.caretRow * size.height());
    const QFontMetricsF metrics(fonts.base());
    const qreal width = metrics.horizontalAdvance(preedit);
    painter.fillRect(QRectF(origin, QSizeF(width, size.height())), palette.background);
    painter.setFont(fonts.base());
    painter.setPen(palette.foreground);
    painter.drawText(QPointF(origin.x(), origin.y() + fonts.ascent()), preedit);
    painter.fillRect(QRectF(origin.x(), origin.y() + size.height() - 1, width, 1), palette.foreground);
}

} // namespace

// The column is clamped to the screen. If it lands on a width-0 cell, it steps back one so the
// rect covers the whole wide character: a cursor at column 5 on the right half of a wide character
// at 4 gives x = 4 × w and width 2 × w.
QRect caretRect(const ScreenSnapshot &snapshot, const FontSet &fonts)
{
    if (!snapshot.caretRow || snapshot.columns <= 0)
        return {};
    const int viewRow = *snapshot.caretRow;
    const Row &row = snapshot.lines[std::size_t(viewRow)];
    int column = std::clamp(snapshot.cursor.column, 0, snapshot.columns - 1);
    const Cell *cell = column < int(row.cells.size()) ? &row.cells[std::size_t(column)] : &kBlankCell;
    if (cell->width == 0 && column > 0) {
        --column;
        cell = column < int(row.cells.size()) ? &row.cells[std::size_t(column)] : &kBlankCell;
    }
    const QSize size = fonts.cellSize();
    const int cells = cell->width == 2 ? 2 : 1;
    return QRect(column * size.width(), viewRow * size.height(), cells * size.width(), size.height());
}

// Every row starts as kNoLine and gets a line only where the layout places an unfolded line. The
// caret needs a visible cursor, a view that follows output and an unfolded line, and rowOf may
// still find no row.
ScreenSnapshot ScreenSnapshot::capture(const ScreenReader &screen, const ViewLayout &layout, bool hidePrompt,
                                       int firstRow, int lastRow)
{
    ScreenSnapshot snapshot;
    snapshot.rows = screen.rows();
    snapshot.columns = screen.columns();
    snapshot.topLine = layout.topLine();
    snapshot.lastLine = layout.lastShownLine();
    snapshot.cursor = screen.cursor();
    snapshot.lines.resize(std::size_t(std::max(0, snapshot.rows)));
    snapshot.lineNumbers.assign(std::size_t(std::max(0, snapshot.rows)), kNoLine);
    for (int row = 0; row < snapshot.rows; ++row) {
        const std::optional<ViewLayout::Place> place = layout.rowAt(row);
        if (place && !place->folded)
            snapshot.lineNumbers[std::size_t(row)] = place->line;
    }
    // The caret shows while the view follows the output, on its line's row
    // unless its line is folded away.
    const std::uint64_t caretLine = screen.screenTopLine() + std::uint64_t(snapshot.cursor.row);
    if (snapshot.cursor.visible && screen.isFollowingOutput() && !layout.foldOf(caretLine))
        snapshot.caretRow = layout.rowOf(caretLine);
    // Rows with no line, or whose line the screen no longer returns, keep an empty Row and paint
    // blank.
    const auto copyRow = [&](int row) {
        const std::uint64_t line = snapshot.lineNumbers[std::size_t(row)];
        if (const Row *source = line == kNoLine ? nullptr : screen.line(line))
            snapshot.lines[std::size_t(row)] = *source;
    };
    for (int row = std::max(0, firstRow); row < snapshot.rows && row <= lastRow; ++row)
        copyRow(row);
    // The caret's row is copied even outside the requested range, because caretRect and paintCaret
    // read its cells.
    if (snapshot.caretRow && (*snapshot.caretRow < firstRow || *snapshot.caretRow > lastRow))
        copyRow(*snapshot.caretRow);

    if (hidePrompt)
        snapshot.hiddenFrom = currentPromptStart(screen);
    return snapshot;
}

// Only marks of the newest group are walked, newest first, so the PromptStart kept is the group's
// earliest. Any OutputStart in that group means a command has run, and nothing is hidden. The
// alternate screen never hides anything.
std::optional<TextPos> currentPromptStart(const ScreenReader &screen)
{
    if (screen.isAlternateScreen() || screen.marks().empty())
        return std::nullopt;
    // The newest group's prompt, while no command output has started.
    const std::vector<SemanticMark> &marks = screen.marks();
    const std::uint64_t group = marks.back().group;
    std::optional<TextPos> promptStart;
    bool outputStarted = false;
    for (auto it = marks.rbegin(); it != marks.rend() && it->group == group; ++it) {
        if (it->kind == MarkKind::PromptStart)
            promptStart = TextPos{it->line, it->column};
        else if (it->kind == MarkKind::OutputStart)
            outputStarted = true;
    }
    return outputStarted ? std::nullopt : promptStart;
}

// Each variant's letter spacing is the cell width minus its own advance for 'M', so every glyph
// advances exactly one cell. If the base 'M' is 8.4 px, the width is 9; a bold advance of 8.7 then
// gets 0.3 spacing. The cell height is the ascent plus the descent, each rounded up and at least
// 1.
FontSet::FontSet(const QFont &font)
{
    QFont base = font;
    // Characters the monospaced font lacks (CJK, emoji) come from these
    // before the system's own fallback, which may find nothing better than
    // an empty box. The font is named as resolved: an alias such as
    // "Monospace" heading a list may resolve to another font.
    QStringList families{QFontInfo(font).family()};
    for (const QString &fallback : {QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Color Emoji")}) {
        if (!families.contains(fallback, Qt::CaseInsensitive))
            families << fallback;
    }
    base.setFamilies(families);
    base.setKerning(false);
    base.setFixedPitch(true);
    const QFontMetricsF metrics(base);
    const int width = std::max(1, qCeil(metrics.horizontalAdvance(QLatin1Char('M'))));
    m_ascent = std::max(1, qCeil(metrics.ascent()));
    m_cell = QSize(width, m_ascent + std::max(1, qCeil(metrics.descent())));
    m_lineWidth = std::max(1, qRound(metrics.lineWidth()));
    m_underline = std::max(1, qRound(metrics.underlinePos()));
    m_strike = std::max(1, qRound(metrics.strikeOutPos()));
    QString ascii;
    for (char32_t ch = kFirstAscii; ch <= kLastAscii; ++ch)
        ascii.append(QChar(char16_t(ch)));
    // Bit 1 of i sets bold and bit 2 sets italic, matching FontSet::index.
    for (int i = 0; i < 4; ++i) {
        QFont variant = base;
        variant.setBold(i & 1);
        variant.setItalic(i & 2);
        const qreal advance = QFontMetricsF(variant).horizontalAdvance(QLatin1Char('M'));
        variant.setLetterSpacing(QFont::AbsoluteSpacing, width - advance);
        m_variants[std::size_t(i)] = variant;
        const QRawFont raw = QRawFont::fromFont(variant);
        if (!raw.isValid())
            continue;
        const QList<quint32> glyphs = raw.glyphIndexesForString(ascii);
        // The raw font and glyph table are kept only when the whole ASCII string maps; otherwise
        // the table stays zero, asciiGlyph returns 0 and paintAscii always falls back to drawText.
        if (glyphs.size() != ascii.size())
            continue;
        m_raw[std::size_t(i)] = raw;
        std::copy(glyphs.begin(), glyphs.end(), m_ascii[std::size_t(i)].begin());
    }
}

// The whole area is first filled with the default background. Its pixel bounds pick the rows: top
// 40 and bottom 99 with 20 px cells paint rows 2 to 4, limited to the last row. Non-empty preedit
// text takes the caret's place; caretVisible governs only the caret.
void paintScreen(QPainter &painter, const QRect &area, const ScreenSnapshot &snapshot, const FontSet &fonts,
                 const TerminalPalette &palette, const FindColors &findColors, const PaintOverlay &overlay)
{
    painter.fillRect(area, palette.background);
    const QSize cell = fonts.cellSize();
    if (snapshot.rows <= 0 || snapshot.columns <= 0)
        return;
    const int firstRow = std::max(0, area.top() / cell.height());
    const int lastRow = std::min(snapshot.rows - 1, area.bottom() / cell.height());
    RowPainter rows(painter, snapshot, fonts, palette, findColors, overlay);
    for (int row = firstRow; row <= lastRow; ++row)
        rows.paint(row);

    if (!snapshot.caretRow)
        return;
    if (!overlay.preedit.isEmpty())
        paintPreedit(painter, snapshot, fonts, palette, overlay.preedit);
    else if (overlay.caretVisible)
        paintCaret(painter, snapshot, fonts, palette, overlay);
}

} // namespace ovix::engine
