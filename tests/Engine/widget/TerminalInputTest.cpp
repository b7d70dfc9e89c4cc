/*
 * Checks how key presses, input-method text and pastes travel from Qt events to the child through
 * the widget's delegate, and when they go to host handlers instead. Each test builds a Terminal
 * fixture, sends synthetic events straight to the widget and compares the bytes the delegate
 * collected in sent. Paste handling is checked both directly through preparePaste and end to end
 * through paste. Replies the emulator makes are checked against a response writer and the
 * main-thread rule, program requests against the delegate's recorded fields, and shortcut
 * overrides against both the default and a replaced isApplicationShortcut predicate.
 */
#include "WidgetTestSupport.h"

#include "Engine/Widget/PasteEncoding.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

#include <gtest/gtest.h>

#include <thread>

namespace ovix::engine::test {
namespace {

// Delivers the key press with sendEvent, which runs the widget's handler before returning, so the
// test can read sent right after the call.
void press(TerminalWidget &widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           const QString &text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(&widget, &event);
}

// One row of the key table: text is what Qt would report as the event's text, and expected is the
// exact byte string the child must get, empty when nothing may be sent.
struct KeyCase {
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    QByteArray expected;
};

TEST(TerminalInput, KeysReachTheChildEncoded)
{
    // The text column matters: alt+. and ctrl+alt+d carry no text, so their bytes must come from
    // key and modifiers alone, and backspace reports \b yet must send 0x7f. The last row sends
    // nothing, since Ctrl+Shift chords are left to the application.
    const KeyCase cases[] = {
        {"plain letter", Qt::Key_A, Qt::NoModifier, "a", "a"},
        {"shifted letter", Qt::Key_A, Qt::ShiftModifier, "A", "A"},
        {"composed text", Qt::Key_Eacute, Qt::NoModifier, "é", "\xc3\xa9"},
        {"up", Qt::Key_Up, Qt::NoModifier, {}, "\x1b[A"},
        {"shift+right", Qt::Key_Right, Qt::ShiftModifier, {}, "\x1b[1;2C"},
        {"ctrl+c", Qt::Key_C, Qt::ControlModifier, "\x03", "\x03"},
        {"ctrl+[ is escape", Qt::Key_BracketLeft, Qt::ControlModifier, "\x1b", "\x1b"},
        {"ctrl+space", Qt::Key_Space, Qt::ControlModifier, " ", QByteArray(1, '\0')},
        {"alt+x", Qt::Key_X, Qt::AltModifier, "x", "\x1bx"},
        {"alt+shift+x", Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier, "X", "\x1bX"},
        {"alt+. without text", Qt::Key_Period, Qt::AltModifier, {}, "\x1b."},
        {"ctrl+alt+d", Qt::Key_D, Qt::ControlModifier | Qt::AltModifier, {}, "\x1b\x04"},
        {"enter", Qt::Key_Return, Qt::NoModifier, "\r", "\r"},
        {"backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", "\x7f"},
        {"tab", Qt::Key_Tab, Qt::NoModifier, "\t", "\t"},
        {"shift+tab", Qt::Key_Backtab, Qt::ShiftModifier, {}, "\x1b[Z"},
        {"escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", "\x1b"},
        {"f1", Qt::Key_F1, Qt::NoModifier, {}, "\x1bOP"},
        {"f5", Qt::Key_F5, Qt::NoModifier, {}, "\x1b[15~"},
        {"home", Qt::Key_Home, Qt::NoModifier, {}, "\x1b[H"},
        {"delete", Qt::Key_Delete, Qt::NoModifier, {}, "\x1b[3~"},
        {"page down", Qt::Key_PageDown, Qt::NoModifier, {}, "\x1b[6~"},
        {"keypad 5", Qt::Key_5, Qt::KeypadModifier, "5", "5"},
        {"ctrl+shift is the application's", Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, "T", {}},
    };
    Terminal t;
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // sent accumulates across presses, so it is cleared before each case to compare only that
        // case's bytes.
        t.delegate->sent.clear();
        press(*t, c.key, c.modifiers, c.text);
        EXPECT_EQ(t.delegate->sent, c.expected);
    }

    // The program's modes change the encoding.
    t->feed("\x1b[?1h");
    // The feed above turns on application cursor-key mode (DECCKM), after which Up is sent as ESC
    // O A instead of ESC [ A.
    t.delegate->sent.clear();
    press(*t, Qt::Key_Up);
    EXPECT_EQ(t.delegate->sent, QByteArray("\x1bOA"));
}

TEST(TerminalInput, WithUserInputOffTheHostGetsEverything)
{
    Terminal t;
    QStringList texts;
    QStringList marked;
    QStringList keys;
    QStringList pasted;
    // The handlers receive, in order, key events, committed text, marked (pre-edit) text and
    // pasted MIME data. Only Enter is claimed by the key handler, and the expected texts show that
    // neither Enter nor Ctrl+C produces text.
    t->setHostInputHandlers({
        [&](QKeyEvent *e) {
            keys << QKeySequence(e->key()).toString();
            return e->key() == Qt::Key_Return; // the host handles Enter itself
        },
        [&](const QString &text) { texts << text; },
        [&](const MarkedText &text) { marked << text.text; },
        [&](const QMimeData *data) { pasted << data->text(); },
    });
    // With user input off nothing may reach the child; each kind of input lands in its host
    // handler instead.
    t->setUserInputEnabled(false);

    press(*t, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    press(*t, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    press(*t, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    // A composing event with only a pre-edit string is reported as marked text; the commit below
    // ends the composition, which shows up as the second, empty marked entry.
    QInputMethodEvent composing(QStringLiteral("ã"), {});
    QCoreApplication::sendEvent(t.widget.get(), &composing);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("ção"));
    QCoreApplication::sendEvent(t.widget.get(), &commit);
    t->paste(QStringLiteral("pasted"));

    EXPECT_EQ(keys, (QStringList{"A", "Return", "C"}));
    EXPECT_EQ(texts, (QStringList{"a", "ção"}));
    EXPECT_EQ(marked, (QStringList{"ã", ""}));
    EXPECT_EQ(pasted, QStringList{"pasted"});
    EXPECT_TRUE(t.delegate->sent.isEmpty());

    t->setUserInputEnabled(true);
    // Resending the same commit once input is on shows the path to the child works again and sends
    // the commit as UTF-8.
    QCoreApplication::sendEvent(t.widget.get(), &commit);
    EXPECT_EQ(t.delegate->sent, QByteArray("ção"));
}

// controls lists the control bytes preparePaste must neutralise; whether 0x16 is among them
// decides if the others are quoted with it or dropped.
struct PasteCase {
    const char *name;
    QString text;
    BracketedPaste bracketed;
    QByteArray controls;
    QByteArray expected;
};

TEST(TerminalInput, PasteIsMadeSafeForTheChild)
{
    // With 0x16 present, other listed controls get a 0x16 prefix instead of being removed; tab is
    // listed yet, as the tab case shows, passes through unchanged.
    const QByteArray usual("\x03\x04\x09\x16\x1a\x7f");
    // Worked case for the rebuilt end marker: removing ESC[201~ from ESC[20 ESC[201~ 1~x leaves
    // ESC[201~x, which would close the bracket again, so removal must repeat until only x is left.
    // Note also that CRLF collapses to one CR, while in bracketed mode a newline is kept.
    const PasteCase cases[] = {
        {"line feeds become returns", "a\nb\r\nc", BracketedPaste::No, usual, "a\rb\rc"},
        {"control bytes quoted", "x\x03y\x04", BracketedPaste::No, usual, "x\x16\x03y\x16\x04"},
        {"quote byte quoted", "a\x16" "b", BracketedPaste::No, usual, "a\x16\x16" "b"},
        {"dropped without literal-next", "x\x03y", BracketedPaste::No, "\x03", "xy"},
        {"tab stays typed", "a\tb", BracketedPaste::No, usual, "a\tb"},
        {"bracket end removed", "a\x1b[201~b\nc", BracketedPaste::Yes, usual, "ab\nc"},
        {"bracket end rebuilt by removal", "\x1b[20\x1b[201~1~x", BracketedPaste::Yes, usual, "x"},
        {"bracket end removed unbracketed too", "\x1b[201~q", BracketedPaste::No, "", "q"},
    };
    for (const PasteCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preparePaste(c.text, c.bracketed, c.controls), c.expected);
    }

    Terminal t;
    // Without bracketed paste the trailing newline becomes a carriage return, the byte Enter
    // sends.
    t->paste(QStringLiteral("ls\n"));
    EXPECT_EQ(t.delegate->sent, QByteArray("ls\r"));
    // ESC[?2004h turns on bracketed paste: the text is wrapped in ESC[200~ and ESC[201~, its own
    // end marker is stripped and the newline stays as is.
    t->feed("\x1b[?2004h");
    t.delegate->sent.clear();
    t->paste(QStringLiteral("ls\x1b[201~\n"));
    EXPECT_EQ(t.delegate->sent, QByteArray("\x1b[200~ls\n\x1b[201~"));
}

TEST(TerminalInput, RepliesGoToTheWriterOrToTheDelegateOnTheMainThread)
{
    Terminal t;
    QByteArray written;
    std::atomic<bool> accept{true};
    std::atomic<int> writerCalls{0};
    // The writer's return value says whether it took the bytes; declined replies go to the
    // delegate instead.
    t->setResponseWriter([&](const QByteArray &bytes) {
        ++writerCalls;
        if (!accept)
            return false;
        written += bytes;
        return true;
    });

    // ESC[c asks for the primary device attributes; the reply starts with ESC[? and goes to the
    // writer only, so the delegate stays empty even after queued events run.
    t->feed("\x1b[c");
    EXPECT_TRUE(written.startsWith("\x1b[?")) << written.toStdString();
    QCoreApplication::processEvents();
    EXPECT_TRUE(t.delegate->sent.isEmpty());

    // Fed from another thread and declined: the delegate sends it, on the
    // main thread.
    accept = false;
    // Fed on a worker thread with the writer declining: the writer is still asked, and the reply
    // reaches the delegate afterwards, hence the waitUntil poll and the check that no send
    // happened off the main thread.
    std::thread feeder([&] { t->feed("\x1b[c"); });
    feeder.join();
    EXPECT_EQ(writerCalls.load(), 2);
    ASSERT_TRUE(ovix::test::waitUntil([&] { return !t.delegate->sent.isEmpty(); }));
    // The second reply must equal the first one the writer stored.
    EXPECT_EQ(t.delegate->sent, written);
    EXPECT_EQ(t.delegate->sendsOffMainThread, 0);
}

TEST(TerminalInput, ProgramRequestsReachTheDelegate)
{
    Terminal t;
    // The delegate's answer to the clipboard query below; it comes back base64-encoded in the OSC
    // 52 reply.
    t.delegate->clipboardAnswer = QByteArray("clip");
    t->feed("\x1b]2;my title\x07\x07\x1b]1337;SetUserVar=a=Yg==\x07\x1b]9;4;1;42\x07"
            "\x1b]52;c;aGVsbG8=\x07\x1b]52;c;?\x07\x1b]5522;type=read;Lg==\x1b\\");
    // The OSC 5522 refusal comes last in sent, so once it appears every earlier request has been
    // handled.
    ASSERT_TRUE(ovix::test::waitUntil([&] { return t.delegate->sent.contains("5522"); }));
    EXPECT_EQ(t.delegate->title, QStringLiteral("my title"));
    // One bell, from the lone BEL after the title; the BEL that ends the title sequence does not
    // ring.
    EXPECT_EQ(t.delegate->bells, 1);
    EXPECT_EQ(t.delegate->iterm, QByteArray("SetUserVar=a=Yg=="));
    ASSERT_TRUE(t.delegate->status.has_value());
    EXPECT_EQ(t.delegate->status->state, ProgramStatus::State::Normal);
    EXPECT_EQ(t.delegate->status->progress, 42);
    EXPECT_EQ(t.delegate->copied, QByteArray("hello"));
    // The OSC 52 answer, then the refusal of a host without OSC 5522 support.
    EXPECT_EQ(t.delegate->sent,
              QByteArray("\x1b]52;c;Y2xpcA==\x1b\\\x1b]5522;type=read:status=ENOSYS\x1b\\"));
}

// Whether the window's shortcuts get the chord before the terminal.
bool letThrough(TerminalWidget &widget, int key, Qt::KeyboardModifiers modifiers)
{
    // The event starts ignored and the widget accepts it to keep the chord, so one still ignored
    // afterwards is free for the window's shortcuts.
    QKeyEvent event(QEvent::ShortcutOverride, key, modifiers);
    event.ignore();
    QCoreApplication::sendEvent(&widget, &event);
    return !event.isAccepted();
}

// typed is what the follow-up ordinary press sends to the child; findBarOpens says whether that
// press shows the find bar.
struct ChordCase {
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool application;  // let through to the window's shortcuts
    QByteArray typed;  // what a key press nobody took sends to the child
    bool findBarOpens;
};

// A fresh Terminal per case keeps a find bar opened or bytes sent by one case out of the next.
void checkChords(const ChordCase *begin, const ChordCase *end)
{
    for (const ChordCase *c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        Terminal t;
        EXPECT_EQ(letThrough(*t, c->key, c->modifiers), c->application);
        // After the override probe, a plain press is sent as though no shortcut took it.
        press(*t, c->key, c->modifiers, c->text);
        EXPECT_EQ(t.delegate->sent, c->typed);
        EXPECT_EQ(t->isFindBarVisible(), c->findBarOpens);
    }
}

TEST(TerminalInput, OnlyTheApplicationsChordsAreLetThroughToItsShortcuts)
{
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // By default Ctrl+Shift chords go to the window, except the two the widget handles itself:
    // Ctrl+Shift+C sends nothing and Ctrl+Shift+F opens the find bar.
    const ChordCase byDefault[] = {
        {"ctrl+shift+t", Qt::Key_T, ctrlShift, "T", true, {}, false},
        {"ctrl+alt+shift+t", Qt::Key_T, ctrlShift | Qt::AltModifier, "T", true, {}, false},
        {"ctrl+shift+c copies", Qt::Key_C, ctrlShift, "C", false, {}, false},
        {"ctrl+shift+f finds", Qt::Key_F, ctrlShift, "F", false, {}, true},
        {"ctrl+page down", Qt::Key_PageDown, Qt::ControlModifier, {}, false, "\x1b[6;5~", false},
        {"ctrl+c", Qt::Key_C, Qt::ControlModifier, "\x03", false, "\x03", false},
    };
    checkChords(std::begin(byDefault), std::end(byDefault));

    // An application's table: exactly its chords, its find before ours.
    const auto saved = TerminalWidget::isApplicationShortcut;
    TerminalWidget::isApplicationShortcut = [](const QKeyEvent *e) {
        const QKeyCombination chord = e->keyCombination();
        return chord == QKeyCombination(Qt::ControlModifier, Qt::Key_PageDown)
               || chord == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F);
    };
    // With a table, exactly its chords are let through: Ctrl+Shift+F goes to the window instead of
    // opening the find bar, and Ctrl+Shift+T, no longer let through, is typed as Ctrl+T, 0x14.
    const ChordCase withTable[] = {
        {"ctrl+page down", Qt::Key_PageDown, Qt::ControlModifier, {}, true, {}, false},
        {"ctrl+shift+f", Qt::Key_F, ctrlShift, "F", true, {}, false},
        {"ctrl+shift+t is typed", Qt::Key_T, ctrlShift, "T", false, "\x14", false},
        {"ctrl+shift+c still copies", Qt::Key_C, ctrlShift, "C", false, {}, false},
        {"ctrl+c", Qt::Key_C, Qt::ControlModifier, "\x03", false, "\x03", false},
        {"ctrl+d", Qt::Key_D, Qt::ControlModifier, "\x04", false, "\x04", false},
    };
    checkChords(std::begin(withTable), std::end(withTable));
    TerminalWidget::isApplicationShortcut = saved;
}

} // namespace
} // namespace ovix::engine::test
