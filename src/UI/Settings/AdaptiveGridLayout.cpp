/*
 * Lays out visible items in equal columns, filled row by row. columnsFor turns a content width
 * into a column count and a column width. arrange walks the items, either placing them or only
 * measuring them: setGeometry places, while heightForWidth and minimumSize only measure. The
 * layout owns its items and deletes them when it is destroyed.
 */
#include "UI/Settings/AdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>

namespace ovix {

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumn, int maximumColumn, int columnSpacing, int rowSpacing,
                                       QWidget *parent)
    : QLayout(parent)
    , m_minimumColumn(minimumColumn)
    , m_maximumColumn(std::max(minimumColumn, maximumColumn))
    , m_columnSpacing(columnSpacing)
    , m_rowSpacing(rowSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

AdaptiveGridLayout::Columns AdaptiveGridLayout::columnsFor(int width) const
{
    // Adding one spacing to the width gives each column one spacing, which the last column does
    // not need. With width 500, minimum 150 and spacing 20, 520 / 170 gives 3 columns, and share
    // is (500 - 40) / 3 = 153.
    const int count = std::max(1, (width + m_columnSpacing) / (m_minimumColumn + m_columnSpacing));
    const int share = (width - (count - 1) * m_columnSpacing) / count;
    return {count, std::clamp(share, m_minimumColumn, m_maximumColumn)};
}

void AdaptiveGridLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *AdaptiveGridLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *AdaptiveGridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize AdaptiveGridLayout::sizeHint() const
{
    return minimumSize();
}

QSize AdaptiveGridLayout::minimumSize() const
{
    const QMargins margins = contentsMargins();
    // The narrowest width is one column of the minimum width plus the margins.
    const int width = m_minimumColumn + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

void AdaptiveGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AdaptiveGridLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const Columns columns = columnsFor(area.width());
    int top = area.top();
    int rowHeight = 0;
    int column = 0;
    int shown = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // A full row makes the next one start below the tallest cell of the previous row.
        if (column == columns.count) {
            top += rowHeight + m_rowSpacing;
            rowHeight = 0;
            column = 0;
        }
        const int height = item->hasHeightForWidth() ? item->heightForWidth(columns.width) : item->sizeHint().height();
        if (apply) {
            const int left = area.left() + column * (columns.width + m_columnSpacing);
            item->setGeometry(QRect(left, top, columns.width, height));
        }
        rowHeight = std::max(rowHeight, height);
        ++column;
        ++shown;
    }
    const QMargins margins = contentsMargins();
    // With no visible item the grid needs no height beyond its margins.
    const int used = shown == 0 ? 0 : top + rowHeight - area.top();
    return used + margins.top() + margins.bottom();
}

} // namespace ovix
