#pragma once

#include "Blocks/BlockGeometry.h"
#include "Blocks/BlockPalette.h"
#include "Blocks/BlockScene.h"
#include "Terminal/TerminalSession.h"
#include "Theme/ThemeApplicable.h"
#include "Theme/ThemeTokens.h"
#include "UI/Blocks/BlockPill.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QPainter;

namespace ovix {

class ThemeStore;
class BlockAccessibleElement;

// What the overlay does with a point of its own (device pixels from its
// top-left corner come from BlockPointer::pixels).
namespace BlockPointer {

enum class Claim : std::uint8_t {
    terminal, // the point belongs to the terminal under the overlay
    pill,     // over the visible action pill
    gutter,   // in the strip left of the text, beside a block
};

// Device pixels of a point given in the overlay's own (y-down) coordinates.
QPoint pixels(const QPointF &point, int scale);
// The block beside a pixel of the gutter (0 <= x < originX); none elsewhere.
std::optional<std::uint64_t> gutterBlock(QPoint pixel, const BlockViewport &viewport,
                                         const std::vector<BlockSpan> &spans);
// Who takes a pointer event at `point`; `pill` is the visible pill's frame.
Claim claim(const QPointF &point, const std::optional<QRectF> &pill, const BlockViewport &viewport,
            const std::vector<BlockSpan> &spans);

} // namespace BlockPointer

// The per-block actions offered to assistive technology.
enum class BlockAccessibilityAction : std::uint8_t { copyCommand, copyOutput, toggleCollapse, rerun, select, search };

struct BlockAccessibilityEntry {
    BlockAccessibilityAction action;
    QString name;
    friend bool operator==(const BlockAccessibilityEntry &, const BlockAccessibilityEntry &) = default;
};

// Lies over one session's terminal view and draws its blocks: separators,
// header bands, gutter bars, chips, agent notes and the covers of collapsed
// output. Also hosts the action pill, follows the pointer and stands for the
// blocks in the accessibility tree.
//
// The overlay is transparent for the mouse: every click, drag and wheel turn
// goes to the terminal underneath as if it were absent. It watches the
// pointer through an application event filter and takes events only over the
// visible pill and in the gutter beside a block.
//
// Drawing happens in passes: any number of triggers before the event loop
// runs again yield one pass, which stops early when nothing that matters has
// changed and repaints only the blocks whose drawing changed.
// Fills `rect` (edges on whole device pixels at `scale` of them per point)
// with the painter's brush, its corners rounded by `radius`, as
// QPainter::drawRoundedRect would. An antialiased path costs its whole
// height, and a gutter spans the block: only the two ends are drawn as paths,
// the straight middle is filled, and the pieces meet without overlapping (a
// pulsing gutter is translucent).
void fillRoundedColumn(QPainter &painter, const QRectF &rect, qreal radius, int scale);

class BlockOverlayView final : public QWidget, public BlockOverlayOwner, public ThemeApplicable
{
    Q_OBJECT

public:
    // Where the terminal's cells lie within the overlay, in device pixels.
    struct Placement {
        int scale = 1;
        int cellWidth = 0;
        int cellHeight = 0;
        int originX = 0;
        int originY = 0;
        friend bool operator==(const Placement &, const Placement &) = default;
    };

    // Everything a pass depends on; an equal key ends the pass.
    struct PassKey {
        BlockMarkScan numbers;
        std::uint64_t trackerRevision = 0;
        Placement placement;
        BlockPalette palette{ThemeTokens::fallback()};
        std::optional<std::uint64_t> focused;
        std::optional<std::uint64_t> hovered;
        QSet<std::uint64_t> collapsed;
        std::optional<BlockSearchSummary> search;
        QMap<std::uint64_t, QString> agentNotes;
        bool reduceMotion = false;
        // Where the view shows its rows: folds move them off the buffer's own.
        BufferRow topRow = 0;
        std::vector<FoldedRows> folds;
        friend bool operator==(const PassKey &, const PassKey &) = default;
    };

    // Attaches itself to the session (its frame, output and block hooks) and
    // registers with the theme store when one is given.
    BlockOverlayView(TerminalSession *session, ThemeStore *themeStore, QWidget *parent = nullptr);
    ~BlockOverlayView() override;

    TerminalSession *session() const { return m_session.data(); }
    // Forgets the session; later passes do nothing.
    void clearSession();

    // Schedules one pass on the event loop; calls before it runs add nothing.
    void setNeedsPass();
    // One pass, now.
    void runPass();
    // Forgets the drawing: pass key, marks revision, spans, every drawn block.
    void clear();
    // Forgets the hovered block and hides the pill.
    void hidePill();

    void applyTheme(const Theme &theme, const ThemeTokens &tokens) override;

    // Replaceable sources, read once per pass. The defaults: the placement
    // measured from the terminal view; motion unless the desktop asks for
    // less; agent notes off until the terminal's container installs the
    // assistant preference that decides them.
    std::function<std::optional<Placement>()> placementProvider;
    std::function<bool()> reduceMotion = [] { return reducedMotionByDefault(); };
    std::function<bool()> showsAgentNotes = [] { return false; };
    // The desktop's reduce-motion wish (Qt 6.4 has no API for it).
    static bool reducedMotionByDefault();
    // For the preference that decides `showsAgentNotes`: it changed.
    void agentNotesPreferenceChanged() { setNeedsPass(); }

    // --- state the pointer, the accessibility and the tests read ---
    const BlockScene &scene() const { return m_scene; }
    const BlockMarkSet &marks() const { return m_marks; }
    const std::vector<BlockSpan> &spans() const { return m_spans; }
    const QHash<std::uint64_t, BlockSpan> &spansByID() const { return m_spansByID; }
    const std::optional<Placement> &lastPlacement() const { return m_lastPlacement; }
    const ThemeTokens &tokens() const { return m_tokens; }
    const BlockPalette &palette() const { return m_palette; }
    std::optional<std::uint64_t> hoveredBlock() const { return m_hoveredBlock; }
    BlockPillModel &pillModel() { return m_pillModel; }
    BlockPillView *pillView() const { return m_pill; }
    // Passes that went past the key comparison, and reads of the marks (only
    // after the terminal's buffer was written).
    std::uint64_t drawnPasses() const { return m_drawnPasses; }
    std::uint64_t markReads() const { return m_markReads; }
    bool isPulsing(std::uint64_t id) const;
    double pulseOpacity() const { return m_pulseOpacity; }
    // The viewport as a pass builds it from the last placement and marks.
    std::optional<BlockViewport> currentViewport() const;

    // --- pointer (BlockOverlayPointer.cpp); points in the overlay's coordinates ---
    std::optional<std::uint64_t> gutterBlock(const QPointF &point) const;
    BlockPointer::Claim claimAt(const QPointF &point) const;
    void pointerMoved(const QPointF &point);
    // The pointer left the overlay.
    void pointerExited();
    void refreshPill();

    // --- accessibility (BlockOverlayAccessibility.cpp) ---
    std::vector<BlockAccessibilityEntry> customActions(std::uint64_t id) const;
    // Runs an action on a block of `session`; false, doing nothing, when the
    // session is gone.
    static bool performAction(TerminalSession *session, std::uint64_t id, BlockAccessibilityAction action);
    // The elements of the drawn blocks, in scene order.
    std::vector<BlockAccessibleElement *> accessibilityChildren() const;
    BlockAccessibleElement *accessibilityElement(std::uint64_t id) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct Slot {
        BlockSceneItem item;
        bool pulsing = false;
    };

    // The pass (BlockOverlayView.cpp).
    std::optional<Placement> defaultPlacement() const;
    BlockViewport viewportFor(const Placement &placement) const;
    void loadUsedColumns(const std::vector<BlockFrame> &frames, const BlockViewport &viewport,
                         TerminalSession &session);
    int chipWidth(const QString &text, int scale);
    void apply(const BlockScene &scene, int scale, bool reduceMotion);
    QRect logicalExtent(const BlockSceneItem &item, int scale) const;
    void updatePulse();

    // Pointer (BlockOverlayPointer.cpp).
    void followPointer(const BlockViewport &viewport, TerminalSession &session);
    std::optional<std::uint64_t> hoverTarget(int y, const BlockViewport &viewport, TerminalSession &session) const;
    void performPillAction(BlockPillModel::Action action, std::uint64_t id);
    void updatePointerClaim();
    void watchPointer(QWidget *receiver, QMouseEvent *event, bool &consumed);
    bool selectInGutter(const QPointF &point, Qt::KeyboardModifiers modifiers);
    void forwardMouse(QMouseEvent *event);

    // Accessibility (BlockOverlayAccessibility.cpp).
    void refreshAccessibility(int scale);
    void dropAccessibilityElement(std::uint64_t id);
    void dropAllAccessibilityElements();

    QPointer<TerminalSession> m_session;
    QString m_homeDirectory;
    BlockScene m_scene;
    std::unordered_map<std::uint64_t, Slot> m_slots;
    int m_appliedScale = 1;
    ThemeTokens m_tokens;
    BlockPalette m_palette;
    std::optional<PassKey> m_lastKey;
    BlockMarkSet m_marks;
    std::optional<std::uint64_t> m_marksRevision;         // digest of m_marks
    std::optional<std::uint64_t> m_marksBufferRevision;   // the view's buffer revision they were read at
    std::vector<BlockSpan> m_spans;
    QHash<std::uint64_t, BlockSpan> m_spansByID;
    std::optional<std::uint64_t> m_spansTrackerRevision;
    std::optional<std::pair<BufferRow, BufferRow>> m_spansNumbers; // cursor row, line count
    // The view's top row and folds as the last pass read them.
    BufferRow m_topRow = 0;
    std::vector<FoldedRows> m_folds;
    bool m_spansEndAtCursor = true;
    QHash<QString, int> m_chipWidths;
    int m_chipWidthScale = 0;
    std::unordered_map<BufferRow, int> m_usedColumns;
    bool m_passPending = false;
    // When the last pass drew: passes asked for sooner wait for the next frame.
    QElapsedTimer m_lastDrawn;
    std::optional<Placement> m_lastPlacement;
    std::uint64_t m_drawnPasses = 0;
    std::uint64_t m_markReads = 0;

    // Pointer.
    std::optional<std::uint64_t> m_hoveredBlock;
    std::optional<BufferRow> m_lastHoverRow;
    std::optional<int> m_lastHoverY;
    std::optional<QPointF> m_lastPointer; // inside the overlay, while it is there
    QPointer<QWidget> m_forwardTarget;    // takes a forwarded press until its release

    // Pill.
    BlockPillModel m_pillModel;
    BlockPillView *m_pill = nullptr;

    // Pulse of the running block's gutter.
    QTimer m_pulse;
    QElapsedTimer m_pulseClock; // the pulse's phase
    double m_pulseOpacity = 1.0;

    // Accessibility elements by block; owned by Qt's accessibility cache.
    std::map<std::uint64_t, BlockAccessibleElement *> m_accessibilityElements;
};

} // namespace ovix
