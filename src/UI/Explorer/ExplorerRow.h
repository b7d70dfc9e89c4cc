#pragma once

#include "UI/Explorer/ExplorerRowActions.h"

#include <QStyledItemDelegate>
#include <QTreeView>

class QMenu;

namespace ovix {

class ExplorerTreeModel;
struct ExplorerEntry;

// One line of the local explorer's tree as drawn: the disclosure of a
// folder, the kind's symbol and the name, indented by depth; below an
// expanded folder, its busy, empty or error line.
class ExplorerRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ExplorerRowDelegate(QTreeView &tree);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The disclosure's 16 × 22 frame (its whole height reacts) and the item
    // button's area of a row at `rect`.
    static QRect disclosureRect(const QRect &rect, int depth);
    static QRect itemRect(const QRect &rect, int depth);

private:
    // The height of an item row in `base`, measured once per font: the view
    // asks it of row after row, and a scrolled view of many.
    int itemHeight(const QFont &base) const;

    QTreeView &m_tree;
    mutable QFont m_measuredFont;
    mutable int m_itemHeight = 0;
};

// The tree of rows: a click on a folder's disclosure opens or closes it in
// place, a click on the name navigates or previews, the context menu offers
// the item's actions. Main thread.
class ExplorerTree final : public QTreeView
{
    Q_OBJECT

public:
    ExplorerTree(ExplorerTreeModel &model, QWidget *parent = nullptr);

    ExplorerTreeModel &treeModel() const { return m_model; }
    const ExplorerRowActions &actions() const { return m_actions; }
    void setActions(ExplorerRowActions actions);

    // What a click on the disclosure does: navigates to a folder that needs
    // approval (the row stays closed), else opens or closes the row.
    void toggle(const QModelIndex &index);
    // What a click on the name does.
    void activate(const QModelIndex &index);
    // The row's context menu; null for a line that is not an item or an
    // item whose name does not reach it.
    QMenu *menuFor(const QModelIndex &index, QWidget *parent);

    // Room above the first row and below the last.
    void setPadding(int padding) { setViewportMargins(0, padding, 0, padding); }
    // Puts exactly `path` on the clipboard as plain text.
    static void copyPath(const QString &path);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

private:
    void decorate(const QModelIndex &index);

    ExplorerTreeModel &m_model;
    ExplorerRowActions m_actions;
};

} // namespace ovix
