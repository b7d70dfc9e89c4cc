#pragma once

#include <QLayout>
#include <QList>

namespace ovix {

// A grid of as many equal columns as the width allows, each between a least
// and a greatest width, filled row by row. Every cell keeps its own height at
// the top of its row, and a row is as high as its highest cell. The columns
// stand at the leading edge: width beyond the greatest column width stays
// empty on the right. Main thread.
class AdaptiveGridLayout final : public QLayout
{
    Q_OBJECT

public:
    struct Columns {
        int count = 1;
        int width = 0;
        bool operator==(const Columns &) const = default;
    };

    AdaptiveGridLayout(int minimumColumn, int maximumColumn, int columnSpacing, int rowSpacing,
                       QWidget *parent = nullptr);
    ~AdaptiveGridLayout() override;

    // The columns for a content width (margins already taken off). Below the
    // least width one column of the least width remains.
    Columns columnsFor(int width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Places the items in `rect` when `apply`; the height used either way.
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_minimumColumn;
    int m_maximumColumn;
    int m_columnSpacing;
    int m_rowSpacing;
};

} // namespace ovix
