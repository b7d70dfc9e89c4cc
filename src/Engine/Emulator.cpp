/*
 * Keeps the whole terminal state in one object behind a mutex. `feed` parses incoming bytes in
 * slices of bounded size. After each slice it takes the events the parser queued and delivers them
 * to the observer with the lock released, then ends with a single `contentChanged` if any slice
 * set `touched`. State owns a normal grid with history, an alternate grid without history, and a
 * libvterm instance used only to encode keys, mouse, paste and focus; `captureOutput` routes that
 * instance's output into a buffer. Semantic marks follow the normal grid: they are erased with
 * their rows and dropped when their lines leave the history.
 */
#include "Engine/Emulator.h"

#include "Engine/EmulatorState.h"

#include <algorithm>

namespace ovix::engine {

namespace {

// libvterm's output callback; `user` is the State registered in its constructor. Bytes produced
// while no `captureOutput` is running find no sink and are discarded.
void onOutput(const char *bytes, std::size_t length, void *user)
{
    auto *s = static_cast<Emulator::State *>(user);
    if (s->outputSink)
        s->outputSink->append(bytes, qsizetype(length));
}

// The most bytes parsed under one hold of the lock, so that a reader (the
// painter) never waits long behind a large write.
constexpr std::size_t kSliceBytes = 16 * 1024;

} // namespace

// The alternate grid gets no scrollback. Margins start out covering the whole normal screen. The
// libvterm instance is sized like the screen and set to UTF-8. It is given `this` as callback
// data, so the State must stay at one address, which the unique_ptr holding it provides.
Emulator::State::State(int rows, int columns, int scrollback)
    : normal(rows, columns, scrollback), alternate(rows, columns, 0)
{
    bottomMargin = normal.rows();
    rightMargin = normal.columns();
    resetTabStops(0);
    keys = vterm_new(normal.rows(), normal.columns());
    vterm_set_utf8(keys, 1);
    vterm_output_set_callback(keys, onOutput, this);
    vterm_state_reset(vterm_obtain_state(keys), 1);
}

Emulator::State::~State()
{
    vterm_free(keys);
}

// A blank takes only the pen's foreground and background, not its other attributes, so an erased
// area keeps a background colour the program set.
Cell Emulator::State::eraseCell() const
{
    Cell blank;
    blank.setFg(pen.fg());
    blank.setBg(pen.bg());
    return blank;
}

// Both ends are clamped to the grid before the stored range is widened, and `touched` is set even
// when the clamped range is empty. firstRow -1 means no damage yet, so it is replaced rather than
// taking a min. Example: with pending 3..5, damageRows(1, 2) leaves 1..5.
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

// The sink points at a local buffer only while `encode` runs, so the result holds exactly what
// that encoder call emitted. Callers hold the engine lock, which keeps two captures from sharing
// the sink.
QByteArray Emulator::State::captureOutput(const std::function<void()> &encode)
{
    QByteArray out;
    outputSink = &out;
    encode();
    outputSink = nullptr;
    return out;
}

void Emulator::State::erasedDisplay(int mode)
{
    // The alternate screen keeps no marks; its erasing leaves the normal one's.
    if (alternateActive)
        return;
    const std::uint64_t top = normal.screenTopLine();
    const std::uint64_t row = top + std::uint64_t(std::clamp(this->row, 0, normal.rows() - 1));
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

// The range is half-open; an empty or inverted range leaves every mark in place.
void Emulator::State::eraseMarks(std::uint64_t firstLine, std::uint64_t endLine)
{
    if (firstLine < endLine)
        std::erase_if(marks, [&](const SemanticMark &m) { return m.line >= firstLine && m.line < endLine; });
}

// ED 3. Marks above the new firstLine are erased here directly, so, unlike dropExpiredMarks, this
// does not raise expiredGroup. A scrolled-back viewport may now point at a vanished line, so it
// returns to following the output.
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

// RIS. The alternate screen is left first so the hard reset runs with the normal screen active.
// All marks go and expiredGroup returns to 0, and a Reset prompt event tells the observer that the
// groups it knew are gone.
void Emulator::State::fullReset()
{
    setAlternateScreen(false);
    reset(true);
    last = LastGlyph{};
    currentLink = 0;
    title.clear();
    titleStack.clear();
    resetColors();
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

// Defined here, where State is complete, because the unique_ptr's deleter needs the full type.
Emulator::~Emulator() = default;

void Emulator::setObserver(EmulatorObserver *observer)
{
    std::lock_guard lock(m_mutex);
    m_observer = observer;
}

// Example: 40000 bytes are parsed as slices of 16384, 16384 and 7232, each under its own hold of
// the lock. An empty feed still runs one pass with n 0. Because std::mutex is not recursive, the
// observer is called only after the lock is released, which lets callbacks call into the emulator.
void Emulator::feed(const char *data, std::size_t length)
{
    bool changed = false;
    EmulatorObserver *observer = nullptr;
    std::size_t done = 0;
    do {
        const std::size_t n = std::min(kSliceBytes, length - done);
        std::vector<State::Event> events;
        {
            std::lock_guard lock(m_mutex);
            State &s = *m_state;
            s.touched = false;
            s.parser.feed(data + done, n, s);
            // Lines that scrolled out of a full history take their marks with them.
            if (s.normal.takeDropped() > 0)
                s.dropExpiredMarks();
            changed |= s.touched;
            events.swap(s.events);
            observer = m_observer;
        }
        done += n;
        // The events were already swapped out, so with no observer they are discarded rather than
        // piling up.
        if (!observer)
            continue;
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
    } while (done < length);
    // Sent once per feed, not once per slice, to the observer seen in the last slice.
    if (changed && observer)
        observer->contentChanged();
}

// Shrinking can push lines out of the history. The dropped count is therefore consumed and expired
// marks are removed whatever the count was.
void Emulator::resize(int rows, int columns)
{
    std::lock_guard lock(m_mutex);
    rows = std::clamp(rows, 1, 1000);
    columns = std::clamp(columns, 1, 2000);
    m_state->resizeBuffers(rows, columns);
    vterm_set_size(m_state->keys, rows, columns);
    m_state->normal.takeDropped();
    m_state->dropExpiredMarks();
}

// A smaller capacity can drop history lines at once, hence the same mark expiry as in resize.
void Emulator::setScrollbackLines(int lines)
{
    std::lock_guard lock(m_mutex);
    m_state->normal.setHistoryCapacity(std::clamp(lines, 0, 1000000));
    m_state->normal.takeDropped();
    m_state->dropExpiredMarks();
}

// The host style is both the current style and the one restored by DECSCUSR 0 and by resets.
// Damaging row 0 makes the next takeDamage report a change.
void Emulator::setHostCaretStyle(CaretStyle style)
{
    std::lock_guard lock(m_mutex);
    m_state->hostStyle = style;
    m_state->style = style;
    m_state->damageRows(0, 0);
}

// Negative sizes are stored as 0.
void Emulator::setCellPixelSize(int width, int height)
{
    std::lock_guard lock(m_mutex);
    m_state->cellPixelWidth = std::max(0, width);
    m_state->cellPixelHeight = std::max(0, height);
}

void Emulator::setScreenPixelSize(int width, int height)
{
    std::lock_guard lock(m_mutex);
    m_state->screenPixelWidth = std::max(0, width);
    m_state->screenPixelHeight = std::max(0, height);
}

// resetColors discards every program override and bumps the colours' revision.
void Emulator::setThemeColors(const ThemeColors &colors)
{
    std::lock_guard lock(m_mutex);
    m_state->theme = colors;
    m_state->resetColors();
}

QByteArray Emulator::encodeKey(VTermKey key, VTermModifier modifiers)
{
    std::lock_guard lock(m_mutex);
    return m_state->captureOutput([&] { vterm_keyboard_key(m_state->keys, key, modifiers); });
}

QByteArray Emulator::encodeChar(std::uint32_t codepoint, VTermModifier modifiers)
{
    std::lock_guard lock(m_mutex);
    return m_state->captureOutput([&] { vterm_keyboard_unichar(m_state->keys, codepoint, modifiers); });
}

// libvterm emits the paste markers only when bracketed paste was mirrored into it by
// syncKeyboardMode. Otherwise both captures are empty and the text is returned unchanged.
QByteArray Emulator::encodePaste(const QByteArray &utf8)
{
    std::lock_guard lock(m_mutex);
    QByteArray out = m_state->captureOutput([&] { vterm_keyboard_start_paste(m_state->keys); });
    out.append(utf8);
    out.append(m_state->captureOutput([&] { vterm_keyboard_end_paste(m_state->keys); }));
    return out;
}

QByteArray Emulator::encodeMouseMove(int row, int column, VTermModifier modifiers)
{
    std::lock_guard lock(m_mutex);
    return m_state->captureOutput([&] { vterm_mouse_move(m_state->keys, row, column, modifiers); });
}

// The move is encoded first so the button report carries this position.
QByteArray Emulator::encodeMouseButton(int row, int column, int button, bool pressed, VTermModifier modifiers)
{
    std::lock_guard lock(m_mutex);
    return m_state->captureOutput([&] {
        vterm_mouse_move(m_state->keys, row, column, modifiers);
        vterm_mouse_button(m_state->keys, button, pressed, modifiers);
    });
}

// libvterm writes focus reports only while focus reporting (1004) has been mirrored into it, so
// the result is often empty.
QByteArray Emulator::encodeFocus(bool focused)
{
    std::lock_guard lock(m_mutex);
    return m_state->captureOutput([&] {
        if (focused)
            vterm_state_focus_in(vterm_obtain_state(m_state->keys));
        else
            vterm_state_focus_out(vterm_obtain_state(m_state->keys));
    });
}

InputModes Emulator::inputModes()
{
    std::lock_guard lock(m_mutex);
    const State &s = *m_state;
    InputModes modes;
    modes.bracketedPaste = s.bracketedPaste;
    modes.applicationCursorKeys = s.applicationCursorKeys;
    modes.focusReporting = s.focusReporting;
    modes.mouse = s.mouse;
    return modes;
}

// A top line at or past the screen's top would show the live screen, so it becomes none, meaning
// follow the output.
void Emulator::scrollViewportTo(std::optional<std::uint64_t> topLine)
{
    std::lock_guard lock(m_mutex);
    State &s = *m_state;
    if (topLine && *topLine >= s.normal.screenTopLine())
        topLine.reset();
    s.viewTop = topLine;
}

// Returns everything accumulated since the last take and leaves the damage empty (firstRow -1,
// scrolled 0).
Damage Emulator::takeDamage()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_state->damage, Damage{});
}

} // namespace ovix::engine
