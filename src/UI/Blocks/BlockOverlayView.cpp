/*
 * Draws block decorations (bands, separators, gutter bars, covers, notes and chips) over the
 * terminal view as a translucent child widget. Every change reaches setNeedsPass, which allows at
 * most one runPass per 16 ms frame. runPass reads the tracker and the emulator's marks into a
 * PassKey and stops when it equals the last one; otherwise it rebuilds spans, frames and a
 * BlockScene. apply then compares the scene with the per-block slots and repaints only the changed
 * regions. A coarse timer fades the gutters of pulsing blocks, and the pill and accessibility
 * elements follow each applied scene.
 */
#include "UI/Blocks/BlockOverlayView.h"

#include "Blocks/BlockTextReader.h"
#include "Platform/Appearance.h"
#include "Platform/TextSize.h"
#include "Support/MainThread.h"
#include "Terminal/OVIXTerminalView.h"
#include "Theme/ThemeStore.h"
#include "UI/Blocks/BlockOverlayAccessibility.h"
#include "UI/ThemeScope.h"

#include <QApplication>
#include <QDir>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace ovix {

namespace {

// One frame at 60 Hz.
constexpr qint64 kFrameMilliseconds = 16;

// Chips, notes and cover texts share one small font.
const QFont &chipFont()
{
    // Built once, at the first call; later changes to the application font do not reach it.
    static const QFont font = [] {
        QFont f = TextSize::sized(QApplication::font(), 11);
        return f;
    }();
    return font;
}

// Past this many entries the chip width cache is emptied whole.
constexpr int kChipWidthCacheLimit = 512;
constexpr int kPulsePeriodMs = 1200; // 0.6 s down to 0.45 and 0.6 s back
// 40 ms, that is 25 frames a second.
constexpr int kPulseFrameMs = 40;
// The lowest factor the pulse applies to a gutter's alpha.
constexpr double kPulseLowest = 0.45;

QColor qColor(const BlockColor &color)
{
    QColor result = toQColor(color.color);
    // setAlphaF takes 0 to 1, so the stored alpha is clamped to that range first.
    result.setAlphaF(std::clamp(color.alpha, 0.0, 1.0));
    return result;
}

QRectF logical(const PixelRect &rect, int scale)
{
    // Each field is divided by the scale: (3, 5, 7, 9) at scale 2 gives (1.5, 2.5, 3.5, 4.5).
    return QRectF(double(rect.x) / scale, double(rect.y) / scale, double(rect.width) / scale,
                  double(rect.height) / scale);
}

// Anything under a whole device pixel in either direction is not drawn.
bool isDrawable(const PixelRect &rect) { return rect.width >= 1 && rect.height >= 1; }

// Bounding box of the non-empty rects so far; any tells whether into holds one yet, so the first
// is copied rather than merged with whatever into held. Example: (0,0,4,4) then (10,2,2,2) gives
// (0,0,12,4).
void unite(PixelRect &into, const PixelRect &rect, bool &any)
{
    if (rect.width <= 0 || rect.height <= 0)
        return;
    if (!any) {
        into = rect;
        any = true;
        return;
    }
    const int left = std::min(into.x, rect.x);
    const int top = std::min(into.y, rect.y);
    const int right = std::max(into.x + into.width, rect.x + rect.width);
    const int bottom = std::max(into.y + into.height, rect.y + rect.height);
    into = {left, top, right - left, bottom - top};
}

} // namespace

// --- creation ----------------------------------------------------------------------

bool BlockOverlayView::reducedMotionByDefault()
{
    return Appearance::reduceMotion();
}

BlockOverlayView::BlockOverlayView(TerminalSession *session, ThemeStore *themeStore, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_homeDirectory(QDir::homePath())
    , m_tokens(themeStore ? themeStore->tokens() : ThemeTokens::fallback())
    , m_palette(m_tokens)
{
    // Transparent by default; updatePointerClaim lifts this only while the pointer rests on the
    // pill or a gutter.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Only drawn parts cover the terminal; the rest of the widget shows what lies below.
    setAttribute(Qt::WA_TranslucentBackground);
    // Tracking delivers moves without a pressed button to the overlay once it takes mouse events.
    setMouseTracking(true);
    // Keeps keyboard focus with the terminal.
    setFocusPolicy(Qt::NoFocus);
    // Before anything makes Qt build the overlay's accessible interface.
    installBlockOverlayAccessibility();
    setAccessibleName(QStringLiteral("Blocos de comando"));
    // The desktop's animation switch may change while the overlay lives.
    connect(&Appearance::Monitor::shared(), &Appearance::Monitor::changed, this, [this] { setNeedsPass(); });

    // The session gets three callbacks: the first runs a pass at once, the other two ask for one;
    // each checks the QPointer, as the session may call after the overlay is destroyed.
    if (session) {
        const QPointer<BlockOverlayView> self(this);
        session->attachOverlay(
            this,
            [self] {
                if (self)
                    self->runPass();
            },
            [self] {
                if (self)
                    self->setNeedsPass();
            },
            [self] {
                if (self)
                    self->setNeedsPass();
            });
    }

    m_pillModel.setTokens(m_tokens);
    // The pill's action callback checks the same kind of QPointer before reaching the overlay.
    m_pillModel.perform = [self = QPointer<BlockOverlayView>(this)](BlockPillModel::Action action,
                                                                   std::uint64_t id) {
        if (self)
            self->performPillAction(action, id);
    };
    // The pill is a child of the overlay, starts at its fixed size and stays hidden until a block
    // is hovered.
    m_pill = new BlockPillView(&m_pillModel, this);
    m_pill->setGeometry(0, 0, BlockPillView::kWidth, BlockPillView::kHeight);
    m_pill->hide();

    // The pulse is slow: 25 frames a second show it about as smoothly as
    // the animation clock's 60, and each frame costs a round trip to the
    // display server however small the region.
    m_pulse.setInterval(kPulseFrameMs);
    m_pulse.setTimerType(Qt::CoarseTimer);
    connect(&m_pulse, &QTimer::timeout, this, [this] {
        // Down and back up within one period, easing in and out each way.
        const double t = double(m_pulseClock.elapsed() % kPulsePeriodMs) / kPulsePeriodMs;
        const double leg = t < 0.5 ? t * 2 : (1 - t) * 2;
        m_pulseOpacity = 1.0 - (1.0 - kPulseLowest) * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(leg);
        // Only the gutters of pulsing blocks are repainted, each widened by a pixel for the
        // antialiased edge.
        QRegion gutters;
        for (const auto &[id, slot] : m_slots) {
            if (slot.pulsing)
                gutters += logical(slot.item.gutter.rect, m_appliedScale).toAlignedRect().adjusted(-1, -1, 1, 1);
        }
        if (!gutters.isEmpty())
            update(gutters);
    });

    // The theme store then calls applyTheme when the theme changes.
    if (themeStore)
        themeStore->registerApplier(this);
    // Application-wide, so pointer events for any widget in the window reach eventFilter.
    qApp->installEventFilter(this);
}

BlockOverlayView::~BlockOverlayView()
{
    if (qApp)
        qApp->removeEventFilter(this);
    // Accessibility elements are dropped before the overlay they point at goes away.
    dropAllAccessibilityElements();
    // Detaches only while still the session's overlay, so one that has taken over is left
    // attached.
    if (m_session && m_session->overlayOwner() == this)
        m_session->detachOverlay(this);
}

void BlockOverlayView::clearSession()
{
    // Forgets the session without detaching; passes after this return at once.
    m_session = nullptr;
}

// --- passes ------------------------------------------------------------------------

void BlockOverlayView::setNeedsPass()
{
    // The pending flag makes every request before the pass runs share it. Example: drawn 10 ms ago
    // schedules the pass in 6 ms; never drawn counts as 16 ms ago and posts it at once.
    if (m_passPending)
        return;
    m_passPending = true;
    // However fast output arrives, at most one drawing pass per frame.
    const auto runIfPending = [this] {
        // runPass may be called directly before the timer fires and clears the flag, so the
        // scheduled run then does nothing.
        if (m_passPending)
            runPass();
    };
    const qint64 since = m_lastDrawn.isValid() ? m_lastDrawn.elapsed() : kFrameMilliseconds;
    if (since >= kFrameMilliseconds)
        postTo(this, runIfPending);
    else
        QTimer::singleShot(int(kFrameMilliseconds - since), this, runIfPending);
}

void BlockOverlayView::runPass()
{
    // Cleared first, so a request made during the pass schedules another.
    m_passPending = false;
    TerminalSession *session = m_session.data();
    if (!session)
        return;
    const BlockTracker &tracker = session->blockTracker();
    // With nothing to draw the overlay hides and clears, and clear also forgets the cached
    // revisions so the next shown pass reads the marks anew.
    if (!session->blocksEnabled() || session->isAlternateScreenActive() || tracker.blocks().isEmpty()) {
        hide();
        clear();
        updatePointerClaim();
        return;
    }
    // placementProvider is asked first and defaultPlacement is the fallback; with neither the pass
    // ends and the last drawing stays.
    std::optional<Placement> placement = placementProvider ? placementProvider() : std::nullopt;
    if (!placement)
        placement = defaultPlacement();
    OVIXTerminalView *view = session->terminalView();
    if (!placement || !view)
        return;
    // Read before the buffer: a write landing meanwhile moves it again, and
    // the next pass reads once more.
    const std::uint64_t bufferRevision = view->bufferRevision();
    BlockMarkScan numbers = BlockReads::readBlockNumbers(view->emulator());
    const engine::ViewLayout layout = view->viewLayout();
    // The engine may have switched screens before the session hears of it.
    if (numbers.alternateScreen) {
        hide();
        clear();
        updatePointerClaim();
        return;
    }
    m_lastPlacement = placement;
    if (isHidden())
        show();

    const bool motionReduced = reduceMotion ? reduceMotion() : false;
    const bool notesShown = showsAgentNotes ? showsAgentNotes() : false;

    // The key holds every input of the drawing, so a key equal to the last one means the drawing
    // would not change.
    PassKey key;
    key.numbers = numbers;
    key.trackerRevision = tracker.revision();
    key.placement = *placement;
    key.palette = m_palette;
    key.focused = session->focusedBlockID();
    key.hovered = m_hoveredBlock;
    key.collapsed = session->collapsedBlockIDs();
    key.search = session->blockSearchSummary();
    if (notesShown)
        key.agentNotes = session->agentNotes();
    key.reduceMotion = motionReduced;
    key.topRow = BufferRow(layout.topLine());
    for (const engine::LineFold &fold : layout.folds())
        key.folds.push_back({BufferRow(fold.first), BufferRow(fold.last)});
    // The marks change only with the buffer: unless it was written since
    // they were read, the copy kept is theirs.
    if (m_marksBufferRevision != bufferRevision || !m_marksRevision) {
        BlockMarkSet marks = BlockReads::readBlockMarks(view->emulator());
        ++m_markReads;
        m_marksBufferRevision = bufferRevision;
        // Marks with the same revision as the kept ones leave the column cache and spans in place;
        // new marks empty the cache, force the spans to be rebuilt and let the session prune
        // blocks against them.
        if (m_marksRevision != marks.revision) {
            m_marks = std::move(marks);
            m_marksRevision = m_marks.revision;
            m_usedColumns.clear();
            m_spansTrackerRevision.reset();
            session->pruneBlocks(m_marks);
        }
    }
    // The fresh numbers go into the kept marks, and the key carries the marks' revision so a new
    // mark set always changes it.
    m_marks.takeNumbers(numbers);
    key.numbers.revision = *m_marksRevision;
    // While the newest block stops short of the cursor, the cursor alone
    // cannot change the drawing.
    if (!m_spansEndAtCursor && m_lastKey)
        key.numbers.cursorRow = m_lastKey->numbers.cursorRow;
    if (m_lastKey == key)
        return;
    m_lastKey = key;
    m_topRow = key.topRow;
    m_folds = key.folds;
    ++m_drawnPasses;
    // Restarted only when a pass actually draws, so setNeedsPass spaces frames from the last real
    // change.
    m_lastDrawn.start();

    const std::pair<BufferRow, BufferRow> spanNumbers{m_marks.cursorRow, m_marks.lineCount};
    // Spans depend on the tracker's revision and on the marks' cursor row and line count, and are
    // rebuilt only when one of them moves.
    if (m_spansTrackerRevision != tracker.revision() || m_spansNumbers != spanNumbers) {
        m_spans = BlockGeometry::spans(tracker.blocks(), m_marks);
        m_spansByID.clear();
        for (const BlockSpan &span : m_spans)
            m_spansByID.insert(span.id, span);
        m_spansTrackerRevision = tracker.revision();
        m_spansNumbers = spanNumbers;
        // True when the marks hold no boundary after the newest span's first row, so that span
        // runs to the cursor and a cursor move must change the key.
        m_spansEndAtCursor = !m_spans.empty() && !m_marks.nextBoundary(m_spans.back().firstRow);
    }

    const BlockViewport viewport = viewportFor(*placement);
    // Done before the scene is built, so the hovered block drawn matches the rows now under the
    // pointer.
    followPointer(viewport, *session);
    const std::vector<BlockFrame> frames = viewport.frames(m_spans);
    // Filled before the scene is made, because context.usedColumns reads this cache.
    loadUsedColumns(frames, viewport, *session);

    BlockSceneContext context;
    context.palette = m_palette;
    context.viewport = viewport;
    for (const Block &block : tracker.blocks())
        context.blocks.insert(block.id, block);
    if (!tracker.blocks().isEmpty())
        context.lastBlock = tracker.blocks().back().id;
    context.focused = session->focusedBlockID();
    context.hovered = m_hoveredBlock;
    context.collapsed = session->collapsedBlockIDs();
    context.search = session->blockSearchSummary();
    context.agentNotes = session->agentNotes();
    context.showsAgentNotes = notesShown;
    context.home = m_homeDirectory;
    // A row missing from the cache counts as 0 used columns.
    context.usedColumns = [this](BufferRow row) {
        const auto found = m_usedColumns.find(row);
        return found == m_usedColumns.end() ? 0 : found->second;
    };
    const int scale = placement->scale;
    context.textWidth = [this, scale](const QString &text) { return chipWidth(text, scale); };
    const QFontMetricsF metrics(chipFont());
    // One line of chip text in device pixels, rounded up.
    context.textHeight = int(std::ceil((metrics.ascent() + metrics.descent() + metrics.leading()) * scale));

    apply(BlockScene::make(frames, m_spansByID, context), scale, motionReduced);
    // Refreshed after the scene, so the pill's frame follows its span to where it now lies.
    if (m_hoveredBlock)
        refreshPill();
}

void BlockOverlayView::clear()
{
    // Every cached revision is dropped, so the next pass reads the marks and rebuilds the spans.
    m_lastKey.reset();
    m_marksRevision.reset();
    m_marksBufferRevision.reset();
    m_spans.clear();
    m_spansByID.clear();
    // Set so that cursor moves count in the first key after clearing.
    m_spansEndAtCursor = true;
    // An empty scene drops every slot and accessibility element and repaints their areas; it runs
    // only when something is drawn.
    if (!m_scene.items.empty())
        apply(BlockScene{}, 1, true);
}

std::optional<BlockOverlayView::Placement> BlockOverlayView::defaultPlacement() const
{
    // A widget is in a window once it has a parent; the terminal view must lie
    // under the same parent for its cells to be found here.
    QWidget *host = parentWidget();
    TerminalSession *session = m_session.data();
    OVIXTerminalView *view = session ? session->terminalView() : nullptr;
    if (!host || !view || !host->isAncestorOf(view))
        return std::nullopt;
    const QSize cell = view->cellSize();
    if (cell.width() <= 0 || cell.height() <= 0)
        return std::nullopt;
    Placement placement;
    // Ratio rounded, at least 1. Example: ratio 1.5 gives 2; a view at (8, 30) in overlay
    // coordinates gives origin (16, 60); a 9 × 18 cell gives 18 × 36 device pixels.
    placement.scale = std::max(1, int(std::lround(devicePixelRatioF())));
    const QPoint origin = mapFrom(window(), view->mapTo(window(), QPoint(0, 0)));
    placement.originX = origin.x() * placement.scale;
    placement.originY = origin.y() * placement.scale;
    placement.cellWidth = cell.width() * placement.scale;
    placement.cellHeight = cell.height() * placement.scale;
    return placement;
}

// Joins the placement with the last read marks, top row and folds; before marks are read cols and
// rows come from the cleared marks.
BlockViewport BlockOverlayView::viewportFor(const Placement &placement) const
{
    BlockViewport viewport;
    viewport.scale = std::max(1, placement.scale);
    viewport.cellWidth = placement.cellWidth;
    viewport.cellHeight = placement.cellHeight;
    viewport.originX = placement.originX;
    viewport.originY = placement.originY;
    viewport.cols = m_marks.cols;
    viewport.rows = m_marks.rows;
    viewport.topRow = m_topRow;
    viewport.folds = m_folds;
    return viewport;
}

std::optional<BlockViewport> BlockOverlayView::currentViewport() const
{
    if (!m_lastPlacement)
        return std::nullopt;
    return viewportFor(*m_lastPlacement);
}

// For each drawn block the wanted row is the one just above its output, skipped when that row is
// outside the block, off screen, or the block is cut at the top. Rows cached or already listed are
// skipped, and the rest are read in one batch.
void BlockOverlayView::loadUsedColumns(const std::vector<BlockFrame> &frames, const BlockViewport &viewport,
                                       TerminalSession &session)
{
    std::vector<BufferRow> wanted;
    for (const BlockFrame &frame : frames) {
        const auto found = m_spansByID.constFind(frame.id);
        if (found == m_spansByID.cend() || found->truncatedTop)
            continue;
        const BufferRow row = found->outputRow - 1;
        if (row < found->firstRow || !viewport.isOnScreen(row))
            continue;
        if (m_usedColumns.contains(row) || std::find(wanted.begin(), wanted.end(), row) != wanted.end())
            continue;
        wanted.push_back(row);
    }
    if (wanted.empty() || !session.terminalView())
        return;
    for (const auto &[row, length] : BlockReads::trimmedLengths(session.terminalView()->emulator(), wanted))
        m_usedColumns[row] = length;
}

int BlockOverlayView::chipWidth(const QString &text, int scale)
{
    // Widths are cached per text for one scale; a new scale empties the cache.
    if (scale != m_chipWidthScale) {
        m_chipWidths.clear();
        m_chipWidthScale = scale;
    }
    if (const auto found = m_chipWidths.constFind(text); found != m_chipWidths.cend())
        return *found;
    // Advance in device pixels rounded up: 23.2 at scale 2 gives 47.
    const int width = int(std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(text) * scale));
    // At the limit the whole cache is emptied rather than one entry evicted.
    if (m_chipWidths.size() >= kChipWidthCacheLimit)
        m_chipWidths.clear();
    m_chipWidths.insert(text, width);
    return width;
}

// --- applying a scene ----------------------------------------------------------------

QRect BlockOverlayView::logicalExtent(const BlockSceneItem &item, int scale) const
{
    // Union of every part of the item, converted to logical pixels and widened by one on each side
    // for antialiased edges; an item with no parts gives an empty rect that adds nothing to a
    // region.
    PixelRect extent;
    bool any = false;
    unite(extent, item.bounds, any);
    unite(extent, item.gutter.rect, any);
    if (item.band)
        unite(extent, item.band->rect, any);
    if (item.separator)
        unite(extent, item.separator->rect, any);
    if (item.cover) {
        unite(extent, item.cover->rect, any);
        unite(extent, item.cover->textRect, any);
    }
    if (item.note)
        unite(extent, item.note->rect, any);
    for (const BlockChipSpec &chip : item.chips)
        unite(extent, chip.rect, any);
    if (!any)
        return {};
    return logical(extent, scale).toAlignedRect().adjusted(-1, -1, 1, 1);
}

void BlockOverlayView::apply(const BlockScene &scene, int scale, bool reduceMotion)
{
    QRegion dirty;
    // A new scale makes every slot repaint, since all its parts move in logical pixels.
    const bool rescaled = scale != m_appliedScale;
    m_scene = scene;

    // Blocks that left the scene give their room back.
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        const bool kept = std::any_of(scene.items.begin(), scene.items.end(),
                                      [&](const BlockSceneItem &item) { return item.id == it->first; });
        if (kept) {
            ++it;
            continue;
        }
        // A removed block's area is repainted at the scale it was drawn with.
        dirty += logicalExtent(it->second.item, m_appliedScale);
        dropAccessibilityElement(it->first);
        it = m_slots.erase(it);
    }

    for (const BlockSceneItem &item : scene.items) {
        auto [it, made] = m_slots.try_emplace(item.id);
        Slot &slot = it->second;
        // A changed item repaints both its old area at the old scale and its new one at the new
        // scale.
        if (made || rescaled || !(slot.item == item)) {
            if (!made)
                dirty += logicalExtent(slot.item, m_appliedScale);
            dirty += logicalExtent(item, scale);
            slot.item = item;
        }
        // Reduced motion turns the pulse off; a change of pulsing repaints the gutter at full or
        // pulsed alpha.
        const bool pulses = !reduceMotion && item.gutter.pulses;
        if (pulses != slot.pulsing) {
            slot.pulsing = pulses;
            dirty += logicalExtent(item, scale);
        }
    }
    m_appliedScale = scale;
    // Runs after m_appliedScale is set, since the pulse timer computes gutter areas from it.
    updatePulse();

    // Runs when there are items, or elements left from an earlier scene to drop.
    if (!scene.items.empty() || !m_accessibilityElements.empty())
        refreshAccessibility(scale);
    if (!dirty.isEmpty())
        update(dirty);
}

bool BlockOverlayView::isPulsing(std::uint64_t id) const
{
    const auto found = m_slots.find(id);
    return found != m_slots.end() && found->second.pulsing;
}

void BlockOverlayView::updatePulse()
{
    // The clock restarts with the timer, so the pulse begins at full opacity (elapsed 0 gives leg
    // 0).
    const bool any = std::any_of(m_slots.begin(), m_slots.end(), [](const auto &entry) { return entry.second.pulsing; });
    if (any && !m_pulse.isActive()) {
        m_pulseClock.start();
        m_pulse.start();
    } else if (!any && m_pulse.isActive()) {
        m_pulse.stop();
        // Reset so a gutter that starts pulsing later is not first drawn at a stale opacity.
        m_pulseOpacity = 1.0;
    }
}

void fillRoundedColumn(QPainter &painter, const QRectF &rect, qreal radius, int scale)
{
    // Each end as tall as the corner and a pixel more, in whole device pixels.
    const qreal cap = (std::ceil(radius * scale) + 1) / scale;
    if (rect.height() <= 4 * cap) {
        painter.drawRoundedRect(rect, radius, radius);
        return;
    }
    // Taller columns draw each end as half of a short rounded rect clipped to that end, and fill
    // the straight middle as a plain rect.
    const QRectF top(rect.left(), rect.top(), rect.width(), cap);
    const QRectF bottom(rect.left(), rect.bottom() - cap, rect.width(), cap);
    painter.save();
    // A short rounded rectangle has the same ends; each is cut to its own.
    painter.setClipRect(top, Qt::IntersectClip);
    painter.drawRoundedRect(QRectF(top.topLeft(), QSizeF(rect.width(), 2 * cap)), radius, radius);
    painter.restore();
    painter.save();
    painter.setClipRect(bottom, Qt::IntersectClip);
    painter.drawRoundedRect(QRectF(QPointF(rect.left(), rect.bottom() - 2 * cap), QSizeF(rect.width(), 2 * cap)),
                            radius, radius);
    painter.restore();
    // The middle runs from the bottom of the top end to the top of the bottom end, with the
    // painter's brush and pen as the caller set them.
    painter.drawRect(QRectF(top.bottomLeft(), bottom.topRight()));
}

void BlockOverlayView::paintEvent(QPaintEvent *event)
{
    // No slots means nothing drawn; the widget stays fully translucent.
    if (m_slots.empty())
        return;
    QPainter painter(this);
    painter.setFont(chipFont());
    const int scale = m_appliedScale;
    const QRect area = event->rect();

    const auto solid = [&](const PixelRect &rect, const BlockColor &color, double opacity = 1.0) {
        if (!isDrawable(rect))
            return;
        QColor fill = qColor(color);
        fill.setAlphaF(fill.alphaF() * opacity);
        painter.fillRect(logical(rect, scale), fill);
    };
    const auto text = [&](const PixelRect &rect, const QString &string, const BlockColor &color) {
        if (!isDrawable(rect) || string.isEmpty())
            return;
        painter.setPen(qColor(color));
        painter.drawText(logical(rect, scale), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, string);
    };

    for (const BlockSceneItem &item : m_scene.items) {
        // Items whose extent misses the repainted area are skipped.
        if (!logicalExtent(item, scale).intersects(area))
            continue;
        const auto found = m_slots.find(item.id);
        const bool pulsing = found != m_slots.end() && found->second.pulsing;
        // Parts are painted in this order, so later ones lie over earlier: band, separator,
        // gutter, cover with its text, note, chips.
        if (item.band)
            solid(item.band->rect, item.band->color);
        if (item.separator)
            solid(item.separator->rect, item.separator->color);
        if (isDrawable(item.gutter.rect)) {
            // The gutter's corners are rounded by 1.5 points.
            QColor fill = qColor(item.gutter.color);
            // A pulsing gutter's alpha is scaled by the current pulse opacity.
            fill.setAlphaF(fill.alphaF() * (pulsing ? m_pulseOpacity : 1.0));
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            fillRoundedColumn(painter, logical(item.gutter.rect, scale), 1.5, scale);
            painter.restore();
        }
        if (item.cover) {
            solid(item.cover->rect, item.cover->color);
            text(item.cover->textRect, item.cover->text, item.cover->textColor);
        }
        if (item.note)
            text(item.note->rect, item.note->text, item.note->color);
        for (const BlockChipSpec &chip : item.chips)
            text(chip.rect, chip.text, chip.color);
    }
}

// --- theme and geometry ------------------------------------------------------------

void BlockOverlayView::applyTheme(const Theme &, const ThemeTokens &tokens)
{
    // Tokens are always stored and passed to the pill; a pass is asked for only when the palette
    // derived from them differs.
    m_tokens = tokens;
    m_pillModel.setTokens(tokens);
    BlockPalette palette(tokens);
    if (palette == m_palette)
        return;
    m_palette = palette;
    setNeedsPass();
}

void BlockOverlayView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new size can move the terminal's cells within the overlay.
    setNeedsPass();
}

bool BlockOverlayView::event(QEvent *event)
{
    switch (event->type()) {
    // A new parent or screen can change where the terminal lies or the pixel ratio, so a pass is
    // asked for; the event still goes on to QWidget.
    case QEvent::ParentChange:
    case QEvent::ScreenChangeInternal:
        setNeedsPass();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace ovix
