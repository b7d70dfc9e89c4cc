// The controls: C0, escape and control sequences, modes, the saved cursor,
// resets and the replies to the program's queries.
#include "Engine/EmulatorState.h"

#include <algorithm>

namespace ovix::engine {

namespace {

QByteArray number(int n)
{
    return QByteArray::number(n);
}

// Only '0' and 'A' select a special set; any other final designates ASCII.
Charset charsetFor(char final)
{
    switch (final) {
    case '0': return Charset::DecGraphics;
    case 'A': return Charset::British;
    default: return Charset::Ascii;
    }
}

} // namespace

// Consecutive replies are merged into one Reply event, so queries answered back to back reach the
// observer as a single write.
void Emulator::State::reply(const QByteArray &bytes)
{
    if (!events.empty() && events.back().kind == Event::Kind::Reply)
        events.back().bytes.append(bytes);
    else
        push({Event::Kind::Reply, {}, bytes, {}, 0, {}});
}

// LF, VT and FF all act as a line feed, with a carriage return added in newline mode (LNM). SO and
// SI lock G1 and G0 into use.
void Emulator::State::execute(std::uint8_t control)
{
    const int oldRow = row, oldColumn = column;
    lastInRun = false;
    switch (control) {
    case 0x07:
        push({Event::Kind::Bell, {}, {}, {}, 0, {}});
        break;
    case 0x08:
        cursorBack(1);
        break;
    case 0x09:
        tab(1, 1);
        break;
    case 0x0a:
    case 0x0b:
    case 0x0c:
        linefeed();
        if (newlineMode)
            carriageReturn();
        break;
    case 0x0d:
        carriageReturn();
        break;
    case 0x0e:
        shift = 1;
        break;
    case 0x0f:
        shift = 0;
        break;
    default:
        break;
    }
    // A move, and only a move, ends a pending wrap.
    if (row != oldRow || column != oldColumn)
        pendingWrap = false;
}

// ESC 6 and 9 are the back and forward index. ESC H sets a tab stop at the cursor's column if it
// lies within the table. N and O single-shift G2 and G3, and n and o lock them in. ESC = and ESC >
// switch keypad mode, and the change is mirrored into libvterm.
void Emulator::State::escDispatch(const ControlSequence &s)
{
    const int oldRow = row, oldColumn = column;
    lastInRun = false;
    const char i = s.intermediate();
    if (s.intermediateCount == 0) {
        switch (s.final) {
        case '6': backIndex(); break;
        case '7': saveCursor(); break;
        case '8': restoreCursor(); break;
        case '9': forwardIndex(); break;
        case 'Z': reply("\x1b[?1;2c"); break; // DECID answers as DA1
        case 'c': fullReset(); break;
        case 'D': linefeed(); break;
        case 'E':
            linefeed();
            carriageReturn();
            break;
        case 'H':
            if (std::size_t(column) < tabStops.size())
                tabStops[std::size_t(column)] = 1;
            break;
        case 'M': reverseIndex(); break;
        case 'N': singleShift = 2; break;
        case 'O': singleShift = 3; break;
        case '=': syncKeyboardMode(-1, true); break;
        case '>': syncKeyboardMode(-1, false); break;
        case 'n': shift = 2; break;
        case 'o': shift = 3; break;
        default: break;
        }
    } else if (i == '#') {
        switch (s.final) {
        case '3': setLineSize(true, 1); break;
        case '4': setLineSize(true, 2); break;
        case '5': setLineSize(false, 0); break;
        case '6': setLineSize(true, 0); break;
        case '8': alignmentTest(); break;
        default: break;
        }
    } else if (i == '(' || i == ')' || i == '*' || i == '+') {
        // The intermediate picks the slot: '(' G0, ')' G1, '*' G2, '+' G3.
        charsets[std::size_t(i == '(' ? 0 : i == ')' ? 1 : i == '*' ? 2 : 3)] = charsetFor(s.final);
    }
    if (row != oldRow || column != oldColumn)
        pendingWrap = false;
}

void Emulator::State::csiDispatch(const ControlSequence &s)
{
    const int oldRow = row, oldColumn = column;
    lastInRun = false;
    const char leader = s.leader;
    const char inter = s.intermediate();
    const bool plain = leader == 0 && s.intermediateCount == 0;
    const int n = s.count(0);
    auto moved = [this] { pendingWrap = false; };
    // Every CSI ends with clampCursor except CSI u, which sets this flag false.
    bool clamp = true; // a restored cursor goes back where it was, margins or not

    if (plain) {
        switch (s.final) {
        case '@':
            // ICH and DCH (P below) differ only in the sign of the horizontal shift. Both act only
            // when the cursor lies between the column margins.
            if (cursorInColumnMargins())
                scrollRect(row, row + 1, column, rightMargin, 0, -n);
            break;
        case 'A': cursorUp(n), moved(); break;
        case 'B':
        case 'e': cursorDown(n), moved(); break;
        case 'C':
        case 'a': cursorForward(n), moved(); break;
        case 'D': cursorBack(n), moved(); break;
        case 'E': cursorDown(n), carriageReturn(), moved(); break;
        case 'F': cursorUp(n), carriageReturn(), moved(); break;
        case 'G':
        case '`':
            // 1-based. Example: with origin mode on and leftMargin 10, CSI 5 G puts the cursor in
            // column 14.
            column = s.arg(0, 1) - 1 + (originMode ? leftMargin : 0);
            moved();
            break;
        case 'H':
        case 'f':
            row = s.arg(0, 1) - 1;
            column = s.arg(1, 1) - 1;
            if (originMode) {
                row += topMargin;
                column += leftMargin;
            }
            moved();
            break;
        case 'I': tab(n, 1); break;
        case 'J': {
            const int mode = s.arg(0, 0);
            // Mode 3 clears only the history. Other modes erase screen cells first and then drop
            // the marks of the rows cleared whole.
            if (mode == 3) {
                clearHistory();
            } else {
                eraseInDisplay(mode, false);
                erasedDisplay(mode);
            }
            break;
        }
        case 'K': eraseInLine(s.arg(0, 0), false); break;
        case 'L':
            // IL and DL act only with the cursor inside the scroll region, and they shift rows
            // from the cursor down to the bottom margin.
            if (cursorInScrollRegion())
                scrollRect(row, bottomMargin, leftMargin, rightMargin, -n, 0);
            break;
        case 'M':
            if (cursorInScrollRegion())
                scrollRect(row, bottomMargin, leftMargin, rightMargin, n, 0);
            break;
        case 'P':
            if (cursorInColumnMargins())
                scrollRect(row, row + 1, column, rightMargin, 0, n);
            break;
        case 'S': scrollRect(topMargin, bottomMargin, leftMargin, rightMargin, n, 0); break;
        case 'T': scrollRect(topMargin, bottomMargin, leftMargin, rightMargin, -n, 0); break;
        case 'X':
            // Example: cursor in column 75, n 10, row width 80: columns 75..79 are erased and the
            // row's Wrapped flag is cleared.
            eraseRect(row, row + 1, column, std::min(column + n, rowWidth(row)), false);
            // An erase that reaches the end of the row ends its line there, as EL does.
            if (column + n >= rowWidth(row))
                grid().screenRow(row).set(LineFlag::Wrapped, false);
            break;
        case 'Z': tab(n, -1); break;
        case 'b': repeatLast(n); break;
        case 'c':
            // DA1 is answered only for parameter 0.
            if (s.arg(0, 0) == 0)
                reply("\x1b[?1;2c");
            break;
        case 'd':
            row = s.arg(0, 1) - 1 + (originMode ? topMargin : 0);
            moved();
            break;
        case 'g': {
            const int mode = s.arg(0, 0);
            // TBC 0 clears the stop at the cursor, and TBC 3 clears every stop.
            if (mode == 0 && std::size_t(column) < tabStops.size())
                tabStops[std::size_t(column)] = 0;
            else if (mode == 3)
                std::fill(tabStops.begin(), tabStops.end(), 0);
            break;
        }
        case 'h': setMode(s, true); break;
        case 'l': setMode(s, false); break;
        case 'm': sgr(s); break;
        case 'n': reportDeviceStatus(s); break;
        case 'r': setMargins(s); break;
        case 't': windowOperation(s); break;
        case 's':
            // CSI s is DECSLRM while left-right margin mode is on, and otherwise saves the cursor.
            if (leftRightMarginMode)
                setLeftRightMargins(s);
            else
                saveCursor();
            break;
        case 'u':
            restoreCursor();
            clamp = false;
            break;
        default: break;
        }
    } else if (leader == '?' && s.intermediateCount == 0) {
        switch (s.final) {
        case 'h':
        case 'l':
            // Each present parameter is one DEC mode; missing parameters are skipped.
            for (int k = 0; k < s.paramCount; ++k)
                if (!s.missing(k))
                    setDecMode(s.params[std::size_t(k)], s.final == 'h');
            break;
        case 'J': eraseInDisplay(s.arg(0, 0), true); break;
        case 'K': eraseInLine(s.arg(0, 0), true); break;
        case 'n': reportDecStatus(s); break;
        case 's': saveDecModes(s); break;
        case 'r': restoreDecModes(s); break;
        default: break;
        }
    } else if (leader == '>' && s.intermediateCount == 0 && s.final == 'c') {
        // DA2 is answered only for parameter 0.
        if (s.arg(0, 0) == 0)
            reply("\x1b[>0;100;0c");
    } else if (inter == '$' && s.final == 'p' && (leader == 0 || leader == '?')) {
        requestMode(s);
    } else if (leader == 0 && inter == ' ' && s.final == 'q') {
        cursorStyle(s.arg(0, 0));
    } else if (leader == 0 && inter == '"' && s.final == 'q') {
        // DECSCA: only parameter 1 turns protection on.
        protect = s.arg(0, 0) == 1;
    } else if (leader == 0 && inter == '!' && s.final == 'p') {
        // DECSTR: a soft reset that neither homes the cursor nor erases.
        reset(false);
    }

    if (clamp)
        clampCursor();
    if (row != oldRow || column != oldColumn)
        pendingWrap = false;
}

void Emulator::State::controlString(StringKind kind, const ControlSequence &s, const QByteArray &payload,
                                    StringEnd end)
{
    lastInRun = false;
    if (kind == StringKind::Osc)
        handleOsc(payload, end);
    else if (kind == StringKind::Dcs)
        handleDcs(s, payload);
}

// ---- Modes ----

void Emulator::State::setMode(const ControlSequence &s, bool on)
{
    for (int k = 0; k < s.paramCount; ++k) {
        // A missing parameter reads as -1 and matches no mode; only IRM (4) and LNM (20) are kept.
        switch (s.arg(k, -1)) {
        case 4: insertMode = on; break;
        case 20: newlineMode = on; break;
        default: break;
        }
    }
}

// Modes that change key, mouse, focus or paste encoding are also mirrored into libvterm through
// syncKeyboardMode, so its encoders agree with the program.
void Emulator::State::setDecMode(int mode, bool on)
{
    switch (mode) {
    case 1:
        applicationCursorKeys = on;
        syncKeyboardMode(mode, on);
        break;
    case 5:
        reverseVideo = on;
        damageRows(0, rows() - 1);
        break;
    case 6:
        originMode = on;
        // Turning origin mode on or off homes the cursor to the origin of that mode.
        row = on ? topMargin : 0;
        column = on ? leftMargin : 0;
        break;
    case 7:
        autowrap = on;
        break;
    case 45:
        reverseWrap = on;
        break;
    case 47:
        setAlternateScreen(on, false);
        break;
    case 66:
        syncKeyboardMode(-1, on);
        break;
    case 1045:
        reverseWrapExtended = on;
        break;
    case 12:
        // style / 2 * 2 gives the blinking form of the current shape and +1 gives the steady form.
        // Example: SteadyUnderline (3) with 12 set becomes BlinkingUnderline (2).
        style = CaretStyle(int(style) / 2 * 2 + (on ? 0 : 1));
        damageRows(0, 0);
        break;
    case 25:
        cursorVisible = on;
        touched = true;
        break;
    case 69:
        leftRightMarginMode = on;
        // Turning the mode off restores full-width column margins.
        if (!on) {
            leftMargin = 0;
            rightMargin = columns();
        }
        break;
    case 1000:
    case 1002:
    case 1003:
        // Resetting any of the three modes sets None, whichever mode was on.
        setMouse(!on ? MouseMode::None : mode == 1000 ? MouseMode::Click : mode == 1002 ? MouseMode::Drag
                                                                                          : MouseMode::Move);
        syncKeyboardMode(mode, on);
        break;
    case 1004:
        focusReporting = on;
        syncKeyboardMode(mode, on);
        break;
    case 1005:
    case 1006:
    case 1015:
        // One protocol at a time: resetting any of the three clears whichever is stored.
        mouseProtocol = on ? mode : 0;
        syncKeyboardMode(mode, on);
        break;
    case 1047:
        setAlternateScreen(on);
        break;
    case 1048:
        if (on)
            saveCursor();
        else
            restoreCursor();
        break;
    case 1049:
        // The cursor saved is the normal screen's, into its own slot.
        if (on) {
            // A second 1049h on the alternate screen skips the save, so the normal screen's saved
            // cursor is kept.
            if (!alternateActive)
                saveCursor();
            setAlternateScreen(true);
        } else {
            setAlternateScreen(false);
            restoreCursor();
        }
        break;
    case 2004:
        bracketedPaste = on;
        syncKeyboardMode(mode, on);
        break;
    default:
        break;
    }
}

void Emulator::State::setMouse(MouseMode mode)
{
    // Only a real change produces a MouseMode event.
    if (mode == mouse)
        return;
    mouse = mode;
    push({Event::Kind::MouseMode, {}, {}, {}, int(mode), {}});
}

// libvterm is told of the program's modes by feeding it the same sequence, rebuilt from the mode
// number; -1 stands for keypad mode. Example: (2004, true) writes ESC [ ? 2004 h. Anything
// libvterm writes in response goes to onOutput with no capture running.
void Emulator::State::syncKeyboardMode(int decMode, bool on)
{
    if (decMode < 0) {
        keypadApplication = on;
        vterm_input_write(keys, on ? "\x1b=" : "\x1b>", 2);
        return;
    }
    const QByteArray seq = "\x1b[?" + number(decMode) + (on ? 'h' : 'l');
    vterm_input_write(keys, seq.constData(), std::size_t(seq.size()));
}

// normalCursorLine records the cursor's absolute line on the normal screen when the switch
// happens. Events fire only on an actual switch, while damage and the optional clear happen on
// every entry.
void Emulator::State::setAlternateScreen(bool on, bool clear)
{
    if (on) {
        if (!alternateActive) {
            normalCursorLine = normal.screenTopLine() + std::uint64_t(std::max(0, row));
            alternateActive = true;
            push({Event::Kind::BufferActivated, {}, {}, {}, 1, {}});
        }
        // Entering by 1047 or 1049 clears the alternate screen, every time.
        if (clear) {
            eraseRect(0, rows(), 0, columns(), false);
            for (int r = 0; r < rows(); ++r)
                alternate.screenRow(r).flags = 0;
        }
        damageRows(0, rows() - 1);
    } else if (alternateActive) {
        alternateActive = false;
        push({Event::Kind::BufferActivated, {}, {}, {}, 0, {}});
        damageRows(0, rows() - 1);
    }
}

// Shared by DECSTR (soft) and RIS (hard). Modes are turned off through setDecMode so that libvterm
// and the observer hear of them. Line flags are cut back to Wrapped alone. The saved cursor is
// cleared, and only the hard reset homes the cursor and erases the screen.
void Emulator::State::reset(bool hard)
{
    topMargin = 0;
    bottomMargin = rows();
    leftMargin = 0;
    rightMargin = columns();
    autowrap = true;
    reverseWrap = false;
    reverseWrapExtended = false;
    originMode = false;
    insertMode = false;
    newlineMode = false;
    leftRightMarginMode = false;
    for (const int mode : {1, 1004, 2004, 1000})
        setDecMode(mode, false);
    if (mouseProtocol)
        setDecMode(mouseProtocol, false);
    syncKeyboardMode(-1, false);
    resetTabStops(0);
    for (int r = 0; r < rows(); ++r)
        grid().screenRow(r).flags &= std::uint8_t(LineFlag::Wrapped);
    pen = Cell();
    underlineColor = Color();
    protect = false;
    charsets = {};
    shift = 0;
    singleShift = 0;
    cursorVisible = true;
    style = hostStyle;
    saved() = SavedCursor{};
    if (hard) {
        row = column = 0;
        pendingWrap = false;
        eraseRect(0, rows(), 0, columns(), false);
    }
    damageRows(0, rows() - 1);
}

// DECRPM values: 0 not recognised, 1 set, 2 reset, 4 permanently reset.
int Emulator::State::decModeState(int mode) const
{
    auto setOrReset = [](bool on) { return on ? 1 : 2; };
    switch (mode) {
    case 1: return setOrReset(applicationCursorKeys);
    case 2: return 1; // ANSI, never VT52
    case 5: return setOrReset(reverseVideo);
    case 6: return setOrReset(originMode);
    case 7: return setOrReset(autowrap);
    case 12: return setOrReset(caretBlinks(style));
    case 25: return setOrReset(cursorVisible);
    case 45: return setOrReset(reverseWrap);
    case 66: return setOrReset(keypadApplication);
    case 69: return setOrReset(leftRightMarginMode);
    case 1000: return setOrReset(mouse == MouseMode::Click);
    case 1002: return setOrReset(mouse == MouseMode::Drag);
    case 1003: return setOrReset(mouse == MouseMode::Move);
    case 1004: return setOrReset(focusReporting);
    case 1005:
    case 1006:
    case 1015: return setOrReset(mouseProtocol == mode);
    case 1045: return setOrReset(reverseWrapExtended);
    case 47:
    case 1047:
    case 1049: return setOrReset(alternateActive);
    case 1048: return 1; // an action, reported set as xterm does
    case 2004: return setOrReset(bracketedPaste);
    // Reset and staying so: no smooth scroll, no printer (DECPFF, DECPEX),
    // no national sets, backspace sends DEL.
    case 4:
    case 18:
    case 19:
    case 42:
    case 67: return 2;
    // Known, and fixed here: no 132-column switch, no highlight tracking.
    case 3:
    case 1001: return 4;
    default: return 0;
    }
}

void Emulator::State::requestMode(const ControlSequence &s)
{
    const int mode = s.arg(0, 0);
    int value = 0; // not recognised
    if (s.leader == '?') {
        value = decModeState(mode);
    } else {
        switch (mode) {
        case 4: value = insertMode ? 1 : 2; break;
        case 20: value = newlineMode ? 1 : 2; break;
        // The keyboard is never locked and controls are never shown.
        case 2:
        case 3: value = 2; break;
        case 12: value = 1; break; // no local echo
        // The ANSI modes xterm keeps permanently reset.
        case 1:
        case 5:
        case 7:
        case 10:
        case 11:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19: value = 4; break;
        default: break;
        }
    }
    // Example: CSI ? 2004 $ p with bracketed paste on replies ESC [ ? 2004 ; 1 $ y.
    reply("\x1b[" + QByteArray(s.leader == '?' ? "?" : "") + number(mode) + ';' + number(value) + "$y");
}

// XTSAVE and XTRESTORE: modes the engine does not know are skipped, so the
// saved table stays as small as the set of known modes.
void Emulator::State::saveDecModes(const ControlSequence &s)
{
    for (int k = 0; k < s.paramCount; ++k) {
        const int mode = s.arg(k, -1);
        const int state = decModeState(mode);
        // Saving a mode again replaces its earlier entry.
        if (state == 1 || state == 2)
            savedDecModes.insert(mode, state == 1);
    }
}

void Emulator::State::restoreDecModes(const ControlSequence &s)
{
    for (int k = 0; k < s.paramCount; ++k) {
        const int mode = s.arg(k, -1);
        const auto it = savedDecModes.constFind(mode);
        // 1048 is an action, not a state: restoring it would move the
        // cursor. A mode already as saved is left alone, so that restoring
        // one mouse mode off does not end another that is on.
        if (it != savedDecModes.constEnd() && mode != 1048 && decModeState(mode) != (*it ? 1 : 2))
            setDecMode(mode, *it);
    }
}

void Emulator::State::cursorStyle(int param)
{
    // 0 returns to the host style, and 1 to 6 follow CaretStyle's order. Any other value keeps the
    // style but still damages row 0.
    if (param == 0)
        style = hostStyle;
    else if (param >= 1 && param <= 6)
        style = CaretStyle(param - 1);
    damageRows(0, 0);
}

// The answer DECRQSS gives for a setting named by its final bytes, or
// nothing for one the engine does not report.
QByteArray Emulator::State::settingReport(const QByteArray &name) const
{
    if (name == "m")
        return sgrReport() + 'm';
    // bottomMargin is exclusive, so it already equals the 1-based last row. Example: margins 0..24
    // report as 1;24r.
    if (name == "r")
        return number(topMargin + 1) + ';' + number(bottomMargin) + 'r';
    if (name == "s")
        return number(leftMargin + 1) + ';' + number(rightMargin) + 's';
    // The enum is 0-based while DECSCUSR counts from 1.
    if (name == " q")
        return number(int(style) + 1) + " q";
    if (name == "\"q")
        return QByteArray(protect ? "1" : "0") + "\"q";
    if (name == "\"p") // DECSCL: the level DA1 claims
        return "61\"p";
    if (name == "t") // DECSLPP
        return number(rows()) + 't';
    if (name == "*|") // DECSNLS
        return number(rows()) + "*|";
    if (name == "$|") // DECSCPP
        return number(columns()) + "$|";
    if (name == "$}") // DECSASD: the main display
        return "0$}";
    if (name == "$~") // DECSSDT: no status line
        return "0$~";
    return {};
}

void Emulator::State::handleDcs(const ControlSequence &s, const QByteArray &payload)
{
    // DECRQSS: the program asks for a setting, named by its final bytes.
    if (s.leader || s.intermediate() != '$' || s.final != 'q')
        return;
    const QByteArray value = settingReport(payload);
    // A known setting is answered DCS 1 $ r value ST, and an unknown one DCS 0 $ r ST.
    reply(value.isEmpty() ? QByteArray("\x1bP0$r\x1b\\") : "\x1bP1$r" + value + "\x1b\\");
}

} // namespace ovix::engine
