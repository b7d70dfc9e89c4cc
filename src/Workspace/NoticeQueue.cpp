/*
 * Keeps a window's notices in post order, folds repeats into the first queued copy and trims the
 * oldest notices past the capacity. visible and waitingCount filter the same list by the selected
 * tab.
 */
#include "Workspace/NoticeQueue.h"

#include <algorithm>

namespace ovix {

namespace {

// Severity and id are left out of the match, so a repeat matches despite its fresh id and whatever
// its severity.
bool sameNoticeMessage(const Notice &a, const Notice &b)
{
    return a.message == b.message && a.source == b.source && a.tabID == b.tabID;
}

bool shownWithTab(const Notice &notice, const std::optional<QUuid> &selectedTabID)
{
    return !notice.tabID || notice.tabID == selectedTabID;
}

} // namespace

Notice NoticeQueue::post(const Notice &notice)
{
    for (Notice &queued : m_notices) {
        if (!sameNoticeMessage(queued, notice))
            continue;
        // Severity only rises: a warning repeat of a queued critical notice leaves it critical.
        // The queued copy is returned so the caller learns the id that stays.
        if (queued.severity == Notice::Severity::warning && notice.severity == Notice::Severity::critical)
            queued.severity = Notice::Severity::critical;
        return queued;
    }
    m_notices.append(notice);
    // With 20 queued and one more posted, the size is 21 and one element is removed at index 0,
    // the oldest.
    if (m_notices.size() > kCapacity)
        m_notices.remove(0, m_notices.size() - kCapacity);
    return notice;
}

void NoticeQueue::dismiss(const QUuid &id)
{
    m_notices.removeIf([&](const Notice &notice) { return notice.id == id; });
}

void NoticeQueue::dismissAll(const QUuid &tabID)
{
    m_notices.removeIf([&](const Notice &notice) { return notice.tabID == tabID; });
}

std::optional<Notice> NoticeQueue::visible(const std::optional<QUuid> &selectedTabID) const
{
    const auto it = std::find_if(m_notices.cbegin(), m_notices.cend(),
                                 [&](const Notice &notice) { return shownWithTab(notice, selectedTabID); });
    if (it == m_notices.cend())
        return std::nullopt;
    return *it;
}

qsizetype NoticeQueue::waitingCount(const std::optional<QUuid> &selectedTabID) const
{
    const auto count = std::count_if(m_notices.cbegin(), m_notices.cend(),
                                     [&](const Notice &notice) { return shownWithTab(notice, selectedTabID); });
    // Three qualifying notices give 2 waiting; none gives 0, not -1.
    return std::max<qsizetype>(count - 1, 0);
}

} // namespace ovix
