/*
 * Drives the input bar's editor with synthetic key and input-method events, then checks which
 * callbacks fire, what the draft becomes and where the caret lands. Each case builds a fresh
 * session through EditorFixture. It installs a ComposerRecorder with a chosen set of optional
 * callbacks and sends keys through pressKey, which delivers the shortcut check before the press.
 * The table covers Return, control letters, Tab and Right with a suggestion, Up and Down with
 * history, Escape and shell line-editing keys. The separate tests cover the window's block
 * shortcuts, killing and yanking text with undo, and input-method composition.
 */
#include "UI/Composer/ComposerTextView.h"

#include "ComposerTestSupport.h"
#include "Workspace/ComposerSession.h"

#include <QInputMethodEvent>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
// Both Ctrl and Shift, the combination used for block navigation and also for copy, paste and redo
// in these tests.
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// The editor of a fresh document, sized as in a window.
struct EditorFixture {
    // A new session per fixture keeps each case's draft and caret apart from the previous case's.
    ComposerSession document{ComposerLabels::terminal};
    ComposerTextView &editor = ComposerTextView::of(document);
    ComposerRecorder recorder;

    EditorFixture(const QString &draft, int caret)
    {
        // Wide enough that the short drafts never wrap, so each line separated by a newline is one
        // visual line for Up and Down.
        editor.resize(600, 120);
        editor.show();
        // The draft is set before the caret, since the caret position indexes into that text.
        document.replace(draft);
        QTextCursor cursor = editor.textCursor();
        // A negative caret means the end of the draft, so "ls" with -1 puts the caret at 2.
        cursor.setPosition(caret < 0 ? int(draft.size()) : caret);
        editor.setTextCursor(cursor);
    }
};

TEST(ComposerKeys, KeyTable)
{
    // One key press: the draft and caret it meets, which optional callbacks exist, and the calls,
    // text and caret expected after it. The trailing members have defaults, so most rows stop at
    // textAfter.
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString draft;
        int caret; // -1: at the end
        // ComposerOptional flags. kAllOptional installs every optional callback and 0 installs
        // only the required ones, which shows the fallback a key takes when its callback is
        // missing.
        unsigned present;
        QStringList calls;
        QString textAfter;
        // What sendControl and answerCommand report back. With false the key is expected to fall
        // back to the editor: Alt+Return inserts a line and Tab on empty is typed.
        bool sendControlResult = true;
        bool answerResult = true;
        // False turns off history browsing for plain Up and Down; the Alt+Up and Alt+Down rows
        // still expect history calls with it off.
        bool arrows = true;
        QString suggestion = {};
        int caretAfter = -2; // -2: not checked, -1: at the end
    };
    // "um" spans 0–2, the newline sits at 2 and "dois" spans 3–7. From the end (7), Up lands at 2
    // because the first line is shorter; from 1, Down lands at 4, the same column on the second
    // line.
    const QString two = QStringLiteral("um\ndois");
    // sendControl calls are recorded as the byte in two hex digits, so Ctrl+U, the 21st letter,
    // shows as 15 and Tab as 09. When a draft is present, the same control keys are expected to
    // edit it instead.
    const Case cases[] = {
        // Return and its modifiers
        {"returnSubmits", Qt::Key_Return, kNone, "ls", -1, kAllOptional, {"submit"}, "ls"},
        {"enterSubmits", Qt::Key_Enter, Qt::KeypadModifier, "ls", -1, kAllOptional, {"submit"}, "ls"},
        {"returnWithoutCallbacksIsConsumed", Qt::Key_Return, kNone, "ls", -1, 0, {"submit"}, "ls"},
        {"shiftReturnInsertsALine", Qt::Key_Return, kShift, "ls", -1, kAllOptional, {}, "ls\n"},
        {"altReturnAnswers", Qt::Key_Return, kAlt, "ls", -1, kAllOptional, {"answerCommand"}, "ls"},
        {"altReturnNotAnsweredInsertsALine", Qt::Key_Return, kAlt, "ls", -1, kAllOptional, {"answerCommand"}, "ls\n",
         true, false},
        {"altReturnWithoutAnswerInsertsALine", Qt::Key_Return, kAlt, "ls", -1, 0, {}, "ls\n"},
        {"ctrlReturnSubmitsNow", Qt::Key_Return, kCtrl, "ls", -1, kAllOptional, {"submitNow"}, "ls"},
        {"ctrlReturnWithoutSubmitNowSubmits", Qt::Key_Return, kCtrl, "ls", -1, 0, {"submit"}, "ls"},
        {"ctrlShiftReturnInsertsALine", Qt::Key_Return, kCtrlShift, "ls", -1, kAllOptional, {}, "ls\n"},
        // Ctrl+C, Ctrl+D and the control letters
        {"ctrlCInterrupts", Qt::Key_C, kCtrl, "ls", -1, kAllOptional, {"interrupt"}, "ls"},
        {"ctrlCWithoutInterruptIsTheTextViews", Qt::Key_C, kCtrl, "ls", -1, 0, {}, "ls"},
        {"ctrlDOnEmptyDraftEndsInput", Qt::Key_D, kCtrl, "", -1, kAllOptional, {"sendEOF"}, ""},
        {"ctrlDOnADraftIsTheTextViews", Qt::Key_D, kCtrl, "ls", -1, kAllOptional, {}, "ls"},
        {"ctrlUOnEmptySends", Qt::Key_U, kCtrl, "", -1, kAllOptional, {"sendControl:15"}, ""},
        {"ctrlWOnEmptySends", Qt::Key_W, kCtrl, "", -1, kAllOptional, {"sendControl:17"}, ""},
        {"ctrlLOnEmptySends", Qt::Key_L, kCtrl, "", -1, kAllOptional, {"sendControl:0c"}, ""},
        {"ctrlROnEmptySends", Qt::Key_R, kCtrl, "", -1, kAllOptional, {"sendControl:12"}, ""},
        {"ctrlVOnEmptySends", Qt::Key_V, kCtrl, "", -1, kAllOptional, {"sendControl:16"}, ""},
        {"ctrlZOnEmptySends", Qt::Key_Z, kCtrl, "", -1, kAllOptional, {"sendControl:1a"}, ""},
        {"ctrlROnEmptyKeptAtThePrompt", Qt::Key_R, kCtrl, "", -1, kAllOptional, {"sendControl:12"}, "", false},
        {"ctrlUDeletesToLineStart", Qt::Key_U, kCtrl, "um\ngit status", -1, kAllOptional, {}, "um\n"},
        {"ctrlWDeletesTheWordBefore", Qt::Key_W, kCtrl, "git status", -1, kAllOptional, {}, "git "},
        {"ctrlVOnADraftDoesNothing", Qt::Key_V, kCtrl, "ls", -1, kAllOptional, {}, "ls"},
        {"ctrlLOnADraftIsTheTextViews", Qt::Key_L, kCtrl, "ls", -1, kAllOptional, {}, "ls"},
        {"ctrlUOnEmptyWithoutSendControl", Qt::Key_U, kCtrl, "", -1, 0, {}, ""},
        // Tab, Right and the suggestion
        {"tabAcceptsTheSuggestion", Qt::Key_Tab, kNone, "git st", -1, kAllOptional, {"acceptSuggestion"}, "git st", true,
         true, true, "git status"},
        {"rightAcceptsTheSuggestion", Qt::Key_Right, kNone, "git st", -1, kAllOptional, {"acceptSuggestion"}, "git st",
         true, true, true, "git status"},
        {"rightAwayFromTheEndMovesTheCaret", Qt::Key_Right, kNone, "git st", 2, kAllOptional, {}, "git st", true, true,
         true, "git status", 3},
        {"tabAwayFromTheEndIsTyped", Qt::Key_Tab, kNone, "git st", 3, kAllOptional, {}, "git\t st", true, true, true,
         "git status"},
        {"tabOnEmptySends", Qt::Key_Tab, kNone, "", -1, kAllOptional, {"sendControl:09"}, ""},
        {"tabOnEmptyKeptIsTyped", Qt::Key_Tab, kNone, "", -1, kAllOptional, {"sendControl:09"}, "\t", false},
        {"noSuggestionForAnotherDraft", Qt::Key_Right, kNone, "gti", -1, kAllOptional, {}, "gti", true, true, true,
         "git status", -1},
        // Up and Down
        {"upOnTheFirstLineWalksBack", Qt::Key_Up, kNone, two, 1, kAllOptional, {"previousHistory"}, two},
        {"upOnTheSecondLineMoves", Qt::Key_Up, kNone, two, -1, kAllOptional, {}, two, true, true, true, {}, 2},
        {"upWithArrowsOffIsTheTextViews", Qt::Key_Up, kNone, "ls", -1, kAllOptional, {}, "ls", true, true, false},
        {"downOnTheLastLineWalksOn", Qt::Key_Down, kNone, two, -1, kAllOptional, {"nextHistory"}, two},
        {"downOnTheFirstLineMoves", Qt::Key_Down, kNone, two, 1, kAllOptional, {}, two, true, true, true, {}, 4},
        {"downOnTheEmptyLastLineWalksOn", Qt::Key_Down, kNone, "um\n", -1, kAllOptional, {"nextHistory"}, "um\n"},
        {"downAboveTheEmptyLastLineMoves", Qt::Key_Down, kNone, "um\n", 0, kAllOptional, {}, "um\n", true, true, true,
         {}, 3},
        {"altUpOnAnyLine", Qt::Key_Up, kAlt, two, -1, kAllOptional, {"previousHistory"}, two, true, true, false},
        {"altDownOnAnyLine", Qt::Key_Down, kAlt, two, 0, kAllOptional, {"nextHistory"}, two, true, true, false},
        // Escape
        {"escapeClearsTheDraft", Qt::Key_Escape, kNone, "ls -la", -1, kAllOptional, {}, ""},
        {"escapeWithModifiersClearsToo", Qt::Key_Escape, kShift, "ls -la", -1, kAllOptional, {}, ""},
        {"escapeOnEmptySends", Qt::Key_Escape, kNone, "", -1, kAllOptional, {"sendControl:1b"}, ""},
        // the line keys a shell user expects
        {"ctrlAToLineStart", Qt::Key_A, kCtrl, "um\necho hi", -1, kAllOptional, {}, "um\necho hi", true, true, true, {},
         3},
        {"ctrlEToLineEnd", Qt::Key_E, kCtrl, "echo hi\ndois", 1, kAllOptional, {}, "echo hi\ndois", true, true, true, {},
         7},
        {"ctrlBBack", Qt::Key_B, kCtrl, "echo", -1, kAllOptional, {}, "echo", true, true, true, {}, 3},
        {"ctrlFForward", Qt::Key_F, kCtrl, "echo", 0, kAllOptional, {}, "echo", true, true, true, {}, 1},
        {"altBWordBack", Qt::Key_B, kAlt, "echo hi", -1, kAllOptional, {}, "echo hi", true, true, true, {}, 5},
        {"altFWordForward", Qt::Key_F, kAlt, "echo hi", 0, kAllOptional, {}, "echo hi", true, true, true, {}, 4},
        {"ctrlKKillsToLineEnd", Qt::Key_K, kCtrl, "echo hi\ndois", 4, kAllOptional, {}, "echo\ndois"},
        {"altDKillsTheWord", Qt::Key_D, kAlt, "echo hi", 0, kAllOptional, {}, " hi"},
        // the block keys stay with the window unless the caret moves first
        {"ctrlShiftDownInAOneLineDraftPassesOn", Qt::Key_Down, kCtrlShift, "ls", 0, kAllOptional, {}, "ls", true, true,
         true, {}, 0},
        {"ctrlShiftDownMovesToTheEnd", Qt::Key_Down, kCtrlShift, "um\ndois\ntres", 0, kAllOptional, {}, "um\ndois\ntres",
         true, true, true, {}, -1},
        {"ctrlShiftUpMovesToTheStart", Qt::Key_Up, kCtrlShift, "um\ndois", -1, kAllOptional, {}, "um\ndois", true, true,
         true, {}, 0},
    };
    // Each row gets a fresh fixture. The recorder's results, the arrows flag and the suggestion
    // are all set before the key, since the press reads them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(c.draft, c.caret);
        f.recorder.sendControlResult = c.sendControlResult;
        f.recorder.answerResult = c.answerResult;
        f.recorder.install(f.editor, c.present);
        f.editor.arrowsBrowseHistory = c.arrows;
        f.editor.setSuggestedCommand(c.suggestion);
        pressKey(f.editor, c.key, c.modifiers);
        EXPECT_EQ(f.recorder.calls, c.calls);
        EXPECT_EQ(f.document.text(), c.textAfter);
        // -2 skips the caret check; -1 compares against the draft's length after the key.
        if (c.caretAfter != -2) {
            EXPECT_EQ(f.editor.textCursor().position(), c.caretAfter == -1 ? f.document.text().size() : c.caretAfter);
        }
    }
}

TEST(ComposerKeys, TheBlockKeysGoToTheWindowFirst)
{
    EditorFixture f(QStringLiteral("um\ndois"), 0);
    // Ctrl+Shift+Up and Down are left unaccepted in the shortcut check, so the window's shortcut
    // runs and asks keepsBlockKey whether the editor moves its caret first.
    for (const int key : {Qt::Key_Up, Qt::Key_Down}) {
        QKeyEvent override(QEvent::ShortcutOverride, key, kCtrlShift);
        QApplication::sendEvent(&f.editor, &override);
        EXPECT_FALSE(override.isAccepted()) << "the window's block navigation asks the editor";
    }
    // With the caret at 0 in "um\ndois" there is room to move down but not up, so only the next
    // direction is kept; moveCaretToEdge then sends the caret to 7, the draft's end.
    EXPECT_TRUE(f.editor.keepsBlockKey(BlockDirection::next));
    EXPECT_FALSE(f.editor.keepsBlockKey(BlockDirection::previous));
    f.editor.moveCaretToEdge(BlockDirection::next);
    EXPECT_EQ(f.editor.textCursor().position(), 7);

    // Keys the bar owns are not taken by a window shortcut.
    for (const auto &[key, modifiers] : {std::pair{int(Qt::Key_R), kCtrl}, {int(Qt::Key_Return), kCtrl},
                                         {int(Qt::Key_V), kCtrlShift}, {int(Qt::Key_B), kAlt}}) {
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
        QApplication::sendEvent(&f.editor, &override);
        EXPECT_TRUE(override.isAccepted()) << key;
    }
}

TEST(ComposerKeys, KilledTextYanksBackAndUndoRedoFollowTheDraft)
{
    EditorFixture f(QString(), 0);
    f.recorder.install(f.editor, kAllOptional);
    // Sent one character at a time as text with no key code, so each press types rather than
    // triggers a rule.
    typeText(f.editor, QStringLiteral("echo oi"));
    // Ctrl+W kills "oi", the word before the caret. Ctrl+A then moves the caret to 0, and Ctrl+Y
    // yanks the killed word back there, giving "oiecho ".
    pressKey(f.editor, Qt::Key_W, kCtrl);
    EXPECT_EQ(f.document.text(), "echo ");
    pressKey(f.editor, Qt::Key_A, kCtrl);
    pressKey(f.editor, Qt::Key_Y, kCtrl);
    EXPECT_EQ(f.document.text(), "oiecho ");

    // With a non-empty draft, Ctrl+Z and Ctrl+Shift+Z are expected to undo and redo the yank, with
    // nothing sent to the terminal.
    pressKey(f.editor, Qt::Key_Z, kCtrl);
    EXPECT_EQ(f.document.text(), "echo ");
    pressKey(f.editor, Qt::Key_Z, kCtrlShift);
    EXPECT_EQ(f.document.text(), "oiecho ");
    EXPECT_TRUE(f.recorder.calls.isEmpty()) << "nothing went to the terminal";

    pressKey(f.editor, Qt::Key_Escape);
    EXPECT_EQ(f.document.text(), "");
    pressKey(f.editor, Qt::Key_Z, kCtrlShift); // nothing to redo
    // After Escape the draft is empty, where Ctrl+Z goes to sendControl as in ctrlZOnEmptySends;
    // removing that callback lets the press reach undo.
    f.editor.sendControl = nullptr;
    pressKey(f.editor, Qt::Key_Z, kCtrl);
    EXPECT_EQ(f.document.text(), "oiecho ") << "escape is one undoable step";
}

TEST(ComposerKeys, NoKeyRuleWhileAnInputMethodComposes)
{
    EditorFixture f(QStringLiteral("cafe"), -1);
    f.recorder.install(f.editor, kAllOptional);
    // A preedit string starts a composition; it is not part of the document's text, which stays
    // "cafe".
    QInputMethodEvent compose(QStringLiteral("´"), {});
    QApplication::sendEvent(&f.editor, &compose);
    ASSERT_TRUE(f.editor.isComposing());
    // While composing, Escape is expected not to clear the draft and Ctrl+C not to interrupt.
    pressKey(f.editor, Qt::Key_Escape);
    pressKey(f.editor, Qt::Key_C, kCtrl);
    EXPECT_TRUE(f.recorder.calls.isEmpty());
    EXPECT_EQ(f.document.text(), "cafe");

    // Committing ends the composition and appends the committed character at the caret; after
    // that, Return submits as usual.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("é"));
    QApplication::sendEvent(&f.editor, &commit);
    EXPECT_FALSE(f.editor.isComposing());
    EXPECT_EQ(f.document.text(), "cafeé");
    pressKey(f.editor, Qt::Key_Return);
    EXPECT_EQ(f.recorder.calls, QStringList{"submit"});
}

} // namespace
