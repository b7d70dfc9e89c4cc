/*
 * Turns a snapshot of the page model into a table for the history list. refresh copies the loaded
 * entries, the has-more flag and the current time in one model reset, so the table never reads the
 * page model between refreshes and relative times stay fixed until the next refresh. Rows past the
 * entries form the "Mostrar mais" slot: they report no data and cannot be selected. A row's
 * identity is the first id of its entry, which both entryID and rowOf use.
 */
#include "UI/History/HistoryTableModel.h"

#include "UI/History/AutocompleteHistoryModel.h"
#include "UI/History/HistoryTimeFormat.h"

#include <QFontDatabase>

namespace ovix {

HistoryTableModel::HistoryTableModel(const AutocompleteHistoryModel &model, QObject *parent)
    : QAbstractTableModel(parent)
    , m_model(model)
{
    refresh();
}

void HistoryTableModel::refresh()
{
    beginResetModel();
    m_now = Timestamp::now();
    m_entries = m_model.entries();
    m_hasMoreRow = m_model.hasMore();
    endResetModel();
}

// Out-of-range rows, the "Mostrar mais" row among them, give a null id; so does an entry with no
// ids, since QList::value returns a default for a missing index.
QUuid HistoryTableModel::entryID(int row) const
{
    if (row < 0 || row >= int(m_entries.size()))
        return {};
    return m_entries.at(row).ids.value(0);
}

// Linear search of the snapshot by first id; -1 when absent.
int HistoryTableModel::rowOf(const QUuid &id) const
{
    for (int row = 0; row < int(m_entries.size()); ++row) {
        if (m_entries.at(row).ids.value(0) == id)
            return row;
    }
    return -1;
}

// For example, ("ls", "Local", 1, "agora") reads "ls, Local, usado 1 vez, último uso agora"; any
// other count uses "vezes".
QString HistoryTableModel::accessibleLine(const QString &command, const QString &where, std::int64_t uses,
                                          const QString &lastUse)
{
    const QString times = uses == 1 ? QStringLiteral("1 vez") : QString::number(uses) + QStringLiteral(" vezes");
    return command + QStringLiteral(", ") + where + QStringLiteral(", usado ") + times
        + QStringLiteral(", último uso ") + lastUse;
}

// Five entries with more to load give six rows, the sixth being the button row.
int HistoryTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size()) + (m_hasMoreRow ? 1 : 0);
}

int HistoryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant HistoryTableModel::data(const QModelIndex &index, int role) const
{
    // This check also cuts off the button row, which carries no data.
    if (!index.isValid() || index.row() >= int(m_entries.size()))
        return {};
    const HistoryEntry &entry = m_entries.at(index.row());
    const auto text = [&](int column) -> QString {
        switch (column) {
        case command:
            return entry.command;
        case where:
            return entry.context.displayName();
        case uses:
            return QString::number(entry.uses);
        case lastUse:
            return HistoryTimeFormat::relative(entry.lastUsed, m_now);
        }
        return {};
    };
    switch (role) {
    case Qt::DisplayRole:
        return text(index.column());
    case Qt::ToolTipRole:
        return entry.command;
    case Qt::AccessibleTextRole:
        // The spoken line reuses the display text of the where and last-use columns.
        return accessibleLine(entry.command, text(where), entry.uses, text(lastUse));
    case Qt::FontRole:
        if (index.column() == command)
            return QFontDatabase::systemFont(QFontDatabase::FixedFont);
        return {};
    case Qt::TextAlignmentRole:
        // Counts and times are right-aligned, matching the header alignment below.
        if (index.column() == uses || index.column() == lastUse)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case command:
            return QStringLiteral("Comando");
        case where:
            return QStringLiteral("Onde");
        case uses:
            return QStringLiteral("Usos");
        case lastUse:
            return QStringLiteral("Último uso");
        }
    }
    if (role == Qt::TextAlignmentRole)
        return int((section == uses || section == lastUse ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags HistoryTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The button row stays enabled so its button can be clicked, but it cannot join the selection.
    if (index.row() >= int(m_entries.size()))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace ovix
