#include "Engine/CellText.h"

namespace ovix::engine {

void appendCellText(QString &out, const Row &row, int column)
{
    const Cell &cell = row.cells[std::size_t(column)];
    if (cell.width == 0)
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
