// Mouse: selection, links, reports to the program, wheel.
#include "Engine/Widget/TerminalWidget.h"
#include "Engine/Widget/KeyEncoding.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>

#include <limits>

namespace ovix::engine {

namespace {

// Each notch moves three lines of history or sends three arrow keys.
constexpr int kWheelLinesPerNotch = 3;
// Qt reports one standard wheel notch as an angle delta of 120.
constexpr int kWheelNotch = 120;

int buttonNumber(Qt::MouseButton button)
{
    // Zero marks a button that is never reported to the program; mousePressEvent checks for it.
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 0;
    }
}

// The text of `range` less the lines folded away, the pieces on either side
// of a fold joined by a line feed.
QString textOutsideFolds(const ScreenReader &screen, const TextRange &range, const std::vector<LineFold> &folds)
{
    QStringList pieces;
    TextPos from = range.start;
    for (const LineFold &fold : folds) {
        if (fold.last < from.line)
            continue;
        if (!(TextPos{fold.first, 0} < range.end))
            break;
        // The piece runs to the end of the line just before the fold, hence the largest column.
        if (from.line < fold.first)
            pieces << screen.textJoiningWraps(from, {fold.first - 1, std::numeric_limits<int>::max()});
        from = {fold.last + 1, 0};
    }
    if (from < range.end)
        pieces << screen.textJoiningWraps(from, range.end);
    return pieces.join(QLatin1Char('\n'));
}

} // namespace

TerminalWidget::CellHit TerminalWidget::cellAt(QPoint point) const
{
    // Integer division picks the cell: with 8×16 cells, local point (20, 40) is column 2, row 2.
    // Both values are clamped into the grid, so points beyond the surface hit the nearest edge
    // cell.
    const QSize cell = m_fonts.cellSize();
    const QPoint local = point - m_surface->pos();
    CellHit hit;
    hit.row = std::clamp(local.y() / cell.height(), 0, std::max(0, m_rows.load() - 1));
    hit.column = std::clamp(local.x() / cell.width(), 0, std::max(0, m_columns.load() - 1));
    if (local.y() < 0)
        hit.row = 0;
    // A fold's row stands for its first line; a row below the last line
    // (folds leave the view short) for the last line.
    const ViewLayout layout = viewLayout();
    // The view row is mapped to a line through the fold layout, while the column stays the screen
    // column.
    const std::optional<ViewLayout::Place> place = layout.rowAt(hit.row);
    const std::uint64_t last = std::max(layout.firstLine(), layout.endLine() - 1);
    hit.pos = TextPos{place ? place->line : last, hit.column};
    return hit;
}

bool TerminalWidget::reportsMouse(const QMouseEvent *event)
{
    // Shift keeps the mouse for local selection whatever the program asked.
    if (event->modifiers() & Qt::ShiftModifier)
        return false;
    // Any mouse mode the program turned on takes the mouse unless Shift is held.
    return mouseMode() != MouseMode::None;
}

MouseMode TerminalWidget::mouseMode() const
{
    return m_emulator->read([](const ScreenReader &s) { return s.mouseMode(); });
}

void TerminalWidget::reportMouseButton(const QMouseEvent *event, int button, bool pressed)
{
    const CellHit hit = cellAt(event->position().toPoint());
    sendToChild(m_emulator->encodeMouseButton(hit.row, hit.column, button, pressed, vtermModifiers(event->modifiers())));
    // The reported cell is remembered so that motion reports are sent only when the pointer
    // changes cell.
    m_pointer.lastReportedRow = hit.row;
    m_pointer.lastReportedColumn = hit.column;
}

void TerminalWidget::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    // Reported buttons are recorded so that their release also goes to the program, whatever the
    // modifiers or mode at release time.
    if (reportsMouse(event) && buttonNumber(event->button())) {
        m_pointer.reported |= event->button();
        reportMouseButton(event, buttonNumber(event->button()), true);
        return;
    }
    switch (event->button()) {
    case Qt::LeftButton:
        leftPress(event);
        break;
    case Qt::MiddleButton:
        // The middle button pastes the primary selection only where the platform has one.
        if (QGuiApplication::clipboard()->supportsSelection())
            paste(QGuiApplication::clipboard()->text(QClipboard::Selection));
        break;
    default:
        event->ignore();
        break;
    }
}

void TerminalWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Counted in leftPress, so a double click is one more press.
    mousePressEvent(event);
}

void TerminalWidget::leftPress(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const CellHit hit = cellAt(point);
    // A Ctrl+click that opens a link uses up the press, without touching the click count or the
    // selection.
    if ((event->modifiers() & Qt::ControlModifier) && openLinkAt(hit.pos))
        return;

    const bool again = m_pointer.lastClick.isValid()
                       && m_pointer.lastClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()
                       && (point - m_pointer.lastClickPoint).manhattanLength()
                              <= QGuiApplication::styleHints()->startDragDistance();
    // Quick presses near the last one cycle the count 1, 2, 3, 1: a fourth rapid click gives 3 % 3
    // + 1 = 1 and starts over.
    m_pointer.clickCount = again ? m_pointer.clickCount % 3 + 1 : 1;
    m_pointer.lastClick.start();
    m_pointer.lastClickPoint = point;
    m_pointer.selecting = true;

    // Shift with a single click moves only the head of an existing selection, keeping its anchor
    // and mode.
    if (m_pointer.clickCount == 1 && (event->modifiers() & Qt::ShiftModifier) && m_selection) {
        Selection extended = *m_selection;
        extended.head = hit.pos;
        setSelection(extended);
        return;
    }
    switch (m_pointer.clickCount) {
    case 1:
        // A plain click selects nothing until the pointer moves off the cell.
        m_pointer.anchor = hit.pos;
        setSelection(std::nullopt);
        break;
    case 2:
        m_pointer.anchor = hit.pos;
        setSelection(Selection{hit.pos, hit.pos, SelectionMode::Word});
        break;
    default:
        m_pointer.anchor = hit.pos;
        setSelection(Selection{hit.pos, hit.pos, SelectionMode::Line});
        break;
    }
}

void TerminalWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    // Motion is reported only when no local selection is in progress, so a drag that began as a
    // selection stays one.
    if (!m_pointer.selecting && reportsMouse(event)) {
        const CellHit hit = cellAt(point);
        if (hit.row == m_pointer.lastReportedRow && hit.column == m_pointer.lastReportedColumn)
            return;
        m_pointer.lastReportedRow = hit.row;
        m_pointer.lastReportedColumn = hit.column;
        sendToChild(m_emulator->encodeMouseMove(hit.row, hit.column, vtermModifiers(event->modifiers())));
        return;
    }
    if (!m_pointer.selecting || !(event->buttons() & Qt::LeftButton))
        return;

    // Dragging past the top or bottom edge scrolls the history along.
    if (point.y() < 0)
        scrollByLines(-1);
    else if (point.y() >= height())
        scrollByLines(1);

    const CellHit hit = cellAt(point);
    if (hit.pos != m_pointer.anchor)
        m_pointer.lastClick.invalidate(); // a drag, not the first click of several
    // An existing selection keeps its mode as its head moves, so a drag after a double click grows
    // by words.
    if (m_selection) {
        Selection moved = *m_selection;
        moved.head = hit.pos;
        setSelection(moved);
    } else if (hit.pos != m_pointer.anchor) {
        setSelection(Selection{m_pointer.anchor, hit.pos, SelectionMode::Cell});
    }
}

void TerminalWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // A button whose press was reported always has its release reported, and nothing else is done
    // with it.
    if (m_pointer.reported & event->button()) {
        m_pointer.reported &= ~event->button();
        reportMouseButton(event, buttonNumber(event->button()), false);
        return;
    }
    if (event->button() == Qt::LeftButton && m_pointer.selecting) {
        m_pointer.selecting = false;
        publishPrimarySelection();
    }
}

void TerminalWidget::wheelEvent(QWheelEvent *event)
{
    // Deltas accumulate across events, so two 60-unit events from a fine-grained wheel make one
    // notch. The remainder keeps its sign: −130 gives −1 notch and leaves −10.
    m_pointer.wheelRemainder += event->angleDelta().y();
    const int notches = m_pointer.wheelRemainder / kWheelNotch;
    m_pointer.wheelRemainder %= kWheelNotch;
    event->accept();
    if (notches == 0)
        return;

    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (mouseMode() != MouseMode::None && !shift) {
        const CellHit hit = cellAt(event->position().toPoint());
        // Positive notches (scrolling up) are button 4, one press per notch.
        const int button = notches > 0 ? 4 : 5;
        for (int i = 0; i < std::abs(notches); ++i)
            sendToChild(m_emulator->encodeMouseButton(hit.row, hit.column, button, true,
                                                      vtermModifiers(event->modifiers())));
        return;
    }
    const bool alternate = m_emulator->read([](const ScreenReader &s) { return s.isAlternateScreen(); });
    if (alternate && !shift) {
        // Full-screen programs without mouse support scroll with the arrows.
        const VTermKey key = notches > 0 ? VTERM_KEY_UP : VTERM_KEY_DOWN;
        for (int i = 0; i < std::abs(notches) * kWheelLinesPerNotch; ++i)
            sendToChild(m_emulator->encodeKey(key, VTERM_MOD_NONE));
        return;
    }
    // One notch up scrolls back three lines.
    scrollByLines(-notches * kWheelLinesPerNotch);
}

bool TerminalWidget::openLinkAt(TextPos pos)
{
    TerminalDelegate *d = delegate();
    if (!d)
        return false;
    // An explicit hyperlink on the cell wins, and text that looks like a URL is the fallback. An
    // empty target counts as no link, so the click goes on as a plain one.
    const std::optional<QString> link = m_emulator->read([&](const ScreenReader &s) -> std::optional<QString> {
        if (const Row *row = s.line(pos.line)) {
            if (const std::uint32_t id = row->linkAt(pos.column))
                return s.linkTarget(id);
        }
        return urlAt(s, pos);
    });
    if (!link || link->isEmpty())
        return false;
    d->openLink(*link, {});
    return true;
}

// --- Selection ---

std::optional<TextRange> TerminalWidget::selectionRange() const
{
    if (!m_selection)
        return std::nullopt;
    // The stored selection is resolved against the current screen on every call.
    return m_emulator->read([&](const ScreenReader &s) { return engine::selectionRange(s, *m_selection); });
}

QString TerminalWidget::selectedText() const
{
    return selectedTextInLines(0).piece();
}

// The reach is in characters on each side of the selection. It is turned into a row budget of
// reach / columns + 1, so a reach of 100 at 80 columns searches 2 rows each way. The context is
// then cut to the reach, and from/to locate the selection within the lines: 3 characters before
// and a 5-character selection give from 3, to 8.
TextInLines TerminalWidget::selectedTextInLines(qsizetype reach) const
{
    if (!m_selection)
        return {};
    // Only what the view shows: neither the prompt an input bar stands in
    // for nor folded lines.
    return m_emulator->read([&](const ScreenReader &s) {
        TextRange range = engine::selectionRange(s, *m_selection);
        if (const std::optional<TextPos> hidden = hiddenFrom(s))
            range.end = std::min(range.end, *hidden);
        TextInLines text;
        text.lines = textOutsideFolds(s, range, layoutOf(s).folds());
        text.to = text.lines.size();
        // A reach of zero or an empty range returns the selection alone, spanning the whole
        // string.
        if (reach <= 0 || !(range.start < range.end))
            return text;
        const std::uint64_t rows = std::uint64_t(reach / std::max(1, s.columns())) + 1;
        const std::uint64_t first = logicalLineStart(s, range.start.line, rows);
        const std::uint64_t last = logicalLineEnd(s, range.end.line, rows);
        QString before = s.textJoiningWraps({first, 0}, range.start);
        QString after = s.textJoiningWraps(range.end, {last, std::numeric_limits<int>::max()});
        before = before.right(reach);
        after.truncate(reach);
        text.from = before.size();
        text.to = text.from + text.lines.size();
        text.lines = before + text.lines + after;
        return text;
    });
}

void TerminalWidget::setSelection(std::optional<Selection> selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    // The covered text is snapshotted here for checkSelectionAfterOutput to compare against.
    m_selectionText = m_selection ? m_emulator->read([&](const ScreenReader &s) {
        const TextRange range = engine::selectionRange(s, *m_selection);
        return s.text(range.start, range.end);
    })
                                  : QString();
    refresh();
    selectionChanged();
}

void TerminalWidget::clearSelection()
{
    setSelection(std::nullopt);
}

void TerminalWidget::selectAll()
{
    // From the oldest line to the last text shown: not the prompt an input
    // bar stands in for, nor the empty rows below the output.
    const std::optional<Selection> all = m_emulator->read([this](const ScreenReader &s) -> std::optional<Selection> {
        if (s.endLine() == 0)
            return std::nullopt;
        TextPos end{s.endLine(), 0};
        if (const std::optional<TextPos> hidden = hiddenFrom(s))
            end = std::min(end, *hidden);
        // The scan runs back from the end to the last line with non-blank text. On the end line
        // itself, only columns before the end count. The selection's end column is inclusive,
        // hence length − 1.
        for (std::uint64_t line = end.line; line >= s.firstLine(); --line) {
            const int limit = line == end.line ? end.column : std::numeric_limits<int>::max();
            const int length = std::min(limit, s.trimmedLength(line));
            if (length > 0)
                return Selection{{s.firstLine(), 0}, {line, length - 1}, SelectionMode::Cell};
            if (line == 0)
                break;
        }
        return std::nullopt;
    });
    if (!all)
        return;
    setSelection(*all);
    publishPrimarySelection();
}

void TerminalWidget::selectRows(std::uint64_t firstLine, std::uint64_t lastLine, int fromColumn)
{
    // Reversed lines are swapped. The selection then runs from the clamped start column to the
    // last column of the last line.
    if (lastLine < firstLine)
        std::swap(firstLine, lastLine);
    const int lastColumn = std::max(0, m_columns.load() - 1);
    setSelection(Selection{{firstLine, std::clamp(fromColumn, 0, lastColumn)}, {lastLine, lastColumn},
                           SelectionMode::Cell});
}

void TerminalWidget::copySelection()
{
    const QString text = selectedText();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void TerminalWidget::publishPrimarySelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // This applies only where the platform has a primary selection clipboard.
    if (!m_selection || !clipboard->supportsSelection())
        return;
    const QString text = selectedText();
    if (!text.isEmpty())
        clipboard->setText(text, QClipboard::Selection);
}

// A selection goes when its lines leave the history, or when the program
// writes over the text it covers.
void TerminalWidget::checkSelectionAfterOutput(const Damage &damage)
{
    if (!m_selection)
        return;
    const bool keep = m_emulator->read([&](const ScreenReader &s) {
        const TextRange range = engine::selectionRange(s, *m_selection);
        if (range.start.line < s.firstLine())
            return false;
        if (!damage.any())
            return true;
        const std::uint64_t firstChanged = s.screenTopLine() + std::uint64_t(std::max(0, damage.firstRow));
        const std::uint64_t lastChanged = s.screenTopLine() + std::uint64_t(std::max(0, damage.lastRow));
        const bool touched = damage.firstRow >= 0 && firstChanged <= range.end.line && lastChanged >= range.start.line;
        // Even touched or scrolled text keeps its selection if it still reads the same as when it
        // was selected.
        return (!touched && damage.scrolled == 0) || s.text(range.start, range.end) == m_selectionText;
    });
    if (!keep)
        clearSelection();
}

} // namespace ovix::engine
