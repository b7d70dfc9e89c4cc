// The overlay's pointer: which events it takes (the pill, the gutter beside
// a block) and which go on to the terminal, the hovered block and the pill.
#include "UI/Blocks/BlockOverlayView.h"

#include "Engine/Emulator.h"
#include "Terminal/OVIXTerminalView.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace ovix {

// --- pure decisions ----------------------------------------------------------------

namespace BlockPointer {

// Scales a logical point to device pixels and floors each axis; a scale below 1 counts as 1.
// Example: (10.6, 3.2) at scale 2 gives (21, 6), so a point on a cell's last fraction of a pixel
// stays in that cell.
QPoint pixels(const QPointF &point, int scale)
{
    const int s = std::max(1, scale);
    return {int(std::floor(point.x() * s)), int(std::floor(point.y() * s))};
}

// The gutter is the strip left of the cells, from pixel 0 up to but not including originX: with
// originX 16, x = 15 is in it and x = 16 is not. Zero rows means no blocks are laid out, so no
// point maps to one; otherwise the block is the one whose rows cover y.
std::optional<std::uint64_t> gutterBlock(QPoint pixel, const BlockViewport &viewport,
                                         const std::vector<BlockSpan> &spans)
{
    if (viewport.rows <= 0 || pixel.x() < 0 || pixel.x() >= viewport.originX)
        return std::nullopt;
    const std::optional<BlockSpan> span = BlockPillLayout::block(pixel.y(), viewport, spans);
    return span ? std::optional<std::uint64_t>(span->id) : std::nullopt;
}

// Decided in this order because the pill may lie over the gutter: the pill wins, then a gutter
// with a block beside it, then the terminal. The pill rectangle must be in the same logical
// coordinates as point.
Claim claim(const QPointF &point, const std::optional<QRectF> &pill, const BlockViewport &viewport,
            const std::vector<BlockSpan> &spans)
{
    if (pill && pill->contains(point))
        return Claim::pill;
    if (gutterBlock(pixels(point, viewport.scale), viewport, spans))
        return Claim::gutter;
    return Claim::terminal;
}

} // namespace BlockPointer

// --- hit testing -------------------------------------------------------------------

std::optional<std::uint64_t> BlockOverlayView::gutterBlock(const QPointF &point) const
{
    // Needs both a placement from an earlier pass and marked rows; before the first pass or after
    // clear every point belongs to the terminal.
    const std::optional<BlockViewport> viewport = currentViewport();
    if (!viewport || m_marks.rows <= 0)
        return std::nullopt;
    return BlockPointer::gutterBlock(BlockPointer::pixels(point, viewport->scale), *viewport, m_spans);
}

// Same order as BlockPointer::claim, but reads the pill widget's live visibility and geometry.
BlockPointer::Claim BlockOverlayView::claimAt(const QPointF &point) const
{
    if (m_pill->isVisible() && QRectF(m_pill->geometry()).contains(point))
        return BlockPointer::Claim::pill;
    return gutterBlock(point) ? BlockPointer::Claim::gutter : BlockPointer::Claim::terminal;
}

// Qt has no per-point hit test: the overlay lets the mouse through everywhere
// and stops doing so only while the pointer rests where it claims events, so
// the press that follows lands on the pill or the gutter.
void BlockOverlayView::updatePointerClaim()
{
    // The overlay claims only with a remembered pointer, while shown, over the pill or a gutter
    // block; setAttribute runs only when this differs from the current transparency.
    const bool claims = m_lastPointer && isVisible() && claimAt(*m_lastPointer) != BlockPointer::Claim::terminal;
    if (claims == !testAttribute(Qt::WA_TransparentForMouseEvents))
        return;
    setAttribute(Qt::WA_TransparentForMouseEvents, !claims);
}

// --- hover -------------------------------------------------------------------------

std::optional<std::uint64_t> BlockOverlayView::hoverTarget(int y, const BlockViewport &viewport,
                                                           TerminalSession &session) const
{
    // A program that reads the mouse gets the pointer to itself.
    if (OVIXTerminalView *view = session.terminalView()) {
        // Read under the emulator's reader; any mode but None means the running program tracks the
        // mouse, so no block is hovered and no pill appears.
        const engine::MouseMode mode =
            view->emulator().read([](const engine::ScreenReader &reader) { return reader.mouseMode(); });
        if (mode != engine::MouseMode::None)
            return std::nullopt;
    }
    // Otherwise the hovered block is the one whose rows cover y, in device pixels.
    const std::optional<BlockSpan> span = BlockPillLayout::block(y, viewport, m_spans);
    return span ? std::optional<std::uint64_t>(span->id) : std::nullopt;
}

// Hides the pill whenever blocks cannot be drawn. A point on the pill returns before the hover
// changes, since the pill may lie over rows of another block and would otherwise vanish as the
// pointer reaches it.
void BlockOverlayView::pointerMoved(const QPointF &point)
{
    TerminalSession *session = m_session.data();
    if (!session || !session->blocksEnabled() || session->isAlternateScreenActive() || !m_lastPlacement
        || m_marks.rows <= 0) {
        hidePill();
        return;
    }
    const BlockViewport viewport = viewportFor(*m_lastPlacement);
    if (m_pill->isVisible() && QRectF(m_pill->geometry()).contains(point))
        return; // the hover stays on the pill's block
    const QPoint pixel = BlockPointer::pixels(point, viewport.scale);
    // Right of the last cell column no block is hovered; the stored y and row are forgotten so
    // followPointer does not revive the hover on the next pass.
    if (pixel.x() >= viewport.originX + viewport.cellWidth * viewport.cols) {
        m_lastHoverY.reset();
        m_lastHoverRow.reset();
        if (m_hoveredBlock) {
            m_hoveredBlock.reset();
            refreshPill();
            setNeedsPass();
        }
        return;
    }
    // Kept so followPointer can recheck the hover after scrolling or folding moves rows under a
    // resting pointer.
    m_lastHoverY = pixel.y();
    const std::optional<BufferRow> row = viewport.row(pixel.y());
    // Same row as the last check means the same answer, so the mouse-mode read and the span lookup
    // are skipped.
    if (row == m_lastHoverRow)
        return;
    const std::optional<std::uint64_t> target = hoverTarget(pixel.y(), viewport, *session);
    m_lastHoverRow = row;
    if (target != m_hoveredBlock) {
        m_hoveredBlock = target;
        refreshPill();
        setNeedsPass();
    }
}

// With no pointer left to claim for, the overlay goes back to letting every event through.
void BlockOverlayView::pointerExited()
{
    m_lastPointer.reset();
    hidePill();
    updatePointerClaim();
}

// Runs on each pass, after new rows and folds are known, so the hover follows the content under a
// pointer that has not moved.
void BlockOverlayView::followPointer(const BlockViewport &viewport, TerminalSession &session)
{
    if (!m_hoveredBlock)
        return;
    // A pointer resting on the pill keeps its block while the block is on
    // screen, however a fold moved the rows the pointer was last over.
    if (m_lastPointer && m_pill->isVisible() && QRectF(m_pill->geometry()).contains(*m_lastPointer)) {
        const auto span = m_spansByID.constFind(*m_hoveredBlock);
        if (span != m_spansByID.cend() && span->lastRow >= viewport.topRow
            && viewport.isOnScreen(std::max(span->firstRow, viewport.topRow)))
            return;
    }
    // No stored y (the pointer left the cell area or the pill was hidden): the hover is dropped.
    if (!m_lastHoverY) {
        m_lastHoverRow.reset();
        m_hoveredBlock.reset();
        refreshPill();
        setNeedsPass();
        return;
    }
    // The hovered block stays while the row under the stored y is on screen and inside its span;
    // only otherwise is the row looked up again.
    const std::optional<BufferRow> row = viewport.row(*m_lastHoverY);
    const auto span = m_spansByID.constFind(*m_hoveredBlock);
    if (row && span != m_spansByID.cend() && viewport.isOnScreen(*row) && *row >= span->firstRow
        && *row <= span->lastRow)
        return;
    const std::optional<std::uint64_t> target = hoverTarget(*m_lastHoverY, viewport, session);
    m_lastHoverRow = row;
    if (target != m_hoveredBlock) {
        m_hoveredBlock = target;
        refreshPill();
        setNeedsPass();
    }
}

// --- the pill ----------------------------------------------------------------------

void BlockOverlayView::refreshPill()
{
    // The pill needs the hovered block both among the drawn spans and still in the tracker;
    // missing either hides it.
    TerminalSession *session = m_session.data();
    const auto span = m_hoveredBlock ? m_spansByID.constFind(*m_hoveredBlock) : m_spansByID.cend();
    const std::optional<Block> block =
        session && m_hoveredBlock ? session->blockTracker().block(*m_hoveredBlock) : std::nullopt;
    if (!session || !m_lastPlacement || m_marks.rows <= 0 || span == m_spansByID.cend() || !block) {
        m_pill->hide();
        m_pillModel.setBlockID(std::nullopt);
        updatePointerClaim();
        return;
    }
    m_pillModel.setBlockID(m_hoveredBlock);
    m_pillModel.setTokens(m_tokens);
    m_pillModel.setCanCopyCommand(block->command.has_value());
    // Output rows are lastRow - outputRow + 1; with outputRow 12 and lastRow 11 that is 0, so
    // copying output is offered only when the block has at least one output row.
    m_pillModel.setCanCopyOutput(span->lastRow - span->outputRow + 1 > 0);
    m_pillModel.setCanRerun(session->canRerun(block->id));
    m_pillModel.setCollapsed(session->collapsedBlockIDs().contains(block->id));

    const BlockViewport viewport = viewportFor(*m_lastPlacement);
    const PixelRect frame = BlockPillLayout::frame(*span, viewport);
    const int scale = viewport.scale;
    // The frame is in device pixels: the position is rounded, the size truncated. Example at scale
    // 2: x 301 gives lround(150.5) = 151, width 61 gives 30.
    const QRect geometry(int(std::lround(double(frame.x) / scale)), int(std::lround(double(frame.y) / scale)),
                         frame.width / scale, frame.height / scale);
    if (m_pill->geometry() != geometry)
        m_pill->setGeometry(geometry);
    // Raised when shown so it lies above the overlay's other children.
    if (m_pill->isHidden()) {
        m_pill->show();
        m_pill->raise();
    }
    // Showing or moving the pill changes what the resting pointer lies over, so the claim is
    // checked again.
    updatePointerClaim();
}

// A pass is requested only when a block was hovered, since the hovered block is part of the
// drawing's key.
void BlockOverlayView::hidePill()
{
    m_lastHoverRow.reset();
    m_lastHoverY.reset();
    if (m_hoveredBlock) {
        m_hoveredBlock.reset();
        setNeedsPass();
    }
    if (!m_pill->isHidden())
        m_pill->hide();
    m_pillModel.setBlockID(std::nullopt);
    updatePointerClaim();
}

// Each pill action goes through performAction as the accessibility action of the same name, so
// pill clicks and assistive actions share one path; a null session goes along as is.
void BlockOverlayView::performPillAction(BlockPillModel::Action action, std::uint64_t id)
{
    switch (action) {
    case BlockPillModel::Action::copyCommand:
        performAction(m_session.data(), id, BlockAccessibilityAction::copyCommand);
        break;
    case BlockPillModel::Action::copyOutput:
        performAction(m_session.data(), id, BlockAccessibilityAction::copyOutput);
        break;
    case BlockPillModel::Action::rerun:
        performAction(m_session.data(), id, BlockAccessibilityAction::rerun);
        break;
    case BlockPillModel::Action::toggleCollapse:
        performAction(m_session.data(), id, BlockAccessibilityAction::toggleCollapse);
        break;
    }
}

// --- events ------------------------------------------------------------------------

bool BlockOverlayView::selectInGutter(const QPointF &point, Qt::KeyboardModifiers modifiers)
{
    // Returns true for any gutter point with a block, even when the session is gone, so the press
    // is taken either way.
    const std::optional<std::uint64_t> block = gutterBlock(point);
    if (!block)
        return false;
    // Alt stands for the Option key: the output alone.
    if (TerminalSession *session = m_session.data())
        session->selectBlock(*block, modifiers.testFlag(Qt::AltModifier));
    // The pass runs at once rather than on the next frame, so the selection shows with the press.
    runPass();
    return true;
}

// Every pointer event of the overlay's window passes here, whichever widget
// gets it, so the overlay follows the pointer without taking its events.
bool BlockOverlayView::eventFilter(QObject *watched, QEvent *event)
{
    // Only moves, presses, double clicks and leaves matter; releases and all other events pass
    // untouched.
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Leave:
        break;
    default:
        return false;
    }
    auto *receiver = qobject_cast<QWidget *>(watched);
    // The filter is installed on the whole application, so widgets of other windows and hidden
    // overlays are ignored.
    if (!receiver || !isVisible() || receiver->window() != window())
        return false;
    if (event->type() == QEvent::Leave) {
        // Leaving one widget for another within the overlay is no exit.
        if (m_lastPointer && !rect().contains(mapFromGlobal(QCursor::pos())))
            pointerExited();
        return false;
    }
    // Moves never set consumed; only a gutter press or double click delivered to another widget
    // may be taken.
    bool consumed = false;
    watchPointer(receiver, static_cast<QMouseEvent *>(event), consumed);
    return consumed;
}

void BlockOverlayView::watchPointer(QWidget *receiver, QMouseEvent *event, bool &consumed)
{
    // The receiver may be any widget in the window, so the position goes through window
    // coordinates into the overlay's.
    const QPointF point = mapFrom(window(), receiver->mapTo(window(), event->position()));
    const bool inside = QRectF(rect()).contains(point);
    if (event->type() == QEvent::MouseMove) {
        if (event->buttons() != Qt::NoButton)
            return; // a drag belongs to whoever took its press
        if (!inside) {
            if (m_lastPointer)
                pointerExited();
            return;
        }
        // Stored before pointerMoved and the claim runs after it, because pointerMoved may show or
        // hide the pill and the claim must see the result.
        m_lastPointer = point;
        pointerMoved(point);
        updatePointerClaim();
        return;
    }
    // A press that reached another widget in the gutter (no move told the
    // overlay to claim it first) is still the gutter's.
    if (!inside || receiver == this || isAncestorOf(receiver) || event->button() != Qt::LeftButton)
        return;
    // Presses to the overlay or its children are left alone here, since they arrive through
    // mousePressEvent instead.
    consumed = selectInGutter(point, event->modifiers());
}

void BlockOverlayView::mousePressEvent(QMouseEvent *event)
{
    // A left press in a gutter selects its block; any other press the overlay got goes to the
    // widget below.
    if (event->button() == Qt::LeftButton && selectInGutter(event->position(), event->modifiers())) {
        event->accept();
        return;
    }
    forwardMouse(event);
}

void BlockOverlayView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A left double click in a gutter is accepted and goes no further, so it does not reach the
    // terminal.
    if (event->button() == Qt::LeftButton && gutterBlock(event->position())) {
        event->accept();
        return;
    }
    forwardMouse(event);
}

void BlockOverlayView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves are passed on only during the drag of a forwarded press.
    if (m_forwardTarget)
        forwardMouse(event);
}

void BlockOverlayView::mouseReleaseEvent(QMouseEvent *event)
{
    // The release still goes to the target and only then is the target forgotten, ending the
    // forwarded drag.
    if (m_forwardTarget)
        forwardMouse(event);
    m_forwardTarget = nullptr;
}

void BlockOverlayView::wheelEvent(QWheelEvent *event)
{
    // Scrolling over the pill or the gutter scrolls the terminal.
    TerminalSession *session = m_session.data();
    // Without a terminal view the wheel event is ignored and goes on to the parent.
    OVIXTerminalView *view = session ? session->terminalView() : nullptr;
    if (!view) {
        event->ignore();
        return;
    }
    const QPointF local = view->mapFrom(window(), mapTo(window(), event->position()));
    // A copy with the position in the terminal view's coordinates; every other field is carried
    // over.
    QWheelEvent forwarded(local, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                          event->modifiers(), event->phase(), event->inverted(), event->source());
    QCoreApplication::sendEvent(view, &forwarded);
    event->accept();
}

// A press the overlay got without claiming it (the pill went away under a
// resting pointer): it and its drag go to the widget below.
void BlockOverlayView::forwardMouse(QMouseEvent *event)
{
    // Made transparent first because childAt passes over widgets that let mouse events through, so
    // the lookup below finds the widget under the overlay rather than the overlay.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    const QPointF scene = mapTo(window(), event->position());
    // The target is chosen afresh on a press or double click, or when none is kept; moves and the
    // release reuse it so the whole drag goes to the widget that got the press.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick || !m_forwardTarget)
        m_forwardTarget = window()->childAt(scene.toPoint());
    QWidget *target = m_forwardTarget ? m_forwardTarget.data() : nullptr;
    // If the lookup still lands on the overlay or one of its children there is nowhere to send the
    // event.
    if (!target || target == this || isAncestorOf(target)) {
        m_forwardTarget = nullptr;
        event->ignore();
        return;
    }
    // Local position in the target, scene position in window coordinates, the rest as received.
    QMouseEvent forwarded(event->type(), target->mapFrom(window(), scene), scene, event->globalPosition(),
                          event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
    QCoreApplication::sendEvent(target, &forwarded);
    event->accept();
}

} // namespace ovix
