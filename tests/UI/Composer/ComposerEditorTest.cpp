/*
 * Exercises ComposerTextView, the single editor a ComposerSession owns. The tests cover how it
 * answers first-line and last-line queries on newline and wrapped text, and how it draws a
 * suggested continuation after the caret. They also cover how it takes its colours from a
 * ThemeStore, how it sizes the document between one and six lines, and how it keeps revision, undo
 * and clear in step with the document. They check that control characters are shown as symbols
 * while the draft keeps the exact text. ShownEditor gives each test a shown editor of a chosen
 * width with a draft already in place. Pixel checks set pure red, green or blue colours so that
 * counting near-matching pixels in a viewport grab can tell the parts apart.
 */
#include "UI/Composer/ComposerTextView.h"

#include "ComposerTestSupport.h"
#include "Platform/UserDefaults.h"
#include "Theme/ThemeCatalog.h"
#include "Theme/ThemeStore.h"
#include "UI/ThemeScope.h"
#include "support/EventLoop.h"
#include "Workspace/ComposerControls.h"
#include "Workspace/ComposerSession.h"
#include "Assistant/TextUnits.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

using Fragment = ComposerTextView::LineFragment;

// The document member is declared before the editor reference, so it already exists when
// ComposerTextView::of binds to it.
struct ShownEditor {
    ComposerSession document{ComposerLabels::terminal};
    ComposerTextView &editor = ComposerTextView::of(document);

    explicit ShownEditor(const QString &draft, int width = 600)
    {
        // The editor is sized and shown before the draft goes in, so wrapping uses this width from
        // the start.
        editor.resize(width, 200);
        editor.show();
        document.replace(draft);
    }
    void caretAt(int position)
    {
        QTextCursor cursor = editor.textCursor();
        // setPosition with the default move mode also drops any selection, leaving a bare caret.
        cursor.setPosition(position);
        editor.setTextCursor(cursor);
    }
};

TEST(ComposerEditor, LineTestsTable)
{
    // fragment is the line that holds index, or nullopt for empty text; first and last say whether
    // index lies on the editor's first or last line.
    struct Case {
        const char *name;
        QString text;
        int index;
        std::optional<Fragment> fragment;
        bool first;
        bool last;
    };
    // In "um\ndois" the first line covers "um" plus its newline, so it is Fragment{0, 3, false},
    // and index 2 at the break still belongs to it. In "um\n" the line after the newline starts at
    // 3 with length 0 and has its third field set.
    const Case cases[] = {
        {"empty", "", 0, std::nullopt, true, true},
        {"oneLine", "abc", 3, Fragment{0, 3, false}, true, true},
        {"firstOfTwo", "um\ndois", 1, Fragment{0, 3, false}, true, false},
        {"atTheBreak", "um\ndois", 2, Fragment{0, 3, false}, true, false},
        {"secondOfTwo", "um\ndois", 7, Fragment{3, 4, false}, false, true},
        {"extraLine", "um\n", 3, Fragment{3, 0, true}, false, true},
        {"aboveTheExtraLine", "um\n", 0, Fragment{0, 3, false}, true, false},
        {"middleOfThree", "a\nb\nc", 2, Fragment{2, 2, false}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShownEditor shown(c.text);
        EXPECT_EQ(shown.editor.lineFragment(c.index), c.fragment);
        EXPECT_EQ(shown.editor.isOnFirstLine(c.index), c.first);
        EXPECT_EQ(shown.editor.isOnLastLine(c.index), c.last);
    }
}

TEST(ComposerEditor, WrappedLinesAreLinesOfTheirOwn)
{
    // Sixty x's plus " fim" cannot fit in 200 px; the ASSERT makes sure the paragraph really
    // wrapped before the line checks run.
    ShownEditor shown(QString(60, QLatin1Char('x')) + QStringLiteral(" fim"), 200);
    const int end = int(shown.document.text().size());
    ASSERT_GT(shown.editor.document()->firstBlock().layout()->lineCount(), 1);
    EXPECT_TRUE(shown.editor.isOnFirstLine(0));
    EXPECT_FALSE(shown.editor.isOnLastLine(0));
    EXPECT_FALSE(shown.editor.isOnFirstLine(end));
    EXPECT_TRUE(shown.editor.isOnLastLine(end));
    // Up on the wrapped part moves within the paragraph, not into the history.
    ComposerRecorder recorder;
    recorder.install(shown.editor, kAllOptional);
    shown.editor.arrowsBrowseHistory = true;
    shown.caretAt(end);
    // With history browsing on, Up on the last wrapped line records no call and moves the caret up
    // within the paragraph.
    pressKey(shown.editor, Qt::Key_Up);
    EXPECT_TRUE(recorder.calls.isEmpty());
    EXPECT_LT(shown.editor.textCursor().position(), end);
}

TEST(ComposerEditor, SuggestionTable)
{
    // suffix is what the suggestion adds to the draft, and shows says whether it is drawn inline
    // and has a rect.
    struct Case {
        const char *name;
        QString draft;
        QString suggestion;
        int caret; // -1: at the end
        QString suffix;
        bool shows;
    };
    // caretElsewhere still has the suffix "atus" but does not show it while the caret is away from
    // the end; otherDraft, emptyDraft, sameText and noSuggestion have no suffix to show.
    const Case cases[] = {
        {"continues", "git st", "git status", -1, "atus", true},
        {"caretElsewhere", "git st", "git status", 2, "atus", false},
        {"otherDraft", "gti", "git status", -1, "", false},
        {"emptyDraft", "", "git status", -1, "", false},
        {"sameText", "git status", "git status", -1, "", false},
        {"noSuggestion", "git", "", -1, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShownEditor shown(c.draft);
        shown.editor.setSuggestedCommand(c.suggestion);
        shown.caretAt(c.caret < 0 ? int(c.draft.size()) : c.caret);
        EXPECT_EQ(shown.editor.suggestedSuffix(), c.suffix);
        EXPECT_EQ(shown.editor.canShowInlineSuggestion(), c.shows);
        EXPECT_EQ(shown.editor.inlineSuggestionRect().has_value(), c.shows);
    }

    ShownEditor lines(QStringLiteral("x"));
    lines.editor.setSuggestedCommand(QStringLiteral("xa\nb"));
    // After the draft "x", the suffix is "a\nb"; its newline is drawn as a symbol with a space on
    // each side.
    EXPECT_EQ(lines.editor.suggestionDisplayText(), "a \u21B5 b");
    // The accessible description adds the displayed continuation to the fixed help text and goes
    // back to the help text alone once the suggestion is cleared.
    EXPECT_EQ(lines.editor.accessibleDescription(),
              ComposerTextView::kHelpText + QStringLiteral(" Continuação sugerida: a \u21B5 b"));
    lines.editor.setSuggestedCommand(QString());
    EXPECT_EQ(lines.editor.accessibleDescription(), ComposerTextView::kHelpText);
    EXPECT_EQ(lines.editor.accessibleName(), "Comando para o terminal");
}

// Pixels of a colour close to `colour` in `area` of `image`.
int pixelsLike(const QImage &image, const QRect &area, const QColor &colour)
{
    // Counts pixels whose red, green and blue each differ from colour by less than 40, so
    // anti-aliased glyph edges still count; QRect's bottom and right are inclusive, so the loops
    // include them.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40
                && std::abs(pixel.blue() - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

TEST(ComposerEditor, TheGhostIsPaintedAfterTheCaret)
{
    ShownEditor shown(QStringLiteral("git st"));
    ComposerColours colours = ComposerColours::of(ThemeTokens::fallback());
    colours.suggestion = ThemeColor(255, 0, 0);
    colours.text = ThemeColor(0, 0, 255);
    shown.editor.applyColours(colours);
    shown.editor.setSuggestedCommand(QStringLiteral("git status"));
    const QRect ghost = *shown.editor.inlineSuggestionRect();
    // This rect spans from the left edge to where the ghost begins, at the ghost's height: the
    // only place typed text may appear on that line.
    const QRect draft(0, ghost.top(), ghost.left(), ghost.height());

    QImage image = shown.editor.viewport()->grab().toImage();
    // intersected keeps the count within the grabbed image's bounds.
    EXPECT_GT(pixelsLike(image, ghost.intersected(image.rect()), Qt::red), 0) << "the suffix in the suggestion colour";
    EXPECT_EQ(pixelsLike(image, draft, Qt::red), 0) << "nothing of it before the caret";
    EXPECT_GT(pixelsLike(image, draft, Qt::blue), 0) << "the draft in the text colour";
    EXPECT_EQ(shown.document.text(), "git st") << "the ghost is no text";

    // Moving the caret off the end hides the ghost, so no red may remain anywhere in the viewport.
    shown.caretAt(1);
    image = shown.editor.viewport()->grab().toImage();
    EXPECT_EQ(pixelsLike(image, image.rect(), Qt::red), 0) << "no ghost away from the end";
}

TEST(ComposerEditor, TheCaretIsPaintedInTheAccent)
{
    ShownEditor shown(QStringLiteral("ls"));
    ComposerColours colours = ComposerColours::of(ThemeTokens::fallback());
    colours.caret = ThemeColor(0, 255, 0);
    shown.editor.applyColours(colours);
    // The test makes the editor's window active and waits, via waitUntil, until the editor reports
    // focus before reading the caret.
    QApplication::setActiveWindow(&shown.editor);
    shown.editor.setFocus();
    ASSERT_TRUE(waitUntil([&] { return shown.editor.hasFocus(); }));
    const QRect caret = shown.editor.cursorRect();
    const QImage image = shown.editor.viewport()->grab().toImage();
    // Only a 2-pixel strip at the caret rect's left edge is searched for the caret colour.
    EXPECT_GT(pixelsLike(image, QRect(caret.left(), caret.top(), 2, caret.height()), Qt::green), 0);
}

TEST(ComposerEditor, TheThemeColoursTheEditor)
{
    const QList<Theme> &catalog = ThemeCatalog::builtIn();
    // The first built-in theme whose tokens are not dark serves as the light theme; the ASSERT
    // stops the test if there is none.
    const auto light = std::find_if(catalog.begin(), catalog.end(), [](const Theme &t) { return !ThemeTokens(t).isDark; });
    ASSERT_NE(light, catalog.end());
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("preferences.json"));
    ThemeStore store({Theme::fallback(), *light}, defaults, [] { return true; }, [](std::optional<bool>) {});
    // useFixed selects the fallback theme, which the later assertion treats as the dark one.
    store.useFixed(Theme::fallback().id);

    // Given the store at construction, the document is coloured before any editor exists.
    ComposerSession document(ComposerLabels::terminal, nullptr, &store);
    ASSERT_TRUE(document.colours().has_value()) << "coloured at registration";
    ComposerTextView &editor = ComposerTextView::of(document);
    const ThemeTokens &dark = store.tokens();
    EXPECT_EQ(editor.palette().color(QPalette::Text), toQColor(dark.textPrimary));
    EXPECT_EQ(editor.palette().color(QPalette::Highlight), toQColor(dark.selection));
    EXPECT_EQ(editor.palette().color(QPalette::HighlightedText), toQColor(dark.selectionText));
    EXPECT_EQ(editor.suggestionColor(), toQColor(dark.textSecondary));
    EXPECT_TRUE(editor.hasLightKnob()) << "a light knob on a dark background";

    // Switching to the light theme recolours the editor, clears hasLightKnob and emits
    // knobStyleChanged exactly once.
    SignalCount knob(&editor, &ComposerTextView::knobStyleChanged);
    store.useFixed(light->id);
    EXPECT_EQ(editor.palette().color(QPalette::Text), toQColor(store.tokens().textPrimary));
    EXPECT_FALSE(editor.hasLightKnob());
    EXPECT_EQ(knob.count, 1);
}

TEST(ComposerEditor, HeightFollowsTheLinesOfText)
{
    ComposerSession document(ComposerLabels::terminal);
    // With lines of 20, the range runs from one line plus 20 (40) to six lines plus 20 (140), the
    // same formula the shown editor follows below.
    EXPECT_EQ(document.measuredHeight(), 40);
    EXPECT_EQ(document.heightRange(), (ComposerSession::HeightRange{40, 140})) << "lines of 20 without an editor";

    ComposerTextView &editor = ComposerTextView::of(document);
    editor.show();
    const ComposerSession::HeightRange range = document.heightRange();
    const int line = editor.fontMetrics().lineSpacing();
    EXPECT_NEAR(range.lower, line + 20, 1);
    // The upper bound allows up to 6 px, one per line, against rounding.
    EXPECT_NEAR(range.upper, 6 * line + 20, 6);
    EXPECT_EQ(document.measuredHeight(), range.lower);

    SignalCount heights(&document, &ComposerSession::measuredHeightChanged);
    document.replace(QStringLiteral("ls"));
    EXPECT_EQ(document.measuredHeight(), range.lower);
    // measuredHeightChanged is emitted only on a real change, and a one-line draft keeps the lower
    // bound.
    EXPECT_EQ(heights.count, 0) << "the same height is no change";

    document.replace(QStringLiteral("um\ndois\ntrês"));
    const int three = document.measuredHeight();
    EXPECT_GT(three, range.lower);
    EXPECT_LT(three, range.upper);
    // The measured height shows every line without scrolling.
    editor.resize(600, three);
    QApplication::processEvents();
    EXPECT_EQ(editor.verticalScrollBar()->maximum(), 0);

    document.replace(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10"));
    // Ten lines exceed the six-line cap, so the height is clamped to the upper bound.
    EXPECT_EQ(document.measuredHeight(), range.upper) << "six lines at most; the rest scrolls";

    // A larger font raises the line spacing, so the lower bound grows.
    editor.setFontSize(28);
    EXPECT_GT(document.heightRange().lower, range.lower);
}

TEST(ComposerEditor, TheDocumentWithItsEditor)
{
    ComposerSession document(ComposerLabels::terminal);
    ComposerTextView &editor = ComposerTextView::of(document);
    EXPECT_EQ(&ComposerTextView::of(document), &editor) << "one editor per document";
    editor.show();

    // restore counts as one revision, puts the caret at the end (9, the length of "make test") and
    // leaves nothing to undo.
    document.restore(QStringLiteral("make test"));
    EXPECT_EQ(document.revision(), 1u);
    EXPECT_EQ(editor.textCursor().position(), 9) << "the caret at the end of a restored draft";
    EXPECT_FALSE(editor.document()->isUndoAvailable()) << "nothing to undo";

    // Typing and replace each raise the revision by one.
    typeText(editor, QStringLiteral("s"));
    EXPECT_EQ(document.text(), "make tests");
    EXPECT_EQ(document.revision(), 2u);
    const auto seen = document.revision();
    document.replace(QStringLiteral("ls -la"));
    EXPECT_EQ(document.revision(), seen + 1);
    // The replacement is a single undo step, so one Ctrl+Z brings back the typed text.
    pressKey(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(document.text(), "make tests") << "one undo undoes the replacement";

    const auto taken = document.revision();
    typeText(editor, QStringLiteral("!"));
    // clear takes the revision the caller last saw and refuses if the text changed since then:
    // after typing "!", the saved revision is stale, so clear returns false and keeps the text.
    EXPECT_FALSE(document.clear(taken));
    EXPECT_TRUE(document.clear(document.revision()));
    EXPECT_EQ(document.text(), "");

    QWidget host;
    editor.setParent(&host);
    ComposerRecorder recorder;
    recorder.install(editor, kAllOptional);
    editor.terminalSelection = [] { return QStringLiteral("x"); };
    editor.setSuggestedCommand(QStringLiteral("ls"));
    // close empties every closure, including the hand-set terminalSelection, clears the suggestion
    // and unparents the editor, while the document keeps owning it.
    document.close();
    EXPECT_FALSE(editor.submit || editor.submitNow || editor.answerCommand || editor.acceptSuggestion
                 || editor.previousHistory || editor.nextHistory || editor.sendControl || editor.interrupt
                 || editor.sendEOF || editor.attachImage || editor.pasteImageToTerminal || editor.reportError
                 || editor.userMouseDown || editor.terminalSelection);
    EXPECT_TRUE(editor.suggestedCommand().isEmpty());
    EXPECT_EQ(editor.parentWidget(), nullptr) << "a closed document is shown nowhere";
    EXPECT_EQ(document.editor(), &editor) << "the document still owns its editor";
}

// Characters that would act on the display (a right-to-left override,
// ESC, BEL, C1 controls) show in the bar as the stand-ins the answer's
// cards use, in the order they stand, however they came in; the draft the
// bar hands on is exactly the text given.
TEST(ComposerEditor, ControlsShowAsStandInsWhileTheDraftStaysAsGiven)
{
    // This one command mixes the control characters named above with plain text, and every check
    // compares against it.
    const QString command = QStringLiteral("echo codigo-\u202E[CBA-MIF[\x1b[31m\x07\u0085 fim");
    const QStringList standIns{QStringLiteral("<U+202E>"), QStringLiteral("\u241B"), QStringLiteral("\u2407"),
                               QStringLiteral("<U+0085>")};
    // What the document holds and what the bar shows.
    const auto check = [&](ShownEditor &shown, const char *how) {
        SCOPED_TRACE(how);
        EXPECT_EQ(shown.document.text(), command);
        QTextDocument *text = shown.editor.document();
        // The editor's QTextDocument must no longer hold the control characters themselves.
        EXPECT_FALSE(textunits::hasActingControls(text->toPlainText())) << "nothing left to act on the layout";
        QStringList drawn;
        // Walks every fragment of every block and, for each fragment whose object type is
        // ComposerControls', collects the symbol for the character stored in its property, in text
        // order.
        for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.objectType() == ComposerControls::kObjectType)
                    drawn << ComposerControls::standIn(QChar(char16_t(format.intProperty(ComposerControls::kCharacterProperty))));
            }
        }
        EXPECT_EQ(drawn, standIns);
        // Left to right in the order of the text: nothing reversed.
        QTextCursor cursor(text);
        int x = -1;
        // The caret's x must rise strictly at every position from 0 to the end, which fails if any
        // run were laid out right to left.
        for (int at = 0; at <= command.size(); ++at) {
            cursor.setPosition(at);
            const int next = shown.editor.cursorRect(cursor).x();
            EXPECT_GT(next, x) << "at " << at;
            x = next;
        }
        // Each stand-in is as wide as its symbol.
        cursor.setPosition(command.indexOf(u'\u202E'));
        const int before = shown.editor.cursorRect(cursor).x();
        cursor.setPosition(command.indexOf(u'\u202E') + 1);
        EXPECT_GE(shown.editor.cursorRect(cursor).x() - before,
                  QFontMetrics(text->defaultFont()).horizontalAdvance(standIns[0]));
        // Copied as it is.
        shown.editor.selectAll();
        shown.editor.copy();
        EXPECT_EQ(QApplication::clipboard()->text(), command);
        shown.caretAt(int(command.size()));
    };

    // At 1400 px the command stays on one line, so wrapping cannot break the left-to-right check.
    ShownEditor inserted(command, 1400);
    check(inserted, "inserted");

    ShownEditor pasted({}, 1400);
    QMimeData mime;
    mime.setText(command);
    pasted.editor.paste(&mime);
    check(pasted, "pasted");
    // One step takes the paste back, stand-ins and all.
    pasted.editor.undo();
    EXPECT_EQ(pasted.document.text(), QString());
    pasted.editor.redo();
    EXPECT_EQ(pasted.document.text(), command);

    // An input method commits what a keyboard layout types, marks included.
    ShownEditor typed({}, 1400);
    typed.editor.setFocus();
    // The first commit is the 12 characters "echo codigo-", so the second commit starts with the
    // override character; the result must match the other two ways of entering the text.
    for (const QString &piece : {command.left(12), command.mid(12)}) {
        QInputMethodEvent commit;
        commit.setCommitString(piece);
        QApplication::sendEvent(&typed.editor, &commit);
    }
    check(typed, "typed");

    // Edits around the stand-ins keep them; deleting one removes the character.
    QTextCursor cursor = typed.editor.textCursor();
    // Deleting at the position of the \x07 character removes exactly that character from the
    // draft.
    cursor.setPosition(int(command.indexOf(u'\x07')));
    cursor.deleteChar();
    QString shorter = command;
    shorter.remove(u'\x07');
    EXPECT_EQ(typed.document.text(), shorter);
}

TEST(ComposerEditor, AClickOnANonEditableEditorOnlyTellsTheOwner)
{
    ShownEditor shown(QStringLiteral("ls"));
    ComposerRecorder recorder;
    recorder.install(shown.editor, kAllOptional);
    // setEditable(false) also sets NoFocus, so the press cannot focus the editor and only reports
    // userMouseDown.
    shown.editor.setEditable(false);
    QApplication::setActiveWindow(&shown.editor);
    const QPointF inside(20, 15);
    QMouseEvent press(QEvent::MouseButtonPress, inside, shown.editor.viewport()->mapToGlobal(inside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shown.editor.viewport(), &press);
    EXPECT_EQ(recorder.calls, QStringList{"userMouseDown"});
    EXPECT_FALSE(shown.editor.hasFocus());
    EXPECT_EQ(shown.editor.focusPolicy(), Qt::NoFocus);
    shown.editor.setEditable(true);
    EXPECT_EQ(shown.editor.focusPolicy(), Qt::StrongFocus);
}

} // namespace
