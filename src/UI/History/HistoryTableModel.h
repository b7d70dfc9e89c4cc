#pragma once

#include "History/HistoryStore.h"
#include "Models/Timestamp.h"

#include <QAbstractTableModel>
#include <QString>
#include <QUuid>

#include <cstdint>

namespace ovix {

class AutocompleteHistoryModel;

// The history list's table: one row per loaded entry (command, where, uses,
// last use) and, while more groups remain, a last row that only carries the
// "Mostrar mais" button and cannot be selected. It shows the page model as
// it was at the last refresh(); "now" for the last-use column is taken then.
//
// Main thread only.
class HistoryTableModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { command, where, uses, lastUse, columnCount_ };

    explicit HistoryTableModel(const AutocompleteHistoryModel &model, QObject *parent = nullptr);

    // Reads the page model again (a reset of the whole table).
    void refresh();
    // The entry id of a row; none for the "Mostrar mais" row.
    QUuid entryID(int row) const;
    int rowOf(const QUuid &id) const;
    bool hasMoreRow() const { return m_hasMoreRow; }

    // The spoken label of a line.
    static QString accessibleLine(const QString &command, const QString &where, std::int64_t uses,
                                  const QString &lastUse);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    const AutocompleteHistoryModel &m_model;
    Timestamp m_now;
    bool m_hasMoreRow = false;
    QList<HistoryEntry> m_entries;
};

} // namespace ovix
