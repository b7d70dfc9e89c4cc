#pragma once

#include "Explorer/ExplorerDirectory.h"
#include "Explorer/ExplorerEntry.h"
#include "Support/Cancellation.h"

#include <QAbstractItemModel>

#include <cstdint>
#include <memory>
#include <vector>

namespace ovix {

// The local explorer's tree: the panel's folder loader gives the top rows,
// and every expanded folder owns a loader of its own whose state gives the
// rows below it (its items, or one line saying it is busy, empty or failed).
// Rows exist only under expanded folders. A re-read keeps the rows whose
// path is still listed, with their own expanded state; collapsing drops the
// folder's loader and everything below it.
//
// A big listing goes in over several turns of the event loop, at most
// `kRowsPerStep` rows a turn, so the window answers while it fills; which
// rows a big re-read keeps is worked out on a worker, and rows let go in
// bulk are freed there too.
//
// Main thread only, like the loaders it owns; the workers get copies of
// listings (shared, never written) and hand their answer back through the
// event loop, dropped when a newer listing came meanwhile.
class ExplorerTreeModel final : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum class NodeKind : std::uint8_t { item, busy, empty, error };
    enum Role { kindRole = Qt::UserRole + 1, depthRole, expandedRole };
    static constexpr int kRowsPerStep = 2000;

    // `root` is the panel's loader; it outlives the model.
    explicit ExplorerTreeModel(ExplorerDirectory &root, QObject *parent = nullptr);
    ~ExplorerTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Rows below a row only while it is an expanded folder: the view then
    // asks no other row for its children when it lays out many.
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    NodeKind kind(const QModelIndex &index) const;
    // The item of an item row; the folder of a busy, empty or error line.
    const ExplorerEntry *entry(const QModelIndex &index) const;
    int depth(const QModelIndex &index) const;
    bool isExpanded(const QModelIndex &index) const;
    // The loader of an expanded folder row; none otherwise.
    ExplorerDirectory *loader(const QModelIndex &index) const;
    // The row of `path` among the rows now present; invalid when absent.
    QModelIndex find(const QString &path) const;

    // Opens a folder row in place: a fresh loader, read at once.
    void expand(const QModelIndex &index);
    // Drops the row's loader and every row below it.
    void collapse(const QModelIndex &index);
    // Reads the folder of an error line again, even when loaded.
    void retry(const QModelIndex &index);
    // Every expanded folder reads itself again with the new setting; the
    // rows stay until the new listings come.
    void setShowHidden(bool showHidden);
    bool showHidden() const { return m_showHidden; }
    // A listing is still going in.
    bool filling() const { return m_fills > 0; }

    // The folders' reader; the seam tests replace. Loaders made from now on
    // take it.
    ExplorerDirectory::Reader reader;

signals:
    // A row was collapsed or dropped by the model, or expanded: the view
    // follows.
    void expansionChanged(const QModelIndex &index, bool expanded);

private:
    struct Node;
    struct Fill;
    struct Plan;
    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(Node *node) const;
    ExplorerDirectory *loaderOf(const Node *node) const;
    void watch(Node *node, ExplorerDirectory &loader);
    void sync(Node *node);
    struct Wanted {
        NodeKind kind;
        const ExplorerEntry *entry = nullptr;
    };
    void applyChange(Node *node, const std::vector<Wanted> &wanted);
    void startLoad(Node *node);
    void removeAll(Node *node);
    void forgetShown(Node *node);
    void fillAll(Node *node, const QList<ExplorerEntry> &listing);
    void compareLater(Node *node, const QList<ExplorerEntry> &listing);
    void applyPlan(const std::weak_ptr<Fill> &weak, const Plan &plan);
    void step(const std::shared_ptr<Fill> &fill);
    void renumber(Node *node, size_t from);
    // Frees rows let go; those without loaders on a worker when many.
    static void discard(std::vector<std::unique_ptr<Node>> nodes);

    ExplorerDirectory &m_root;
    std::unique_ptr<Node> m_top;
    bool m_showHidden = false;
    int m_fills = 0;
};

} // namespace ovix
