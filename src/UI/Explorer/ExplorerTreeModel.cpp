#include "UI/Explorer/ExplorerTreeModel.h"

#include "Explorer/ExplorerNames.h"
#include "Support/BackgroundPool.h"
#include "Support/MainThread.h"

#include <QHash>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <deque>

namespace ovix {

namespace {

// A change to at most this many rows, before and after, is worked out and
// applied at once; beyond it, in steps.
constexpr qsizetype kDirectRows = 1024;
// A big re-read with more separate runs of dropped and new rows than this
// is filled in anew rather than signalled run by run.
constexpr int kMaxPlanRuns = 64;

QString rowKey(const ExplorerEntry &entry)
{
    return entry.id.isEmpty() ? entry.path() : entry.id;
}

} // namespace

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
    // The node's place among its siblings, set again after every change of
    // them, so index look-ups do not search.
    int row = 0;
    // Dropped by the change set being applied.
    bool dropped = false;
    // The listing the rows stand for, while they show exactly its items.
    std::optional<QList<ExplorerEntry>> shown;
    // The listing going in, while it does.
    std::shared_ptr<Fill> fill;

    bool sameRow(NodeKind otherKind, const ExplorerEntry *other) const
    {
        if (kind != otherKind)
            return false;
        return kind != NodeKind::item || entry == *other;
    }
};

struct ExplorerTreeModel::Fill {
    Fill(ExplorerTreeModel &model, Node &node, QList<ExplorerEntry> target)
        : model(model)
        , node(node)
        , target(std::move(target))
    {
        ++model.m_fills;
    }
    ~Fill()
    {
        --model.m_fills;
        // The loader may have let this listing go already.
        releaseListingElsewhere(std::move(target));
    }
    Fill(const Fill &) = delete;
    Fill &operator=(const Fill &) = delete;

    ExplorerTreeModel &model;
    Node &node;
    QList<ExplorerEntry> target;
    // Runs of `target` still to insert, first and last, in order; each goes
    // in at its own place, as every row before it is in by then.
    std::deque<std::pair<qsizetype, qsizetype>> runs;
};

// How the rows of one listing become another's, worked out on a worker: the
// runs of old rows to drop and the runs of new rows to insert; not usable
// when the kept rows change order or the runs are too many.
struct ExplorerTreeModel::Plan {
    bool usable = false;
    std::vector<std::pair<qsizetype, qsizetype>> removals;
    std::deque<std::pair<qsizetype, qsizetype>> insertions;

    static Plan between(const QList<ExplorerEntry> &old, const QList<ExplorerEntry> &next)
    {
        QHash<QString, qsizetype> nextAt;
        nextAt.reserve(next.size());
        for (qsizetype j = 0; j < next.size(); ++j)
            nextAt.insert(rowKey(next[j]), j);
        std::vector<bool> kept(size_t(next.size()), false);
        std::vector<bool> keeps(size_t(old.size()), false);
        qsizetype lastKept = -1;
        for (qsizetype i = 0; i < old.size(); ++i) {
            const auto found = nextAt.constFind(rowKey(old[i]));
            if (found == nextAt.cend() || kept[size_t(*found)] || !(old[i] == next[*found]))
                continue;
            if (*found <= lastKept)
                return {};
            lastKept = *found;
            kept[size_t(*found)] = true;
            keeps[size_t(i)] = true;
        }
        Plan plan;
        const auto collect = [](const std::vector<bool> &present, auto &into) {
            for (size_t i = 0; i < present.size(); ++i) {
                if (present[i])
                    continue;
                size_t end = i;
                while (end + 1 < present.size() && !present[end + 1])
                    ++end;
                into.emplace_back(qsizetype(i), qsizetype(end));
                i = end;
            }
        };
        collect(keeps, plan.removals);
        collect(kept, plan.insertions);
        plan.usable = plan.removals.size() + plan.insertions.size() <= size_t(kMaxPlanRuns);
        return plan;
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

ExplorerTreeModel::~ExplorerTreeModel()
{
    m_top->fill.reset();
    forgetShown(m_top.get());
    discard(std::move(m_top->rows));
}

ExplorerTreeModel::Node *ExplorerTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_top.get();
}

QModelIndex ExplorerTreeModel::indexOf(Node *node) const
{
    if (!node || node == m_top.get())
        return {};
    return createIndex(node->row, 0, node);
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
            return ExplorerNames::shown(node->entry.name());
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

Qt::ItemFlags ExplorerTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!nodeOf(index)->expanded)
        flags |= Qt::ItemNeverHasChildren;
    return flags;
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
    // What the loader's state asks for below the node: its items, or one
    // line saying it is busy, empty or failed.
    std::optional<QList<ExplorerEntry>> items;
    std::optional<NodeKind> line;
    const ExplorerDirectory *loader = loaderOf(node);
    if (node == m_top.get()) {
        // The panel shows its own busy, empty and error states.
        if (!loader->error() && !loader->entries().isEmpty())
            items = loader->entries();
    } else if (node->expanded && loader) {
        if (loader->error())
            line = NodeKind::error;
        else if (!loader->entries().isEmpty())
            items = loader->entries();
        else if (!loader->loaded() || loader->loading())
            line = NodeKind::busy;
        else
            line = NodeKind::empty;
    }
    // A listing already shown or going in is known by its shared data, not
    // compared row by row.
    if (items && node->fill && node->fill->target.isSharedWith(*items))
        return;
    if (items && !node->fill && node->shown && node->shown->isSharedWith(*items))
        return;
    node->fill.reset();

    const qsizetype count = items ? items->size() : (line ? 1 : 0);
    if (qsizetype(node->rows.size()) + count > kDirectRows) {
        if (items && !node->rows.empty() && node->shown) {
            compareLater(node, *items);
            return;
        }
        if (items) {
            fillAll(node, *items);
            return;
        }
        removeAll(node);
    }
    std::vector<Wanted> wanted;
    if (items) {
        wanted.reserve(size_t(items->size()));
        for (const ExplorerEntry &entry : *items)
            wanted.push_back({NodeKind::item, &entry});
    } else if (line) {
        wanted.push_back({*line});
    }
    applyChange(node, wanted);
    forgetShown(node);
    node->shown = items;
}

void ExplorerTreeModel::forgetShown(Node *node)
{
    if (node->shown)
        releaseListingElsewhere(*std::exchange(node->shown, std::nullopt));
}

void ExplorerTreeModel::removeAll(Node *node)
{
    forgetShown(node);
    if (node->rows.empty())
        return;
    beginRemoveRows(indexOf(node), 0, int(node->rows.size()) - 1);
    std::vector<std::unique_ptr<Node>> gone = std::move(node->rows);
    node->rows.clear();
    endRemoveRows();
    discard(std::move(gone));
}

void ExplorerTreeModel::fillAll(Node *node, const QList<ExplorerEntry> &listing)
{
    removeAll(node);
    auto fill = std::make_shared<Fill>(*this, *node, listing);
    fill->runs.emplace_back(0, listing.size() - 1);
    node->fill = fill;
    step(fill);
}

void ExplorerTreeModel::compareLater(Node *node, const QList<ExplorerEntry> &listing)
{
    // The rows keep showing the listing before until the answer comes.
    auto fill = std::make_shared<Fill>(*this, *node, listing);
    node->fill = fill;
    const std::weak_ptr<Fill> weak = fill;
    backgroundPool().start([this, weak, old = *node->shown, next = listing] {
        auto plan = std::make_shared<Plan>(Plan::between(old, next));
        postTo(this, [this, weak, plan] { applyPlan(weak, *plan); });
    });
}

void ExplorerTreeModel::applyPlan(const std::weak_ptr<Fill> &weak, const Plan &plan)
{
    const std::shared_ptr<Fill> fill = weak.lock();
    if (!fill || fill != fill->node.fill)
        return;
    Node *node = &fill->node;
    if (!plan.usable) {
        const QList<ExplorerEntry> listing = fill->target;
        fillAll(node, listing);
        return;
    }
    forgetShown(node);
    const QModelIndex parentIndex = indexOf(node);
    // Last first, so the earlier places hold.
    for (auto run = plan.removals.rbegin(); run != plan.removals.rend(); ++run) {
        const auto [first, last] = *run;
        beginRemoveRows(parentIndex, int(first), int(last));
        std::vector<std::unique_ptr<Node>> gone(std::make_move_iterator(node->rows.begin() + first),
                                                std::make_move_iterator(node->rows.begin() + last + 1));
        node->rows.erase(node->rows.begin() + first, node->rows.begin() + last + 1);
        renumber(node, size_t(first));
        endRemoveRows();
        discard(std::move(gone));
    }
    fill->runs = plan.insertions;
    step(fill);
}

void ExplorerTreeModel::step(const std::shared_ptr<Fill> &fill)
{
    Node *node = &fill->node;
    const QModelIndex parentIndex = indexOf(node);
    const int depth = node == m_top.get() ? 0 : node->depth + 1;
    qsizetype budget = kRowsPerStep;
    while (budget > 0 && !fill->runs.empty()) {
        auto &[first, last] = fill->runs.front();
        const qsizetype end = std::min(last, first + budget - 1);
        std::vector<std::unique_ptr<Node>> added;
        added.reserve(size_t(end - first + 1));
        for (qsizetype j = first; j <= end; ++j) {
            auto row = std::make_unique<Node>();
            row->entry = fill->target.at(j);
            row->depth = depth;
            row->parent = node;
            added.push_back(std::move(row));
        }
        beginInsertRows(parentIndex, int(first), int(end));
        node->rows.insert(node->rows.begin() + first, std::make_move_iterator(added.begin()),
                          std::make_move_iterator(added.end()));
        renumber(node, size_t(first));
        endInsertRows();
        budget -= end - first + 1;
        if (end == last)
            fill->runs.pop_front();
        else
            first = end + 1;
    }
    if (fill->runs.empty()) {
        node->shown = fill->target;
        node->fill.reset();
        return;
    }
    // The rest after the window has had its turn.
    QTimer::singleShot(0, this, [this, weak = std::weak_ptr<Fill>(fill)] {
        const std::shared_ptr<Fill> next = weak.lock();
        if (next && next == next->node.fill)
            step(next);
    });
}

void ExplorerTreeModel::renumber(Node *node, size_t from)
{
    for (size_t i = from; i < node->rows.size(); ++i)
        node->rows[i]->row = int(i);
}

void ExplorerTreeModel::discard(std::vector<std::unique_ptr<Node>> nodes)
{
    auto plain = std::make_shared<std::vector<std::unique_ptr<Node>>>();
    plain->reserve(nodes.size());
    for (auto &node : nodes) {
        // Expanded rows own loaders and fills, which belong to this thread.
        if (node->children || node->fill || !node->rows.empty())
            node.reset();
        else
            plain->push_back(std::move(node));
    }
    if (plain->size() < 1024)
        return;
    backgroundPool().start([plain = std::move(plain)]() mutable { plain.reset(); });
}

void ExplorerTreeModel::applyChange(Node *node, const std::vector<Wanted> &wanted)
{
    auto &rows = node->rows;
    const auto same = [&] {
        if (rows.size() != wanted.size())
            return false;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i]->sameRow(wanted[i].kind, wanted[i].entry))
                return false;
        }
        return true;
    };
    if (same())
        return;

    // Rows are matched by name (the entry's id), so the change set costs one
    // pass over each list whatever its size.
    const auto key = [](NodeKind kind, const ExplorerEntry *entry) {
        if (kind != NodeKind::item)
            return QString(QChar(u'\x01')) + QChar(u'0' + int(kind));
        return entry->id.isEmpty() ? entry->path() : entry->id;
    };
    QHash<QString, qsizetype> wantedAt;
    wantedAt.reserve(qsizetype(wanted.size()));
    for (size_t j = 0; j < wanted.size(); ++j)
        wantedAt.insert(key(wanted[j].kind, wanted[j].entry), qsizetype(j));
    // For each wanted row, the old row it keeps (or -1); for each old row,
    // its new place (or -1).
    std::vector<qsizetype> source(wanted.size(), -1);
    std::vector<qsizetype> target(rows.size(), -1);
    bool inOrder = true;
    qsizetype lastKept = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Node &row = *rows[i];
        const auto found = wantedAt.constFind(key(row.kind, &row.entry));
        if (found == wantedAt.cend())
            continue;
        const qsizetype j = *found;
        if (source[size_t(j)] >= 0 || !row.sameRow(wanted[size_t(j)].kind, wanted[size_t(j)].entry))
            continue;
        source[size_t(j)] = qsizetype(i);
        target[i] = j;
        inOrder = inOrder && j > lastKept;
        lastKept = std::max(lastKept, j);
    }
    // Each run of dropped or new rows is one signal to the views, and each
    // signal costs them a pass; scattered changes and new orders are one
    // layout change instead.
    constexpr int kMaxRuns = 8;
    int runs = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        runs += target[i] < 0 && (i == 0 || target[i - 1] >= 0);
    for (size_t j = 0; j < wanted.size(); ++j)
        runs += source[j] < 0 && (j == 0 || source[j - 1] >= 0);

    const int depth = node == m_top.get() ? 0 : node->depth + 1;
    const auto make = [&](const Wanted &w) {
        auto row = std::make_unique<Node>();
        row->kind = w.kind;
        if (w.entry)
            row->entry = *w.entry;
        row->depth = depth;
        row->parent = node;
        return row;
    };

    const QModelIndex parentIndex = indexOf(node);
    if (inOrder && runs <= kMaxRuns) {
        // Dropped runs, last first, so the earlier places hold.
        for (qsizetype end = qsizetype(rows.size()) - 1; end >= 0; --end) {
            if (target[size_t(end)] >= 0)
                continue;
            qsizetype begin = end;
            while (begin > 0 && target[size_t(begin - 1)] < 0)
                --begin;
            beginRemoveRows(parentIndex, int(begin), int(end));
            rows.erase(rows.begin() + begin, rows.begin() + end + 1);
            renumber(node, size_t(begin));
            endRemoveRows();
            end = begin;
        }
        // The rows left are the kept ones in their new order; new runs go
        // in between.
        for (size_t begin = 0; begin < wanted.size(); ++begin) {
            if (source[begin] >= 0)
                continue;
            size_t end = begin;
            while (end + 1 < wanted.size() && source[end + 1] < 0)
                ++end;
            std::vector<std::unique_ptr<Node>> added;
            added.reserve(end - begin + 1);
            for (size_t j = begin; j <= end; ++j)
                added.push_back(make(wanted[j]));
            beginInsertRows(parentIndex, int(begin), int(end));
            rows.insert(rows.begin() + qsizetype(begin), std::make_move_iterator(added.begin()),
                        std::make_move_iterator(added.end()));
            renumber(node, begin);
            endInsertRows();
            begin = end;
        }
        return;
    }

    // One layout change: the kept rows move with what is below them, the
    // dropped ones and everything below them leave the persistent indexes.
    QList<QPersistentModelIndex> parents;
    if (parentIndex.isValid())
        parents.append(parentIndex);
    emit layoutAboutToBeChanged(parents);
    std::vector<std::unique_ptr<Node>> next;
    next.reserve(wanted.size());
    for (size_t j = 0; j < wanted.size(); ++j)
        next.push_back(source[j] >= 0 ? std::move(rows[size_t(source[j])]) : make(wanted[j]));
    std::vector<std::unique_ptr<Node>> dropped;
    for (auto &row : rows) {
        if (row) {
            row->dropped = true;
            dropped.push_back(std::move(row));
        }
    }
    rows = std::move(next);
    renumber(node, 0);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from) {
        Node *held = nodeOf(index);
        bool gone = false;
        for (const Node *up = held; up && !gone; up = up->parent)
            gone = up->dropped;
        to.append(gone ? QModelIndex() : createIndex(held->row, 0, held));
    }
    changePersistentIndexList(from, to);
    emit layoutChanged(parents);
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
    node->fill.reset();
    removeAll(node);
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
