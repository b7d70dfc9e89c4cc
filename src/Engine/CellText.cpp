#include "Engine/CellText.h"

namespace ovix::engine {

void appendCellText(QString &out, const Row &row, int column)
{
    const Cell &cell = row.cells[std::size_t(column)];
    // A right half whose wide character was cut away (a character deleted
    // in front of it) still takes its column: it reads as a blank.
    const bool rightHalf = cell.width == 0 && column > 0 && row.cells[std::size_t(column - 1)].width == 2;
    if (rightHalf)
        return;
    const char32_t ch = cell.ch ? char32_t(cell.ch) : U' ';
    out.append(QString::fromUcs4(&ch, 1));
    if (!cell.combining)
        return;
    if (const CombiningEntry *entry = row.combiningAt(column)) {
        for (std::uint32_t mark : entry->marks) {
            if (!mark)
                break;
            const char32_t m = mark;
            out.append(QString::fromUcs4(&m, 1));
        }
    }
}

} // namespace ovix::engine
