/*
 * Turns the input bar's keys into the editor's callbacks and line edits. event() claims the keys
 * the table needs at the shortcut-override stage so that window shortcuts do not take them;
 * keyPressEvent() then tries handleKey() (submit, history, suggestion, control bytes) and
 * handleLineKey() (shell line motions, kill and yank, undo, copy and paste) in that order, and
 * hands whatever neither takes to QPlainTextEdit. Many keys change meaning with the draft: on an
 * empty draft they send control bytes to the running program, and on a non-empty one they edit the
 * text.
 */
#include "UI/Composer/ComposerTextView.h"

#include "Workspace/ComposerControls.h"

#include "Workspace/ComposerSession.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTextCursor>

namespace ovix {

namespace {

// Modifier sets are compared for equality after this mask, so Ctrl+Shift+L matches neither the
// Ctrl rules nor the Ctrl+Shift ones.
constexpr Qt::KeyboardModifiers kRelevantModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
constexpr Qt::KeyboardModifiers kControlShift = Qt::ControlModifier | Qt::ShiftModifier;

// Caps Lock, the keypad and AltGr's group play no part in the table.
Qt::KeyboardModifiers composerModifiers(const QKeyEvent *event)
{
    return event->modifiers() & kRelevantModifiers;
}

bool isReturnKey(int key)
{
    // Keypad Enter counts as Return; composerModifiers already drops its keypad modifier.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// Maps the letter only, not the modifiers; callers check for plain Ctrl first. Any other key gives
// nullopt.
std::optional<ComposerTextView::ControlKey> ComposerTextView::controlKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_L:
        return ControlKey::l;
    case Qt::Key_R:
        return ControlKey::r;
    case Qt::Key_U:
        return ControlKey::u;
    case Qt::Key_V:
        return ControlKey::v;
    case Qt::Key_W:
        return ControlKey::w;
    case Qt::Key_Z:
        return ControlKey::z;
    default:
        return std::nullopt;
    }
}

bool ComposerTextView::event(QEvent *event)
{
    // Accepting a ShortcutOverride makes Qt deliver the key to keyPressEvent instead of firing a
    // matching shortcut; ignoring it lets the shortcut run. While composing, nothing is claimed.
    if (event->type() == QEvent::ShortcutOverride && !m_composing) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = composerModifiers(key);
        const int code = key->key();
        // The block keys go to the window's block navigation, which asks
        // this editor first whether it keeps them.
        if (modifiers == kControlShift && (code == Qt::Key_Up || code == Qt::Key_Down)) {
            // The override is refused and the base handling skipped. If no shortcut takes the key,
            // keyPressEvent below makes the same keepsBlockKey() decision itself.
            event->ignore();
            return true;
        }
        // Every Ctrl+letter is claimed, including the ones both handlers pass on, so no
        // Ctrl+letter shortcut fires while this editor has focus.
        const bool letter = code >= Qt::Key_A && code <= Qt::Key_Z;
        // Also claimed: Alt word and history keys, Ctrl+Shift copy, paste and redo, and Return,
        // Escape and Tab with any modifiers.
        const bool ours = (modifiers == Qt::ControlModifier && letter)
            || (modifiers == Qt::AltModifier
                && (code == Qt::Key_B || code == Qt::Key_F || code == Qt::Key_D || code == Qt::Key_Up
                    || code == Qt::Key_Down))
            || (modifiers == kControlShift && (code == Qt::Key_C || code == Qt::Key_V || code == Qt::Key_Z))
            || isReturnKey(code) || code == Qt::Key_Escape || code == Qt::Key_Tab;
        if (ours) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void ComposerTextView::keyPressEvent(QKeyEvent *event)
{
    if (m_composing) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers modifiers = composerModifiers(event);
    const int key = event->key();
    // When keepsBlockKey() says the editor keeps the key, the caret moves to that edge; otherwise
    // the ignored event propagates to the parent widgets.
    if (modifiers == kControlShift && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        const BlockDirection direction = key == Qt::Key_Up ? BlockDirection::previous : BlockDirection::next;
        if (keepsBlockKey(direction)) {
            moveCaretToEdge(direction);
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    // handleKey runs first, so its rules win. With an empty draft and sendControl installed,
    // Ctrl+Z becomes the 0x1A byte; only otherwise does it reach undo in handleLineKey.
    if (handleKey(event) || handleLineKey(event, modifiers)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool ComposerTextView::handleKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = composerModifiers(event);
    const int key = event->key();
    // Read once before any rule runs; several keys choose between the program and the draft by it.
    const bool draftEmpty = document()->isEmpty();

    if (modifiers == Qt::ControlModifier) {
        // Ctrl+C interrupts even with a draft; without an interrupt callback it falls through to
        // the standard handling.
        if (key == Qt::Key_C && interrupt) {
            interrupt();
            return true;
        }
        // Ctrl+D means end of input only on an empty draft; with text it is left to the later
        // rules.
        if (key == Qt::Key_D && draftEmpty && sendEOF) {
            sendEOF();
            return true;
        }
        if (const std::optional<ControlKey> control = controlKey(key); control && handleControl(*control))
            return true;
    }

    if (isReturnKey(key) && handleReturn(event, modifiers))
        return true;

    // Tab first accepts a showing suggestion. Otherwise, on an empty draft it sends the tab byte
    // 0x09 and is consumed only if sendControl reports success; Tab with text and no suggestion
    // reaches the standard handling.
    if (key == Qt::Key_Tab && modifiers == Qt::NoModifier) {
        if (canShowInlineSuggestion() && acceptSuggestion) {
            acceptSuggestion();
            return true;
        }
        if (draftEmpty && sendControl && sendControl(0x09))
            return true;
    }

    // Right accepts the suggestion only while canShowInlineSuggestion() allows it; otherwise the
    // caret moves as usual.
    if (key == Qt::Key_Right && modifiers == Qt::NoModifier && canShowInlineSuggestion() && acceptSuggestion) {
        acceptSuggestion();
        return true;
    }

    // Up is tested at the selection's start and Down at its end, so a multi-line selection browses
    // when its top is on the first line or its bottom on the last. The key is consumed even
    // without a callback, so the caret does not move.
    if (modifiers == Qt::NoModifier && arrowsBrowseHistory) {
        const QTextCursor cursor = textCursor();
        if (key == Qt::Key_Up && isOnFirstLine(cursor.selectionStart())) {
            if (previousHistory)
                previousHistory();
            return true;
        }
        if (key == Qt::Key_Down && isOnLastLine(cursor.selectionEnd())) {
            if (nextHistory)
                nextHistory();
            return true;
        }
    }

    // Alt+Up and Alt+Down browse wherever the caret is, whatever arrowsBrowseHistory says, and are
    // consumed even without a callback.
    if (modifiers == Qt::AltModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        const std::function<void()> &walk = key == Qt::Key_Up ? previousHistory : nextHistory;
        if (walk)
            walk();
        return true;
    }

    // Escape with any modifiers lands here.
    if (key == Qt::Key_Escape) {
        escape();
        return true;
    }
    return false;
}

bool ComposerTextView::handleReturn(QKeyEvent *, Qt::KeyboardModifiers modifiers)
{
    // Alt+Return first offers the answer. If answerCommand is missing or returns false, the Alt
    // test below turns the key into a newline.
    if (modifiers == Qt::AltModifier && answerCommand && answerCommand())
        return true;
    // Any Shift or Alt, with or without Ctrl, inserts a newline; Ctrl+Shift+Return, for example,
    // never submits.
    if (modifiers & (Qt::ShiftModifier | Qt::AltModifier)) {
        insertNewline();
        return true;
    }
    // Plain Ctrl+Return without submitNow falls through to the ordinary submit below.
    if (modifiers == Qt::ControlModifier && submitNow) {
        submitNow();
        return true;
    }
    // Only Return carrying Meta is left to the standard handling.
    if (!(modifiers & Qt::MetaModifier)) {
        // Consumed even with nothing to call.
        if (submit)
            submit();
        return true;
    }
    return false;
}

bool ComposerTextView::handleControl(ControlKey key)
{
    // With a draft, Ctrl+U and Ctrl+W edit it, killing the selection if there is one, else back to
    // the line start or the previous word. Ctrl+V is swallowed when sendControl exists and
    // otherwise left to the standard handling; the other letters return false and fall through to
    // handleLineKey.
    if (!document()->isEmpty()) {
        QTextCursor cursor = textCursor();
        switch (key) {
        case ControlKey::u:
            if (!cursor.hasSelection())
                cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
            kill(cursor);
            return true;
        case ControlKey::w:
            if (!cursor.hasSelection())
                cursor.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
            kill(cursor);
            return true;
        case ControlKey::v:
            return bool(sendControl);
        default:
            return false;
        }
    }
    // With an empty draft, each of the six letters goes to the program as its byte (Ctrl+L sends
    // 0x0C), and the key counts as handled whatever sendControl returns.
    if (!sendControl)
        return false;
    sendControl(std::uint8_t(key));
    return true;
}

bool ComposerTextView::handleLineKey(QKeyEvent *event, Qt::KeyboardModifiers modifiers)
{
    const int key = event->key();
    QTextCursor cursor = textCursor();
    // Each motion drops the selection first, so Ctrl+A on a selection collapses it at the line
    // start instead of extending it.
    const auto move = [this, &cursor](QTextCursor::MoveOperation operation) {
        cursor.clearSelection();
        cursor.movePosition(operation);
        setTextCursor(cursor);
    };
    if (modifiers == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_A:
            move(QTextCursor::StartOfBlock);
            return true;
        case Qt::Key_E:
            move(QTextCursor::EndOfBlock);
            return true;
        case Qt::Key_B:
            move(QTextCursor::PreviousCharacter);
            return true;
        case Qt::Key_F:
            move(QTextCursor::NextCharacter);
            return true;
        case Qt::Key_K:
            // Read-only still consumes the key, so the standard handling does not act on it
            // either.
            if (isReadOnly())
                return true;
            cursor.clearSelection();
            // At the end of a line the line break goes, as in Emacs.
            if (cursor.atBlockEnd())
                cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            else
                cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            // For example, with the caret after "ab" in "ab\ncd", the kill removes the break and
            // leaves "abcd".
            kill(cursor);
            return true;
        // Yanks the last kill as often as pressed; each new kill replaces it instead of appending.
        case Qt::Key_Y:
            if (!isReadOnly() && !m_killed.isEmpty())
                insertDraftText(m_killed);
            return true;
        case Qt::Key_Z:
            undo();
            return true;
        default:
            return false;
        }
    }
    if (modifiers == kControlShift) {
        switch (key) {
        case Qt::Key_Z:
            redo();
            return true;
        case Qt::Key_C:
            copyAny();
            return true;
        case Qt::Key_V:
            paste(QApplication::clipboard()->mimeData());
            return true;
        default:
            return false;
        }
    }
    if (modifiers == Qt::AltModifier) {
        switch (key) {
        case Qt::Key_B:
            move(QTextCursor::PreviousWord);
            return true;
        case Qt::Key_F:
            cursor.clearSelection();
            // If the caret already stands at a word's end, EndOfWord does not move it, so the
            // cursor steps to the next word and then to its end. In "ab cd", from just after "ab",
            // it lands after "cd".
            if (!cursor.movePosition(QTextCursor::EndOfWord) || cursor.position() == textCursor().position()) {
                cursor.movePosition(QTextCursor::NextWord);
                cursor.movePosition(QTextCursor::EndOfWord);
            }
            setTextCursor(cursor);
            return true;
        case Qt::Key_D:
            if (isReadOnly())
                return true;
            cursor.clearSelection();
            // Same word rule as Alt+F, but the anchor is kept so that the span is killed.
            if (!cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor)
                || cursor.position() == cursor.anchor()) {
                cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
                cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
            }
            kill(cursor);
            return true;
        default:
            return false;
        }
    }
    return false;
}

void ComposerTextView::kill(QTextCursor cursor)
{
    // A kill that removes nothing leaves the previous text for Ctrl+Y. The text is read through
    // ComposerControls::selectedText, as copying reads it, before it is removed.
    if (isReadOnly() || !cursor.hasSelection())
        return;
    m_killed = ComposerControls::selectedText(cursor);
    cursor.removeSelectedText();
    setTextCursor(cursor);
}

void ComposerTextView::insertNewline()
{
    if (isReadOnly())
        return;
    insertPlainText(QStringLiteral("\n"));
    ensureCursorVisible();
}

void ComposerTextView::escape()
{
    // With a draft, Escape clears it, and nothing happens if the document is gone. An empty draft
    // sends the escape byte 0x1B to the program when sendControl exists.
    if (!document()->isEmpty()) {
        // One undoable edit, through the document's own replacement.
        if (m_composer)
            m_composer->replace(QString());
        return;
    }
    if (sendControl)
        sendControl(0x1B);
}

} // namespace ovix
