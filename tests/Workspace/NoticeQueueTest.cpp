/*
 * Tests Notice and NoticeQueue. Only warnings dismiss themselves after six seconds. post drops a
 * repeat of the same text, source and tab and returns the notice that stands in the queue; a
 * critical repeat raises the queued warning in place. The queue holds twenty and drops the oldest.
 * Dismissal is by id or by tab, and visible and waitingCount consider only window-wide notices
 * plus those of the selected tab.
 */
#include "Workspace/NoticeQueue.h"

#include <gtest/gtest.h>

#include <QString>
#include <QUuid>

#include <optional>

using namespace ovix;

namespace {

using NoticeSeverity = Notice::Severity;
using NoticeSource = Notice::Source;

const QUuid kNoticeTabA = QUuid::createUuid();
const QUuid kNoticeTabB = QUuid::createUuid();

Notice warningNotice(const QString &message, std::optional<QUuid> tab = {}, NoticeSource source = NoticeSource::history)
{
    return Notice::make(message, NoticeSeverity::warning, source, tab);
}

TEST(Notice, OnlyWarningsGoAwayOnTheirOwnAfterSixSeconds)
{
    EXPECT_EQ(warningNotice("a").autoDismissAfter(), std::chrono::seconds(6));
    EXPECT_EQ(Notice::make("a", NoticeSeverity::critical, NoticeSource::persistence).autoDismissAfter(), std::nullopt);
    // make gives each notice a fresh id, so the id plays no part in finding repeats.
    EXPECT_NE(warningNotice("a").id, warningNotice("a").id) << "every post has a fresh id";
}

TEST(NoticeQueue, TheSameMessageIsQueuedOnceAndOnlyTextSourceAndTabMakeItTheSame)
{
    struct Case {
        const char *name;
        Notice second;
        qsizetype expectedCount;
    };
    const Notice first = warningNotice("Falha", kNoticeTabA);
    const Case cases[] = {
        {"same message", warningNotice("Falha", kNoticeTabA), 1},
        {"same message, critical", Notice::make("Falha", NoticeSeverity::critical, NoticeSource::history, kNoticeTabA), 1},
        {"other text", warningNotice("Falha!", kNoticeTabA), 2},
        {"other source", warningNotice("Falha", kNoticeTabA, NoticeSource::session), 2},
        {"other tab", warningNotice("Falha", kNoticeTabB), 2},
        {"window-wide", warningNotice("Falha"), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NoticeQueue queue;
        // Posting into an empty queue returns the notice just as it was queued.
        EXPECT_EQ(queue.post(first), first);
        const Notice standing = queue.post(c.second);
        ASSERT_EQ(queue.notices().size(), c.expectedCount);
        // For a repeat, the returned notice carries the first post's id; otherwise it carries the
        // id of the new notice.
        EXPECT_EQ(standing.id, c.expectedCount == 1 ? first.id : c.second.id);
        EXPECT_EQ(queue.notices().constFirst().id, first.id);
    }
}

TEST(NoticeQueue, ACriticalRepeatRaisesTheQueuedWarningInPlaceAndAWarningNeverLowersIt)
{
    NoticeQueue queue;
    queue.post(warningNotice("um"));
    const Notice warning = queue.post(warningNotice("dois", kNoticeTabA));
    queue.post(warningNotice("três"));

    // The critical repeat keeps the warning's id and its second place in the queue; only the
    // severity rises.
    const Notice raised = queue.post(Notice::make("dois", NoticeSeverity::critical, NoticeSource::history, kNoticeTabA));
    EXPECT_EQ(raised.id, warning.id);
    EXPECT_EQ(raised.severity, NoticeSeverity::critical);
    ASSERT_EQ(queue.notices().size(), 3);
    EXPECT_EQ(queue.notices().at(1), raised) << "same place, same id";

    // A warning repeat returns the queued critical notice unchanged, so severity never falls.
    const Notice kept = queue.post(warningNotice("dois", kNoticeTabA));
    EXPECT_EQ(kept, raised);
    EXPECT_EQ(queue.notices().at(1).severity, NoticeSeverity::critical);
}

TEST(NoticeQueue, TheTwentyFirstNoticePushesOutTheOldestWhateverItsSeverity)
{
    NoticeQueue queue;
    // The oldest notice is critical, yet the twenty-first post still evicts it, as the next lines
    // check.
    const Notice oldest = queue.post(Notice::make("0", NoticeSeverity::critical, NoticeSource::persistence));
    for (int i = 1; i < NoticeQueue::kCapacity; ++i)
        queue.post(warningNotice(QString::number(i)));
    ASSERT_EQ(queue.notices().size(), 20);
    // With no tab selected, the oldest window-wide notice is the one shown.
    EXPECT_EQ(queue.visible(std::nullopt), oldest);

    const Notice newest = queue.post(warningNotice("20"));
    ASSERT_EQ(queue.notices().size(), 20);
    EXPECT_EQ(queue.notices().constFirst().message, "1");
    EXPECT_EQ(queue.notices().constLast(), newest);
}

TEST(NoticeQueue, DismissingRemovesOnlyWhatItNames)
{
    NoticeQueue queue;
    queue.post(warningNotice("a", kNoticeTabA));
    const Notice window = queue.post(warningNotice("janela"));
    const Notice b = queue.post(warningNotice("b", kNoticeTabB));
    queue.post(warningNotice("a2", kNoticeTabA));
    const Notice window2 = queue.post(warningNotice("janela 2"));

    const NoticeQueue before = queue;
    // An unknown id changes nothing; the comparison covers the whole queue.
    queue.dismiss(QUuid::createUuid());
    EXPECT_EQ(queue, before);

    // dismissAll of a tab removes only that tab's notices, keeping window-wide ones and those of
    // other tabs in order.
    queue.dismissAll(kNoticeTabA);
    EXPECT_EQ(queue.notices(), (QList<Notice>{window, b, window2}));
    queue.dismiss(b.id);
    EXPECT_EQ(queue.notices(), (QList<Notice>{window, window2}));
}

TEST(NoticeQueue, OnlyTheWindowsAndTheSelectedTabsNoticesAreShownAndCounted)
{
    NoticeQueue queue;
    EXPECT_EQ(queue.visible(kNoticeTabA), std::nullopt);
    EXPECT_EQ(queue.waitingCount(kNoticeTabA), 0);

    const Notice a = queue.post(warningNotice("a", kNoticeTabA));
    const Notice b = queue.post(warningNotice("b", kNoticeTabB));
    const Notice window = queue.post(warningNotice("janela"));

    struct Case {
        std::optional<QUuid> selected;
        std::optional<Notice> visible;
        qsizetype waiting;
    };
    // The oldest matching notice is shown, and waitingCount counts the other matches: with tab B
    // selected, b and the window notice match, so b shows and one waits.
    const Case cases[] = {
        {kNoticeTabB, b, 1},
        {kNoticeTabA, a, 1},
        {std::nullopt, window, 0},
        {QUuid::createUuid(), window, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.visible->message.toStdString());
        EXPECT_EQ(queue.visible(c.selected), c.visible);
        EXPECT_EQ(queue.waitingCount(c.selected), c.waiting);
    }
}

} // namespace
