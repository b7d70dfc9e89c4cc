/*
 * Builds the assistant panel's widgets once, then redraws them from the controller and the last
 * `Inputs` whenever one of seven controller signals fires or `setInputs` is called. `render` fills
 * the header state, picks the empty-state page or the list in the stacked body, then runs
 * `renderList`, `renderError`, the note line, the loading box and `renderExecution`, always in
 * that order. Clicks leave through callbacks set in `build`; each one calls the matching `Inputs`
 * action only if that action is set. The execution sheet, the clearing question and the sign-in
 * sheet are tracked by `QPointer`, so each member reads null once its dialog is destroyed.
 */
#include "UI/Assistant/AssistantConversation.h"

#include "Account/AccountStore.h"
#include "Assistant/AssistantController.h"
#include "Platform/Announcer.h"
#include "UI/Account/AccountSignInSheet.h"
#include "UI/Assistant/AssistantConversationEmptyState.h"
#include "UI/Assistant/AssistantConversationHeader.h"
#include "UI/Assistant/AssistantConversationList.h"
#include "UI/Assistant/AssistantConversationRules.h"
#include "UI/Assistant/AssistantErrorRemedy.h"
#include "UI/Assistant/AssistantExecutionSheet.h"
#include "UI/Assistant/AssistantLoadingLine.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Composer/OverlayScrollers.h"
#include "UI/ThemeScope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ovix {

namespace Rules = AssistantConversationRules;

namespace {

// Side in pixels of the error and note symbols. `restyle` passes the same value again, so
// recolouring keeps their size.
constexpr int kLineSymbolSide = 14;

// Wrapping plain-text label for the error and note lines. Plain text shows markup characters as
// typed. Expanding width lets it fill the row beside the fixed symbol and wrap rather than widen
// the panel.
QLabel *lineText(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

} // namespace

// Seeding both counts with the current sizes before the first render means `renderList` finds
// nothing changed. The list is then not told about messages and queued items that were already
// there.
AssistantConversation::AssistantConversation(AssistantController &controller, const Inputs &inputs,
                                             const ComposerKeyLabels &keys, std::function<void()> openSettings,
                                             std::function<void()> close, QWidget *parent)
    : ThemedView(parent), m_controller(controller), m_inputs(inputs), m_keys(keys),
      m_openSettings(std::move(openSettings)), m_close(std::move(close))
{
    setObjectName(QStringLiteral("assistantConversation"));
    build();
    // A new view starts at the bottom, following.
    m_messageCount = controller.messages().size();
    m_queuedCount = inputs.actions.queued.size();
    // Each listed signal triggers a full `render`. `render` rereads everything, so the order in
    // which the signals arrive does not change the result.
    for (auto signal : {&AssistantController::messagesChanged, &AssistantController::isLoadingChanged,
                        &AssistantController::errorChanged, &AssistantController::errorActionChanged,
                        &AssistantController::noteChanged, &AssistantController::runningToolUseIDChanged,
                        &AssistantController::connectionStatusChanged})
        connect(&controller, signal, this, &AssistantConversation::render);
    render();
}

// The execution sheet's parent is `window()`, not this view, so Qt would not delete it with this
// view. The `QPointer` is null if the sheet is already gone.
AssistantConversation::~AssistantConversation()
{
    // The sheet stands over the window, not inside this view.
    if (m_executionSheet)
        delete m_executionSheet.data();
}

// Adds the widgets top to bottom in their on-screen order. Only the body gets stretch factor 1, so
// extra height goes to it.
void AssistantConversation::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new AssistantConversationHeader(m_keys, this);
    // Header callbacks check the stored functions because `close` may be empty.
    m_header->agentPressed = [this] { pressAgent(); };
    m_header->openSettings = [this] {
        if (m_openSettings)
            m_openSettings();
    };
    m_header->clear = [this] { askToClear(); };
    m_header->close = [this] {
        if (m_close)
            m_close();
    };
    layout->addWidget(m_header);
    m_line = new AssistantAccentLine(this);
    layout->addWidget(m_line);

    // Two pages: the scroll area holding the empty state, and the list. `render` switches between
    // them.
    m_body = new QStackedWidget(this);
    // A short or narrow panel scrolls the empty state rather than squeezing
    // its suggestions below their height.
    m_emptyScroll = new QScrollArea(m_body);
    m_emptyScroll->setObjectName(QStringLiteral("emptyStateScroll"));
    m_emptyScroll->setFrameShape(QFrame::NoFrame);
    m_emptyScroll->setWidgetResizable(true);
    m_emptyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_emptyScroll->viewport()->setAutoFillBackground(false);
    m_empty = new AssistantConversationEmptyState(m_keys);
    m_empty->setAutoFillBackground(false);
    m_emptyScroll->setWidget(m_empty);
    // Both filters feed `eventFilter`, which refits the empty state when the visible width or the
    // content changes.
    m_emptyScroll->viewport()->installEventFilter(this);
    m_empty->installEventFilter(this);
    m_empty->useSuggestion = [this](const QString &text) {
        if (const auto call = m_inputs.actions.useSuggestion)
            call(text);
    };
    // Copies the header's callback, which itself checks `m_openSettings`, so both settings buttons
    // do the same thing.
    m_empty->openSettings = m_header->openSettings;
    m_list = new AssistantConversationList(m_body);
    m_list->insert = [this](const QString &command) {
        if (const auto call = m_inputs.actions.insert)
            call(command);
    };
    m_list->requestExecute = [this](const QString &command) {
        if (const auto call = m_inputs.actions.requestExecute)
            call(command);
    };
    m_list->removeQueued = [this](const QUuid &id) {
        if (const auto call = m_inputs.actions.removeQueued)
            call(id);
    };
    m_list->sendQueuedNow = [this](const QUuid &id) {
        if (const auto call = m_inputs.actions.sendQueuedNow)
            call(id);
    };
    m_body->addWidget(m_emptyScroll);
    m_body->addWidget(m_list);
    // Both pages scroll: a short panel gives the header and the lines below
    // their height first.
    m_body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    layout->addWidget(m_body, 1);

    m_errorLine = new QWidget(this);
    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    m_errorLine->setAutoFillBackground(true);
    auto *error = new QVBoxLayout(m_errorLine);
    error->setContentsMargins(12, 12, 12, 12);
    error->setSpacing(8);
    auto *errorRow = new QHBoxLayout;
    errorRow->setSpacing(8);
    m_errorSymbol = new AssistantSymbolView(QStringLiteral("exclamationmark.triangle"), kLineSymbolSide, m_errorLine);
    errorRow->addWidget(m_errorSymbol, 0, Qt::AlignTop);
    m_errorText = lineText(m_errorLine);
    m_errorText->setObjectName(QStringLiteral("errorText"));
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    errorRow->addWidget(m_errorText, 1);
    error->addLayout(errorRow);
    m_remedy = new AssistantErrorRemedy(m_errorLine);
    m_remedy->actions.retry = [this] {
        if (const auto call = m_inputs.actions.retry)
            call();
    };
    m_remedy->actions.removeContext = [this] {
        if (const auto call = m_inputs.actions.removeContext)
            call();
    };
    // Uses the provider-specific settings if the tab gives them, else falls back to the header's
    // general settings.
    m_remedy->actions.openSettings = [this] {
        if (const auto call = m_inputs.actions.openProviderSettings)
            call();
        else if (m_header->openSettings)
            m_header->openSettings();
    };
    // This remedy always asks with the `expired` request; after that sign-in, `requestSignIn`
    // clears the controller's error.
    m_remedy->actions.signIn = [this] { requestSignIn(AccountSignInRequest::expired()); };
    error->addWidget(m_remedy, 0, Qt::AlignLeft);
    layout->addWidget(m_errorLine);

    m_noteLine = new QWidget(this);
    m_noteLine->setObjectName(QStringLiteral("noteLine"));
    auto *note = new QHBoxLayout(m_noteLine);
    note->setContentsMargins(12, 12, 12, 12);
    note->setSpacing(8);
    m_noteSymbol = new AssistantSymbolView(QStringLiteral("info.circle"), kLineSymbolSide, m_noteLine);
    note->addWidget(m_noteSymbol, 0, Qt::AlignTop);
    m_noteText = lineText(m_noteLine);
    m_noteText->setObjectName(QStringLiteral("noteText"));
    note->addWidget(m_noteText, 1);
    layout->addWidget(m_noteLine);

    m_loadingBox = new QWidget(this);
    m_loadingBox->setObjectName(QStringLiteral("loadingBox"));
    auto *loading = new QVBoxLayout(m_loadingBox);
    loading->setContentsMargins(12, 12, 12, 12);
    m_loading = new AssistantLoadingLine(m_controller, m_keys.interrupt, m_loadingBox);
    m_loading->setQueued(0);
    loading->addWidget(m_loading);
    layout->addWidget(m_loadingBox);
}

void AssistantConversation::setInputs(const Inputs &inputs)
{
    m_inputs = inputs;
    render();
}

bool AssistantConversation::showsList() const
{
    return m_body->currentWidget() == m_list;
}

// Called for every controller signal, including each streamed piece of an answer, so it compares
// state before pushing it to widgets.
void AssistantConversation::render()
{
    const std::vector<ChatMessage> &messages = m_controller.messages();
    const AssistantConversationActions &actions = m_inputs.actions;
    const bool active = Rules::agentActive(m_inputs.configuration.provider, actions.agentEnabled);

    AssistantConversationHeader::State header;
    header.providerLine = Rules::providerLine(m_inputs.configuration, m_inputs.ovixAIEffort, m_inputs.style,
                                              m_controller.connectionStatus());
    header.isDestination = m_inputs.isDestination;
    header.agentActive = active;
    header.showsAgentSwitch = bool(actions.toggleAgent);
    header.availability = actions.agentAvailability;
    // Clearing is offered only when there are messages and no answer is loading.
    header.canClear = !messages.empty() && !m_controller.isLoading();
    header.showsClose = bool(m_close);
    // The header is updated only when its state actually differs, so it is not rebuilt on every
    // streamed piece.
    if (header != m_header->state())
        m_header->setState(header);
    m_line->setAccent(active);

    // `fitEmptyState` runs before the page switch, so the empty state has the right minimum height
    // as soon as it shows.
    if (Rules::content(messages.size(), actions.queued.size()) == Rules::Content::emptyState) {
        m_empty->setState({m_inputs.isDestination, actions.suggestions, Rules::modelMissing(m_inputs.configuration)});
        fitEmptyState();
        m_body->setCurrentWidget(m_emptyScroll);
    } else {
        m_body->setCurrentWidget(m_list);
    }
    // Runs on both pages, so the stored message and queue counts stay current even while the empty
    // state shows.
    renderList();
    renderError();

    const std::optional<QString> &note = m_controller.note();
    m_noteLine->setVisible(note.has_value());
    // With no note the line is hidden and its text emptied, so a stale note never shows when the
    // line returns.
    m_noteText->setText(note.value_or(QString()));
    setTextSize(m_noteText, m_inputs.fontSize);

    m_loadingBox->setVisible(m_controller.isLoading());
    renderExecution();
}

// Always passes the event on to the base filter, so nothing is swallowed here.
bool AssistantConversation::eventFilter(QObject *watched, QEvent *event)
{
    // The width shown changed, or the content did (a new suggestion shows
    // once it is laid out).
    if ((watched == m_emptyScroll->viewport() && event->type() == QEvent::Resize)
        || (watched == m_empty && event->type() == QEvent::LayoutRequest))
        fitEmptyState();
    return ThemedView::eventFilter(watched, event);
}

// Asks the empty state how tall it must be at the viewport's width. For example, a 300 px wide
// viewport whose content needs 420 px sets a 420 px minimum, and the scroll area scrolls. A result
// of 0 or less leaves the minimum as it was. Equal values are skipped so no extra layout pass is
// requested.
void AssistantConversation::fitEmptyState()
{
    const int height = m_empty->heightForWidth(m_emptyScroll->viewport()->width());
    if (height > 0 && m_empty->minimumHeight() != height)
        m_empty->setMinimumHeight(height);
}

// Rebuilds every row's inputs on each render. Queued rows are refilled by hand, and message rows
// are written by `Rules::messageRows` into the reused member vector.
void AssistantConversation::renderList()
{
    const std::vector<ChatMessage> &messages = m_controller.messages();
    const AssistantConversationActions &actions = m_inputs.actions;
    Rules::RowContext context;
    context.fontSize = m_inputs.fontSize;
    context.isLoading = m_controller.isLoading();
    context.runningToolUseID = m_controller.runningToolUseID();
    context.canInsert = actions.canInsert;
    context.canExecute = actions.canExecute;
    context.agentActive = Rules::agentActive(m_inputs.configuration.provider, actions.agentEnabled);
    context.agentCommandRuns = actions.agentCommandRuns;
    context.textEpoch = m_controller.textEpoch();
    m_queuedRows.clear();
    for (const OutgoingAssistantMessage &message : actions.queued)
        m_queuedRows.push_back({message, m_inputs.fontSize});
    Rules::messageRows(messages, context, m_messageRows);
    m_list->setRows(m_messageRows, m_queuedRows);
    // Holding on to the answer's text would make the controller copy it
    // whole at its next piece.
    m_messageRows.clear();

    // The list is told only about real count changes. `std::exchange` stores the new queue count
    // and passes the old one; going from 2 queued to 1 calls `queueCountChanged(2, 1)`.
    const std::size_t queuedCount = actions.queued.size();
    if (messages.size() != m_messageCount) {
        m_messageCount = messages.size();
        m_list->messageCountChanged();
    }
    if (queuedCount != m_queuedCount)
        m_list->queueCountChanged(std::exchange(m_queuedCount, queuedCount), queuedCount);
}

// The error line's visibility, text, size and remedy are set on every render. Only the
// announcement depends on change.
void AssistantConversation::renderError()
{
    const std::optional<QString> &error = m_controller.error();
    m_errorLine->setVisible(error.has_value());
    m_errorText->setText(error.value_or(QString()));
    setTextSize(m_errorText, m_inputs.fontSize);
    m_remedy->set(m_controller.errorAction(), m_inputs.actions.canRetry);
    // Read out when the line appears and whenever its text changes.
    if (error && error != m_announcedError) {
        m_errorText->setAccessibleName(*error);
        Announcer::announce(m_errorText, *error);
    }
    // Stored even when there is no error, so the same text appearing again after being cleared is
    // announced again.
    m_announcedError = error;
}

// If the sheet shows "ls" and the pending command is still "ls", the sheet is kept. If it becomes
// "pwd", the old sheet is closed and a new one is built. If there is no pending command, nothing
// is shown.
void AssistantConversation::renderExecution()
{
    // The sheet mirrors the tab's pending command: it comes with it and goes
    // when confirming or cancelling clears it.
    const std::optional<QString> &pending = m_inputs.actions.pendingExecution;
    if (m_executionSheet && (!pending || m_executionSheet->commandBox()->toPlainText() != *pending)) {
        m_executionSheet->hide();
        // Deleted later, because this may run inside a callback from the sheet's own buttons.
        m_executionSheet->deleteLater();
        m_executionSheet = nullptr;
    }
    if (!pending || m_executionSheet)
        return;
    m_executionSheet = new AssistantExecutionSheet(
        *pending, m_inputs.actions.executionPlace, m_inputs.fontSize,
        [this] {
            if (const auto call = m_inputs.actions.confirmExecution)
                call();
        },
        [this] {
            if (const auto call = m_inputs.actions.cancelExecution)
                call();
        },
        window());
    // Its buttons end it; a command asked for again gets a new sheet.
    AssistantExecutionSheet *sheet = m_executionSheet;
    // A newer sheet may already have replaced this one, so the member is cleared only when it
    // still points to the finished sheet.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_executionSheet == sheet)
            m_executionSheet = nullptr;
        sheet->deleteLater();
    });
    sheet->open();
}

// Every callback of the tab is called through a copy: what it does may
// hand in new actions, which replace the one running.
void AssistantConversation::pressAgent()
{
    // When the switch needs an account, pressing it opens the sign-in sheet instead of toggling
    // the agent.
    const AssistantConversationActions &actions = m_inputs.actions;
    if (actions.agentAvailability == AgentSwitchAvailability::needsSignIn) {
        requestSignIn(AccountSignInRequest::agent());
        return;
    }
    if (const auto call = actions.toggleAgent)
        call();
}

// The caller shows the box; it is window-modal and deletes itself when closed.
QMessageBox *AssistantConversation::clearConfirmation(QWidget *parent)
{
    const QString title = QStringLiteral("Limpar esta conversa?");
    // The title serves as both the window title and the main text.
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
    box->setInformativeText(
        QStringLiteral("As mensagens desta conversa serão removidas. Esta ação não pode ser desfeita."));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *clear = box->addButton(QStringLiteral("Limpar conversa"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    // Return and Escape both mean "Cancelar": clearing takes a click.
    clear->setAutoDefault(false);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

// While a question is open, another press does nothing. The `QPointer` becomes null when the box
// deletes itself on close.
void AssistantConversation::askToClear()
{
    if (m_clearQuestion)
        return;
    QMessageBox *box = clearConfirmation(this);
    m_clearQuestion = box;
    connect(box, &QMessageBox::finished, this, [this, box] {
        // `clickedButton` can be null, for example if the box closes without a button. Only the
        // destructive button clears the conversation.
        const QAbstractButton *clicked = box->clickedButton();
        if (clicked && box->buttonRole(const_cast<QAbstractButton *>(clicked)) == QMessageBox::DestructiveRole)
            m_controller.clear();
    });
    box->open();
}

// Asking again for the same request while its sheet is open does nothing.
void AssistantConversation::requestSignIn(const AccountSignInRequest &request)
{
    if (m_signInSheet) {
        if (m_signIn == request)
            return;
        // Another reason replaces the sheet shown.
        m_signInSheet->disconnect(this);
        m_signInSheet->close();
    }
    m_signIn = request;
    AccountStore &account = m_account ? *m_account : AccountStore::shared();
    // The purpose is copied into the callback because `m_signIn` may change or be reset before
    // sign-in completes.
    const AccountSignInRequest::Purpose purpose = request.purpose;
    auto *sheet = new AccountSignInSheet(
        account, request.reason,
        [this, purpose](const AccountUser &user) {
            if (purpose == AccountSignInRequest::Purpose::agent) {
                if (const auto call = m_inputs.actions.agentSignedIn)
                    call(user);
            } else {
                // After a non-agent sign-in, clearing the error lets the controller's signal hide
                // the error line.
                m_controller.clearError();
            }
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_signInSheet = sheet;
    // `m_signIn` empties whenever the sheet ends, so a later request for the same reason opens a
    // new sheet.
    connect(sheet, &QDialog::finished, this, [this] { m_signIn.reset(); });
    sheet->open();
}

// The error line's background comes from its palette, which works because `build` turned on
// auto-fill for that widget.
void AssistantConversation::restyle()
{
    const ThemeTokens theme = tokens();
    QPalette palette = m_errorLine->palette();
    palette.setColor(QPalette::Window, toQColor(theme.surfaceSelected));
    m_errorLine->setPalette(palette);
    m_errorSymbol->set(QStringLiteral("exclamationmark.triangle"), kLineSymbolSide, toQColor(theme.warning));
    setTextColor(m_errorText, toQColor(theme.textPrimary));
    m_noteSymbol->set(QStringLiteral("info.circle"), kLineSymbolSide, toQColor(theme.textSecondary));
    setTextColor(m_noteText, toQColor(theme.textSecondary));
    applyOverlayScrollers(m_list, theme);
    applyOverlayScrollers(m_emptyScroll, theme);
}

} // namespace ovix
