// The session's block operations, waits for a finished block and the
// assistant's context source, over real bash sessions.
#include "Terminal/SessionFixture.h"

#include "Blocks/BlockPreferences.h"
#include "Platform/UserDefaults.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>

using namespace ovix;
using namespace ovix::test;
using namespace std::chrono_literals;

namespace {

// Fixture whose each test starts with a bash session already at its prompt; the session is made
// through the base fixture, so it launches with that fixture's HOME, PATH, data folder and manual
// clock.
class SessionBlocks : public SessionEnvironment
{
protected:
    void SetUp() override
    {
        // The base setup sets the environment variables and installs the manual clock, so it must
        // run before the session is made and started.
        SessionEnvironment::SetUp();
        m_session = makeSession(QStringLiteral("/bin/bash"));
        m_session->start();
        // A failed assertion here ends the test before its body; the message carries the
        // integration status to show why no prompt came.
        ASSERT_TRUE(waitForPrompt(*m_session)) << m_session->integrationStatus().toStdString();
    }
    void TearDown() override
    {
        // The session is destroyed first, while the manual clock is still installed and the
        // fixture folders still exist; the base teardown uninstalls the clock.
        m_session.reset();
        SessionEnvironment::TearDown();
    }

    // Runs `command` and gives the id of its finished block.
    std::uint64_t blockOf(const QString &command)
    {
        // run has already reported the failure; 0 serves as "no block" for callers that check it.
        if (!run(*m_session, command))
            return 0;
        std::optional<std::uint64_t> id;
        // The record alone is not the test's condition: this polls until a block with exactly this
        // command is finished. The loop keeps overwriting id, so if several finished blocks share
        // the command, the last one in list order is taken.
        waitUntil([&] {
            for (const Block &block : m_session->blocks()) {
                if (block.isFinished() && block.command == command)
                    id = block.id;
            }
            return id.has_value();
        }, kShellTimeoutMs);
        EXPECT_TRUE(id) << "no finished block for " << command.toStdString();
        // 0 when the wait ran out, after the expectation has logged which command had no block.
        return id.value_or(0);
    }

    // Takes the last entry of the block list, which must not be empty; the tests use it for the
    // block standing at the prompt.
    std::uint64_t newestBlock() const { return m_session->blocks().constLast().id; }

    // Owned here and reset in TearDown, or earlier by a test that ends the session from a
    // callback.
    std::unique_ptr<TerminalSession> m_session;
};

TEST_F(SessionBlocks, CopiesCommandAndOutputAndSelectsRows)
{
    const std::uint64_t printed = blockOf(QStringLiteral("printf 'one\\ntwo\\n'"));
    const std::uint64_t silent = blockOf(QStringLiteral("true"));
    QClipboard &clipboard = *QGuiApplication::clipboard();

    EXPECT_TRUE(m_session->copyCommand(printed));
    EXPECT_EQ(clipboard.text(), QStringLiteral("printf 'one\\ntwo\\n'"));
    // The output is copied without its trailing newline: printf's "one\ntwo\n" reads back as
    // "one\ntwo".
    EXPECT_EQ(m_session->copyOutput(printed), (BlockCopyOutcome{true, false}));
    EXPECT_EQ(clipboard.text(), QStringLiteral("one\ntwo"));

    // Nothing to copy leaves the clipboard alone.
    EXPECT_EQ(m_session->copyOutput(silent), BlockCopyOutcome{});
    // The newest block is the one at the prompt, so it has no command to copy.
    EXPECT_FALSE(m_session->copyCommand(newestBlock())) << "the prompting block has no command yet";
    // 999999 is an id no block has here.
    EXPECT_FALSE(m_session->copyCommand(999999));
    // The clipboard still holds the earlier copy, so none of the failed copies wrote to it.
    EXPECT_EQ(clipboard.text(), QStringLiteral("one\ntwo"));

    int changes = 0;
    // Counts block notifications from here on; the copies above are not counted.
    m_session->onBlocksChanged = [&] { ++changes; };
    // With true only the output is selected; with false the selection also takes the command line,
    // as the next checks show.
    m_session->selectBlock(printed, true);
    EXPECT_EQ(m_session->selectedText(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(m_session->focusedBlockID(), printed);
    EXPECT_EQ(changes, 1);
    m_session->selectBlock(printed, false);
    EXPECT_TRUE(m_session->selectedText().contains(QStringLiteral("printf 'one")));
    EXPECT_TRUE(m_session->selectedText().endsWith(QStringLiteral("one\ntwo")));
    m_session->selectBlock(999999, false);
    // Across reselecting with false and selecting an unknown id, the count rises by exactly one.
    EXPECT_EQ(changes, 2);
}

// A block whose prompt left the buffer while an output mark in the middle
// of a row is still held: copying and selecting its output start at that
// mark's column alike.
TEST_F(SessionBlocks, CopyAndSelectionOfATruncatedOutputStartAlike)
{
    // seq prints 10100 lines, enough for the prompt row to leave the buffer, as checked below. The
    // printf then writes "ab", an OSC 133;C output mark (the escaped ESC and BEL become real bytes
    // in printf), and then "cd".
    const QString command = QStringLiteral("seq 1 10100; printf 'ab\\033]133;C\\007cd\\nef\\n'");
    const std::uint64_t id = blockOf(command);
    ASSERT_NE(id, 0u);
    const BlockSnapshot snapshot = m_session->blockSnapshot();
    const auto span = std::find_if(snapshot.spans.begin(), snapshot.spans.end(),
                                   [id](const BlockSpan &s) { return s.id == id; });
    ASSERT_NE(span, snapshot.spans.end());
    ASSERT_TRUE(span->truncatedTop) << "the prompt has left the buffer";
    // Column 2 is the position just after "ab" on that row.
    ASSERT_EQ(snapshot.marks.outputColumns.at(id), 2);

    // The copy starts at the mark's column, so "ab" is left out and the text is "cd\nef".
    EXPECT_EQ(m_session->copyOutput(id), (BlockCopyOutcome{true, true}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("cd\nef"));
    m_session->selectBlock(id, true);
    EXPECT_EQ(m_session->selectedText(), QStringLiteral("cd\nef"));
}

// Covers collapsing, notes, the rerun check and pruning, all reported through onBlocksChanged.
TEST_F(SessionBlocks, CollapseNotesRerunAndPruning)
{
    const std::uint64_t first = blockOf(QStringLiteral("echo first"));
    const std::uint64_t second = blockOf(QStringLiteral("echo second"));
    int changes = 0;
    m_session->onBlocksChanged = [&] { ++changes; };

    m_session->toggleCollapse(first);
    m_session->toggleCollapse(newestBlock()); // a prompting block collapses too
    // Trace of the count: the first toggle gives 1, collapsing the prompting block gives 2,
    // expanding it again gives 3, and the unknown id adds nothing, so the count stays 3.
    EXPECT_EQ(m_session->collapsedBlockIDs(), (QSet<std::uint64_t>{first, newestBlock()}));
    m_session->toggleCollapse(newestBlock());
    m_session->toggleCollapse(999999);
    EXPECT_EQ(m_session->collapsedBlockIDs(), QSet<std::uint64_t>{first});
    EXPECT_EQ(changes, 3);

    m_session->setAgentNote(QStringLiteral("  lista os arquivos "), second);
    m_session->setAgentNote(QStringLiteral("  lista os arquivos "), second);
    EXPECT_EQ(changes, 4) << "the same note twice is one change";
    // The note is kept as given, spaces included, not trimmed.
    EXPECT_EQ(m_session->agentNotes().value(second), QStringLiteral("  lista os arquivos "));

    // Without a blockRerunAvailable callback that returns true, no block can be rerun.
    EXPECT_FALSE(m_session->canRerun(second)) << "nobody offers reruns";
    m_session->blockRerunAvailable = [] { return true; };
    EXPECT_TRUE(m_session->canRerun(second));
    EXPECT_FALSE(m_session->canRerun(newestBlock())) << "no command";
    // The printed pid makes "started-<digits>" appear only in the output, never in the echoed
    // command line, which holds "$$". exec makes sleep take the place of sh.
    ASSERT_TRUE(m_session->submit(QStringLiteral("sh -c 'echo started-$$; exec sleep 30'")));
    EXPECT_FALSE(m_session->canRerun(second)) << "a program runs";
    // Interrupted once it really runs: the shell's own hooks ignore an early ^C.
    const QRegularExpression started(QStringLiteral("started-\\d+"));
    ASSERT_TRUE(waitUntil([&] { return started.match(viewText(*m_session)).hasMatch(); }, kShellTimeoutMs));
    // 0x03 is the ^C control byte.
    EXPECT_TRUE(m_session->sendComposerControl(0x03));
    // On failure the presentation and the whole view are printed.
    ASSERT_TRUE(waitForPrompt(*m_session)) << presentationName(m_session->presentation()) << "\n"
                                           << viewText(*m_session).toStdString();

    // The newest block whose marks scrolled out stays: its tail is held.
    BlockMarkSet scrolledOut;
    scrolledOut.expiredGroup = second;
    m_session->pruneBlocks(scrolledOut);
    // Tells whether the session's block list still holds the given id.
    const auto holds = [&](std::uint64_t id) {
        const QList<Block> blocks = m_session->blocks();
        return std::any_of(blocks.begin(), blocks.end(), [id](const Block &block) { return block.id == id; });
    };
    EXPECT_TRUE(holds(second));

    // Pruning against marks that hold none of the finished blocks drops
    // them, and with them their focus, collapse mark and note.
    m_session->selectBlock(second, false);
    // Taken before pruning, to show that pruning moves the revision on.
    const std::uint64_t revision = m_session->blocksRevision();
    m_session->pruneBlocks(BlockMarkSet{});
    EXPECT_FALSE(m_session->focusedBlockID().has_value());
    EXPECT_TRUE(m_session->collapsedBlockIDs().isEmpty());
    EXPECT_TRUE(m_session->agentNotes().isEmpty());
    EXPECT_GT(m_session->blocksRevision(), revision);
    // Only blocks that are not finished, such as the prompting one, may remain.
    for (const Block &block : m_session->blocks())
        EXPECT_FALSE(block.isFinished());
}

TEST_F(SessionBlocks, NavigationMovesBetweenBlocksAndBackToTheBottom)
{
    const std::uint64_t early = blockOf(QStringLiteral("echo early"));
    // 120 lines of output, so this block starts above the screen.
    const std::uint64_t longer = blockOf(QStringLiteral("seq 1 120"));
    int changes = 0;
    m_session->onBlocksChanged = [&] { ++changes; };
    ASSERT_TRUE(m_session->canNavigateBlocks());
    std::vector<std::pair<QObject *, QAccessible::Event>> told;
    // Accessibility events are recorded here instead of being posted.
    m_session->terminalView()->postAccessibilityEvent = [&told](QAccessibleEvent &event) {
        told.emplace_back(event.object(), event.type());
    };
    // Counts only ScrollingEnd events whose object is the terminal view.
    const auto scrollsTold = [&] {
        const std::pair<QObject *, QAccessible::Event> scroll(m_session->terminalView(), QAccessible::ScrollingEnd);
        return int(std::count(told.begin(), told.end(), scroll));
    };

    // From the bottom, the newest block that starts above the screen; the
    // move is told to assistive technology.
    EXPECT_EQ(m_session->navigateBlocks(BlockDirection::previous), BlockNavigation::Target::toBlock(longer));
    EXPECT_EQ(m_session->focusedBlockID(), longer);
    EXPECT_EQ(scrollsTold(), 1);
    const BlockSnapshot snapshot = m_session->blockSnapshot();
    // At the bottom, the first row shown is the last held row less the row count plus one; for
    // example, with lastHeldRow 200 and 24 rows that is 177. A different sum means the view is
    // scrolled into the history.
    EXPECT_FALSE(snapshot.marks.yDisp + snapshot.marks.linesTop == snapshot.marks.lastHeldRow() - snapshot.marks.rows + 1)
        << "scrolled into the history";
    EXPECT_EQ(m_session->navigateBlocks(BlockDirection::previous), BlockNavigation::Target::toBlock(early));
    // Before the oldest block there is nothing; the focus stays.
    const int before = changes;
    // presses starts at 1 to count the final call that returns none. With two more blocks above,
    // the calls give block, block, none, so presses is 3 and the count rises by 3.
    int presses = 1;
    while (m_session->navigateBlocks(BlockDirection::previous).kind != BlockNavigation::Target::Kind::none)
        ++presses;
    EXPECT_TRUE(m_session->focusedBlockID().has_value());
    EXPECT_EQ(changes, before + presses) << "every press tells the overlay, the last one too";

    const int scrolls = scrollsTold();
    // Presses continue until no block has focus, capped at 10 so a focus that never clears cannot
    // loop forever.
    for (presses = 0; m_session->focusedBlockID() && presses < 10; ++presses)
        m_session->navigateBlocks(BlockDirection::next);
    EXPECT_FALSE(m_session->focusedBlockID().has_value()) << "past the newest block: the bottom";
    // Each press tells a scroll, the one that reaches the bottom included.
    EXPECT_EQ(scrollsTold(), scrolls + presses) << "the bottom is told too";

    // Turns block tracking off for this session.
    m_session->applyBlocks(false);
    EXPECT_FALSE(m_session->canNavigateBlocks());
    const int off = changes;
    EXPECT_EQ(m_session->navigateBlocks(BlockDirection::previous), BlockNavigation::Target::nothing());
    EXPECT_EQ(changes, off) << "nothing to navigate, nothing to tell";
}

TEST_F(SessionBlocks, SearchWithinABlockFollowsTheFindBar)
{
    // This second command also contains the word, so a search over the whole view finds more than
    // the first block's four matches.
    const std::uint64_t block = blockOf(QStringLiteral("printf 'needle\\nhay\\nneedle\\n'"));
    blockOf(QStringLiteral("echo needle"));
    // Searching in a block also focuses it.
    m_session->searchInBlock(block);
    EXPECT_EQ(m_session->focusedBlockID(), block);
    const auto range = m_session->blockFindRange(block);
    ASSERT_TRUE(range);
    OVIXTerminalView &view = *m_session->terminalView();

    // The block's command line holds the word twice and its output twice.
    view.findText(QStringLiteral("needle"));
    ASSERT_TRUE(m_session->blockSearchSummary());
    EXPECT_EQ(m_session->blockSearchSummary()->block, block);
    // Four: two in the printf command line and two "needle" lines in its output. The later echo
    // block is outside the range.
    EXPECT_EQ(m_session->blockSearchSummary()->total, 4) << "only the block's rows are searched";
    view.findText(QString());
    EXPECT_FALSE(m_session->blockSearchSummary()) << "an empty query ends the summary";

    view.findText(QStringLiteral("needle"));
    // Returning to the whole output removes the block's listener, so a later findText gives no
    // summary.
    m_session->findOutput(); // the whole output again
    EXPECT_FALSE(m_session->blockSearchSummary());
    view.findText(QStringLiteral("needle"));
    EXPECT_FALSE(m_session->blockSearchSummary()) << "the block's listener is gone";
    // At least six: the four above plus the echo command and its output; other text on screen may
    // add more.
    EXPECT_GE(view.findMatchCount(), 6);
}

TEST_F(SessionBlocks, WaitsEndWithTheBlockOrWithNone)
{
    // Each answer is appended in order; nullopt means the wait ended without a block.
    std::vector<std::optional<Block>> answers;
    const auto collect = [&](std::optional<Block> block) { answers.push_back(std::move(block)); };

    // Known already: answered before returning.
    const std::uint64_t done = blockOf(QStringLiteral("echo done"));
    // The first argument is the block to wait after. The block after done - 1 is done, already
    // finished, so the answer comes during the call and no handle is returned.
    EXPECT_FALSE(m_session->waitForBlock(done - 1, 5s, collect));
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[0]->id, done);

    // The command typed after the wait began.
    const auto wait = m_session->waitForBlock(done, 30s, collect);
    ASSERT_TRUE(wait);
    ASSERT_TRUE(m_session->submit(QStringLiteral("echo later")));
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }, kShellTimeoutMs));
    ASSERT_TRUE(answers[1]);
    EXPECT_EQ(answers[1]->command, QStringLiteral("echo later"));
    EXPECT_TRUE(answers[1]->isFinished());
    // Cancelling a wait that was already answered adds no answer.
    m_session->cancelBlockWait(*wait);
    EXPECT_EQ(answers.size(), 2u) << "answered exactly once";
    ASSERT_TRUE(waitForPrompt(*m_session));

    // Time out, cancellation, the prompt going away and the session's end.
    // After the newest block that is no longer prompting.
    std::uint64_t newest = 0;
    // The last block in list order that is not prompting.
    for (const Block &block : m_session->blocks()) {
        if (!block.isPrompting())
            newest = block.id;
    }
    ASSERT_TRUE(m_session->waitForBlock(newest, 10s, collect));
    // The manual clock moves only here; the 10 s timeout fires and answers nullopt.
    m_clock.advance(10s);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_FALSE(answers[2]);

    const auto cancelled = m_session->waitForBlock(newest, 10s, collect);
    ASSERT_TRUE(cancelled);
    // Cancelling answers nullopt at once, and the later clock advance finds nothing left to time
    // out.
    m_session->cancelBlockWait(*cancelled);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_FALSE(answers[3]);
    m_clock.advance(10s);
    EXPECT_EQ(answers.size(), 4u);

    ASSERT_TRUE(m_session->waitForBlock(newest, 10s, collect));
    // With blocks off, the answer is deferred until after applyBlocks returns and arrives on the
    // event loop.
    m_session->applyBlocks(false); // the prompting block goes, nothing ran
    EXPECT_EQ(answers.size(), 4u) << "never inside the tracker's change";
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 5u; }));
    EXPECT_FALSE(answers[4]);
    EXPECT_EQ(m_session->pendingBlockWaits(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.size(), 5u) << "answered exactly once";
    // Blocks are turned back on for the next waits.
    m_session->applyBlocks(true);

    // On again, the finished blocks are back: a wait after none has its
    // answer at once.
    EXPECT_FALSE(m_session->waitForBlock(std::nullopt, 10s, collect));
    ASSERT_EQ(answers.size(), 6u);
    ASSERT_TRUE(answers[5]);
    EXPECT_TRUE(answers[5]->isFinished());

    ASSERT_TRUE(m_session->waitForBlock(newest, 10s, collect));
    // Ending the session answers the pending wait with nullopt, later, on the event loop.
    m_session->terminate(); // its prompting block goes with the end
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 7u; }));
    EXPECT_FALSE(answers[6]);
    EXPECT_EQ(m_session->pendingBlockWaits(), 0);
    // Once the session has ended, a new wait is answered during the call, giving the eighth
    // answer.
    EXPECT_FALSE(m_session->waitForBlock(newest, 10s, collect)) << "an ended session answers at once";
    EXPECT_EQ(answers.size(), 8u);
}

// The shell ends with status 0 while the awaited command runs: the wait
// still receives the block, finished with 0. The answer comes after the
// session's end, so the caller may close the tab in it.
TEST_F(SessionBlocks, AWaitOutlivesTheSessionEndingWhileItsCommandRuns)
{
    const std::uint64_t before = blockOf(QStringLiteral("true"));
    std::optional<std::optional<Block>> answer;
    // The callback destroys the session it came from; the test depends on that answer arriving
    // outside the session's own call.
    ASSERT_TRUE(m_session->waitForBlock(before, 30s, [&](std::optional<Block> block) {
        answer = std::move(block);
        m_session.reset(); // the tab closes
    }));
    ASSERT_TRUE(m_session->submit(QStringLiteral("exit 0")));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, kShellTimeoutMs));
    ASSERT_TRUE(*answer);
    EXPECT_EQ((*answer)->command, QStringLiteral("exit 0"));
    // The block is finished with status 0 even though the shell itself exits.
    EXPECT_EQ((*answer)->phase, Block::Phase::finished(0));
    EXPECT_FALSE(m_session);
}

TEST_F(SessionBlocks, ContextSourceReadsWhatTheUserSees)
{
    // The output is "ls" followed by two spaces and a tab, an empty line, "end", and then empty
    // lines. The checks show that readScreen drops the trailing blanks on rows and the empty lines
    // at the end.
    const std::uint64_t block = blockOf(QStringLiteral("printf 'ls  \\t\\n\\nend\\n\\n\\n'"));
    AssistantContextSource source = m_session->assistantContextSource();
    EXPECT_EQ(source.directory, m_session->workingDirectory());
    // A local profile is reported as the host "local".
    EXPECT_EQ(source.host, QStringLiteral("local"));
    EXPECT_EQ(source.blocks.size(), m_session->blocks().size());
    EXPECT_TRUE(source.canReadScreen);
    const std::optional<QString> screen = source.readScreen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->contains(QStringLiteral("\nls\n\nend\n"))) << screen->toStdString();
    EXPECT_FALSE(screen->endsWith(QLatin1Char('\n')));
    EXPECT_FALSE(screen->endsWith(QLatin1Char(' ')));
    const auto output = source.readBlock(block);
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->text.startsWith(QStringLiteral("ls\n\nend")));

    // Scrolled back into the history: the rows shown, not the newest ones.
    const std::uint64_t counted = blockOf(QStringLiteral("seq 1 100"));
    const BlockSnapshot snapshot = m_session->blockSnapshot();
    const auto counting = std::find_if(snapshot.spans.begin(), snapshot.spans.end(),
                                       [counted](const BlockSpan &s) { return s.id == counted; });
    ASSERT_NE(counting, snapshot.spans.end());
    // Row outputRow holds "1", so outputRow + 9 holds "10" and becomes the top row.
    m_session->terminalView()->scrollToLine(std::uint64_t(counting->outputRow + 9)); // "10" on top
    QStringList shown;
    // The expected rows run from 10 to 10 + rows - 1, for example 10 to 33 on a 24-row screen.
    for (int n = 10; n < 10 + snapshot.marks.rows; ++n)
        shown << QString::number(n);
    EXPECT_EQ(m_session->assistantContextSource().readScreen(), shown.join(QLatin1Char('\n')));
    // Scrolls back to the bottom so the later reads see the newest rows.
    m_session->terminalView()->scrollToBottom();

    // A blank screen reads as an empty text, not as none.
    const std::size_t records = m_records.size();
    // read blocks waiting for input, so no new prompt is drawn over the cleared screen.
    ASSERT_TRUE(m_session->submit(QStringLiteral("clear; read linha")));
    EXPECT_TRUE(waitUntil([&] { return m_session->assistantContextSource().readScreen() == QString(); },
                          kShellTimeoutMs))
        << m_session->visibleText().value_or(QStringLiteral("(none)")).toStdString();
    // The line ends read, the command completes, and its record arrives.
    ASSERT_TRUE(m_session->sendLine(QStringLiteral("fim")));
    ASSERT_TRUE(waitUntil([&] { return m_records.size() > records; }, kShellTimeoutMs));

    // The selection is followed only while asked for.
    OVIXTerminalView &view = *m_session->terminalView();
    int selectionChanges = 0;
    // Counts the session's selection notifications.
    QObject::connect(m_session.get(), &TerminalSession::hasSelectionChanged, [&] { ++selectionChanges; });
    view.selectAll();
    QCoreApplication::processEvents();
    // Before following is turned on, the view's selection is not reported.
    EXPECT_FALSE(m_session->hasSelection());
    m_session->followSelection(true);
    // Turning following on reports the current selection at once.
    EXPECT_TRUE(m_session->hasSelection());
    view.clearSelection();
    ASSERT_TRUE(waitUntil([&] { return !m_session->hasSelection(); }));
    view.selectAll();
    ASSERT_TRUE(waitUntil([&] { return m_session->hasSelection(); }));
    m_session->followSelection(false);
    EXPECT_FALSE(m_session->hasSelection());
    const int notified = selectionChanges;
    // Turning following off a second time sends no notification.
    m_session->followSelection(false);
    EXPECT_EQ(selectionChanges, notified);
    // readSelection reads the view's selection even while it is not followed.
    EXPECT_EQ(m_session->assistantContextSource().readSelection(), view.selectedText());

    m_session->applyBlocks(false);
    // With blocks off, the context source lists no blocks.
    EXPECT_TRUE(m_session->assistantContextSource().blocks.isEmpty());
    m_session->applyBlocks(true);

    // A full-screen program: no screen or block text, the selection still.
    ASSERT_TRUE(QFile(homePath(QStringLiteral("page.txt"))).open(QIODevice::WriteOnly));
    ASSERT_TRUE(m_session->submit(QStringLiteral("less page.txt")));
    // An active alternate screen marks a full-screen program.
    ASSERT_TRUE(waitUntil([&] { return m_session->isAlternateScreenActive(); }, kShellTimeoutMs));
    source = m_session->assistantContextSource();
    EXPECT_FALSE(source.canReadScreen);
    EXPECT_FALSE(source.readScreen());
    EXPECT_FALSE(source.readBlock(block));
    // less may not have drawn its page yet, and a blank screen selects nothing.
    EXPECT_TRUE(waitUntil([&] {
        view.selectAll();
        return !source.readSelection().isEmpty();
    }, kShellTimeoutMs));
    // 'q' quits less so the shell returns to its prompt.
    m_session->sendComposerControl('q');
    ASSERT_TRUE(waitForPrompt(*m_session));
}

TEST(BlockPreferencesTest, StoresAndAppliesTheSwitch)
{
    QTemporaryDir folder;
    struct Case {
        const char *name;
        QVariant stored;
        bool enabled;
    };
    // With nothing stored the switch is on. The text "false" is not a boolean, so it also reads as
    // on; only a stored boolean false turns it off.
    const Case cases[] = {
        {"absent", QVariant(), true},
        {"text", QVariant(QStringLiteral("false")), true},
        {"false", QVariant(false), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A separate file for each case, so no case sees another case's value.
        UserDefaults defaults(folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".json")));
        if (c.stored.isValid())
            defaults.setValue(QString::fromLatin1(BlockPreferences::kKey), c.stored);
        EXPECT_EQ(BlockPreferences(defaults).isEnabled(), c.enabled);
    }

    UserDefaults defaults(folder.filePath(QStringLiteral("switch.json")));
    BlockPreferences preferences(defaults);
    TerminalSession first(QUuid::createUuid(), localProfile(QStringLiteral("/bin/bash"), folder.path()));
    preferences.registerApplier(&first);
    int changes = 0;
    QObject::connect(&preferences, &BlockPreferences::enabledChanged, [&] { ++changes; });
    // true is already the value, so no signal fires and nothing is written.
    preferences.setEnabled(true);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(defaults.contains(QString::fromLatin1(BlockPreferences::kKey))) << "nothing stored for no change";

    // The change is signalled once, stored as a boolean, and applied to the registered session,
    // whose tracker stops.
    preferences.setEnabled(false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(defaults.value(QString::fromLatin1(BlockPreferences::kKey)), QVariant(false));
    EXPECT_FALSE(first.blocksEnabled());
    EXPECT_FALSE(first.blockTracker().isActive());
    TerminalSession later(QUuid::createUuid(), localProfile(QStringLiteral("/bin/bash"), folder.path()));
    // Registering a session applies the current value to it at once.
    preferences.registerApplier(&later);
    EXPECT_FALSE(later.blocksEnabled()) << "a session made after the switch starts with blocks off";
    preferences.setEnabled(true);
    // Turning the switch back on reaches every registered session.
    EXPECT_TRUE(first.blocksEnabled() && later.blocksEnabled());
}

} // namespace
