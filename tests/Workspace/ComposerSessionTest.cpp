/*
 * Tests the edit contract of ComposerSession. Every change to its QTextDocument, whether typed,
 * replaced or undone, raises a revision and fires revisionChanged after the text, isEmpty and
 * isBlank are already current. replace is one undo step of its own and does nothing when the text
 * is unchanged. restore fills only a document never edited and leaves no undo history. clear acts
 * only at the revision the caller read. close refuses every later edit and fires its signal once.
 * typeIntoComposer imitates keystrokes, and ComposerSignalCount tallies emissions.
 */
#include "Workspace/ComposerSession.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

#include <vector>

using namespace ovix;

namespace {

// Counts the emissions of one signal.
struct ComposerSignalCount {
    // The lambda ignores the signal's arguments, so any ComposerSession signal fits. It captures
    // this, so the counter must stay at one address while the connection lives.
    template <class Signal>
    ComposerSignalCount(ComposerSession &composer, Signal signal)
    {
        QObject::connect(&composer, signal, [this] { ++count; });
    }
    int count = 0;
};

// What the editor does for a keystroke: one insertion at the end.
void typeIntoComposer(ComposerSession &composer, const QString &text)
{
    // Inserting one character per call makes each character its own edit, so typing "ls" raises
    // the revision by two.
    QTextCursor cursor(composer.document());
    cursor.movePosition(QTextCursor::End);
    for (const QChar c : text)
        cursor.insertText(QString(c));
}

TEST(ComposerSession, StartsEmptyAndCountsEveryEdit)
{
    ComposerSession composer(ComposerLabels::terminal);
    EXPECT_EQ(composer.accessibilityLabel(), "Comando para o terminal");
    EXPECT_FALSE(composer.id().isNull());
    EXPECT_EQ(composer.revision(), 0u);
    EXPECT_TRUE(composer.isEmpty());
    EXPECT_TRUE(composer.isBlank());
    EXPECT_FALSE(composer.isClosed());

    // The counters are connected only after construction, so they count only the edits made from
    // here on.
    ComposerSignalCount revisions(composer, &ComposerSession::revisionChanged);
    ComposerSignalCount empties(composer, &ComposerSession::isEmptyChanged);
    typeIntoComposer(composer, "l");
    EXPECT_EQ(composer.revision(), 1u);
    EXPECT_FALSE(composer.isEmpty());
    EXPECT_FALSE(composer.isBlank());
    typeIntoComposer(composer, "s");
    EXPECT_EQ(composer.revision(), 2u);
    EXPECT_EQ(revisions.count, 2);
    // Going from "" to "l" changes emptiness, but going from "l" to "ls" does not, so
    // isEmptyChanged fires once while revisionChanged fires twice.
    EXPECT_EQ(empties.count, 1) << "only a real change is announced";
    // One undo removes both characters, so the document merged the two adjacent insertions into
    // one undo step, yet the revision still rises, to 3.
    composer.document()->undo();
    EXPECT_EQ(composer.text(), "");
    EXPECT_EQ(composer.revision(), 3u) << "undo is an edit too";
    EXPECT_TRUE(composer.isEmpty());
}

// An observer of the revision reads the draft as it now is: the views that
// draw the placeholder over an empty bar listen to the revision alone.
TEST(ComposerSession, TheRevisionIsAnnouncedWithEverythingCurrent)
{
    ComposerSession composer(ComposerLabels::terminal);
    struct Seen {
        QString text;
        bool empty;
        bool blank;
    };
    std::vector<Seen> seen;
    // The state is read inside the slot, so each entry shows what an observer sees at the moment
    // revisionChanged fires.
    QObject::connect(&composer, &ComposerSession::revisionChanged, [&] {
        seen.push_back({composer.text(), composer.isEmpty(), composer.isBlank()});
    });
    typeIntoComposer(composer, " ");
    typeIntoComposer(composer, "x");
    // Replacing with a null QString empties the bar and is the third edit, so three entries are
    // expected.
    composer.replace(QString());
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, " ");
    EXPECT_FALSE(seen[0].empty);
    EXPECT_TRUE(seen[0].blank);
    EXPECT_EQ(seen[1].text, " x");
    EXPECT_FALSE(seen[1].empty);
    EXPECT_FALSE(seen[1].blank);
    EXPECT_EQ(seen[2].text, "");
    EXPECT_TRUE(seen[2].empty);
    EXPECT_TRUE(seen[2].blank);
}

TEST(ComposerSession, BlankMeansOnlyWhiteSpaceAndLineBreaks)
{
    struct Case {
        QString text;
        bool empty;
        bool blank;
    };
    // The ideographic space U+3000 and the paragraph separator U+2029 count as blank, but the
    // zero-width space U+200B does not.
    const Case cases[] = {
        {"", true, true},          {"  \n", false, true},       {"\t\u3000\u2029", false, true},
        {"a", false, false},       {" \n x", false, false},     {"\u200b", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ComposerSession composer(ComposerLabels::generic);
        // Seeding first makes replace("") a real change from "seed", so even the empty case is
        // reached through an edit rather than the fresh state.
        composer.replace("seed");
        composer.replace(c.text);
        EXPECT_EQ(composer.isEmpty(), c.empty);
        EXPECT_EQ(composer.isBlank(), c.blank);
    }
}

TEST(ComposerSession, ReplaceIsOneUndoStepOfItsOwn)
{
    ComposerSession composer(ComposerLabels::assistant);
    typeIntoComposer(composer, "git st");
    const auto before = composer.revision();
    // Replacing with identical text is a no-op: no revision and no undo step.
    composer.replace("git st");
    EXPECT_EQ(composer.revision(), before) << "the same text changes nothing";

    composer.replace("git status --short");
    EXPECT_EQ(composer.revision(), before + 1);
    EXPECT_EQ(composer.text(), "git status --short");
    // The first undo removes only "b" and the second reverts the whole replacement to "git st", so
    // replace merges with neither the typing before it nor the typing after it.
    typeIntoComposer(composer, "b");
    composer.document()->undo();
    EXPECT_EQ(composer.text(), "git status --short") << "typing after a replacement is a step of its own";
    composer.document()->undo();
    EXPECT_EQ(composer.text(), "git st");
    composer.document()->redo();
    EXPECT_EQ(composer.text(), "git status --short");

    // A replacement on a fresh, empty document is undoable too, so two undos go from "echo oi" to
    // "echo" to "".
    ComposerSession fresh(ComposerLabels::generic);
    fresh.replace("echo");
    typeIntoComposer(fresh, " oi");
    fresh.document()->undo();
    EXPECT_EQ(fresh.text(), "echo");
    fresh.document()->undo();
    EXPECT_EQ(fresh.text(), "");
}

TEST(ComposerSession, RestoreFillsOnlyADocumentNeverEdited)
{
    ComposerSession composer(ComposerLabels::terminal);
    // restore counts as revision 1 but leaves nothing to undo, so the user cannot undo back past
    // the restored draft.
    composer.restore("make test");
    EXPECT_EQ(composer.text(), "make test");
    EXPECT_EQ(composer.revision(), 1u);
    EXPECT_FALSE(composer.document()->isUndoAvailable());
    // The document has been filled once, so a second restore is ignored.
    composer.restore("other");
    EXPECT_EQ(composer.text(), "make test");

    ComposerSession empty(ComposerLabels::terminal);
    // Even an empty restore counts as the first edit, so it seals the document and the later
    // "late" is refused.
    empty.restore("");
    EXPECT_EQ(empty.revision(), 1u);
    empty.restore("late");
    EXPECT_EQ(empty.text(), "");
}

TEST(ComposerSession, ClearOnlyAtTheRevisionTheCallerSaw)
{
    ComposerSession composer(ComposerLabels::terminal);
    typeIntoComposer(composer, "ls");
    const auto seen = composer.revision();
    // The revision matches what was read, so clear empties the text and returns true.
    EXPECT_TRUE(composer.clear(seen));
    EXPECT_EQ(composer.text(), "");

    typeIntoComposer(composer, "pwd");
    const auto taken = composer.revision();
    // Typing "x" after the revision was taken moves it on, so clear(taken) refuses and "pwdx"
    // survives.
    typeIntoComposer(composer, "x");
    EXPECT_FALSE(composer.clear(taken));
    EXPECT_EQ(composer.text(), "pwdx");
}

TEST(ComposerSession, AClosedDocumentRefusesEveryEdit)
{
    ComposerSession composer(ComposerLabels::assistant);
    typeIntoComposer(composer, "rascunho");
    ComposerSignalCount closed(composer, &ComposerSession::isClosedChanged);
    // close also drops the undo history.
    composer.close();
    EXPECT_TRUE(composer.isClosed());
    EXPECT_EQ(closed.count, 1);
    EXPECT_FALSE(composer.document()->isUndoAvailable());

    const auto revision = composer.revision();
    // After close, replace, restore and clear all leave the text and the revision untouched.
    composer.replace("outro");
    composer.restore("outro");
    EXPECT_FALSE(composer.clear(revision));
    EXPECT_EQ(composer.text(), "rascunho");
    EXPECT_EQ(composer.revision(), revision);

    // A second close fires isClosedChanged no more.
    composer.close();
    EXPECT_EQ(closed.count, 1) << "only the first close acts";
}

} // namespace
