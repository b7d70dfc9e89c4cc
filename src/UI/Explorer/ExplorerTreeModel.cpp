#include "UI/Explorer/ExplorerTreeModel.h"

#include <algorithm>

namespace ovix {

struct ExplorerTreeModel::Node {
    NodeKind kind = NodeKind::item;
    ExplorerEntry entry;
    int depth = -1;
    Node *parent = nullptr;
    bool expanded = false;
    std::unique_ptr<ExplorerDirectory> children;
    // The expanded folder's load; cancelled by a collapse or a new setting.
    CancellationSource load;
    std::vector<std::unique_ptr<Node>> rows;

    int row() const
    {
        const auto &siblings = parent->rows;
        const auto found = std::find_if(siblings.begin(), siblings.end(), [this](const auto &node) { return node.get() == this; });
        return int(found - siblings.begin());
    }
    bool sameRow(NodeKind otherKind, const ExplorerEntry *other) const
    {
        if (kind != otherKind)
            return false;
        return kind != NodeKind::item || entry == *other;
    }
};

ExplorerTreeModel::ExplorerTreeModel(ExplorerDirectory &root, QObject *parent)
    : QAbstractItemModel(parent)
    , m_root(root)
    , m_top(std::make_unique<Node>())
{
    watch(m_top.get(), m_root);
    sync(m_top.get());
}

ExplorerTreeModel::~ExplorerTreeModel() = default;

ExplorerTreeModel::Node *ExplorerTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_top.get();
}

QModelIndex ExplorerTreeModel::indexOf(Node *node) const
{
    if (!node || node == m_top.get())
        return {};
    return createIndex(node->row(), 0, node);
}

ExplorerDirectory *ExplorerTreeModel::loaderOf(const Node *node) const
{
    return node == m_top.get() ? &m_root : node->children.get();
}

QModelIndex ExplorerTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    if (column != 0 || row < 0 || row >= int(node->rows.size()))
        return {};
    return createIndex(row, 0, node->rows[size_t(row)].get());
}

QModelIndex ExplorerTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return indexOf(nodeOf(child)->parent);
}

int ExplorerTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(nodeOf(parent)->rows.size());
}

int ExplorerTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant ExplorerTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node *node = nodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (node->kind == NodeKind::item)
            return node->entry.name();
        if (node->kind == NodeKind::empty)
            return QStringLiteral("Pasta vazia");
        if (node->kind == NodeKind::error) {
            const ExplorerDirectory *loader = node->parent->children.get();
            if (loader && loader->privacyDenied())
                return QStringLiteral("O sistema não permitiu abrir esta pasta.");
            return loader && loader->error() ? *loader->error() : QString();
        }
        return QStringLiteral("Abrindo pasta…");
    case kindRole:
        return int(node->kind);
    case depthRole:
        return node->depth;
    case expandedRole:
        return node->expanded;
    default:
        return {};
    }
}

ExplorerTreeModel::NodeKind ExplorerTreeModel::kind(const QModelIndex &index) const
{
    return nodeOf(index)->kind;
}

const ExplorerEntry *ExplorerTreeModel::entry(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    const Node *node = nodeOf(index);
    if (node->kind != NodeKind::item)
        node = node->parent;
    return node == m_top.get() ? nullptr : &node->entry;
}

int ExplorerTreeModel::depth(const QModelIndex &index) const
{
    return index.isValid() ? nodeOf(index)->depth : -1;
}

bool ExplorerTreeModel::isExpanded(const QModelIndex &index) const
{
    return index.isValid() && nodeOf(index)->expanded;
}

ExplorerDirectory *ExplorerTreeModel::loader(const QModelIndex &index) const
{
    return index.isValid() ? nodeOf(index)->children.get() : nullptr;
}

QModelIndex ExplorerTreeModel::find(const QString &path) const
{
    std::vector<Node *> pending{m_top.get()};
    while (!pending.empty()) {
        Node *node = pending.back();
        pending.pop_back();
        for (const auto &row : node->rows) {
            if (row->kind != NodeKind::item)
                continue;
            if (row->entry.path() == path)
                return indexOf(row.get());
            pending.push_back(row.get());
        }
    }
    return {};
}

void ExplorerTreeModel::watch(Node *node, ExplorerDirectory &loader)
{
    // The loader is the sender: its connections end with it, and a node's
    // loader dies with the node.
    const auto changed = [this, node] { sync(node); };
    connect(&loader, &ExplorerDirectory::entriesChanged, this, changed);
    connect(&loader, &ExplorerDirectory::loadingChanged, this, changed);
    connect(&loader, &ExplorerDirectory::errorChanged, this, changed);
    connect(&loader, &ExplorerDirectory::loadedChanged, this, changed);
    connect(&loader, &ExplorerDirectory::privacyDeniedChanged, this, [this, node] {
        for (const auto &row : node->rows) {
            if (row->kind == NodeKind::error) {
                const QModelIndex index = indexOf(row.get());
                emit dataChanged(index, index);
            }
        }
    });
}

void ExplorerTreeModel::sync(Node *node)
{
    // What the loader's state asks for below the node, in order.
    struct Wanted {
        NodeKind kind;
        const ExplorerEntry *entry = nullptr;
    };
    std::vector<Wanted> wanted;
    const ExplorerDirectory *loader = loaderOf(node);
    if (node == m_top.get()) {
        // The panel shows its own busy, empty and error states.
        if (!loader->error())
            for (const ExplorerEntry &entry : loader->entries())
                wanted.push_back({NodeKind::item, &entry});
    } else if (node->expanded && loader) {
        if (loader->error())
            wanted.push_back({NodeKind::error});
        else if (!loader->entries().isEmpty())
            for (const ExplorerEntry &entry : loader->entries())
                wanted.push_back({NodeKind::item, &entry});
        else if (!loader->loaded() || loader->loading())
            wanted.push_back({NodeKind::busy});
        else
            wanted.push_back({NodeKind::empty});
    }

    const QModelIndex parentIndex = indexOf(node);
    auto &rows = node->rows;
    const auto isWanted = [&wanted](const Node &row) {
        return std::any_of(wanted.begin(), wanted.end(), [&row](const Wanted &w) { return row.sameRow(w.kind, w.entry); });
    };
    // Rows no longer listed go, with everything below them.
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        if (isWanted(*rows[size_t(i)]))
            continue;
        beginRemoveRows(parentIndex, i, i);
        rows.erase(rows.begin() + i);
        endRemoveRows();
    }
    // The rows kept follow the listing's order; should a new listing order
    // them otherwise, they are built afresh.
    size_t next = 0;
    bool inOrder = true;
    for (const auto &row : rows) {
        while (next < wanted.size() && !row->sameRow(wanted[next].kind, wanted[next].entry))
            ++next;
        if (next == wanted.size()) {
            inOrder = false;
            break;
        }
        ++next;
    }
    if (!inOrder) {
        beginRemoveRows(parentIndex, 0, int(rows.size()) - 1);
        rows.clear();
        endRemoveRows();
    }
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (i < rows.size() && rows[i]->sameRow(wanted[i].kind, wanted[i].entry))
            continue;
        auto row = std::make_unique<Node>();
        row->kind = wanted[i].kind;
        if (wanted[i].entry)
            row->entry = *wanted[i].entry;
        row->depth = node == m_top.get() ? 0 : node->depth + 1;
        row->parent = node;
        beginInsertRows(parentIndex, int(i), int(i));
        rows.insert(rows.begin() + qsizetype(i), std::move(row));
        endInsertRows();
    }
}

void ExplorerTreeModel::expand(const QModelIndex &index)
{
    Node *node = nodeOf(index);
    if (!index.isValid() || node->kind != NodeKind::item || !node->entry.isDirectory || node->entry.hasLossyName
        || node->expanded)
        return;
    node->expanded = true;
    node->children = std::make_unique<ExplorerDirectory>();
    if (reader)
        node->children->read = reader;
    watch(node, *node->children);
    sync(node);
    emit dataChanged(index, index);
    emit expansionChanged(index, true);
    startLoad(node);
}

void ExplorerTreeModel::collapse(const QModelIndex &index)
{
    Node *node = nodeOf(index);
    if (!index.isValid() || !node->expanded)
        return;
    node->load.cancel();
    node->expanded = false;
    if (!node->rows.empty()) {
        beginRemoveRows(index, 0, int(node->rows.size()) - 1);
        node->rows.clear();
        endRemoveRows();
    }
    // Nothing read so far is kept: expanding again reads anew.
    node->children.reset();
    emit dataChanged(index, index);
    emit expansionChanged(index, false);
}

void ExplorerTreeModel::retry(const QModelIndex &index)
{
    Node *node = nodeOf(index);
    if (node->kind != NodeKind::item)
        node = node->parent;
    if (!index.isValid() || node == m_top.get() || !node->expanded || !node->children)
        return;
    // Not tied to the expanded state: a collapse drops the loader, and the
    // loader drops what it reads after that.
    auto done = node->children->load(node->entry.path(), m_showHidden, true);
}

void ExplorerTreeModel::setShowHidden(bool showHidden)
{
    if (m_showHidden == showHidden)
        return;
    m_showHidden = showHidden;
    std::vector<Node *> pending{m_top.get()};
    // Held as persistent indexes: starting a read may rebuild the rows of a
    // folder further up.
    QList<QPersistentModelIndex> expanded;
    while (!pending.empty()) {
        Node *node = pending.back();
        pending.pop_back();
        for (const auto &row : node->rows) {
            if (row->expanded) {
                expanded.append(indexOf(row.get()));
                pending.push_back(row.get());
            }
        }
    }
    for (const QPersistentModelIndex &index : expanded) {
        if (index.isValid() && nodeOf(index)->expanded)
            startLoad(nodeOf(index));
    }
}

void ExplorerTreeModel::startLoad(Node *node)
{
    node->load.cancel();
    node->load = CancellationSource();
    auto done = node->children->load(node->entry.path(), m_showHidden, false, node->load.token());
}

} // namespace ovix
