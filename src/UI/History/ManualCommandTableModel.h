#pragma once

#include <QAbstractTableModel>
#include <QUuid>

namespace ovix {

class CustomCompletionStore;

// The manual commands as an editable two-column table (command,
// description), in store order. Every edit goes to the store at once,
// which saves its file. An empty cell shows its placeholder.
//
// Main thread only.
class ManualCommandTableModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { command, note, columnCount_ };

    explicit ManualCommandTableModel(CustomCompletionStore &store, QObject *parent = nullptr);

    QUuid entryID(int row) const;
    int rowOf(const QUuid &id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void storeChanged();

    CustomCompletionStore &m_store;
    int m_rows = 0;
};

} // namespace ovix
