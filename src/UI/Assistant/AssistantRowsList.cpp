/*
 * Shows a tab's assistant conversation as a scrolled column of message rows and queued-message
 * rows. An error box and a loading line sit under the scroller, and an execution sheet opens while
 * the tab has a command pending. Every controller, tab, composer and session signal it listens to
 * only schedules `rebuild`, which runs at most once per event-loop turn and reads all state again.
 * `rebuild` refills the layout, reusing message row widgets by message id and making queued rows
 * anew each time. Row and sheet callbacks hold a QPointer to the tab and do nothing once the tab
 * is gone.
 */
#include "UI/Assistant/AssistantRowsList.h"

#include "Assistant/AssistantController.h"
#include "Terminal/TerminalSession.h"
#include "UI/Assistant/AgentStep.h"
#include "UI/Assistant/AssistantErrorRemedy.h"
#include "UI/Assistant/AssistantExecutionSheet.h"
#include "UI/Assistant/AssistantLoadingLine.h"
#include "UI/Assistant/AssistantMessageRow.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Assistant/AssistantTabRemedies.h"
#include "UI/Assistant/QueuedMessageRow.h"
#include "UI/ThemeScope.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

namespace ovix {

std::vector<AssistantRowsList::Placement> AssistantRowsList::placements(const std::vector<ChatMessage> &messages,
                                                                        bool isLoading)
{
    // Only text messages get a placement. `above` holds the role of the last placed message, so
    // skipped kinds never split one author's run. Example: user text, assistant tool step,
    // assistant text, while loading, give {0, author, not streaming} and {2, author, streaming}.
    std::vector<Placement> placements;
    std::optional<ChatMessage::Role> above;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const ChatMessage &message = messages[i];
        if (message.kind != ChatMessage::Kind::text)
            continue;
        // Streaming compares with the last index of the full list, not the last visible one: had
        // the list above ended with the tool step, no placement would stream.
        placements.push_back({i, !above || *above != message.role, isLoading && i + 1 == messages.size()});
        above = message.role;
    }
    return placements;
}

AssistantRowsList::AssistantRowsList(Workspace &workspace, TerminalTab &tab, QWidget *parent)
    : ThemedView(parent), m_workspace(workspace), m_tab(&tab), m_scroller(new QScrollArea(this)),
      m_content(new QWidget), m_rows(new QVBoxLayout(m_content)), m_error(new QWidget(this)),
      m_errorSymbol(new AssistantSymbolView(QStringLiteral("exclamationmark.triangle"), 12, m_error)),
      m_errorText(new QLabel(m_error)), m_remedy(new AssistantErrorRemedy(m_error)),
      m_loading(new AssistantLoadingLine(tab.assistant(), QString(), this))
{
    // Outer column: the scroller takes all spare height, then the error box, then the loading box.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_scroller->setFrameShape(QFrame::NoFrame);
    m_scroller->setWidgetResizable(true);
    m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows->setContentsMargins(16, 16, 16, 16);
    m_rows->setSpacing(20);
    // This first stretch is removed by the first rebuild, which appends its own stretch after the
    // rows.
    m_rows->addStretch(1);
    // `m_content` was made without a parent; the scroll area takes it here.
    m_scroller->setWidget(m_content);
    layout->addWidget(m_scroller, 1);

    auto *error = new QVBoxLayout(m_error);
    error->setContentsMargins(12, 12, 12, 12);
    error->setSpacing(8);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(m_errorSymbol, 0, Qt::AlignTop);
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(m_errorText, 1);
    error->addLayout(line);
    error->addWidget(m_remedy, 0, Qt::AlignLeft);
    // Without auto-fill, the Window colour that restyle sets would not be painted behind the error
    // box.
    m_error->setAutoFillBackground(true);
    layout->addWidget(m_error);
    // The settings action calls `openSettings` only if it is set at the moment the remedy runs.
    m_remedy->actions = AssistantTabRemedies::actions(workspace, tab, [this] {
        if (openSettings)
            openSettings();
    }, this);

    auto *loading = new QWidget(this);
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->setContentsMargins(12, 12, 12, 12);
    loadingLayout->addWidget(m_loading);
    m_loading->setObjectName(QStringLiteral("loadingLine"));
    loading->setObjectName(QStringLiteral("loadingBox"));
    layout->addWidget(loading);

    AssistantController &controller = tab.assistant();
    const auto later = [this] {
        // One build per turn of the event loop, however many signals came.
        if (std::exchange(m_rebuildQueued, true))
            return;
        // The queued call runs after the signals of this turn. The flag is cleared before rebuild,
        // so a signal emitted during rebuild schedules one more.
        QMetaObject::invokeMethod(this, [this] {
            m_rebuildQueued = false;
            rebuild();
        }, Qt::QueuedConnection);
    };
    for (auto signal : {&AssistantController::messagesChanged, &AssistantController::isLoadingChanged,
                        &AssistantController::errorChanged, &AssistantController::errorActionChanged,
                        &AssistantController::runningToolUseIDChanged})
        connect(&controller, signal, this, later);
    for (auto signal : {&TerminalTab::outboxChanged, &TerminalTab::imagesChanged, &TerminalTab::pendingExecutionChanged,
                        &TerminalTab::modeChanged, &TerminalTab::agentChanged})
        connect(&tab, signal, this, later);
    connect(&tab.assistantComposer(), &ComposerSession::revisionChanged, this, later);
    connect(&tab.session(), &TerminalSession::presentationChanged, this, later);
    // Also connected directly, so the sheet opens or closes without waiting for the queued
    // rebuild. The second call from rebuild returns early because the sheet is already open.
    connect(&tab, &TerminalTab::pendingExecutionChanged, this, &AssistantRowsList::followPendingExecution);
    // First fill happens at once rather than on the next event-loop turn.
    rebuild();
}

AssistantRowsList::~AssistantRowsList()
{
    // The sheet's parent is the window, not this list, so without this it would outlive the list.
    if (m_sheet)
        delete m_sheet.data();
}

QList<AssistantMessageRowView *> AssistantRowsList::messageRows() const
{
    QList<AssistantMessageRowView *> rows;
    // Only message rows are collected, top to bottom; queued rows and spacers are skipped.
    for (int i = 0; i < m_rows->count(); ++i) {
        if (auto *row = qobject_cast<AssistantMessageRowView *>(m_rows->itemAt(i)->widget()))
            rows.append(row);
    }
    return rows;
}

void AssistantRowsList::rebuild()
{
    // With the tab destroyed, the rows stay as last built.
    if (!m_tab)
        return;
    TerminalTab &tab = *m_tab;
    AssistantController &controller = tab.assistant();
    const std::vector<ChatMessage> &messages = controller.messages();
    const AgentStep::Results results = AgentStep::results(messages);
    const double fontSize = tab.session().fontSize();
    const bool canInsert = m_workspace.canInsertAssistantCommand(tab);
    const bool canExecute = m_workspace.canExecuteAssistantCommand(tab);
    const bool offersExecute = !m_workspace.agentIsActive(tab);
    // Callbacks built below may run after the tab is destroyed; `alive` turns them into no-ops
    // then.
    QPointer<TerminalTab> alive(&tab);
    Workspace *workspace = &m_workspace;

    // Rows are kept by message id, so an unchanged row is not built again.
    for (int i = m_rows->count() - 1; i >= 0; --i) {
        // Walks backwards so removals don't shift items not yet visited. Only the layout items are
        // deleted; the widgets stay children of `m_content`, to be added again or discarded below.
        QLayoutItem *item = m_rows->itemAt(i);
        if (item->widget())
            m_rows->removeItem(item), delete item;
        else if (item->spacerItem())
            m_rows->removeItem(item), delete item;
    }
    QSet<QUuid> shown;
    for (const Placement &placement : placements(messages, controller.isLoading())) {
        const ChatMessage &message = messages[placement.index];
        // `operator[]` inserts a null entry for a new id, which the next line fills.
        AssistantMessageRowView *&view = m_messageRows[message.id];
        if (!view)
            view = new AssistantMessageRowView(m_content);
        AssistantMessageRow row;
        row.message = message;
        row.fontSize = fontSize;
        row.showsAuthor = placement.showsAuthor;
        row.isStreaming = placement.isStreaming;
        // Only assistant messages get steps, found from the results of the whole list, the running
        // tool use and the loading state.
        if (message.role == ChatMessage::Role::assistant)
            row.steps = AgentStep::steps(message, results, controller.runningToolUseID(), controller.isLoading());
        row.canInsert = canInsert;
        row.canExecute = canExecute;
        row.offersExecute = offersExecute;
        row.insert = [workspace, alive](const QString &command) {
            if (alive)
                workspace->insertAssistantCommand(command, *alive);
        };
        row.requestExecute = [workspace, alive](const QString &command) {
            if (alive)
                workspace->requestAssistantExecution(command, *alive);
        };
        view->setRow(std::move(row));
        // Adding in placement order puts reused rows back in message order.
        m_rows->addWidget(view);
        view->show();
        shown.insert(message.id);
    }
    // Rows whose message no longer has a placement are scheduled for deletion and dropped from the
    // map.
    for (auto it = m_messageRows.begin(); it != m_messageRows.end();) {
        if (shown.contains(it.key())) {
            ++it;
        } else {
            it.value()->deleteLater();
            it = m_messageRows.erase(it);
        }
    }
    // Queued rows have no per-id cache: every build replaces all of them.
    for (QWidget *row : std::exchange(m_queued, {}))
        row->deleteLater();
    for (const OutgoingAssistantMessage &message : tab.queuedAssistantMessages()) {
        auto *row = new QueuedMessageRow(message, fontSize, m_content);
        const QUuid id = message.id;
        row->remove = [workspace, alive, id] {
            if (alive)
                workspace->removeQueuedAssistantMessage(id, *alive);
        };
        row->sendNow = [workspace, alive, id] {
            if (alive)
                workspace->sendQueuedAssistantMessageNow(id, *alive);
        };
        m_rows->addWidget(row);
        m_queued.append(row);
    }
    // The trailing stretch keeps rows at the top while they are shorter than the view.
    m_rows->addStretch(1);

    const std::optional<QString> &error = controller.error();
    // With no error the box hides and its label is emptied.
    m_error->setVisible(error.has_value());
    m_errorText->setText(error.value_or(QString()));
    setPointSize(m_errorText, fontSize);
    m_remedy->set(controller.errorAction(), AssistantTabRemedies::canRetry(tab));
    // The parent is the loading box made in the constructor; it shows only while loading.
    m_loading->parentWidget()->setVisible(controller.isLoading());
    m_loading->setQueued(0);
    // Every rebuild jumps to the bottom of the scroller.
    m_scroller->verticalScrollBar()->setValue(m_scroller->verticalScrollBar()->maximum());
    followPendingExecution();
}

void AssistantRowsList::followPendingExecution()
{
    if (!m_tab)
        return;
    TerminalTab &tab = *m_tab;
    const std::optional<QString> &pending = tab.pendingExecution();
    // With no command pending, an open sheet is dismissed. The pointer is nulled now, so the next
    // pending command opens a fresh sheet.
    if (!pending) {
        if (m_sheet)
            m_sheet->deleteLater();
        m_sheet = nullptr;
        return;
    }
    // One sheet at a time: while one is open, further calls leave it as it is.
    if (m_sheet)
        return;
    const TerminalSession &session = tab.session();
    // An empty working directory shows as "~". Example: host "box" with no directory gives "box ·
    // ~".
    const QString folder = session.workingDirectory().isEmpty() ? QStringLiteral("~") : session.workingDirectory();
    const QString place = session.host() + QStringLiteral(" · ") + folder;
    QPointer<TerminalTab> alive(&tab);
    Workspace *workspace = &m_workspace;
    // Parented to the window so it opens over the whole window; the destructor deletes it.
    m_sheet = new AssistantExecutionSheet(
        *pending, place, session.fontSize(),
        [workspace, alive] {
            if (alive)
                workspace->confirmAssistantExecution(*alive);
        },
        [workspace, alive] {
            if (alive)
                workspace->cancelAssistantExecution(*alive);
        },
        window());
    m_sheet->open();
}

void AssistantRowsList::restyle()
{
    const ThemeTokens theme = tokens();
    QPalette palette = m_error->palette();
    palette.setColor(QPalette::Window, toQColor(theme.surfaceSelected));
    m_error->setPalette(palette);
    m_errorSymbol->set(QStringLiteral("exclamationmark.triangle"), 12, toQColor(theme.warning));
    setTextColor(m_errorText, toQColor(theme.textPrimary));
}

} // namespace ovix
