/*
 * Turns a Qt key press into the bytes the child should read, trying four paths in order. Named and
 * keypad keys go through the emulator's key encoder. Ctrl on a key with a classic control byte
 * sends that byte directly. Unmodified text is sent as UTF-8. Any other Alt or Ctrl character goes
 * through the emulator's character encoder. vtermModifiers is the one Shift/Ctrl/Alt mapping that
 * both encoder calls use.
 */
#include "Engine/Widget/KeyEncoding.h"

#include "Engine/Emulator.h"

#include <QKeyEvent>

#include <optional>

namespace ovix::engine {

namespace {

// Digits are an offset from VTERM_KEY_KP_0, so Key_7 gives KP_0 + 7. VTERM_KEY_NONE tells namedKey
// to fall back to the main-key mapping.
VTermKey keypadKey(int key)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return VTermKey(VTERM_KEY_KP_0 + (key - Qt::Key_0));
    switch (key) {
    case Qt::Key_Asterisk: return VTERM_KEY_KP_MULT;
    case Qt::Key_Plus: return VTERM_KEY_KP_PLUS;
    case Qt::Key_Comma: return VTERM_KEY_KP_COMMA;
    case Qt::Key_Minus: return VTERM_KEY_KP_MINUS;
    case Qt::Key_Period: return VTERM_KEY_KP_PERIOD;
    case Qt::Key_Slash: return VTERM_KEY_KP_DIVIDE;
    case Qt::Key_Enter: return VTERM_KEY_KP_ENTER;
    case Qt::Key_Equal: return VTERM_KEY_KP_EQUAL;
    default: return VTERM_KEY_NONE;
    }
}

VTermKey namedKey(int key, bool keypad)
{
    // Keypad keys map here only when Qt flags the event as a keypad event. Otherwise Key_Enter
    // still reaches the main ENTER case below.
    if (keypad) {
        if (VTermKey k = keypadKey(key); k != VTERM_KEY_NONE)
            return k;
    }
    // Function keys are numbered from F1, so F5 gives VTERM_KEY_FUNCTION(5).
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return VTermKey(VTERM_KEY_FUNCTION(1 + (key - Qt::Key_F1)));
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VTERM_KEY_ENTER;
    // Backtab maps to plain TAB; encodeKeyPress adds the Shift.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VTERM_KEY_TAB;
    case Qt::Key_Backspace: return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape: return VTERM_KEY_ESCAPE;
    case Qt::Key_Up: return VTERM_KEY_UP;
    case Qt::Key_Down: return VTERM_KEY_DOWN;
    case Qt::Key_Left: return VTERM_KEY_LEFT;
    case Qt::Key_Right: return VTERM_KEY_RIGHT;
    case Qt::Key_Insert: return VTERM_KEY_INS;
    case Qt::Key_Delete: return VTERM_KEY_DEL;
    case Qt::Key_Home: return VTERM_KEY_HOME;
    case Qt::Key_End: return VTERM_KEY_END;
    case Qt::Key_PageUp: return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown: return VTERM_KEY_PAGEDOWN;
    default: return VTERM_KEY_NONE;
    }
}

// The classic control byte for Ctrl+key. libvterm would send its CSI u form
// for Ctrl+I, J, M and [, which shells and most programs on Linux do not
// read; they expect Tab, line feed, Return and Escape, as xterm sends.
std::optional<char> controlByte(int key)
{
    // Letters map to 1 through 26: Key_C gives 'C' - 'A' + 1 = 0x03.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return char(key - Qt::Key_A + 1);
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_At:
    // Ctrl+2 through Ctrl+8 give the same bytes as the symbol cases beside them, so Ctrl+3 equals
    // Ctrl+[ (ESC).
    case Qt::Key_2: return '\x00';
    case Qt::Key_BracketLeft:
    case Qt::Key_3: return '\x1b';
    case Qt::Key_Backslash:
    case Qt::Key_4: return '\x1c';
    case Qt::Key_BracketRight:
    case Qt::Key_5: return '\x1d';
    case Qt::Key_AsciiCircum:
    case Qt::Key_6: return '\x1e';
    case Qt::Key_Underscore:
    case Qt::Key_Slash:
    case Qt::Key_7: return '\x1f';
    case Qt::Key_Question:
    case Qt::Key_8: return '\x7f';
    default: return std::nullopt;
    }
}

// Only a non-empty string free of C0 controls and DEL counts as printable; characters at 0x80 and
// above pass.
bool isPrintable(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return !text.isEmpty();
}

} // namespace

// Only Shift, Ctrl and Alt carry over; Meta and the keypad flag are dropped.
VTermModifier vtermModifiers(Qt::KeyboardModifiers qtModifiers)
{
    int modifiers = VTERM_MOD_NONE;
    if (qtModifiers & Qt::ShiftModifier)
        modifiers |= VTERM_MOD_SHIFT;
    if (qtModifiers & Qt::ControlModifier)
        modifiers |= VTERM_MOD_CTRL;
    if (qtModifiers & Qt::AltModifier)
        modifiers |= VTERM_MOD_ALT;
    return VTermModifier(modifiers);
}

QByteArray encodeKeyPress(Emulator &emulator, const QKeyEvent &event)
{
    const Qt::KeyboardModifiers qtModifiers = event.modifiers();
    int modifiers = vtermModifiers(qtModifiers);
    const int key = event.key();

    if (VTermKey named = namedKey(key, qtModifiers & Qt::KeypadModifier); named != VTERM_KEY_NONE) {
        // OR-ing in Shift is harmless when Qt already set it, and it makes Backtab encode as
        // Shift+Tab.
        if (key == Qt::Key_Backtab)
            modifiers |= VTERM_MOD_SHIFT;
        return emulator.encodeKey(named, VTermModifier(modifiers));
    }

    // Shift does not change the byte, so Ctrl+Shift+C still sends 0x03. Ctrl+Alt+C sends
    // "\x1b\x03".
    if (modifiers & VTERM_MOD_CTRL) {
        if (std::optional<char> byte = controlByte(key)) {
            QByteArray out;
            if (modifiers & VTERM_MOD_ALT)
                out.append('\x1b');
            out.append(*byte);
            return out;
        }
    }

    const QString text = event.text();
    // With no Ctrl or Alt, empty text (for example a lone modifier key) yields an empty array.
    if (!(modifiers & (VTERM_MOD_CTRL | VTERM_MOD_ALT))) {
        // Plain and AltGr-composed characters: Qt already gives the text.
        return text.toUtf8();
    }

    // Alt (or Ctrl on a key without a control byte): the character, with the
    // modifiers, through the emulator. Qt may give no text or a control
    // character here, so fall back to the key itself.
    char32_t codepoint = 0;
    // Qt's text is preferred; otherwise the key code is used, lowercased unless Shift is held.
    // With no text, Alt+A sends 'a' and Alt+Shift+A sends 'A'.
    if (isPrintable(text)) {
        codepoint = text.toUcs4().value(0);
    } else if (key > 0 && key < 0x110000 && QChar::isPrint(char32_t(key))) {
        codepoint = (modifiers & VTERM_MOD_SHIFT) ? char32_t(key) : QChar::toLower(char32_t(key));
    }
    // A codepoint of 0 means nothing printable was found, so the key sends nothing.
    if (codepoint == 0)
        return {};
    return emulator.encodeChar(std::uint32_t(codepoint), VTermModifier(modifiers));
}

} // namespace ovix::engine
