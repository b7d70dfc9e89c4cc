#pragma once

#include "UI/Assistant/AssistantConversationRows.h"
#include "UI/Assistant/ConversationFollower.h"

#include <QScrollArea>

#include <vector>

namespace ovix {

// The conversation's scrolling list: one row per shown message, then one
// per queued message, each kept by its message's id and brought up to date
// only when what it shows changed. It keeps to its bottom by the follow rule
// while the content grows.
//
// Only rows near the visible part exist as widgets: the others hold a
// height, measured when their row last existed at this width or estimated
// from their text, so opening a long conversation lays out one screen, not
// all of it. A row that comes near is made and measured; when heights above
// the first visible row change, the list moves by as much, so a reader who
// scrolled up stays on the same line. Main thread.
class AssistantConversationList final : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 20;

    explicit AssistantConversationList(QWidget *parent = nullptr);
    ~AssistantConversationList() override;

    // Row callbacks receive the row's message; the list routes them here.
    std::function<void(const QString &command)> insert;
    std::function<void(const QString &command)> requestExecute;
    std::function<void(const QUuid &id)> removeQueued;
    std::function<void(const QUuid &id)> sendQueuedNow;

    void setRows(const std::vector<MessageRowInputs> &messages, const std::vector<QueuedRowInputs> &queued);

    // The follow rule's events that do not come from the scroll geometry.
    void messageCountChanged();
    void queueCountChanged(std::size_t old, std::size_t now);

    const ConversationFollower &follower() const { return m_follower; }
    ConversationFollower::Metrics metrics() const;
    // The rows that exist as widgets, in their order, queued rows last.
    QList<QWidget *> rows() const;
    // The row of `id` when it exists as a widget.
    QWidget *rowFor(const QUuid &id) const;
    // Every row, made or not.
    std::size_t rowCount() const { return m_slots.size(); }
    // Where the row of `id` starts in the content, made or not; -1 when
    // there is none.
    int rowTop(const QUuid &id) const;
    // How often a row was made or brought up to date since the list began.
    int rowBuilds() const { return m_rowBuilds; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // One row of the list, made or not.
    struct Slot {
        QUuid id;
        bool queued = false;
        QWidget *widget = nullptr;
        int height = 0;
        int heightWidth = -1; // the width `height` was measured or estimated at
    };

    bool sameRows(const std::vector<MessageRowInputs> &messages, const std::vector<QueuedRowInputs> &queued) const;
    void replaceRows(const std::vector<MessageRowInputs> &messages, const std::vector<QueuedRowInputs> &queued);
    void refresh(std::size_t index);
    void geometryChanged();
    void scrollToBottom();
    void place();
    bool placeOnce();
    QWidget *make(std::size_t index, QWidget *current);
    int estimate(std::size_t index, int width) const;
    std::vector<int> tops() const;
    int contentHeight(const std::vector<int> &tops) const;

    QWidget *m_content;
    std::vector<Slot> m_slots;
    std::vector<MessageRowInputs> m_messages; // the inputs of the first slots
    std::vector<QueuedRowInputs> m_queued;    // then of the queued ones
    ConversationFollower m_follower;
    ConversationFollower::Metrics m_metrics;
    int m_rowBuilds = 0;
    bool m_placing = false;
    bool m_placeAgain = false;
};

} // namespace ovix
