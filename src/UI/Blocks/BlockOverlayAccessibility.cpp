// The overlay's blocks in the accessibility tree, with their actions.
#include "UI/Blocks/BlockOverlayAccessibility.h"

#include <QWindow>

#include <algorithm>

namespace ovix {

namespace {

// Qt calls the factory for objects that need an interface; returning null for other objects leaves
// them to the remaining factories.
QAccessibleInterface *overlayFactory(const QString &, QObject *object)
{
    if (auto *overlay = qobject_cast<BlockOverlayView *>(object))
        return new BlockOverlayAccessible(overlay);
    return nullptr;
}

} // namespace

void installBlockOverlayAccessibility()
{
    // The static initializer runs once, so repeated calls install the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(overlayFactory);
        return true;
    }();
    (void)installed;
}

// --- one block -----------------------------------------------------------------------

BlockAccessibleElement::BlockAccessibleElement(BlockOverlayView *overlay, std::uint64_t block)
    : m_overlay(overlay), m_block(block)
{
}

// Each refresh replaces all four values; the element keeps no pointer into the scene.
void BlockAccessibleElement::update(const QString &label, const QRect &frame, TerminalSession *session,
                                    std::vector<BlockAccessibilityEntry> entries)
{
    m_label = label;
    m_frame = frame;
    m_session = session;
    m_entries = std::move(entries);
}

bool BlockAccessibleElement::perform(const QString &name)
{
    // Actions are matched by their spoken name, and the first match wins.
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&name](const BlockAccessibilityEntry &e) { return e.name == name; });
    if (entry == m_entries.end())
        return false;
    // data() is null once the session is gone, and performAction then returns false.
    return BlockOverlayView::performAction(m_session.data(), m_block, entry->action);
}

QWindow *BlockAccessibleElement::window() const
{
    // Null once the overlay has been destroyed.
    return m_overlay ? m_overlay->window()->windowHandle() : nullptr;
}

QAccessibleInterface *BlockAccessibleElement::parent() const
{
    return m_overlay ? QAccessible::queryAccessibleInterface(m_overlay.data()) : nullptr;
}

QString BlockAccessibleElement::text(QAccessible::Text type) const
{
    // Only the name is exposed; every other text type is empty.
    return type == QAccessible::Name ? m_label : QString();
}

QRect BlockAccessibleElement::rect() const
{
    if (!m_overlay)
        return {};
    // m_frame is in overlay coordinates, and screen readers expect global ones.
    return QRect(m_overlay->mapToGlobal(m_frame.topLeft()), m_frame.size());
}

void *BlockAccessibleElement::interface_cast(QAccessible::InterfaceType type)
{
    // The action interface is the only one offered; other types get null.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList BlockAccessibleElement::actionNames() const
{
    QStringList names;
    for (const BlockAccessibilityEntry &entry : m_entries)
        names << entry.name;
    return names;
}

// --- the overlay ---------------------------------------------------------------------

BlockOverlayAccessible::BlockOverlayAccessible(BlockOverlayView *overlay)
    : QAccessibleWidget(overlay, QAccessible::Grouping)
{
}

BlockOverlayView *BlockOverlayAccessible::overlay() const
{
    // widget() is the overlay given to the constructor.
    return static_cast<BlockOverlayView *>(widget());
}

QString BlockOverlayAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Name)
        return QStringLiteral("Blocos de comando");
    return QAccessibleWidget::text(type);
}

std::vector<QAccessibleInterface *> BlockOverlayAccessible::children() const
{
    std::vector<QAccessibleInterface *> result;
    BlockOverlayView *view = overlay();
    if (!view)
        return result;
    // Order: blocks in scene order, then the pill while it is visible.
    for (BlockAccessibleElement *element : view->accessibilityChildren())
        result.push_back(element);
    if (view->pillView() && view->pillView()->isVisible())
        result.push_back(QAccessible::queryAccessibleInterface(view->pillView()));
    return result;
}

int BlockOverlayAccessible::childCount() const
{
    // childCount, child and indexOfChild each rebuild the list, so indices agree only while the
    // scene stays unchanged between calls.
    return int(children().size());
}

QAccessibleInterface *BlockOverlayAccessible::child(int index) const
{
    const std::vector<QAccessibleInterface *> all = children();
    return index >= 0 && index < int(all.size()) ? all[std::size_t(index)] : nullptr;
}

int BlockOverlayAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const std::vector<QAccessibleInterface *> all = children();
    const auto found = std::find(all.begin(), all.end(), child);
    return found == all.end() ? -1 : int(found - all.begin());
}

QAccessibleInterface *BlockOverlayAccessible::childAt(int x, int y) const
{
    // The first child whose global rectangle contains the point wins.
    for (QAccessibleInterface *child : children()) {
        if (child && child->rect().contains(x, y))
            return child;
    }
    return nullptr;
}

// --- the overlay's side ----------------------------------------------------------------

std::vector<BlockAccessibilityEntry> BlockOverlayView::customActions(std::uint64_t id) const
{
    TerminalSession *session = m_session.data();
    // No session or an unknown id gives no actions.
    const std::optional<Block> block = session ? session->blockTracker().block(id) : std::nullopt;
    if (!block)
        return {};
    std::vector<BlockAccessibilityEntry> entries;
    if (block->command)
        entries.push_back({BlockAccessibilityAction::copyCommand, QStringLiteral("Copiar comando")});
    // Example: outputRow 5 and lastRow 4 give 0 rows, so a block without output offers no copy.
    if (const auto span = m_spansByID.constFind(id);
        span != m_spansByID.cend() && span->lastRow - span->outputRow + 1 > 0)
        entries.push_back({BlockAccessibilityAction::copyOutput, QStringLiteral("Copiar saída")});
    // The label follows the current collapsed state and is recomputed on every refresh.
    entries.push_back({BlockAccessibilityAction::toggleCollapse, session->collapsedBlockIDs().contains(id)
                                                                     ? QStringLiteral("Expandir a saída")
                                                                     : QStringLiteral("Ocultar a saída")});
    if (session->canRerun(id))
        entries.push_back({BlockAccessibilityAction::rerun, QStringLiteral("Reexecutar na pasta atual")});
    entries.push_back({BlockAccessibilityAction::select, QStringLiteral("Selecionar bloco")});
    entries.push_back({BlockAccessibilityAction::search, QStringLiteral("Buscar neste bloco")});
    return entries;
}

bool BlockOverlayView::performAction(TerminalSession *session, std::uint64_t id, BlockAccessibilityAction action)
{
    if (!session)
        return false;
    switch (action) {
    case BlockAccessibilityAction::copyCommand:
        session->copyCommand(id);
        break;
    case BlockAccessibilityAction::copyOutput:
        session->copyOutput(id);
        break;
    case BlockAccessibilityAction::toggleCollapse:
        session->toggleCollapse(id);
        break;
    case BlockAccessibilityAction::rerun: {
        // Checked again: the prompt may have gone since the action was offered.
        if (!session->canRerun(id))
            break;
        const std::optional<Block> block = session->blockTracker().block(id);
        if (block && block->command && session->blockRerun)
            session->blockRerun(*block->command);
        break;
    }
    case BlockAccessibilityAction::select:
        session->selectBlock(id, false);
        break;
    case BlockAccessibilityAction::search:
        session->searchInBlock(id);
        break;
    }
    // True for any action once a session exists, even when a rerun was refused.
    return true;
}

std::vector<BlockAccessibleElement *> BlockOverlayView::accessibilityChildren() const
{
    std::vector<BlockAccessibleElement *> children;
    // Items whose element has not been created by refreshAccessibility yet are skipped.
    for (const BlockSceneItem &item : m_scene.items) {
        if (BlockAccessibleElement *element = accessibilityElement(item.id))
            children.push_back(element);
    }
    return children;
}

BlockAccessibleElement *BlockOverlayView::accessibilityElement(std::uint64_t id) const
{
    const auto found = m_accessibilityElements.find(id);
    return found == m_accessibilityElements.end() ? nullptr : found->second;
}

void BlockOverlayView::refreshAccessibility(int scale)
{
    // The scale is at least 1, so the division never uses zero. Bounds at scale 2, x 200, give
    // 100.
    const int s = std::max(1, scale);
    for (const BlockSceneItem &item : m_scene.items) {
        // operator[] inserts a null slot for a new id, which is filled just below.
        BlockAccessibleElement *&element = m_accessibilityElements[item.id];
        if (!element) {
            element = new BlockAccessibleElement(this, item.id);
            // The registry takes the element, and its id is what the drop functions use to delete
            // it.
            element->setID(QAccessible::registerAccessibleInterface(element));
        }
        const QRectF frame(double(item.bounds.x) / s, double(item.bounds.y) / s, double(item.bounds.width) / s,
                           double(item.bounds.height) / s);
        // toAlignedRect rounds outward: 101/2 = 50.5 becomes a rectangle covering pixels 50 to 51.
        element->update(item.accessibilityLabel, frame.toAlignedRect(), m_session.data(), customActions(item.id));
    }
}

void BlockOverlayView::dropAccessibilityElement(std::uint64_t id)
{
    const auto found = m_accessibilityElements.find(id);
    if (found == m_accessibilityElements.end())
        return;
    // Deleting through the registry destroys the element, so the map entry is erased straight
    // after.
    QAccessible::deleteAccessibleInterface(found->second->id());
    m_accessibilityElements.erase(found);
}

void BlockOverlayView::dropAllAccessibilityElements()
{
    // Each registered element is deleted before the map is cleared.
    for (const auto &[id, element] : m_accessibilityElements)
        QAccessible::deleteAccessibleInterface(element->id());
    m_accessibilityElements.clear();
}

} // namespace ovix
