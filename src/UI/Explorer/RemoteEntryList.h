#pragma once

#include "Explorer/RemoteEntry.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QStyledItemDelegate>

namespace ovix {

// The visible entries of a remote folder for a QListView: only the rows on
// screen are ever measured or painted, so a folder of 30,000 entries costs
// what one screenful does. Main thread.
class RemoteEntryListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { EntryRole = Qt::UserRole + 1 };

    static QString lossyNameTip();

    explicit RemoteEntryListModel(QObject *parent = nullptr);

    // All of `entries`, or those whose name does not begin with a dot.
    void setEntries(const QList<RemoteEntry> &entries, bool showHidden);
    const QList<RemoteEntry> &visible() const { return m_visible; }
    const RemoteEntry &entry(int row) const { return m_visible.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<RemoteEntry> m_visible;
};

// One row: the kind's symbol, then the name on one line, cut in the middle
// when too long. No selection, focus or hover look.
class RemoteEntryDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setColors(const QColor &accent, const QColor &secondary, const QColor &text);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QString symbolFor(const RemoteEntry &entry);

private:
    QColor m_accent;
    QColor m_secondary;
    QColor m_text;
};

} // namespace ovix
