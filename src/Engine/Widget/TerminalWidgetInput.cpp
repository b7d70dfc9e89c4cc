// Keyboard, input method, focus and paste.
#include "Engine/Widget/TerminalWidget.h"

#include "Engine/LocalProcess.h"
#include "Engine/Widget/KeyEncoding.h"
#include "Engine/Widget/PasteEncoding.h"

#include <QClipboard>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace ovix::engine {

namespace {

// Text counts as typed only when it is non-empty and holds no C0 control character or DEL: "a"
// passes, while the "\r" of Return (0x0d) or the "\x7f" of Backspace does not, so those keys never
// reach the host's text handler as text.
bool isTypedText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

} // namespace

QByteArray TerminalWidget::controlBytesForPaste() const
{
    // The result is handed to preparePaste along with the bracketed-paste choice.
    return LocalProcess::approximateControlBytes();
}

// A replaceable predicate shared by every widget; when it is empty, takesAsApplicationShortcut
// falls back to isCtrlShiftChord.
std::function<bool(const QKeyEvent *)> TerminalWidget::isApplicationShortcut = &TerminalWidget::isCtrlShiftChord;

// Both Ctrl and Shift must be held. With exactly those two (the keypad flag ignored), C, V and F
// are left to isOwnShortcut. Any extra modifier makes every key an application chord, so
// Ctrl+Shift+Alt+C returns true.
bool TerminalWidget::isCtrlShiftChord(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (!(mods & Qt::ControlModifier) || !(mods & Qt::ShiftModifier))
        return false;
    if ((mods & ~Qt::KeypadModifier) == (Qt::ControlModifier | Qt::ShiftModifier)) {
        const int key = event->key();
        return key != Qt::Key_C && key != Qt::Key_V && key != Qt::Key_F;
    }
    return true;
}

bool TerminalWidget::takesAsApplicationShortcut(const QKeyEvent *event)
{
    return isApplicationShortcut ? isApplicationShortcut(event) : isCtrlShiftChord(event);
}

bool TerminalWidget::isOwnShortcut(const QKeyEvent *event)
{
    // The keypad flag is masked off so that keypad keys match the same chords.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier))
        return key == Qt::Key_C || key == Qt::Key_V || key == Qt::Key_F;
    if (mods == Qt::ShiftModifier) {
        if (key == Qt::Key_Insert)
            return true;
        // On the alternate screen there is no history to scroll: the keys
        // are the program's.
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End)
            return !m_emulator->read([](const ScreenReader &s) { return s.isAlternateScreen(); });
    }
    return false;
}

// A page is one row less than the screen, so one line stays in view across the jump: 24 rows
// scroll 23 lines, and a single row still scrolls 1.
bool TerminalWidget::handleOwnShortcut(QKeyEvent *event)
{
    if (!isOwnShortcut(event))
        return false;
    const int page = std::max(1, m_rows.load() - 1);
    switch (event->key()) {
    case Qt::Key_C:
        copySelection();
        break;
    case Qt::Key_V:
    case Qt::Key_Insert:
        pasteFromClipboard();
        break;
    case Qt::Key_F:
        showFindBar();
        break;
    case Qt::Key_PageUp:
        scrollByLines(-page);
        break;
    case Qt::Key_PageDown:
        scrollByLines(page);
        break;
    case Qt::Key_Home:
        scrollToLine(0);
        break;
    case Qt::Key_End:
        scrollToBottom();
        break;
    default:
        return false;
    }
    return true;
}

bool TerminalWidget::event(QEvent *event)
{
    // Keys are the terminal's before they are the window's shortcuts, except
    // the chords that stand for the application's commands.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key to keyPressEvent instead of firing a
        // window shortcut.
        auto *key = static_cast<QKeyEvent *>(event);
        if (!takesAsApplicationShortcut(key)) {
            key->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool TerminalWidget::focusNextPrevChild(bool /*next*/)
{
    // Returning false keeps Tab and Backtab as key presses rather than focus moves.
    return false; // Tab belongs to the program
}

// Order matters: application chords, then the widget's own shortcuts, then keys left by a focused
// child, then host input, and only then the program.
void TerminalWidget::keyPressEvent(QKeyEvent *event)
{
    // An application chord no shortcut took (its command is disabled) is
    // still not the program's.
    if (takesAsApplicationShortcut(event)) {
        event->ignore();
        return;
    }
    if (handleOwnShortcut(event))
        return;
    // Keys a child (the find bar) left unhandled are not the program's.
    if (QWidget *focused = QApplication::focusWidget(); focused && focused != this && isAncestorOf(focused)) {
        event->ignore();
        return;
    }
    // While user input is off, the host's key handler gets the first chance, and plain typed text
    // goes to its text handler.
    if (!m_userInputEnabled) {
        if (m_hostInput.key && m_hostInput.key(event))
            return;
        // Ctrl or Alt means the key is a combination, not typing, so its text is not forwarded.
        const bool composing = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        if (!composing && isTypedText(event->text()) && m_hostInput.text) {
            m_hostInput.text(event->text());
            return;
        }
        event->ignore();
        return;
    }
    const QByteArray bytes = encodeKeyPress(*m_emulator, *event);
    // Keys that encode to nothing are ignored so the parent can still handle them.
    if (bytes.isEmpty()) {
        event->ignore();
        return;
    }
    restartCaretBlink();
    send(bytes);
}

void TerminalWidget::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    // With user input off, no preedit is kept locally; the host receives the commit and the marked
    // text instead.
    if (!m_userInputEnabled) {
        m_preedit.clear();
        if (!commit.isEmpty() && m_hostInput.text)
            m_hostInput.text(commit);
        if (m_hostInput.markedText) {
            // A replacement that came with a commit belongs to that commit,
            // which the text handler took whole.
            const bool bare = commit.isEmpty();
            m_hostInput.markedText({event->preeditString(), event->attributes(),
                                    bare ? event->replacementStart() : 0, bare ? event->replacementLength() : 0});
        }
        event->accept();
        return;
    }
    // The commit goes to the program as UTF-8, and the preedit is kept to be drawn until the next
    // event replaces it.
    if (!commit.isEmpty())
        send(commit.toUtf8());
    m_preedit = event->preeditString();
    event->accept();
    refresh();
}

QVariant TerminalWidget::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImFont:
        return m_font;
    case Qt::ImHints:
        return int(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    case Qt::ImCursorRectangle: {
        // Folds above the caret move its row up the view.
        const auto [cursor, row] = m_emulator->read([this](const ScreenReader &s) {
            const CursorState caret = s.cursor();
            const std::uint64_t line = s.screenTopLine() + std::uint64_t(std::max(0, caret.row));
            // When the caret's line has no row in the view, the caret's screen row is used.
            return std::pair(caret, layoutOf(s).rowOf(line).value_or(caret.row));
        });
        const QSize cell = m_fonts.cellSize();
        return QRect(cursor.column * cell.width(), row * cell.height(), cell.width(), cell.height());
    }
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void TerminalWidget::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_emulator->inputModes().focusReporting)
        sendToChild(m_emulator->encodeFocus(true));
    // Blinking restarts in the visible phase, so the caret shows at once on focus.
    m_caretBlinkOn = true;
    updateCaretBlink();
    // Hollow without focus, filled with it: the caret's cell alone changes.
    caretCellChanged();
}

void TerminalWidget::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (m_emulator->inputModes().focusReporting)
        sendToChild(m_emulator->encodeFocus(false));
    updateCaretBlink();
    caretCellChanged();
}

void TerminalWidget::send(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // Input always jumps back to the live screen, so whatever is typed shows where it lands.
    scrollToBottom();
    sendToChild(bytes);
}

void TerminalWidget::paste(const QString &text)
{
    if (text.isEmpty())
        return;
    // With user input off, the text is wrapped in mime data for the host's paste handler, and
    // nothing reaches the program.
    if (!m_userInputEnabled) {
        if (m_hostInput.paste) {
            QMimeData data;
            data.setText(text);
            m_hostInput.paste(&data);
        }
        return;
    }
    const BracketedPaste bracketed =
        m_emulator->inputModes().bracketedPaste ? BracketedPaste::Yes : BracketedPaste::No;
    send(m_emulator->encodePaste(preparePaste(text, bracketed, controlBytesForPaste())));
}

void TerminalWidget::pasteFromClipboard()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (!m_userInputEnabled) {
        // The host receives the clipboard's full mime data, not only its text.
        if (m_hostInput.paste)
            m_hostInput.paste(clipboard->mimeData(QClipboard::Clipboard));
        return;
    }
    paste(clipboard->text(QClipboard::Clipboard));
}

void TerminalWidget::setInputBarActive(bool on)
{
    // An unchanged state skips the repaint.
    if (m_inputBarActive == on)
        return;
    m_inputBarActive = on;
    refresh();
}

} // namespace ovix::engine
