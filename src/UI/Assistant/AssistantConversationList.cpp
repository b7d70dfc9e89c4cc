#include "UI/Assistant/AssistantConversationList.h"

#include <QHash>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ovix {

AssistantConversationList::AssistantConversationList(QWidget *parent)
    : QScrollArea(parent), m_content(new QWidget), m_layout(new QVBoxLayout(m_content))
{
    setObjectName(QStringLiteral("conversationList"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->setObjectName(QStringLiteral("conversationContent"));
    m_content->setAutoFillBackground(false);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(20);
    m_layout->addStretch(1);
    setWidget(m_content);
    viewport()->setAutoFillBackground(false);
    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, &AssistantConversationList::geometryChanged);
    connect(bar, &QScrollBar::valueChanged, this, &AssistantConversationList::geometryChanged);
}

ConversationFollower::Metrics AssistantConversationList::metrics() const
{
    const QScrollBar *bar = verticalScrollBar();
    const double page = bar->pageStep();
    return {double(bar->value()), double(bar->value()) + page, double(bar->maximum()) + page};
}

void AssistantConversationList::geometryChanged()
{
    const ConversationFollower::Metrics now = metrics();
    if (now == m_metrics)
        return;
    const ConversationFollower::Metrics old = std::exchange(m_metrics, now);
    if (m_follower.geometryChanged(old, now))
        scrollToBottom();
}

void AssistantConversationList::scrollToBottom()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void AssistantConversationList::messageCountChanged()
{
    if (m_follower.messageCountChanged())
        scrollToBottom();
}

void AssistantConversationList::queueCountChanged(std::size_t old, std::size_t now)
{
    if (m_follower.queueCountChanged(old, now))
        scrollToBottom();
}

void AssistantConversationList::setRows(std::vector<MessageRowInputs> messages, std::vector<QueuedRowInputs> queued)
{
    const QList<QWidget *> before = rows();

    // A row whose inputs are unchanged stays as it is; a changed one goes
    // through `make` with its old widget; rows no longer listed go.
    const auto update = [this](auto &rows, auto wanted, auto make) {
        using RowType = typename std::decay_t<decltype(rows)>::value_type;
        QHash<QUuid, qsizetype> index;
        for (qsizetype i = 0; i < qsizetype(rows.size()); ++i)
            index.insert(rows[std::size_t(i)].inputs.message.id, i);
        std::vector<bool> kept(rows.size(), false);
        std::vector<RowType> next;
        next.reserve(wanted.size());
        for (auto &inputs : wanted) {
            QWidget *current = nullptr;
            const auto found = index.constFind(inputs.message.id);
            if (found != index.constEnd() && !kept[std::size_t(*found)]) {
                RowType &old = rows[std::size_t(*found)];
                kept[std::size_t(*found)] = true;
                if (old.inputs == inputs) {
                    next.push_back(std::move(old));
                    continue;
                }
                current = old.widget;
            }
            QWidget *widget = make(current, inputs);
            ++m_rowBuilds;
            if (current && widget != current)
                delete current;
            next.push_back({std::move(inputs), widget});
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!kept[i])
                delete rows[i].widget;
        }
        rows = std::move(next);
    };

    update(m_messages, std::move(messages), [this](QWidget *current, const MessageRowInputs &inputs) {
        MessageRowCallbacks callbacks;
        callbacks.insert = [this](const QString &command) {
            if (insert)
                insert(command);
        };
        callbacks.requestExecute = [this](const QString &command) {
            if (requestExecute)
                requestExecute(command);
        };
        return messageRow(current, inputs, callbacks, m_content);
    });
    update(m_queued, std::move(queued), [this](QWidget *current, const QueuedRowInputs &inputs) {
        const QUuid id = inputs.message.id;
        QueuedRowCallbacks callbacks;
        callbacks.remove = [this, id] {
            if (removeQueued)
                removeQueued(id);
        };
        callbacks.sendNow = [this, id] {
            if (sendQueuedNow)
                sendQueuedNow(id);
        };
        return queuedRow(current, inputs, callbacks, m_content);
    });

    if (rows() != before)
        placeRows();
}

void AssistantConversationList::placeRows()
{
    // Rows leave the layout and come back in order; the stretch stays last.
    const QList<QWidget *> ordered = rows();
    for (QWidget *row : ordered)
        m_layout->removeWidget(row);
    int at = 0;
    for (QWidget *row : ordered) {
        m_layout->insertWidget(at++, row);
        row->show();
    }
}

QList<QWidget *> AssistantConversationList::rows() const
{
    QList<QWidget *> all;
    all.reserve(qsizetype(m_messages.size() + m_queued.size()));
    for (const auto &row : m_messages)
        all << row.widget;
    for (const auto &row : m_queued)
        all << row.widget;
    return all;
}

QWidget *AssistantConversationList::rowFor(const QUuid &id) const
{
    for (const auto &row : m_messages) {
        if (row.inputs.message.id == id)
            return row.widget;
    }
    for (const auto &row : m_queued) {
        if (row.inputs.message.id == id)
            return row.widget;
    }
    return nullptr;
}

} // namespace ovix
