/*
 * Tests for BlockTracker that feed it BlockEvents and check the result. The events are built by
 * the helpers below: group opened, output started, prompt ready, began, completed and reset. Each
 * test checks the result in three ways: a compact string of the block list from describe, the
 * tracker's revision, and how many times onChange ran. The table-driven scenarios pin down which
 * events the tracker accepts and in what order. The single tests cover block fields, capacity,
 * session end, the active switch, prune, reset, the callback, event equality, and real OSC 133
 * marks passed through engine::Emulator.
 */
#include "Blocks/BlockTracker.h"

#include "Engine/Emulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <vector>

using namespace ovix;
using namespace std::chrono_literals;

namespace ovix {
// Lets gtest print a phase in failure messages as its kind's number and exit code, with -1
// standing for no exit code.
void PrintTo(const Block::Phase &phase, std::ostream *out)
{
    *out << int(phase.kind()) << '/' << phase.exit().value_or(-1);
}
} // namespace ovix

namespace {

const QString kZsh = QStringLiteral("zsh-nonce");  // the session's own shell
const QString kBash = QStringLiteral("bash-nonce"); // a shell started inside it

BlockEvent opened(std::uint64_t group) { return BlockEvent::groupOpened(group); }
BlockEvent output(std::uint64_t group) { return BlockEvent::outputStarted(group); }

// The default directory lets most scenarios ignore folders; blockFieldsFollowTheReports passes it
// explicitly to compare against the began report's folder.
BlockEvent prompt(const QString &nonce, std::optional<std::uint64_t> id, const QString &directory = QStringLiteral("/home/ana"))
{
    // The local flag and shell name both follow from the nonce, so only kZsh prompts are local zsh
    // ones; the host is always "local".
    return BlockEvent::promptReady(nonce, nonce == kZsh, nonce == kZsh ? QStringLiteral("zsh") : QStringLiteral("bash"),
                                   id, directory, QStringLiteral("local"));
}

BlockEvent began(const QString &nonce, const QString &command, std::optional<Instant> at = std::nullopt)
{
    // Every began report carries folder /tmp and host box, unlike the prompt's /home/ana and
    // local, so a test can see which report's values a block keeps. Without `at`, no start time is
    // reported.
    return BlockEvent::began(nonce, command, QStringLiteral("/tmp"), QStringLiteral("box"), at);
}

BlockEvent done(const QString &nonce, std::int32_t exit, std::optional<Instant> at = std::nullopt)
{
    return BlockEvent::completed(nonce, exit, at);
}

// "3#2 finished 'ls' 0": id, prompt number, phase, command and exit code.
std::string describe(const QList<Block> &blocks)
{
    QStringList parts;
    for (const Block &b : blocks) {
        QString text = QString::number(b.id);
        // The prompt number is appended only when known, so a prompt without a number shows as
        // plain "4 prompting".
        if (b.promptID)
            text += QLatin1Char('#') + QString::number(*b.promptID);
        switch (b.phase.kind()) {
        case Block::Phase::Kind::prompting:
            text += QLatin1String(" prompting");
            break;
        case Block::Phase::Kind::running:
            text += QLatin1String(" running");
            break;
        case Block::Phase::Kind::finished:
            text += QLatin1String(" finished");
            break;
        }
        // A prompting block shows no command at all; a running or finished block without one shows
        // "-", as the blank-command scenario expects.
        if (!b.isPrompting())
            text += b.command ? QStringLiteral(" '%1'").arg(*b.command) : QStringLiteral(" -");
        if (b.exitStatus())
            text += QLatin1Char(' ') + QString::number(*b.exitStatus());
        parts << text;
    }
    return parts.join(QLatin1String(", ")).toStdString();
}

// A tracker that counts its change callbacks.
struct Observed {
    // The callback captures `this`, so an Observed must stay where it was built; a copy's tracker
    // would count into the original.
    explicit Observed(int capacity = BlockTracker::kDefaultCapacity) : tracker(capacity)
    {
        tracker.onChange = [this] { ++changes; };
    }
    void feed(std::initializer_list<BlockEvent> events)
    {
        for (const BlockEvent &event : events)
            tracker.apply(event);
    }
    BlockTracker tracker;
    int changes = 0;
};

// One table row: the events are applied in order, then `blocks` must equal describe's output and
// `revision` must equal both tracker.revision() and the callback count.
struct Scenario {
    const char *what;
    std::vector<BlockEvent> events;
    const char *blocks;
    std::uint64_t revision;
};

// Prints only the description, keeping failure messages readable instead of dumping the event
// vector.
void PrintTo(const Scenario &s, std::ostream *out) { *out << s.what; }

std::vector<Scenario> scenarios()
{
    // Revisions count accepted changes only. In "a whole cycle" the group and output marks count
    // nothing. The first prompt adds block 1 (1), began runs it (2), done finishes it (3), and the
    // second prompt adds block 2 (4). So the expected revision is 4.
    return {
        {"a whole cycle",
         {opened(1), prompt(kZsh, 1), output(1), began(kZsh, "ls"), done(kZsh, 0), opened(2), prompt(kZsh, 2)},
         "1#1 finished 'ls' 0, 2#2 prompting",
         4},
        {"group events alone change nothing", {opened(1), output(1), opened(2), output(7)}, "", 0},
        {"a prompt without a group mark is ignored", {prompt(kZsh, 1)}, "", 0},
        {"two prompts after one group mark give one block", {opened(1), prompt(kZsh, 1), prompt(kZsh, 2)}, "1#1 prompting", 1},
        {"a prompt without a number is taken", {opened(4), prompt(kZsh, std::nullopt)}, "4 prompting", 1},
        {"began before the output mark is ignored, so is its completion, and the next prompt drops the block",
         {opened(1), prompt(kZsh, 1), began(kZsh, "ls"), done(kZsh, 0), opened(2), prompt(kZsh, 2)},
         "2#2 prompting",
         2},
        {"a second began for the same block is ignored",
         {opened(1), prompt(kZsh, 1), output(1), began(kZsh, "ls"), began(kZsh, "pwd")},
         "1#1 running 'ls'",
         2},
        {"began of another nonce leaves the awaited block waiting",
         {opened(1), prompt(kZsh, 1), output(1), began(kBash, "pwd"), began(kZsh, "ls")},
         "1#1 running 'ls'",
         2},
        {"an output mark of an unknown group forgets the awaited block",
         {opened(1), prompt(kZsh, 1), output(1), output(9), began(kZsh, "ls")},
         "1#1 prompting",
         1},
        {"an output mark of a running block forgets the awaited block",
         {opened(1), prompt(kZsh, 1), output(1), began(kZsh, "sleep 9"), opened(2), prompt(kZsh, 2), output(1),
          began(kZsh, "ls")},
         "1#1 running 'sleep 9', 2#2 prompting",
         3},
        {"completion of a nonce never reported", {opened(1), prompt(kZsh, 1), output(1), began(kZsh, "ls"), done(kBash, 0)},
         "1#1 running 'ls'",
         2},
        {"completion of a nonce with only a prompting block", {opened(1), prompt(kZsh, 1), done(kZsh, 0)}, "1#1 prompting", 1},
        {"completion of a nonce with only finished blocks",
         {opened(1), prompt(kZsh, 1), output(1), began(kZsh, "ls"), done(kZsh, 0), done(kZsh, 5)},
         "1#1 finished 'ls' 0",
         3},
        {"completion finishes the newest running block of its nonce",
         {opened(1), prompt(kZsh, 1), output(1), began(kZsh, "a"), opened(2), prompt(kZsh, 2), output(2),
          began(kZsh, "b"), done(kZsh, 4)},
         "1#1 running 'a', 2#2 finished 'b' 4",
         5},
        {"a smaller prompt number is ignored and its group stays claimable",
         {opened(1), prompt(kZsh, 5), opened(2), prompt(kZsh, 3), prompt(kZsh, 6)},
         "2#6 prompting",
         2},
        {"the same prompt number under a new group moves the prompting block",
         {opened(1), prompt(kZsh, 1), opened(2), prompt(kZsh, 1)},
         "2#1 prompting",
         2},
        {"a redrawn prompt forgets the awaited block",
         {opened(1), prompt(kZsh, 1), output(1), opened(2), prompt(kZsh, 1), began(kZsh, "ls")},
         "2#1 prompting",
         2},
        {"the same prompt number without a group mark is ignored",
         {opened(1), prompt(kZsh, 1), prompt(kZsh, 1)},
         "1#1 prompting",
         1},
        {"the same prompt number with no prompting block of it adds nothing",
         {opened(1), prompt(kZsh, 1), output(1), began(kZsh, "ls"), done(kZsh, 0), opened(2), prompt(kZsh, 1)},
         "1#1 finished 'ls' 0",
         3},
        {"a candidate that already names a block is not claimed again",
         {opened(1), prompt(kZsh, 1), output(1), began(kZsh, "ls"), opened(1), prompt(kZsh, 2)},
         "1#1 running 'ls'",
         2},
        {"a blank command runs without a command",
         {opened(1), prompt(kZsh, 1), output(1), began(kZsh, " \n\t ")},
         "1#1 running -",
         2},
        {"a command keeps its surrounding spaces",
         {opened(1), prompt(kZsh, 1), output(1), began(kZsh, "  ls -l \n")},
         "1#1 running '  ls -l \n'",
         2},
        {"prompts of two shells share one list",
         {opened(1), prompt(kZsh, 1), opened(2), prompt(kBash, 1), opened(3), prompt(kZsh, 2)},
         "3#2 prompting",
         3},
        {"bash nested in zsh: each nonce finishes its own blocks",
         {opened(1), prompt(kZsh, 1), output(1), began(kZsh, "bash"), opened(2), prompt(kBash, 1), output(2),
          began(kBash, "ls"), done(kBash, 0), opened(3), prompt(kBash, 2), output(3), began(kBash, "exit"),
          done(kZsh, 0), opened(4), prompt(kZsh, 2)},
         "1#1 finished 'bash' 0, 2#1 finished 'ls' 0, 3#2 running 'exit', 4#2 prompting",
         9},
        {"prompt numbers are kept per nonce",
         {opened(1), prompt(kZsh, 7), opened(2), prompt(kBash, 2), opened(3), prompt(kZsh, 3)},
         "2#2 prompting",
         2},
        {"reset empties the list", {opened(1), prompt(kZsh, 1), BlockEvent::reset()}, "", 2},
        {"reset on an empty tracker forgets the candidate", {opened(1), BlockEvent::reset(), prompt(kZsh, 1)}, "", 0},
        {"reset forgets the prompt numbers",
         {opened(1), prompt(kZsh, 5), BlockEvent::reset(), opened(2), prompt(kZsh, 3)},
         "2#3 prompting",
         3},
        {"reset forgets the awaited block",
         {opened(1), prompt(kZsh, 1), output(1), BlockEvent::reset(), began(kZsh, "ls")},
         "",
         2},
    };
}

class BlockTrackerScenario : public ::testing::TestWithParam<Scenario>
{
};

TEST_P(BlockTrackerScenario, producesBlocksAndCountsAcceptedChanges)
{
    const Scenario &s = GetParam();
    SCOPED_TRACE(s.what);
    // Default capacity, far above any scenario's block count, so no scenario loses a block to
    // eviction.
    Observed o;
    for (const BlockEvent &event : s.events)
        o.tracker.apply(event);
    EXPECT_EQ(describe(o.tracker.blocks()), s.blocks);
    // Revision and callback count are checked against the same number: each accepted change must
    // raise the revision once and call onChange once.
    EXPECT_EQ(o.tracker.revision(), s.revision);
    EXPECT_EQ(std::uint64_t(o.changes), s.revision);
}

// Cases are named by index because the descriptions hold spaces and quotes, which gtest does not
// allow in test names.
INSTANTIATE_TEST_SUITE_P(Events, BlockTrackerScenario, ::testing::ValuesIn(scenarios()),
                         [](const auto &info) { return "case" + std::to_string(info.index); });


TEST(BlockTrackerTest, blockFieldsFollowTheReports)
{
    // A nonzero time point, so the times and the duration below differ from a default-constructed
    // Instant.
    const Instant start = Instant{} + 10s;
    BlockTracker tracker;
    tracker.apply(opened(3));
    tracker.apply(prompt(kZsh, 1, QStringLiteral("/home/ana")));
    // ASSERT_EQ compares whole Blocks, so every field left unset here must still hold its default
    // in the tracked block.
    Block expected;
    expected.id = 3;
    expected.nonce = kZsh;
    expected.isLocal = true;
    expected.shell = QStringLiteral("zsh");
    expected.promptID = 1;
    expected.cwd = QStringLiteral("/home/ana");
    expected.host = QStringLiteral("local");
    // Block 3 exists because the prompt claimed the group opened just before it, giving the block
    // that group's id.
    ASSERT_EQ(tracker.block(3), expected);
    EXPECT_EQ(tracker.block(3)->exitStatus(), std::nullopt);

    tracker.apply(output(3));
    tracker.apply(began(kZsh, QStringLiteral("make"), start));
    expected.command = QStringLiteral("make");
    expected.cwd = QStringLiteral("/tmp"); // the began report's folder and host win
    expected.host = QStringLiteral("box");
    expected.startedAt = start;
    expected.phase = Block::Phase::running();
    ASSERT_EQ(tracker.block(3), expected);
    EXPECT_EQ(tracker.block(3)->duration(), std::nullopt);

    // The duration follows from the two reported times: finishedAt (start + 1500ms) minus
    // startedAt (start) gives 1500ms.
    tracker.apply(done(kZsh, 2, start + 1500ms));
    expected.phase = Block::Phase::finished(2);
    expected.finishedAt = start + 1500ms;
    ASSERT_EQ(tracker.block(3), expected);
    EXPECT_EQ(tracker.block(3)->exitStatus(), 2);
    EXPECT_EQ(tracker.block(3)->duration(), Duration(1500ms));
    EXPECT_EQ(tracker.block(4), std::nullopt);

    // A report without a time leaves the duration unknown.
    tracker.apply(opened(4));
    tracker.apply(prompt(kZsh, 2));
    tracker.apply(output(4));
    tracker.apply(began(kZsh, QStringLiteral("ls")));
    tracker.apply(done(kZsh, 0, start + 2s));
    EXPECT_EQ(tracker.block(4)->duration(), std::nullopt);
}

TEST(BlockTrackerTest, phasesCompareByCaseAndCode)
{
    EXPECT_EQ(Block::Phase::finished(1), Block::Phase::finished(1));
    EXPECT_NE(Block::Phase::finished(1), Block::Phase::finished(2));
    EXPECT_NE(Block::Phase::finished(0), Block::Phase::prompting());
    EXPECT_NE(Block::Phase::prompting(), Block::Phase::running());
    EXPECT_EQ(Block::Phase::running().exit(), std::nullopt);
}

// Runs one whole command cycle of the local shell in group `group`.
void runCommand(BlockTracker &tracker, std::uint64_t group)
{
    tracker.apply(opened(group));
    tracker.apply(prompt(kZsh, group));
    tracker.apply(output(group));
    tracker.apply(began(kZsh, QStringLiteral("true")));
    tracker.apply(done(kZsh, 0));
}

TEST(BlockTrackerTest, keepsTheNewestTenThousandBlocks)
{
    Observed o;
    // 10000 must equal BlockTracker::kDefaultCapacity, which Observed uses by default.
    EXPECT_EQ(o.tracker.capacity(), 10000);
    for (std::uint64_t group = 1; group <= 10000; ++group)
        runCommand(o.tracker, group);
    ASSERT_EQ(o.tracker.blocks().size(), 10000);
    EXPECT_EQ(o.tracker.blocks().constFirst().id, 1u);

    // The 10001st block is a prompting one. Adding it goes past the capacity, so block 1, the
    // oldest, leaves and block 2 becomes the first.
    o.feed({opened(10001), prompt(kZsh, 10001)});
    ASSERT_EQ(o.tracker.blocks().size(), 10000);
    EXPECT_EQ(o.tracker.blocks().constFirst().id, 2u);
    EXPECT_TRUE(o.tracker.blocks().constLast().isPrompting());
    // The callback count must keep pace with the revision, including the change that evicts.
    EXPECT_EQ(o.tracker.revision(), std::uint64_t(o.changes));
}

// Capacity 3 traced: two finished blocks are followed by prompt 3. Prompt 4 then drops the
// never-started block 3 before the count is taken, so 1 and 2 stay. Block 5 replaces 4 in the same
// way. Only when block 7 is added next to finished 1, 2 and 6 does the count reach four, so block
// 1 leaves.
TEST(BlockTrackerTest, promptingBlocksLeaveBeforeTheCapacityIsCounted)
{
    Observed o(3);
    runCommand(o.tracker, 1);
    runCommand(o.tracker, 2);
    o.feed({opened(3), prompt(kZsh, 3), opened(4), prompt(kZsh, 4)});
    EXPECT_EQ(describe(o.tracker.blocks()), "1#1 finished 'true' 0, 2#2 finished 'true' 0, 4#4 prompting");
    o.feed({opened(5), prompt(kZsh, 5)});
    EXPECT_EQ(describe(o.tracker.blocks()), "1#1 finished 'true' 0, 2#2 finished 'true' 0, 5#5 prompting");
    runCommand(o.tracker, 6);
    EXPECT_EQ(describe(o.tracker.blocks()), "1#1 finished 'true' 0, 2#2 finished 'true' 0, 6#6 finished 'true' 0");
    runCommand(o.tracker, 7);
    EXPECT_EQ(describe(o.tracker.blocks()), "2#2 finished 'true' 0, 6#6 finished 'true' 0, 7#7 finished 'true' 0");
}

TEST(BlockTrackerTest, aCapacityBelowOneStillKeepsTheNewestBlock)
{
    // Zero and negative capacities are both raised to 1, so the newest block, even a prompting
    // one, always survives.
    for (int capacity : {0, -5}) {
        BlockTracker tracker(capacity);
        EXPECT_EQ(tracker.capacity(), 1);
        runCommand(tracker, 1);
        tracker.apply(opened(2));
        tracker.apply(prompt(kZsh, 2));
        EXPECT_EQ(describe(tracker.blocks()), "2#2 prompting");
        tracker.apply(output(2));
        tracker.apply(began(kZsh, QStringLiteral("ls")));
        EXPECT_EQ(describe(tracker.blocks()), "2#2 running 'ls'");
    }
}

TEST(BlockTrackerTest, sessionEndRemovesPromptsAndFinishesRunningBlocksWithAByteCode)
{
    // Only codes from 0 to 255 finish the running block. No code, -1 and 256 leave it running. In
    // every case the prompting block 3 is removed.
    struct Case {
        std::optional<std::int32_t> code;
        const char *blocks;
    } cases[] = {
        {std::nullopt, "1#1 finished 'true' 0, 2#2 running 'sleep'"},
        {-1, "1#1 finished 'true' 0, 2#2 running 'sleep'"},
        {256, "1#1 finished 'true' 0, 2#2 running 'sleep'"},
        {0, "1#1 finished 'true' 0, 2#2 finished 'sleep' 0"},
        {255, "1#1 finished 'true' 0, 2#2 finished 'sleep' 255"},
        {130, "1#1 finished 'true' 0, 2#2 finished 'sleep' 130"},
    };
    for (const Case &c : cases) {
        // -1000 marks the case without a code in the trace, since -1 is itself a case.
        SCOPED_TRACE(c.code ? *c.code : -1000);
        Observed o;
        runCommand(o.tracker, 1);
        o.feed({opened(2), prompt(kZsh, 2), output(2), began(kZsh, "sleep"), opened(3), prompt(kZsh, 3)});
        const std::uint64_t before = o.tracker.revision();
        o.tracker.sessionEnded(c.code);
        EXPECT_EQ(describe(o.tracker.blocks()), c.blocks);
        // The session end gives a running block an exit code but no finish time.
        EXPECT_EQ(o.tracker.block(2)->finishedAt, std::nullopt);
        EXPECT_EQ(o.tracker.revision(), before + 1);
        EXPECT_EQ(std::uint64_t(o.changes), o.tracker.revision());

        // Nothing left to remove: only a code in range can still change something.
        o.tracker.sessionEnded(c.code);
        EXPECT_EQ(o.tracker.revision(), before + 1);
    }
}

// Traced: prompt 5 adds block 1 (revision 1) and opened(2) is left pending. The session end
// removes the prompting block (revision 2) and drops the pending group, so prompt 6 finds no
// group. Prompt 4 under group 3 is smaller than the kept number 5 and is ignored, but group 3
// stays claimable, so the later prompt 6 takes it.
TEST(BlockTrackerTest, sessionEndForgetsPendingMarksButKeepsPromptNumbers)
{
    Observed o;
    o.feed({opened(1), prompt(kZsh, 5), opened(2)});
    o.tracker.sessionEnded(0);
    EXPECT_EQ(o.tracker.revision(), 2u);
    o.feed({prompt(kZsh, 6)}); // the group mark before the end is gone
    EXPECT_TRUE(o.tracker.blocks().isEmpty());
    o.feed({opened(3), prompt(kZsh, 4)});
    EXPECT_TRUE(o.tracker.blocks().isEmpty());
    o.feed({prompt(kZsh, 6)});
    EXPECT_EQ(describe(o.tracker.blocks()), "3#6 prompting");

    BlockTracker empty;
    // With no block to finish or remove, the session end changes nothing and the revision stays 0.
    empty.sessionEnded(1);
    EXPECT_EQ(empty.revision(), 0u);
}

TEST(BlockTrackerTest, anInactiveTrackerHidesItsBlocksAndFollowsTheEventsUnseen)
{
    Observed o;
    runCommand(o.tracker, 1);
    o.feed({opened(2), prompt(kZsh, 2)});
    // Four changes so far: prompt, began and done from runCommand, then the second prompt.
    ASSERT_EQ(o.tracker.revision(), 4u);
    const std::string before = describe(o.tracker.blocks());

    o.tracker.setActive(false); // hides them: one change
    EXPECT_FALSE(o.tracker.isActive());
    EXPECT_TRUE(o.tracker.blocks().isEmpty());
    EXPECT_FALSE(o.tracker.block(1));
    EXPECT_EQ(o.tracker.revision(), 5u);
    o.tracker.setActive(false);
    EXPECT_EQ(o.tracker.revision(), 5u);

    // Switched on again, the blocks are back as they were.
    o.tracker.setActive(true);
    EXPECT_EQ(o.tracker.revision(), 6u);
    EXPECT_EQ(describe(o.tracker.blocks()), before);
    ASSERT_TRUE(o.tracker.block(1));

    // While off the events are followed without a change told; on shows
    // where they led.
    o.tracker.setActive(false);
    // The events are applied while off: block 2 finishes with 3 and block 3 starts prompting. The
    // session end then removes block 3, and prune removes block 1. None of this raises the
    // revision.
    o.feed({output(2), began(kZsh, "ls"), done(kZsh, 3), opened(3), prompt(kZsh, 3)});
    EXPECT_TRUE(o.tracker.blocks().isEmpty());
    EXPECT_EQ(o.tracker.revision(), 7u);
    o.tracker.sessionEnded(0);
    o.tracker.prune([](const Block &b) { return b.id != 1; });
    EXPECT_EQ(o.tracker.revision(), 7u);
    // trackedBlocks shows the real list even while blocks() is hidden.
    EXPECT_EQ(describe(o.tracker.trackedBlocks()), "2#2 finished 'ls' 3");
    o.tracker.setActive(true);
    EXPECT_EQ(describe(o.tracker.blocks()), "2#2 finished 'ls' 3");
    // Switching on after hidden changes counts as exactly one change, to 8.
    EXPECT_EQ(o.tracker.revision(), 8u);
    EXPECT_EQ(o.changes, 8);

    // A reset while off empties it: switching on shows nothing and is no change.
    o.tracker.setActive(false);
    o.feed({BlockEvent::reset()});
    o.tracker.setActive(true);
    EXPECT_TRUE(o.tracker.blocks().isEmpty());
    // Switching off from a non-empty list gave 9. The reset while off was silent, and switching on
    // to an empty list added nothing.
    EXPECT_EQ(o.tracker.revision(), 9u);

    // Off on an empty tracker is no change.
    BlockTracker empty;
    empty.setActive(false);
    EXPECT_EQ(empty.revision(), 0u);
}

TEST(BlockTrackerTest, pruneKeepsTheOrderAndCountsOnlyRemovals)
{
    Observed o;
    for (std::uint64_t group = 1; group <= 4; ++group)
        runCommand(o.tracker, group);
    o.feed({opened(5), prompt(kZsh, 5), output(5), began(kZsh, "top")});
    const std::uint64_t before = o.tracker.revision();

    // A prune that keeps everything removes nothing and so raises no revision.
    o.tracker.prune([](const Block &) { return true; });
    EXPECT_EQ(o.tracker.revision(), before);

    // Keeps unfinished blocks and even ids. Of the finished 1 to 4 and running 5, blocks 1 and 3
    // go, which counts as one change, not two.
    o.tracker.prune([](const Block &b) { return !b.isFinished() || b.id % 2 == 0; });
    EXPECT_EQ(describe(o.tracker.blocks()), "2#2 finished 'true' 0, 4#4 finished 'true' 0, 5#5 running 'top'");
    EXPECT_EQ(o.tracker.revision(), before + 1);
    EXPECT_EQ(std::uint64_t(o.changes), o.tracker.revision());
}

TEST(BlockTrackerTest, resetAnswersWhetherABlockWasThereWithoutCountingAChange)
{
    Observed o;
    o.feed({opened(1)});
    // reset() reports false because only a pending group existed. It still clears that group, so
    // the following prompt finds nothing to claim.
    EXPECT_FALSE(o.tracker.reset());
    o.feed({prompt(kZsh, 1)});
    EXPECT_TRUE(o.tracker.blocks().isEmpty()); // the candidate went with the reset
    o.feed({opened(2), prompt(kZsh, 1)});
    ASSERT_EQ(o.tracker.revision(), 1u);
    // With block 2 present reset() returns true, yet the revision stays 1 and onChange is not
    // called.
    EXPECT_TRUE(o.tracker.reset());
    EXPECT_TRUE(o.tracker.blocks().isEmpty());
    EXPECT_EQ(o.tracker.revision(), 1u);
    EXPECT_EQ(o.changes, 1);
}

TEST(BlockTrackerTest, onChangeRunsAfterTheChangeIsComplete)
{
    BlockTracker tracker;
    std::vector<std::string> seen;
    // The callback reads the tracker itself, so each entry shows whether the revision and list
    // were already updated when it ran.
    tracker.onChange = [&] { seen.push_back(std::to_string(tracker.revision()) + " " + describe(tracker.blocks())); };
    runCommand(tracker, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"1 1#1 prompting", "2 1#1 running 'true'", "3 1#1 finished 'true' 0"}));
}

TEST(BlockTrackerTest, aCallbackMayReplaceItself)
{
    BlockTracker tracker;
    int calls = 0;
    // The captured state lives in the function object; replacing it while it
    // runs must not free what it still uses.
    auto counter = std::make_shared<int>(0);
    // The callback clears itself on its first run, so later changes must run no callback at all.
    tracker.onChange = [&tracker, &calls, counter] {
        tracker.onChange = nullptr;
        ++*counter;
        ++calls;
    };
    // From here the closure holds the only owner of the int. If the tracker destroyed the running
    // callback, the increment after the nullptr assignment would use freed memory.
    counter.reset();
    runCommand(tracker, 1);
    EXPECT_EQ(calls, 1);
    // Only one call happened, yet all three changes still counted in the revision.
    EXPECT_EQ(tracker.revision(), 3u);
}

TEST(BlockTrackerTest, eventsCompareCaseByCase)
{
    const Instant at = Instant{} + 1s;
    EXPECT_EQ(opened(1), opened(1));
    EXPECT_NE(opened(1), output(1));
    EXPECT_NE(opened(1), opened(2));
    EXPECT_EQ(began(kZsh, "ls", at), began(kZsh, "ls", at));
    // A began with a time differs from one without, so the optional time is part of the
    // comparison.
    EXPECT_NE(began(kZsh, "ls", at), began(kZsh, "ls"));
    EXPECT_NE(done(kZsh, 0), done(kZsh, 1));
    EXPECT_EQ(BlockEvent::reset(), BlockEvent::reset());
    // A prompt without a number differs from prompt number 1.
    EXPECT_NE(prompt(kZsh, 1), prompt(kZsh, std::nullopt));
}

// The engine's own notifications, from real OSC 133 marks.
class SemanticPromptRecorder : public engine::EmulatorObserver
{
public:
    // Turns each engine notification into a BlockEvent and buffers it until the test applies it.
    void semanticPrompt(const engine::SemanticPromptEvent &event) override
    {
        events.push_back(BlockEvent::fromSemanticPrompt(event));
    }
    std::vector<BlockEvent> events;
};

TEST(BlockTrackerTest, takesTheEnginesMarks)
{
    engine::Emulator emulator(24, 80);
    SemanticPromptRecorder recorder;
    emulator.setObserver(&recorder);
    BlockTracker tracker;
    // Marks and reports in stream order, as the session delivers them.
    const auto feed = [&](const QByteArray &bytes) {
        emulator.feed(bytes);
        for (const BlockEvent &event : recorder.events)
            tracker.apply(event);
        recorder.events.clear();
    };

    feed("\x1b]133;A\x07$ ");
    // This report is applied only after the first chunk, whose mark must already have opened a
    // group for the prompt to claim.
    tracker.apply(prompt(kZsh, 1));
    feed("ls\r\n\x1b]133;C\x07");
    tracker.apply(began(kZsh, "ls"));
    feed("a b c\r\n\x1b]133;D;0\x07\x1b]133;A\x07$ ");
    tracker.apply(done(kZsh, 0));
    tracker.apply(prompt(kZsh, 2));
    EXPECT_EQ(describe(tracker.blocks()), "1#1 finished 'ls' 0, 2#2 prompting");

    // A full reset of the terminal resets its marks and so the blocks.
    feed("\x1b" "c");
    EXPECT_TRUE(tracker.blocks().isEmpty());
    EXPECT_EQ(tracker.revision(), 5u);
}

} // namespace
