/*
 * Shows the conversation as a virtualised scroll list: each message and queued message has a Slot
 * with its id, a height and possibly a widget, but widgets exist only near the visible part.
 * setRows updates rows in place when ids and order match, and otherwise rebuilds the slots by id,
 * keeping widgets and heights. place runs placeOnce up to four times: it estimates heights of rows
 * without widgets, creates or drops widgets by distance from the view, measures live rows, sizes
 * the content and positions rows, and keeps the first visible row still unless the
 * ConversationFollower follows the end. Scroll-bar changes feed the follower, which decides when
 * to jump to the bottom.
 */
#include "Platform/TextSize.h"
#include "UI/Assistant/AssistantConversationList.h"

#include "Assistant/TextUnits.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QLayout>
#include <QScrollBar>

#include <algorithm>

namespace ovix {

namespace {

// The list's content: rows placed by the list itself. A row whose size
// hints changed tells its parent through a layout request.
class ListContent final : public QWidget
{
public:
    using QWidget::QWidget;

    // Set to the list's place(); the list's destructor clears it so a late layout request cannot
    // call into a destroyed list.
    std::function<void()> layoutRequested;

protected:
    bool event(QEvent *event) override
    {
        // A child whose hints change posts LayoutRequest to this content, which triggers a
        // re-place before normal handling.
        if (event->type() == QEvent::LayoutRequest && layoutRequested)
            layoutRequested();
        return QWidget::event(event);
    }
};

int heightAt(QWidget *row, int width)
{
    return row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
}

// The height `row` takes at `width`. Answer prose learns its width only
// from a resize and then sets its height: a few rounds settle it.
int measure(QWidget *row, int width)
{
    int height = heightAt(row, width);
    // At most three rounds, ending once the row has the size asked; e.g. a row reporting 40 at
    // width 300 is resized to 300×40, relaid, reports 60, and is resized again to 300×60.
    for (int round = 0; round < 3 && row->size() != QSize(width, height); ++round) {
        row->resize(width, height);
        if (QLayout *layout = row->layout())
            layout->activate();
        height = heightAt(row, width);
    }
    return height;
}

// Rows go later: one may be the sender of the call that drops it.
void drop(QWidget *row)
{
    // Hidden now so it leaves the screen at once; deleteLater frees it after control returns to
    // the event loop.
    row->hide();
    row->deleteLater();
}

} // namespace

AssistantConversationList::AssistantConversationList(QWidget *parent)
    : QScrollArea(parent), m_content(new ListContent)
{
    setObjectName(QStringLiteral("conversationList"));
    setFrameShape(QFrame::NoFrame);
    // Not widget-resizable: placeOnce sizes m_content itself.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->setObjectName(QStringLiteral("conversationContent"));
    m_content->setAutoFillBackground(false);
    static_cast<ListContent *>(m_content)->layoutRequested = [this] { place(); };
    setWidget(m_content);
    viewport()->setAutoFillBackground(false);
    QScrollBar *bar = verticalScrollBar();
    // Range changes and scrolling both reach the follower; scrolling also re-places, since which
    // rows should exist depends on the scroll position.
    connect(bar, &QScrollBar::rangeChanged, this, &AssistantConversationList::geometryChanged);
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        geometryChanged();
        place();
    });
}

AssistantConversationList::~AssistantConversationList()
{
    static_cast<ListContent *>(m_content)->layoutRequested = nullptr;
}

ConversationFollower::Metrics AssistantConversationList::metrics() const
{
    const QScrollBar *bar = verticalScrollBar();
    const double page = bar->pageStep();
    // Content pixels: visible top, visible bottom and total height; value 100, pageStep 400 and
    // maximum 600 give {100, 500, 1000}.
    return {double(bar->value()), double(bar->value()) + page, double(bar->maximum()) + page};
}

void AssistantConversationList::geometryChanged()
{
    const ConversationFollower::Metrics now = metrics();
    // Unchanged metrics are skipped; m_metrics keeps the last ones so the follower sees old and
    // new.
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

void AssistantConversationList::setRows(const std::vector<MessageRowInputs> &messages,
                                        const std::vector<QueuedRowInputs> &queued)
{
    // Any difference in count, ids or order replaces the rows.
    if (!sameRows(messages, queued)) {
        replaceRows(messages, queued);
    } else {
        // The same rows in the same order, as while an answer streams: each
        // compared in place, without new storage.
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const std::uint64_t epoch = m_messages[i].textEpoch;
            // The epoch is copied over before comparing, so a new epoch alone does not count as a
            // change.
            m_messages[i].textEpoch = messages[i].textEpoch;
            if (!(m_messages[i] == messages[i])) {
                // The streaming answer's text grows in a copy of its own;
                // under one epoch only what was added is read.
                const bool grew = epoch != 0 && epoch == messages[i].textEpoch;
                // The old text is moved out before the assignment so textunits::takeGrowing gets
                // both old and new text.
                QString text = std::move(m_messages[i].message.text);
                m_messages[i] = messages[i];
                textunits::takeGrowing(text, m_messages[i].message.text, grew);
                m_messages[i].message.text = std::move(text);
                refresh(i);
            }
        }
        for (std::size_t i = 0; i < queued.size(); ++i) {
            if (!(m_queued[i] == queued[i])) {
                m_queued[i] = queued[i];
                // Queued slots follow all message slots, so their index is offset by
                // messages.size().
                refresh(messages.size() + i);
            }
        }
    }
    // Always re-places, since refreshed rows may have new heights.
    place();
}

bool AssistantConversationList::sameRows(const std::vector<MessageRowInputs> &messages,
                                         const std::vector<QueuedRowInputs> &queued) const
{
    if (messages.size() != m_messages.size() || queued.size() != m_queued.size())
        return false;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // Ids are checked against m_slots, which holds messages first and then queued rows.
        if (messages[i].message.id != m_slots[i].id)
            return false;
    }
    for (std::size_t i = 0; i < queued.size(); ++i) {
        if (queued[i].message.id != m_slots[messages.size() + i].id)
            return false;
    }
    return true;
}

void AssistantConversationList::refresh(std::size_t index)
{
    // A row that exists is brought up to date at once; one that does not
    // only loses its height.
    Slot &slot = m_slots[index];
    if (!slot.widget) {
        // -1 matches no width, so the next placeOnce estimates this row again.
        slot.heightWidth = -1;
        return;
    }
    QWidget *current = slot.widget;
    // make may return the same widget updated; a new one takes the old geometry so nothing jumps
    // before the next place, and the old one is dropped.
    slot.widget = make(index, current);
    ++m_rowBuilds;
    if (slot.widget != current) {
        slot.widget->setGeometry(current->geometry());
        drop(current);
    }
}

void AssistantConversationList::replaceRows(const std::vector<MessageRowInputs> &messages,
                                            const std::vector<QueuedRowInputs> &queued)
{
    std::vector<Slot> old = std::move(m_slots);
    const std::vector<MessageRowInputs> oldMessages = std::exchange(m_messages, messages);
    const std::vector<QueuedRowInputs> oldQueued = std::exchange(m_queued, queued);
    QHash<QUuid, std::size_t> messageIndex;
    QHash<QUuid, std::size_t> queuedIndex;
    // Separate maps, so an id that moves between messages and queue gets a fresh slot instead of
    // the old widget.
    for (std::size_t i = 0; i < old.size(); ++i)
        (old[i].queued ? queuedIndex : messageIndex).insert(old[i].id, i);
    std::vector<bool> kept(old.size(), false);
    m_slots.clear();
    m_slots.reserve(m_messages.size() + m_queued.size());

    // A row keeps its widget and height under its id; changed ones are
    // refreshed; rows no longer listed go.
    const auto carry = [&](const auto &inputs, const auto &oldInputs, const QHash<QUuid, std::size_t> &index,
                           std::size_t offset, bool isQueued) {
        Slot slot{inputs.message.id, isQueued};
        const auto found = index.constFind(slot.id);
        // kept makes each old slot usable once: with a duplicated id only the first occurrence
        // inherits it.
        const bool known = found != index.constEnd() && !kept[*found];
        if (known) {
            kept[*found] = true;
            slot = old[*found];
        }
        m_slots.push_back(slot);
        // The offset turns an old slot index into an index of the old inputs: with three old
        // messages, old slot 4 is oldQueued[1].
        if (known && !(oldInputs[*found - offset] == inputs))
            refresh(m_slots.size() - 1);
    };
    for (const MessageRowInputs &inputs : m_messages)
        carry(inputs, oldMessages, messageIndex, 0, false);
    for (const QueuedRowInputs &inputs : m_queued)
        carry(inputs, oldQueued, queuedIndex, oldMessages.size(), true);
    // Old slots nobody took have their widgets dropped.
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (!kept[i] && old[i].widget)
            drop(old[i].widget);
    }
}

QWidget *AssistantConversationList::make(std::size_t index, QWidget *current)
{
    QWidget *row = nullptr;
    if (index < m_messages.size()) {
        MessageRowCallbacks callbacks;
        callbacks.insert = [this](const QString &command) {
            if (insert)
                insert(command);
        };
        callbacks.requestExecute = [this](const QString &command) {
            if (requestExecute)
                requestExecute(command);
        };
        // Passes the current widget, which may come back updated or be replaced by a new one
        // parented to m_content.
        row = messageRow(current, m_messages[index], callbacks, m_content);
    } else {
        const QUuid id = m_queued[index - m_messages.size()].message.id;
        QueuedRowCallbacks callbacks;
        callbacks.remove = [this, id] {
            if (removeQueued)
                removeQueued(id);
        };
        callbacks.sendNow = [this, id] {
            if (sendQueuedNow)
                sendQueuedNow(id);
        };
        row = queuedRow(current, m_queued[index - m_messages.size()], callbacks, m_content);
    }
    // A reused widget is already shown; only a new one needs showing.
    if (row != current)
        row->show();
    return row;
}

int AssistantConversationList::estimate(std::size_t index, int width) const
{
    const bool isQueued = index >= m_messages.size();
    const double fontSize = isQueued ? m_queued[index - m_messages.size()].fontSize : m_messages[index].fontSize;
    QFont font = TextSize::sized(this->font(), fontSize);
    const QFontMetricsF metrics(font);
    // Characters per line from the average character width, never below 1.
    const int perLine = std::max(1, int(width / std::max(metrics.averageCharWidth(), 1.0)));
    // One line per newline-ended run plus one per full perLine characters; perLine 50 and 120
    // characters without newline give 1 + 120/50 = 3 lines.
    const auto lines = [perLine](const QString &text) {
        int count = 1;
        qsizetype run = 0;
        for (const QChar c : text) {
            if (c == u'\n') {
                count += 1 + int(run / perLine);
                run = 0;
            } else {
                ++run;
            }
        }
        return count + int(run / perLine);
    };
    const double line = metrics.lineSpacing();
    if (isQueued) {
        const OutgoingAssistantMessage &message = m_queued[index - m_messages.size()].message;
        // A queued row adds 40 pixels, and 72 more when it has images.
        return int(line * lines(message.text)) + 40 + (message.images.empty() ? 0 : 72);
    }
    const MessageRowInputs &row = m_messages[index];
    const ChatMessage &message = row.message;
    int height = int(line * lines(message.text));
    if (row.showsAuthor)
        height += 24;
    if (!message.images.empty())
        height += 72;
    if (!message.contextSummary.isEmpty())
        height += 24;
    // Each pair of ``` fences counts as one code block of 64 pixels.
    height += int(message.text.count(QStringLiteral("```")) / 2) * 64;
    height += int(row.steps.size()) * 44;
    // A finished assistant answer with text and no steps gets 32 pixels more.
    if (message.role == ChatMessage::Role::assistant && !message.text.isEmpty() && !row.isStreaming
        && row.steps.empty())
        height += 32;
    return height;
}

std::vector<int> AssistantConversationList::tops() const
{
    std::vector<int> tops;
    tops.reserve(m_slots.size());
    // Rows start after kPadding and are kSpacing apart, using whatever heights the slots hold,
    // estimated or measured.
    int y = kPadding;
    for (const Slot &slot : m_slots) {
        tops.push_back(y);
        y += slot.height + kSpacing;
    }
    return tops;
}

int AssistantConversationList::contentHeight(const std::vector<int> &tops) const
{
    if (m_slots.empty())
        return 0;
    // Padding at both ends; an empty list is 0 high.
    return tops.back() + m_slots.back().height + kPadding;
}

void AssistantConversationList::place()
{
    // Scrolling and resizing while placing come back here: they ask for
    // another pass instead.
    if (m_placing) {
        // A nested call only raises the flag; the running loop then does another pass.
        m_placeAgain = true;
        return;
    }
    m_placing = true;
    // Stops when a pass changed nothing and nobody asked again; four passes bound the loop if
    // heights keep moving.
    for (int pass = 0; pass < 4; ++pass) {
        m_placeAgain = false;
        if (!placeOnce() && !m_placeAgain)
            break;
    }
    m_placing = false;
}

bool AssistantConversationList::placeOnce()
{
    const int viewportWidth = viewport()->width();
    // Rows leave kPadding on each side but are never narrower than 40.
    const int width = std::max(viewportWidth - 2 * kPadding, 40);
    const int page = std::max(viewport()->height(), 1);
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        Slot &slot = m_slots[i];
        // Only rows without widgets whose height was not estimated for this width are estimated;
        // live rows are measured below.
        if (!slot.widget && slot.heightWidth != width) {
            slot.height = estimate(i, width);
            slot.heightWidth = width;
        }
    }
    std::vector<int> top = tops();
    QScrollBar *bar = verticalScrollBar();

    // The first row in sight keeps its place on screen, unless the list
    // follows its end.
    std::ptrdiff_t anchor = -1;
    int anchorOffset = 0;
    if (!m_follower.following) {
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            // The first row whose bottom lies below the scroll value, i.e. the one at the top of
            // the view; its offset is zero or negative.
            if (top[i] + m_slots[i].height > bar->value()) {
                anchor = std::ptrdiff_t(i);
                anchorOffset = top[i] - bar->value();
                break;
            }
        }
    }
    const int total = contentHeight(top);
    // Following views the end; otherwise the scroll value is clamped to the new content range.
    const int viewTop = m_follower.following ? std::max(total - page, 0)
                                             : std::clamp(bar->value(), 0, std::max(total - page, 0));
    const auto near = [&](std::size_t i, int reach) {
        // True when the row overlaps the band from reach above the view to reach below it.
        return top[i] + m_slots[i].height >= viewTop - reach && top[i] <= viewTop + page + reach;
    };

    // Rows within a page of the visible part exist; rows three pages away
    // go, unless the keyboard is in one.
    bool changed = false;
    const QWidget *focus = QApplication::focusWidget();
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        Slot &slot = m_slots[i];
        // Created within one page, dropped beyond three: between them rows are neither made nor
        // removed, so small scrolls do not rebuild widgets; with a 500-pixel page a row 800 pixels
        // below the view stays if built but is not created.
        if (!slot.widget && near(i, page)) {
            slot.widget = make(i, nullptr);
            ++m_rowBuilds;
            slot.widget->setGeometry(kPadding, top[i], width, slot.height);
            changed = true;
        } else if (slot.widget && !near(i, 3 * page) && !(focus && slot.widget->isAncestorOf(focus))) {
            drop(slot.widget);
            slot.widget = nullptr;
            changed = true;
        }
    }
    for (Slot &slot : m_slots) {
        if (!slot.widget)
            continue;
        // Measured at the final width; a height differing from the estimate marks the pass as
        // changed.
        const int height = measure(slot.widget, width);
        changed = changed || height != slot.height;
        slot.height = height;
        slot.heightWidth = width;
    }

    top = tops();
    // At least one page tall so the content fills the viewport.
    const QSize size(viewportWidth, std::max(contentHeight(top), page));
    if (m_content->size() != size)
        m_content->resize(size);
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        const Slot &slot = m_slots[i];
        const QRect frame(kPadding, top[i], width, slot.height);
        if (slot.widget && slot.widget->geometry() != frame)
            slot.widget->setGeometry(frame);
    }
    if (anchor >= 0 && !m_follower.following)
        bar->setValue(top[std::size_t(anchor)] - anchorOffset);
    return changed;
}

void AssistantConversationList::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // Width and page size change, so rows are re-placed.
    place();
}

void AssistantConversationList::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // Rows are placed once the viewport has its real size.
    place();
}

QList<QWidget *> AssistantConversationList::rows() const
{
    QList<QWidget *> all;
    for (const Slot &slot : m_slots) {
        if (slot.widget)
            all << slot.widget;
    }
    return all;
}

QWidget *AssistantConversationList::rowFor(const QUuid &id) const
{
    for (const Slot &slot : m_slots) {
        // Null when the row is listed but has no widget at present.
        if (slot.id == id)
            return slot.widget;
    }
    return nullptr;
}

int AssistantConversationList::rowTop(const QUuid &id) const
{
    // Computed from current heights; -1 for an id not listed.
    const std::vector<int> top = tops();
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].id == id)
            return top[i];
    }
    return -1;
}

} // namespace ovix
