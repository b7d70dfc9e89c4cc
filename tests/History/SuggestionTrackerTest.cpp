/*
 * Checks how SuggestionTracker keeps an inline completion in step with the typed draft. The static
 * extends check decides whether a command strictly lengthens a draft, comparing whole
 * user-perceived characters up to canonical equivalence. When a new lookup is needed, draftChanged
 * returns a ticket stamped with a generation. deliver accepts a result only for the ticket of the
 * current generation, and only if the result still extends the draft. show and clear make tickets
 * issued before them stale, and remainder gives the part of the shown suggestion that follows the
 * draft.
 */
#include "History/SuggestionTracker.h"

#include <gtest/gtest.h>

namespace ovix {
namespace {

// Each row gives a command, a draft and whether the command strictly extends the draft. Equal
// texts and an empty draft give false, letters must match in case, and a draft must end on a
// character boundary of the command.
TEST(SuggestionTrackerTest, ExtendsComparesWholeCharactersUpToCanonicalEquivalence)
{
    const struct {
        const char16_t *command;
        const char16_t *draft;
        bool extends;
    } cases[] = {
        {u"git status", u"git", true},
        {u"git", u"git", false},
        {u"git", u"", false},
        {u"", u"", false},
        {u"Git status", u"git", false},
        {u"git status", u"gits", false},
        {u"caf\u00e9 au lait", u"cafe\u0301", true},  // precomposed command, decomposed draft
        {u"cafe\u0301 au lait", u"caf\u00e9", true},  // and the other way round
        {u"cafe\u0301", u"cafe", false},              // the accent belongs to the last character
        {u"caf\u00e9!", u"caf\u00e9", true},
        {u"cafe\u0301", u"caf", true},
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467x", u"\U0001F468", false}, // one family emoji
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467x", u"\U0001F468\u200D\U0001F469\u200D\U0001F467", true},
        {u"\U0001F1E7\U0001F1F7", u"\U0001F1E7", false}, // one flag
        {u"a\r\nb", u"a\r", false},                      // CR LF is one character
    };
    for (const auto &c : cases) {
        // The literals are UTF-16, so fromUtf16 keeps surrogate pairs and combining marks exactly
        // as written.
        const QString command = QString::fromUtf16(c.command);
        const QString draft = QString::fromUtf16(c.draft);
        EXPECT_EQ(SuggestionTracker::extends(command, draft), c.extends)
            << command.toStdString() << " / " << draft.toStdString();
    }
}

// The draft is measured in characters, not UTF-16 units. The decomposed draft "cafe" plus a
// combining accent is 5 units against 4 for the precomposed "café", yet it still leaves " au
// lait".
TEST(SuggestionTrackerTest, RemainderFollowsTheDraftInCharacters)
{
    SuggestionTracker tracker;
    // With no suggestion shown, remainder is always empty.
    EXPECT_EQ(tracker.remainder(QStringLiteral("git")), QString());
    tracker.show(QStringLiteral("caf\u00e9 au lait"), QStringLiteral("c"));
    EXPECT_EQ(tracker.remainder(QStringLiteral("cafe\u0301")), QStringLiteral(" au lait"));
    // A draft equal to the whole command, one that no longer matches, and an empty draft all leave
    // nothing to show.
    EXPECT_EQ(tracker.remainder(QStringLiteral("caf\u00e9 au lait")), QString());
    EXPECT_EQ(tracker.remainder(QStringLiteral("x")), QString());
    EXPECT_EQ(tracker.remainder(QString()), QString());
}

// Clearing the draft drops the suggestion and still issues a ticket for the current generation.
TEST(SuggestionTrackerTest, AnEmptyDraftAlwaysDropsTheSuggestion)
{
    SuggestionTracker tracker;
    tracker.show(QStringLiteral("ls -la"), QStringLiteral("ls"));
    const auto ticket = tracker.draftChanged(QString());
    ASSERT_TRUE(ticket);
    EXPECT_FALSE(tracker.suggestion);
    EXPECT_EQ(ticket->generation, tracker.generation);
}

// Each row starts from "ls -la" shown for the draft "l". A draft the command still strictly
// extends keeps the state and asks for no lookup. A draft equal to the command, or one it no
// longer extends, drops the suggestion, moves the generation on by one and returns a ticket for
// it.
TEST(SuggestionTrackerTest, AShownSuggestionStaysWhileItExtendsTheDraft)
{
    const struct {
        QString draft;
        bool keeps;
    } cases[] = {
        {QStringLiteral("ls"), true},
        {QStringLiteral("ls -l"), true},
        {QStringLiteral("ls -la"), false}, // the whole command
        {QStringLiteral("lx"), false},
        {QStringLiteral("LS"), false}, // another case
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.draft.toStdString());
        SuggestionTracker tracker;
        tracker.show(QStringLiteral("ls -la"), QStringLiteral("l"));
        // A full copy, so the equality check below covers every field of the tracker and not only
        // the suggestion.
        const SuggestionTracker before = tracker;
        const auto ticket = tracker.draftChanged(c.draft);
        if (c.keeps) {
            EXPECT_FALSE(ticket);
            EXPECT_EQ(tracker, before);
        } else {
            ASSERT_TRUE(ticket);
            EXPECT_FALSE(tracker.suggestion);
            EXPECT_EQ(tracker.generation, before.generation + 1);
            EXPECT_EQ(ticket->generation, tracker.generation);
        }
    }
}

// With no suggestion shown, each draft change issues a ticket, and the second comes one generation
// after the first. The result for the first is refused and shows nothing, while the result for the
// second is shown.
TEST(SuggestionTrackerTest, OnlyTheCurrentTicketDelivers)
{
    SuggestionTracker tracker;
    const auto first = tracker.draftChanged(QStringLiteral("g"));
    const auto second = tracker.draftChanged(QStringLiteral("gi"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->generation, first->generation + 1);
    EXPECT_FALSE(tracker.deliver(QStringLiteral("git"), *first, QStringLiteral("gi")));
    EXPECT_FALSE(tracker.suggestion);
    EXPECT_TRUE(tracker.deliver(QStringLiteral("git"), *second, QStringLiteral("gi")));
    EXPECT_EQ(tracker.suggestion, InlineSuggestion{QStringLiteral("git")});
    EXPECT_EQ(tracker.generation, second->generation) << "delivering keeps the generation";
}

// Run once with show and once with clear between issuing a ticket and delivering on it. Either way
// the late result is refused, and only the suggestion made by show remains.
TEST(SuggestionTrackerTest, ShowAndClearMakeTicketsStale)
{
    for (const bool byShow : {true, false}) {
        SCOPED_TRACE(byShow ? "show" : "clear");
        SuggestionTracker tracker;
        const auto ticket = tracker.draftChanged(QStringLiteral("g"));
        ASSERT_TRUE(ticket);
        if (byShow)
            tracker.show(QStringLiteral("grep"), QStringLiteral("g"));
        else
            tracker.clear();
        EXPECT_FALSE(tracker.deliver(QStringLiteral("git"), *ticket, QStringLiteral("g")));
        EXPECT_EQ(tracker.suggestion, byShow ? std::optional(InlineSuggestion{QStringLiteral("grep")}) : std::nullopt);
    }
}

// Even with the current ticket, deliver refuses no result, a result equal to the draft, one that
// diverges, and one that differs only in case, and the tracker stays exactly as before.
TEST(SuggestionTrackerTest, DeliverRefusesWhatDoesNotExtendTheDraft)
{
    const std::optional<QString> commands[] = {std::nullopt, QStringLiteral("git"), QStringLiteral("grep"),
                                               QStringLiteral("Git status")};
    for (const auto &command : commands) {
        SCOPED_TRACE(command.value_or(QStringLiteral("(none)")).toStdString());
        SuggestionTracker tracker;
        const auto ticket = tracker.draftChanged(QStringLiteral("git"));
        ASSERT_TRUE(ticket);
        const SuggestionTracker before = tracker;
        EXPECT_FALSE(tracker.deliver(command, *ticket, QStringLiteral("git")));
        EXPECT_EQ(tracker, before);
    }
}

// show ignores a command that equals the draft, one that does not extend it, and any command
// paired with an empty draft.
TEST(SuggestionTrackerTest, ShowOfACommandThatDoesNotFitChangesNothing)
{
    SuggestionTracker tracker;
    tracker.show(QStringLiteral("git status"), QStringLiteral("git"));
    const SuggestionTracker before = tracker;
    tracker.show(QStringLiteral("git"), QStringLiteral("git"));
    tracker.show(QStringLiteral("grep"), QStringLiteral("git"));
    tracker.show(QStringLiteral("git log"), QString());
    EXPECT_EQ(tracker, before);
}

// The generation starts at the largest uint64_t, so the next draft change wraps it to 0, and the
// ticket stamped 0 still delivers.
TEST(SuggestionTrackerTest, TheGenerationWrapsAround)
{
    SuggestionTracker tracker;
    tracker.generation = std::numeric_limits<std::uint64_t>::max();
    const auto ticket = tracker.draftChanged(QStringLiteral("g"));
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->generation, 0u);
    EXPECT_TRUE(tracker.deliver(QStringLiteral("git"), *ticket, QStringLiteral("g")));
}

} // namespace
} // namespace ovix
