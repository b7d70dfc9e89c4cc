#pragma once

#include "Workspace/Notice.h"

#include <QList>
#include <QUuid>

#include <optional>

namespace ovix {

// A window's waiting notices, oldest first, at most `kCapacity` of them. A
// repeated message keeps its first notice (its id and place), so the
// window's display of it is neither restarted nor reordered; a repeat that
// is critical raises a queued warning in place. A plain value; the window's
// workspace keeps one on the main thread and runs the display's timers.
class NoticeQueue
{
public:
    static constexpr qsizetype kCapacity = 20;

    const QList<Notice> &notices() const { return m_notices; }

    // Queues the notice unless the same message (text, source and tab) is
    // already queued; answers the notice that now stands for the message.
    // Past the capacity the oldest notices go, whatever their severity.
    Notice post(const Notice &notice);
    void dismiss(const QUuid &id);
    void dismissAll(const QUuid &tabID);

    // The oldest notice of the window or of the selected tab; notices of
    // other tabs wait unseen until their tab is selected.
    std::optional<Notice> visible(const std::optional<QUuid> &selectedTabID) const;
    // How many qualifying notices wait behind the visible one.
    qsizetype waitingCount(const std::optional<QUuid> &selectedTabID) const;

    friend bool operator==(const NoticeQueue &, const NoticeQueue &) = default;

private:
    QList<Notice> m_notices;
};

} // namespace ovix
