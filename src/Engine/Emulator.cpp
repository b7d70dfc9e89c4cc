#include "Engine/Emulator.h"

#include "Engine/EmulatorState.h"

#include <algorithm>
#include <bit>

namespace ovix::engine {

namespace {

using S = Emulator::State;

// A cell as three words. Glyphs are written by assembling the first word in a
// register: filling the bit-fields one by one on the stack and copying the
// cell stalls the store buffer on every character.
struct PackedCell {
    std::uint32_t word;
    std::uint32_t fg;
    std::uint32_t bg;
};
static_assert(sizeof(PackedCell) == sizeof(Cell));

std::uint32_t wordOf(const Cell &c)
{
    return std::bit_cast<PackedCell>(c).word;
}

struct CellBits {
    std::uint32_t ch, width, protect, combining, style;
    CellBits()
    {
        Cell zero;
        zero.width = 0;
        Cell c = zero;
        c.ch = 0x1fffff;
        ch = wordOf(c);
        c = zero;
        c.width = 3;
        width = wordOf(c);
        c = zero;
        c.protect = 1;
        protect = wordOf(c);
        c = zero;
        c.combining = 1;
        combining = wordOf(c);
        style = ~(ch | width | protect | combining);
    }
    std::uint32_t widthOf(int w) const { return (width / 3) * std::uint32_t(w); }
};
const CellBits kBits;

Color toColor(const VTermColor &c)
{
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c))
        return Color();
    if (VTERM_COLOR_IS_INDEXED(&c))
        return Color::indexed(c.indexed.idx);
    return Color::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

void removeColumnData(Row &row, int first, int last)
{
    if (!row.combining.empty())
        std::erase_if(row.combining, [&](const CombiningEntry &e) { return e.column >= first && e.column < last; });
    if (!row.underlineColors.empty())
        std::erase_if(row.underlineColors,
                      [&](const UnderlineColorEntry &e) { return e.column >= first && e.column < last; });
    if (row.links.empty())
        return;
    std::vector<LinkSpan> kept;
    for (const LinkSpan &s : row.links) {
        const int end = s.column + s.length;
        if (end <= first || s.column >= last) {
            kept.push_back(s);
            continue;
        }
        if (s.column < first)
            kept.push_back({s.column, std::uint16_t(first - s.column), s.link});
        if (end > last)
            kept.push_back({std::uint16_t(last), std::uint16_t(end - last), s.link});
    }
    row.links = std::move(kept);
}

void noteDamage(S *s, int row)
{
    s->touched = true;
    Damage &damage = s->damage;
    if (damage.firstRow < 0 || row < damage.firstRow)
        damage.firstRow = row;
    if (row > damage.lastRow)
        damage.lastRow = row;
}

// The general case: wraps to mark, links, combining marks.
[[gnu::noinline]] void putGlyphSlow(S *s, const VTermGlyphInfo *info, VTermPos pos, int width)
{
    Grid &grid = s->grid();
    const std::uint64_t line = grid.screenTopLine() + std::uint64_t(pos.row);
    if (s->wrapCandidate && pos.col == 0 && line == s->wrapLine + 1) {
        if (auto *prev = const_cast<Row *>(grid.line(s->wrapLine)))
            prev->set(LineFlag::Wrapped, true);
    }
    Row &row = grid.screenRow(pos.row);
    const int end = std::min(pos.col + width, grid.columns());
    removeColumnData(row, pos.col, end);
    // Half of a wide character cannot stay on its own: writing over one half
    // blanks the other, as xterm does.
    const Cell blank = s->eraseCell();
    if (row.cells[std::size_t(pos.col)].width == 0 && pos.col > 0 && row.cells[std::size_t(pos.col - 1)].width == 2) {
        row.cells[std::size_t(pos.col - 1)] = blank;
        removeColumnData(row, pos.col - 1, pos.col);
    }
    if (end < grid.columns() && row.cells[std::size_t(end)].width == 0)
        row.cells[std::size_t(end)] = blank;

    const PackedCell pen = std::bit_cast<PackedCell>(s->pen);
    const std::uint32_t style = (pen.word & kBits.style) | (info->protected_cell ? kBits.protect : 0);
    std::uint32_t word = style | (info->chars[0] & 0x1fffff) | kBits.widthOf(width);
    if (info->chars[0] && info->chars[1]) {
        CombiningEntry entry{std::uint16_t(pos.col), {0, 0, 0, 0, 0}};
        for (int i = 1; i < VTERM_MAX_CHARS_PER_CELL && info->chars[i] && i <= 5; ++i)
            entry.marks[i - 1] = info->chars[i];
        row.combining.push_back(entry);
        word |= kBits.combining;
    }
    row.cells[std::size_t(pos.col)] = std::bit_cast<Cell>(PackedCell{word, pen.fg, pen.bg});
    if (width == 2 && pos.col + 1 < grid.columns())
        row.cells[std::size_t(pos.col + 1)] = std::bit_cast<Cell>(PackedCell{style, pen.fg, pen.bg});
    if (s->pen.underlineColored) {
        for (int column = pos.col; column < end; ++column)
            row.underlineColors.push_back({std::uint16_t(column), s->underlineColor});
    }
    if (s->currentLink) {
        if (!row.links.empty() && row.links.back().link == s->currentLink
            && row.links.back().column + row.links.back().length == pos.col)
            row.links.back().length = std::uint16_t(row.links.back().length + (end - pos.col));
        else
            row.links.push_back({std::uint16_t(pos.col), std::uint16_t(end - pos.col), s->currentLink});
    }
    s->wrapCandidate = end >= grid.columns();
    s->wrapLine = line;
    noteDamage(s, pos.row);
}

int onPutGlyph(VTermGlyphInfo *info, VTermPos pos, void *user)
{
    auto *s = static_cast<S *>(user);
    Grid &grid = s->grid();
    const int columns = grid.columns();
    if (unsigned(pos.row) >= unsigned(grid.rows()) || unsigned(pos.col) >= unsigned(columns))
        return 1;
    const int width = info->width == 2 ? 2 : 1;
    Row &row = grid.screenRow(pos.row);
    const Cell *at = row.cells.data() + pos.col;
    if (s->wrapCandidate || s->currentLink || pos.col + width >= columns || !row.combining.empty()
        || !row.links.empty() || !row.underlineColors.empty() || s->pen.underlineColored
        || (info->chars[0] && info->chars[1]) || at[0].width == 0 || at[width].width == 0) {
        putGlyphSlow(s, info, pos, width);
        return 1;
    }
    // The common case: one plain character inside the row.
    const PackedCell pen = std::bit_cast<PackedCell>(s->pen);
    const std::uint32_t style = (pen.word & kBits.style) | (info->protected_cell ? kBits.protect : 0);
    Cell *cells = row.cells.data() + pos.col;
    cells[0] = std::bit_cast<Cell>(PackedCell{style | (info->chars[0] & 0x1fffff) | kBits.widthOf(width), pen.fg, pen.bg});
    if (width == 2)
        cells[1] = std::bit_cast<Cell>(PackedCell{style, pen.fg, pen.bg});
    noteDamage(s, pos.row);
    return 1;
}

int onMoveCursor(VTermPos pos, VTermPos, int visible, void *user)
{
    auto *s = static_cast<S *>(user);
    const Grid &grid = s->grid();
    // The cursor resting on the last column while a wrap is pending is no move.
    if (s->wrapCandidate
        && !(pos.col == grid.columns() - 1 && grid.screenTopLine() + std::uint64_t(pos.row) == s->wrapLine))
        s->wrapCandidate = false;
    (void)visible;
    return 1;
}

int onScrollRect(VTermRect rect, int downward, int rightward, void *user)
{
    auto *s = static_cast<S *>(user);
    Grid &grid = s->grid();
    if (rightward != 0 || rect.start_col != 0 || rect.end_col != grid.columns())
        return 0; // libvterm falls back to moverect and erase
    const int height = rect.end_row - rect.start_row;
    if (std::abs(downward) >= height) {
        // Scrolling the whole region away only erases it: nothing goes to the history.
        return 0;
    }
    const Cell blank = s->eraseCell();
    if (downward > 0) {
        const int pushed = grid.scrollUp(rect.start_row, rect.end_row, downward, blank, !s->alternateActive);
        s->damage.scrolled += std::uint64_t(pushed);
        s->touched = true;
    } else {
        grid.scrollDown(rect.start_row, rect.end_row, -downward, blank);
    }
    s->damageRows(rect.start_row, rect.end_row - 1);
    return 1;
}

int onMoveRect(VTermRect dest, VTermRect src, void *user)
{
    auto *s = static_cast<S *>(user);
    Grid &grid = s->grid();
    const int height = dest.end_row - dest.start_row;
    const int width = dest.end_col - dest.start_col;
    auto copyRow = [&](int d, int r) {
        if (d < 0 || d >= grid.rows() || r < 0 || r >= grid.rows())
            return;
        if (width == grid.columns() && dest.start_col == 0 && src.start_col == 0) {
            grid.screenRow(d) = grid.screenRow(r);
            return;
        }
        Row &to = grid.screenRow(d);
        const Row from = grid.screenRow(r); // a copy: source and destination may be one row
        removeColumnData(to, dest.start_col, dest.end_col);
        for (int c = 0; c < width; ++c) {
            const int sc = src.start_col + c;
            const int dc = dest.start_col + c;
            if (sc < 0 || sc >= grid.columns() || dc < 0 || dc >= grid.columns())
                continue;
            to.cells[std::size_t(dc)] = from.cells[std::size_t(sc)];
            if (const CombiningEntry *e = from.combiningAt(sc)) {
                CombiningEntry moved = *e;
                moved.column = std::uint16_t(dc);
                to.combining.push_back(moved);
            }
            if (from.cells[std::size_t(sc)].underlineColored)
                to.underlineColors.push_back({std::uint16_t(dc), from.underlineColorAt(sc)});
        }
    };
    if (dest.start_row <= src.start_row) {
        for (int i = 0; i < height; ++i)
            copyRow(dest.start_row + i, src.start_row + i);
    } else {
        for (int i = height - 1; i >= 0; --i)
            copyRow(dest.start_row + i, src.start_row + i);
    }
    s->damageRows(dest.start_row, dest.end_row - 1);
    return 1;
}

int onErase(VTermRect rect, int selective, void *user)
{
    auto *s = static_cast<S *>(user);
    Grid &grid = s->grid();
    const Cell blank = s->eraseCell();
    const int firstCol = std::max(0, rect.start_col);
    const int lastCol = std::min(grid.columns(), rect.end_col);
    for (int r = std::max(0, rect.start_row); r < std::min(grid.rows(), rect.end_row); ++r) {
        Row &row = grid.screenRow(r);
        for (int c = firstCol; c < lastCol; ++c) {
            Cell &cell = row.cells[std::size_t(c)];
            if (selective && cell.protect)
                continue;
            cell = blank;
        }
        if (!selective) {
            removeColumnData(row, firstCol, lastCol);
        } else {
            std::erase_if(row.combining, [&](const CombiningEntry &e) {
                return e.column >= firstCol && e.column < lastCol && !row.cells[e.column].combining;
            });
            std::erase_if(row.underlineColors, [&](const UnderlineColorEntry &e) {
                return e.column >= firstCol && e.column < lastCol && !row.cells[e.column].underlineColored;
            });
        }
        if (firstCol == 0 && lastCol == grid.columns())
            row.set(LineFlag::Wrapped, false);
    }
    s->wrapCandidate = false;
    s->damageRows(rect.start_row, rect.end_row - 1);
    return 1;
}

int onInitPen(void *user)
{
    auto *s = static_cast<S *>(user);
    s->pen = Cell();
    s->underlineColor = Color();
    return 1;
}

int onSetPenAttr(VTermAttr attr, VTermValue *val, void *user)
{
    Cell &pen = static_cast<S *>(user)->pen;
    switch (attr) {
    case VTERM_ATTR_BOLD: pen.bold = val->boolean ? 1 : 0; break;
    case VTERM_ATTR_UNDERLINE: pen.underline = std::uint32_t(std::clamp(val->number, 0, 3)); break;
    case VTERM_ATTR_ITALIC: pen.italic = val->boolean ? 1 : 0; break;
    case VTERM_ATTR_BLINK: pen.blink = val->boolean ? 1 : 0; break;
    case VTERM_ATTR_REVERSE: pen.reverse = val->boolean ? 1 : 0; break;
    case VTERM_ATTR_STRIKE: pen.strike = val->boolean ? 1 : 0; break;
    case VTERM_ATTR_FOREGROUND: pen.setFg(toColor(val->color)); break;
    case VTERM_ATTR_BACKGROUND: pen.setBg(toColor(val->color)); break;
    default: break;
    }
    return 1;
}

CaretStyle caretFrom(int shape, bool blink)
{
    switch (shape) {
    case VTERM_PROP_CURSORSHAPE_UNDERLINE: return blink ? CaretStyle::BlinkingUnderline : CaretStyle::SteadyUnderline;
    case VTERM_PROP_CURSORSHAPE_BAR_LEFT: return blink ? CaretStyle::BlinkingBar : CaretStyle::SteadyBar;
    default: return blink ? CaretStyle::BlinkingBlock : CaretStyle::SteadyBlock;
    }
}

int onSetTermProp(VTermProp prop, VTermValue *val, void *user)
{
    auto *s = static_cast<S *>(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        s->cursorVisible = val->boolean;
        break;
    case VTERM_PROP_CURSORBLINK:
        s->style = caretFrom(libvtermCaretShape(s->style), val->boolean);
        break;
    case VTERM_PROP_CURSORSHAPE:
        s->style = caretFrom(val->number, caretBlinks(s->style));
        break;
    case VTERM_PROP_ALTSCREEN:
        if (bool(val->boolean) != s->alternateActive) {
            if (val->boolean) {
                VTermPos cursor;
                vterm_state_get_cursorpos(s->vts, &cursor);
                s->normalCursorLine = s->normal.screenTopLine() + std::uint64_t(std::max(0, cursor.row));
            }
            s->alternateActive = val->boolean;
            s->wrapCandidate = false;
            s->damageRows(0, s->grid().rows() - 1);
            S::Event e{S::Event::Kind::BufferActivated, {}, {}, {}, val->boolean ? 1 : 0, {}};
            s->push(std::move(e));
        }
        break;
    case VTERM_PROP_MOUSE: {
        const auto mode = MouseMode(std::clamp(val->number, 0, 3));
        if (mode != s->mouse) {
            s->mouse = mode;
            s->push({S::Event::Kind::MouseMode, {}, {}, {}, int(mode), {}});
        }
        break;
    }
    case VTERM_PROP_REVERSE:
        s->reverseVideo = val->boolean;
        s->damageRows(0, s->grid().rows() - 1);
        break;
    default:
        break;
    }
    return 1;
}

int onBell(void *user)
{
    static_cast<S *>(user)->push({S::Event::Kind::Bell, {}, {}, {}, 0, {}});
    return 1;
}

int onResize(int rows, int columns, VTermPos *delta, void *user)
{
    static_cast<S *>(user)->resizeBuffers(rows, columns, delta);
    return 1;
}

int onSetLineInfo(int row, const VTermLineInfo *info, const VTermLineInfo *, void *user)
{
    auto *s = static_cast<S *>(user);
    Grid &grid = s->grid();
    if (row < 0 || row >= grid.rows())
        return 1;
    Row &r = grid.screenRow(row);
    r.set(LineFlag::DoubleWidth, info->doublewidth);
    r.set(LineFlag::DoubleHeightTop, info->doubleheight == 1);
    r.set(LineFlag::DoubleHeightBottom, info->doubleheight == 2);
    s->damageRows(row, row);
    return 1;
}

void onOutput(const char *bytes, std::size_t length, void *user)
{
    auto *s = static_cast<S *>(user);
    if (s->outputSink) {
        s->outputSink->append(bytes, qsizetype(length));
        return;
    }
    if (!s->events.empty() && s->events.back().kind == S::Event::Kind::Reply) {
        s->events.back().bytes.append(bytes, qsizetype(length));
        return;
    }
    s->push({S::Event::Kind::Reply, {}, QByteArray(bytes, qsizetype(length)), {}, 0, {}});
}

const VTermStateCallbacks kCallbacks = {
    onPutGlyph, onMoveCursor, onScrollRect, onMoveRect, onErase, onInitPen,
    onSetPenAttr, onSetTermProp, onBell, onResize, onSetLineInfo,
};

} // namespace

int libvtermCaretShape(CaretStyle style)
{
    switch (style) {
    case CaretStyle::BlinkingUnderline:
    case CaretStyle::SteadyUnderline: return VTERM_PROP_CURSORSHAPE_UNDERLINE;
    case CaretStyle::BlinkingBar:
    case CaretStyle::SteadyBar: return VTERM_PROP_CURSORSHAPE_BAR_LEFT;
    default: return VTERM_PROP_CURSORSHAPE_BLOCK;
    }
}

Emulator::State::State(int rows, int columns, int scrollback)
    : normal(rows, columns, scrollback), alternate(rows, columns, 0)
{
    vt = vterm_new(normal.rows(), normal.columns());
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, onOutput, this);
    vts = vterm_obtain_state(vt);
    vterm_state_set_callbacks(vts, &kCallbacks, this);
    vterm_state_reset(vts, 1);
}

Emulator::State::~State()
{
    vterm_free(vt);
}

Cell Emulator::State::eraseCell() const
{
    Cell blank;
    blank.setFg(pen.fg());
    blank.setBg(pen.bg());
    return blank;
}

void Emulator::State::damageRows(int first, int last)
{
    touched = true;
    const int rows = grid().rows();
    first = std::clamp(first, 0, rows - 1);
    last = std::clamp(last, 0, rows - 1);
    if (last < first)
        return;
    damage.firstRow = damage.firstRow < 0 ? first : std::min(damage.firstRow, first);
    damage.lastRow = std::max(damage.lastRow, last);
}

QByteArray Emulator::State::captureOutput(const std::function<void()> &encode)
{
    QByteArray out;
    outputSink = &out;
    encode();
    outputSink = nullptr;
    return out;
}

void Emulator::State::pass(const char *data, std::size_t length)
{
    vterm_input_write(vt, data, length);
}

void Emulator::State::string(StringKind kind, const QByteArray &payload)
{
    switch (kind) {
    case StringKind::Osc:
        handleOsc(payload);
        break;
    case StringKind::Dcs: {
        // Handed to libvterm in one write, so it sees the string whole.
        QByteArray whole;
        whole.reserve(payload.size() + 4);
        whole.append("\x1bP").append(payload).append("\x1b\\");
        vterm_input_write(vt, whole.constData(), std::size_t(whole.size()));
        break;
    }
    default:
        break; // APC, PM and SOS carry nothing we act on
    }
}

void Emulator::State::cursorStyle(int param)
{
    if (param == 0)
        style = hostStyle;
    else if (param >= 1 && param <= 6)
        style = CaretStyle(param - 1);
    damageRows(0, 0);
}

void Emulator::State::erasedDisplay(int mode)
{
    // The alternate screen keeps no marks; its erasing leaves the normal one's.
    if (alternateActive)
        return;
    VTermPos cursor;
    vterm_state_get_cursorpos(vts, &cursor);
    const std::uint64_t top = normal.screenTopLine();
    const std::uint64_t row = top + std::uint64_t(std::clamp(cursor.row, 0, normal.rows() - 1));
    const std::uint64_t end = top + std::uint64_t(normal.rows());
    // Only rows cleared whole lose their marks: the cursor's row is cleared
    // in part by modes 0 and 1, and the prompt being drawn there stays.
    switch (mode) {
    case 0: eraseMarks(row + 1, end); break;
    case 1: eraseMarks(top, row); break;
    case 2:
        eraseMarks(top, end);
        // Marks left above (in the history) must not run on into the new screen.
        marks.push_back({top, 0, MarkKind::Cleared, group, std::nullopt, PromptKind::Initial});
        break;
    default: break;
    }
}

void Emulator::State::eraseMarks(std::uint64_t firstLine, std::uint64_t endLine)
{
    if (firstLine < endLine)
        std::erase_if(marks, [&](const SemanticMark &m) { return m.line >= firstLine && m.line < endLine; });
}

void Emulator::State::clearHistory()
{
    if (alternateActive)
        return;
    normal.clearHistory();
    eraseMarks(0, normal.firstLine());
    if (viewTop)
        viewTop.reset();
    damageRows(0, grid().rows() - 1);
}

void Emulator::State::fullReset()
{
    style = hostStyle;
    currentLink = 0;
    title.clear();
    marks.clear();
    expiredGroup = 0;
    push({Event::Kind::SemanticPrompt, {}, {}, {}, 0, {SemanticPromptEvent::Kind::Reset, 0}});
    damageRows(0, grid().rows() - 1);
}

void Emulator::State::dropExpiredMarks()
{
    const std::uint64_t first = normal.firstLine();
    if (!marks.empty() && marks.front().line < first) {
        std::erase_if(marks, [&](const SemanticMark &m) {
            if (m.line >= first)
                return false;
            expiredGroup = std::max(expiredGroup, m.group);
            return true;
        });
    }
}

// ---------------------------------------------------------------------------

Emulator::Emulator(int rows, int columns, int scrollbackLines)
    : m_state(std::make_unique<State>(rows, columns, scrollbackLines))
{
}

Emulator::~Emulator() = default;

void Emulator::setObserver(EmulatorObserver *observer)
{
    std::lock_guard lock(m_mutex);
    m_observer = observer;
}

void Emulator::feed(const char *data, std::size_t length)
{
    std::vector<State::Event> events;
    bool changed = false;
    EmulatorObserver *observer = nullptr;
    {
        std::lock_guard lock(m_mutex);
        State &s = *m_state;
        s.touched = false;
        s.scanner.scan(data, length, s);
        if (s.normal.takeDropped() > 0)
            s.dropExpiredMarks();
        changed = s.touched;
        events.swap(s.events);
        observer = m_observer;
    }
    if (!observer)
        return;
    for (const State::Event &e : events) {
        using K = State::Event::Kind;
        switch (e.kind) {
        case K::Title: observer->titleChanged(e.text); break;
        case K::IconTitle: observer->iconTitleChanged(e.text); break;
        case K::WorkingDirectory: observer->workingDirectoryReported(e.text); break;
        case K::Bell: observer->bell(); break;
        case K::ClipboardWrite: observer->clipboardWrite(e.extra, e.bytes); break;
        case K::ClipboardRead: observer->clipboardReadRequested(e.extra); break;
        case K::SemanticPrompt: observer->semanticPrompt(e.prompt); break;
        case K::BufferActivated: observer->bufferActivated(e.number != 0); break;
        case K::MouseMode: observer->mouseModeChanged(MouseMode(e.number)); break;
        case K::OtherOsc: observer->otherOsc(e.number, e.bytes); break;
        case K::Reply: observer->reply(e.bytes); break;
        }
    }
    if (changed)
        observer->contentChanged();
}

void Emulator::resize(int rows, int columns)
{
    std::lock_guard lock(m_mutex);
    rows = std::clamp(rows, 1, 1000);
    columns = std::clamp(columns, 1, 2000);
    const std::uint64_t normalTop = m_state->normal.screenTopLine();
    vterm_set_size(m_state->vt, rows, columns);
    // libvterm 0.1.4 keeps a scroll region that may no longer fit and then
    // scrolls outside its rows; reset it as xterm does, keeping the cursor.
    VTermPos cursor;
    vterm_state_get_cursorpos(m_state->vts, &cursor);
    if (m_state->alternateActive)
        m_state->moveSavedCursor(int(std::int64_t(normalTop) - std::int64_t(m_state->normal.screenTopLine())), rows,
                                 columns);
    const QByteArray reset = "\x1b[r\x1b[" + QByteArray::number(std::clamp(cursor.row, 0, rows - 1) + 1) + ';'
                             + QByteArray::number(std::clamp(cursor.col, 0, columns - 1) + 1) + 'H';
    vterm_input_write(m_state->vt, reset.constData(), std::size_t(reset.size()));
    m_state->normal.takeDropped();
    m_state->dropExpiredMarks();
}

void Emulator::setScrollbackLines(int lines)
{
    std::lock_guard lock(m_mutex);
    m_state->normal.setHistoryCapacity(std::clamp(lines, 0, 1000000));
    m_state->normal.takeDropped();
    m_state->dropExpiredMarks();
}

void Emulator::setHostCaretStyle(CaretStyle style)
{
    std::lock_guard lock(m_mutex);
    m_state->hostStyle = style;
    m_state->style = style;
    m_state->damageRows(0, 0);
}

void Emulator::setReportedColors(std::uint32_t foreground, std::uint32_t background, std::uint32_t caret)
{
    std::lock_guard lock(m_mutex);
    m_state->reportedForeground = foreground;
    m_state->reportedBackground = background;
    m_state->reportedCaret = caret;
}

QByteArray Emulator::encodeKey(VTermKey key, VTermModifier modifiers)
{
    std::lock_guard lock(m_mutex);
    return m_state->captureOutput([&] { vterm_keyboard_key(m_state->vt, key, modifiers); });
}

QByteArray Emulator::encodeChar(std::uint32_t codepoint, VTermModifier modifiers)
{
    std::lock_guard lock(m_mutex);
    return m_state->captureOutput([&] { vterm_keyboard_unichar(m_state->vt, codepoint, modifiers); });
}

QByteArray Emulator::encodePaste(const QByteArray &utf8)
{
    std::lock_guard lock(m_mutex);
    QByteArray out = m_state->captureOutput([&] { vterm_keyboard_start_paste(m_state->vt); });
    out.append(utf8);
    out.append(m_state->captureOutput([&] { vterm_keyboard_end_paste(m_state->vt); }));
    return out;
}

QByteArray Emulator::encodeMouseMove(int row, int column, VTermModifier modifiers)
{
    std::lock_guard lock(m_mutex);
    return m_state->captureOutput([&] { vterm_mouse_move(m_state->vt, row, column, modifiers); });
}

QByteArray Emulator::encodeMouseButton(int row, int column, int button, bool pressed, VTermModifier modifiers)
{
    std::lock_guard lock(m_mutex);
    return m_state->captureOutput([&] {
        vterm_mouse_move(m_state->vt, row, column, modifiers);
        vterm_mouse_button(m_state->vt, button, pressed, modifiers);
    });
}

QByteArray Emulator::encodeFocus(bool focused)
{
    std::lock_guard lock(m_mutex);
    return m_state->captureOutput([&] {
        if (focused)
            vterm_state_focus_in(m_state->vts);
        else
            vterm_state_focus_out(m_state->vts);
    });
}

InputModes Emulator::inputModes()
{
    std::lock_guard lock(m_mutex);
    State &s = *m_state;
    // libvterm keeps its modes private; its encoders show them.
    InputModes modes;
    modes.bracketedPaste = !s.captureOutput([&] { vterm_keyboard_start_paste(s.vt); }).isEmpty();
    modes.applicationCursorKeys = s.captureOutput([&] { vterm_keyboard_key(s.vt, VTERM_KEY_UP, VTERM_MOD_NONE); })
                                      .startsWith("\x1bO");
    modes.focusReporting = !s.captureOutput([&] { vterm_state_focus_in(s.vts); }).isEmpty();
    modes.mouse = s.mouse;
    return modes;
}

void Emulator::scrollViewportTo(std::optional<std::uint64_t> topLine)
{
    std::lock_guard lock(m_mutex);
    State &s = *m_state;
    if (topLine && *topLine >= s.normal.screenTopLine())
        topLine.reset();
    s.viewTop = topLine;
}

Damage Emulator::takeDamage()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_state->damage, Damage{});
}

} // namespace ovix::engine
