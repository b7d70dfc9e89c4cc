#pragma once

#include "UI/Assistant/AssistantConversationRows.h"
#include "UI/Assistant/ConversationFollower.h"

#include <QScrollArea>

#include <vector>

class QVBoxLayout;

namespace ovix {

// The conversation's scrolling list: one row per shown message, then one
// per queued message, each kept by its message's id and rebuilt only when
// what it shows changed. It keeps to its bottom by the follow rule while
// the content grows. Main thread.
class AssistantConversationList final : public QScrollArea
{
    Q_OBJECT

public:
    explicit AssistantConversationList(QWidget *parent = nullptr);

    // Row callbacks receive the row's message; the list routes them here.
    std::function<void(const QString &command)> insert;
    std::function<void(const QString &command)> requestExecute;
    std::function<void(const QUuid &id)> removeQueued;
    std::function<void(const QUuid &id)> sendQueuedNow;

    void setRows(std::vector<MessageRowInputs> messages, std::vector<QueuedRowInputs> queued);

    // The follow rule's events that do not come from the scroll geometry.
    void messageCountChanged();
    void queueCountChanged(std::size_t old, std::size_t now);

    const ConversationFollower &follower() const { return m_follower; }
    ConversationFollower::Metrics metrics() const;
    // The rows in their order, queued rows last.
    QList<QWidget *> rows() const;
    QWidget *rowFor(const QUuid &id) const;
    // How often a row was made or brought up to date since the list began.
    int rowBuilds() const { return m_rowBuilds; }

private:
    template <class Inputs>
    struct Row {
        Inputs inputs;
        QWidget *widget = nullptr;
    };

    void geometryChanged();
    void scrollToBottom();
    void placeRows();

    QWidget *m_content;
    QVBoxLayout *m_layout;
    std::vector<Row<MessageRowInputs>> m_messages;
    std::vector<Row<QueuedRowInputs>> m_queued;
    ConversationFollower m_follower;
    ConversationFollower::Metrics m_metrics;
    int m_rowBuilds = 0;
};

} // namespace ovix
