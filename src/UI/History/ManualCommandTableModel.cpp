/*
 * Presents the store's manual commands as an editable table with command and note columns, reading
 * every value straight from the store. Its only state is m_rows, the row count last reported to
 * views. storeChanged compares that count with the store to tell an edit in place from an added or
 * removed entry. Edits go back through setData as a whole updated entry.
 */
#include "UI/History/ManualCommandTableModel.h"

#include "History/CustomCompletionStore.h"

#include <QBrush>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>

namespace ovix {

// m_rows starts at the store's size, so the first storeChanged compares against the count the
// views already have.
ManualCommandTableModel::ManualCommandTableModel(CustomCompletionStore &store, QObject *parent)
    : QAbstractTableModel(parent)
    , m_store(store)
    , m_rows(int(store.entries().size()))
{
    connect(&m_store, &CustomCompletionStore::entriesChanged, this, &ManualCommandTableModel::storeChanged);
}

void ManualCommandTableModel::storeChanged()
{
    const int rows = int(m_store.entries().size());
    // An edit keeps the rows, so an open editor elsewhere in the table stays.
    if (rows == m_rows) {
        if (rows > 0)
            emit dataChanged(index(0, 0), index(rows - 1, columnCount_ - 1));
        return;
    }
    // A changed count resets the whole table, which closes any open editor and clears the views'
    // selections.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

// Indices at or beyond m_rows give a null id, even if the store has grown since the last reset.
QUuid ManualCommandTableModel::entryID(int row) const
{
    if (row < 0 || row >= m_rows)
        return {};
    return m_store.entries().at(row).id;
}

int ManualCommandTableModel::rowOf(const QUuid &id) const
{
    for (int row = 0; row < m_rows; ++row) {
        if (m_store.entries().at(row).id == id)
            return row;
    }
    return -1;
}

int ManualCommandTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int ManualCommandTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant ManualCommandTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const CustomCompletion &entry = m_store.entries().at(index.row());
    const QString &text = index.column() == command ? entry.command : entry.note;
    switch (role) {
    case Qt::EditRole:
        return text;
    case Qt::DisplayRole:
        // An empty cell shows its placeholder as display text, while EditRole still gives the
        // empty string, so an editor opens empty.
        if (!text.isEmpty())
            return text;
        return index.column() == command ? QStringLiteral("claude --dangerously-skip-permissions")
                                         : QStringLiteral("Descrição (opcional)");
    case Qt::ForegroundRole:
        // Placeholder colour for empty cells, and for every note cell whether filled or not.
        if (text.isEmpty() || index.column() == note)
            return QGuiApplication::palette().brush(QPalette::PlaceholderText);
        return {};
    case Qt::FontRole:
        if (index.column() == command)
            return QFontDatabase::systemFont(QFontDatabase::FixedFont);
        return {};
    case Qt::ToolTipRole:
        return index.column() == command ? entry.command : entry.note;
    }
    return {};
}

bool ManualCommandTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Returns false for other roles, invalid indices and rows that cannot be found. Otherwise the
    // store receives a copy of the entry with only the edited column replaced.
    if (role != Qt::EditRole || !index.isValid())
        return false;
    // Looked up by id again: the row may hold another entry by now.
    const int row = rowOf(entryID(index.row()));
    if (row < 0)
        return false;
    CustomCompletion entry = m_store.entries().at(row);
    (index.column() == command ? entry.command : entry.note) = value.toString();
    m_store.update(entry);
    return true;
}

QVariant ManualCommandTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == command ? QStringLiteral("Comando") : QStringLiteral("Descrição");
}

Qt::ItemFlags ManualCommandTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid cell is editable, the note column included.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

} // namespace ovix
