/*
 * Builds and drives the view of one terminal tab: the terminal beside an optional assistant panel,
 * then a bottom bar that switches between the typing layer and the program bar, and the status
 * line at the bottom. The typing layer holds the destination bar, the input editor, the hint and
 * the send button. The constructor runs build, then wire, then refresh. wire connects the session,
 * tab, assistant controller, workspace, preferences and sizing signals so that nearly every change
 * ends in refresh, which recomputes every bar from TabContentRules and ComposerHints. Keyboard
 * ownership goes to the optional InputCoordinator, which handlers ask to reconcile after state
 * changes, and m_tabAlive guards callbacks that may run after the tab is gone.
 */
#include "UI/Composer/TerminalTabContent.h"

#include "Assistant/AssistantController.h"
#include "Assistant/AssistantPreferences.h"
#include "Platform/Announcer.h"
#include "Platform/TextSize.h"
#include "Terminal/OVIXTerminalView.h"
#include "Terminal/TerminalSession.h"
#include "UI/Assistant/AssistantContextChips.h"
#include "UI/Composer/AgentLineView.h"
#include "UI/Composer/AssistantPanelColumns.h"
#include "UI/Composer/ComposerHints.h"
#include "UI/Composer/ComposerResizeHandle.h"
#include "UI/Composer/ComposerSizing.h"
#include "UI/Composer/ComposerTextView.h"
#include "UI/Composer/ComposerTransition.h"
#include "UI/Composer/DestinationBar.h"
#include "UI/Composer/ElidedLabel.h"
#include "UI/Composer/InputCoordinator.h"
#include "UI/Composer/NativeComposer.h"
#include "UI/Composer/ProgramBar.h"
#include "UI/Composer/StatusLine.h"
#include "UI/Composer/TabContentRules.h"
#include "UI/Composer/TerminalWords.h"
#include "UI/Composer/ToolsMenu.h"
#include "UI/TerminalContainerView.h"
#include "UI/ThemeScope.h"
#include "Workspace/AssistantPanelPolicy.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <utility>

namespace ovix {

namespace {

// Sets how long a pasted-image notice stays in the status line before the task clears it.
constexpr auto kPasteNoticeDuration = std::chrono::seconds(2);
// Sets the maximum number of images in one message. attachImage rejects the eleventh with a
// warning notice.
constexpr int kImageLimit = 10;

// restyle finds every such line by the object name "divider" and paints it with the separator
// colour.
QWidget *divider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

} // namespace

TerminalTabContent::TerminalTabContent(Workspace &workspace, TerminalTab &tab, const std::optional<Profile> &profile,
                                       const Environment &environment, QWidget *parent)
    : ThemedView(parent)
    , m_workspace(workspace)
    , m_tab(tab)
    , m_tabAlive(&tab)
    , m_profile(profile)
    , m_environment(environment)
    , m_pasteNoticeTask(this)
{
    // The default confirmation is a window-modal question. integrateShell treats an unset function
    // as a refusal.
    confirmShellIntegration = [](QWidget *parent) {
        QMessageBox box(QMessageBox::Question, TerminalWords::integrateShellDialogTitle,
                        QStringLiteral("Use somente com o shell aberto (bash ou zsh) e a linha vazia. A integração vale "
                                       "só para esta sessão e não altera nenhum arquivo. Se um programa como Claude "
                                       "Code, Codex ou vim estiver aberto, saia dele antes."),
                        QMessageBox::NoButton, parent);
        box.setWindowModality(Qt::WindowModal);
        QPushButton *integrate = box.addButton(QStringLiteral("Integrar shell"), QMessageBox::AcceptRole);
        QPushButton *cancel = box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
        // Return never integrates by accident: the safe choice is the default.
        integrate->setAutoDefault(false);
        box.setDefaultButton(cancel);
        box.exec();
        // Closing the box without choosing a button, or choosing "Cancelar", yields false.
        return box.clickedButton() == integrate;
    };
    // Order matters here. wire uses widgets that build creates (m_status, m_destination,
    // m_program, m_send), and refresh does nothing until build has set m_bottom.
    build();
    wire();
    refresh();
}

TerminalTabContent::~TerminalTabContent()
{
    // The editors belong to the tab's documents and outlive this view. Their
    // callbacks reach it only through its bridge, which goes with it, so
    // they are left alone: by the time this deferred deletion runs, the view
    // that shows the tab next (in this window or another one the tab moved
    // to) may already have installed its own.
    // The container gives the terminal view back to its session, which
    // outlives this view (another window may show the tab next).
    if (m_terminal)
        m_terminal->dismantle();
}

ComposerSession &TerminalTabContent::currentDocument() const
{
    return m_tab.activeComposer();
}

bool TerminalTabContent::isSelected() const
{
    // Compares ids with the workspace's selection, so the views of unselected tabs skip keyboard
    // reconciliation.
    return m_workspace.selectedTabID() == m_tab.id();
}

void TerminalTabContent::setProfile(const std::optional<Profile> &profile)
{
    // The profile is stored before refresh, so offersIntegration reads the new SSH target.
    m_profile = profile;
    m_status->setProfile(profile);
    refresh();
}

void TerminalTabContent::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The terminal takes every height the bars leave, and shares its width
    // with the assistant panel while that is shown.
    m_terminal = TerminalContainerView::mount(m_tab.session(), m_environment.themes, this);
    m_terminal->setAccessibleName(QStringLiteral("Saída da sessão"));
    // A minimum height of 0 lets the bars keep their space in a short window.
    m_terminal->setMinimumHeight(0);
    m_columns = new AssistantPanelColumns(m_terminal, m_workspace.assistantSizing(), this);
    if (const auto &makePanel = m_environment.assistant.makePanel) {
        // The factory checks m_tabAlive, because the columns may ask for a panel after the tab is
        // gone. followPanel is told about the result even when it is null.
        m_columns->makePanel = [this, makePanel](QWidget *parent) -> QWidget * {
            QWidget *panel = m_tabAlive ? makePanel(m_tab, parent) : nullptr;
            followPanel(panel);
            return panel;
        };
    }
    // The panel's initial state mirrors the workspace flag. Later changes arrive through
    // showAssistantChanged in wire.
    m_columns->setOpen(m_workspace.showAssistant());
    layout->addWidget(m_columns, 1);

    auto *typing = new QWidget(this);
    m_typingLayout = new QVBoxLayout(typing);
    m_typingLayout->setContentsMargins(0, 0, 0, 0);
    m_typingLayout->setSpacing(0);
    // Without a sizing object there is no resize handle, and refresh shows the plain divider in
    // its place.
    if (m_environment.sizing)
        m_handle = new ComposerResizeHandle(*m_environment.sizing, typing);
    m_handleDivider = divider(typing);
    if (m_handle)
        m_typingLayout->addWidget(m_handle);
    m_typingLayout->addWidget(m_handleDivider);
    AssistantPreferences *preferences = m_workspace.assistantPreferences;
    // Falls back to the shared preferences when the workspace has none. wire uses the same
    // fallback for agentInlineChanged.
    m_destination = new DestinationBar(m_workspace, m_tab, preferences ? *preferences : AssistantPreferences::shared(),
                                       m_environment.keys, typing);
    m_typingLayout->addWidget(m_destination);
    // Where the keyboard rests while the shell has ended: shown again after
    // a swap of the bars, it may take a request that waited.
    m_destination->installEventFilter(this);

    m_inputArea = new QWidget(typing);
    m_inputArea->setObjectName(QStringLiteral("inputArea"));
    m_inputArea->setAutoFillBackground(true);
    auto *input = new QVBoxLayout(m_inputArea);
    input->setContentsMargins(0, 0, 0, 0);
    input->setSpacing(0);
    // In assistant mode a thin accent line tops the input area.
    m_accentEdge = new QWidget(m_inputArea);
    m_accentEdge->setFixedHeight(2);
    m_accentEdge->setAutoFillBackground(true);
    input->addWidget(m_accentEdge);
    m_agentLine = new AgentLineView(m_environment.keys, m_inputArea);
    m_agentLine->follow(m_tab.assistant());
    // "ver conversa" brings the panel up, which hides the agent line.
    m_agentLine->showConversation = [this] {
        if (m_environment.assistant.showConversation)
            m_environment.assistant.showConversation(m_tab);
        else
            m_workspace.perform(AssistantPanelAction::toggleVisibility);
    };
    input->addWidget(m_agentLine);
    addErrorRemedy();
    // The context chips: between the agent line and the editor.
    m_contextChipsPlace = new QWidget(m_inputArea);
    auto *chipsLayout = new QVBoxLayout(m_contextChipsPlace);
    chipsLayout->setContentsMargins(14, 6, 14, 0);
    chipsLayout->setSpacing(0);
    input->addWidget(m_contextChipsPlace);
    addAttachmentStrip(input);
    m_composer = new NativeComposer(m_inputArea);
    input->addWidget(m_composer);
    // The placeholder lies over the editor and lets the pointer through.
    m_placeholder = new QLabel(m_composer);
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    m_placeholder->setTextFormat(Qt::PlainText);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->move(17, 10);

    auto *row = new QWidget(m_inputArea);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(14, 0, 14, 10);
    rowLayout->setSpacing(12);
    // One line: a hint wider than the bar ends in an ellipsis.
    m_hint = new ElidedLabel(Qt::ElideRight, row);
    m_hint->setObjectName(QStringLiteral("hint"));
    setTextSize(m_hint, 12);
    m_hint->setMinimumWidth(0);
    // An Ignored width lets the hint shrink below its text's width, so it is elided instead of
    // widening the row.
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    rowLayout->addWidget(m_hint, 1);
    addLoadingLine(rowLayout);
    m_send = new QPushButton(row);
    m_send->setObjectName(QStringLiteral("send"));
    m_send->setAutoDefault(false);
    setTextSize(m_send, 14);
    rowLayout->addWidget(m_send);
    input->addWidget(row);
    m_typingLayout->addWidget(m_inputArea);

    auto *program = new QWidget(this);
    auto *programLayout = new QVBoxLayout(program);
    programLayout->setContentsMargins(0, 0, 0, 0);
    programLayout->setSpacing(0);
    programLayout->addWidget(divider(program));
    m_program = new ProgramBar(m_tab, m_environment.keys, program);
    programLayout->addWidget(m_program);

    // The transition starts on the layer the current tab state selects. refresh then switches it
    // with setLayer.
    m_bottom = new ComposerTransition(TabContentRules::bottomLayer(m_tab), typing, program, this);
    layout->addWidget(m_bottom);

    layout->addWidget(divider(this));
    m_status = new StatusLine(m_workspace, m_tab, m_profile, m_environment.keys, this);
    layout->addWidget(m_status);
}

void TerminalTabContent::wire()
{
    TerminalSession &session = m_tab.session();
    InputCoordinator *input = m_environment.input;

    // Both input-mode and running-state changes can move the keyboard, so sessionStateChanged may
    // reconcile before it refreshes.
    connect(&session, &TerminalSession::inputModeChanged, this, &TerminalTabContent::sessionStateChanged);
    connect(&session, &TerminalSession::isRunningChanged, this, &TerminalTabContent::sessionStateChanged);
    connect(&m_tab, &TerminalTab::agentChanged, this, [this, input] {
        // On an agent change, the keyboard is reconciled only when this tab is selected and in
        // assistant mode. The view refreshes in every case.
        if (input && isSelected() && m_tab.mode() == ComposerMode::assistant)
            input->reconcile(&m_tab, true, true);
        refresh();
    });
    connect(&session, &TerminalSession::connectionPhaseChanged, this, [this] {
        announcePhase();
        refresh();
    });
    connect(&session, &TerminalSession::imagePasteChanged, this, [this] {
        const std::optional<ImagePasteEvent> &paste = m_tab.session().imagePaste();
        if (!paste)
            return;
        // Both outcomes produce a notice. A cleared paste (no event) leaves the current notice
        // alone.
        showPasteNotice(paste->delivered ? QStringLiteral("Imagem enviada ao terminal")
                                         : QStringLiteral("Imagem não enviada: o prompt do shell não lê imagens"));
    });
    connect(&m_tab, &TerminalTab::modeChanged, this, &TerminalTabContent::modeChanged);
    connect(&m_workspace, &Workspace::showAssistantChanged, this, [this, input] {
        // A panel closed from inside hands the keyboard back to the tab's
        // owner rather than to whichever control comes next.
        const QWidget *panel = m_columns->panelColumn();
        // Checked before setOpen, because hiding the panel can move the focus away from inside it.
        const bool hadKeyboard = panel && panel->isAncestorOf(QApplication::focusWidget());
        m_columns->setOpen(m_workspace.showAssistant());
        if (hadKeyboard && !m_workspace.showAssistant() && input && isSelected())
            input->reconcile(&m_tab, true, false);
        refresh();
    });
    // Without inline agents a bar on the assistant needs the panel again.
    AssistantPreferences &preferences =
        m_workspace.assistantPreferences ? *m_workspace.assistantPreferences : AssistantPreferences::shared();
    connect(&preferences, &AssistantPreferences::agentInlineChanged, this, [this] {
        m_workspace.reconcileAssistantPanel();
        refresh();
    });
    connect(&m_tab, &TerminalTab::contextConsentPendingChanged, this, &TerminalTabContent::presentSheets);
    // agentSignInPending is read again whenever the agent changes.
    connect(&m_tab, &TerminalTab::agentChanged, this, &TerminalTabContent::presentSheets);
    // A flag raised before this view existed (another tab was shown) asks now.
    QMetaObject::invokeMethod(this, &TerminalTabContent::presentSheets, Qt::QueuedConnection);

    // Everything the bars read: recompute on any change.
    for (auto signal : {&TerminalSession::presentationChanged, &TerminalSession::awaitsSecretAnswerChanged,
                        &TerminalSession::fontSizeChanged, &TerminalSession::offersRemoteIntegrationChanged,
                        &TerminalSession::integrationStatusChanged})
        connect(&session, signal, this, &TerminalTabContent::refresh);
    for (auto signal : {&TerminalTab::imagesChanged, &TerminalTab::suggestionChanged, &TerminalTab::outboxChanged,
                        &TerminalTab::draftChanged})
        connect(&m_tab, signal, this, &TerminalTabContent::refresh);
    for (auto signal : {&AssistantController::isLoadingChanged, &AssistantController::agentLineChanged,
                        &AssistantController::errorChanged, &AssistantController::turnStatusChanged})
        connect(&m_tab.assistant(), signal, this, &TerminalTabContent::refresh);
    // Qt calls slots in connection order, so the refresh connected above for this signal has
    // already updated the agent line's visibility when this reads it.
    connect(&m_tab.assistant(), &AssistantController::agentLineChanged, this, [this] {
        // A new line of the agent is read out while the line shows.
        if (m_agentLine->isVisible() && m_agentLine->shownRow())
            Announcer::announce(this, m_agentLine->shownRow()->text);
    });

    // Manual and window height changes alter composerHeight, and only refresh applies it to the
    // editor.
    if (m_environment.sizing) {
        connect(m_environment.sizing, &ComposerSizing::manualHeightChanged, this, &TerminalTabContent::refresh);
        connect(m_environment.sizing, &ComposerSizing::windowHeightChanged, this, &TerminalTabContent::refresh);
    }

    // Shared by the tool actions: after a tool is launched or the shell is integrated, the
    // coordinator reconciles the keyboard for this tab.
    const auto reconcile = [this, input] {
        if (input)
            input->reconcile(&m_tab, true, false);
    };
    const auto integrate = [this, reconcile] {
        // The status line's button and the tools menu share this one lambda. It gives this view's
        // confirming integrateShell and the reconcile step to the tab tools.
        TabTools::integrateShell(m_tab, [this] { integrateShell(); }, reconcile);
    };
    m_status->integrateShell = integrate;
    m_destination->toolsMenu()->integrateShell = integrate;
    m_destination->toolsMenu()->launch = [this, reconcile](const QString &tool) {
        TabTools::launch(m_workspace, m_tab, tool, reconcile);
    };
    m_destination->focusTerminal = [this, input] {
        if (input)
            input->focusTerminal(m_tab);
    };
    m_destination->requestFocus = [input] {
        if (input)
            input->requestFocus(false);
    };
    // Without a provider for the agent the tab asks for a sign-in and the
    // picker stays where it was.
    m_destination->turnAgentOn = [this] {
        const AgentToggleOutcome outcome = m_workspace.setAgent(true, m_tab);
        m_workspace.presentAgentOutcome(outcome, m_tab);
        // Only the "on" outcome reports success to the picker, but the workspace presents every
        // outcome.
        return outcome == AgentToggleOutcome::on;
    };
    m_program->returnToComposer = [this, input] {
        if (input)
            input->returnToComposer(m_tab);
    };
    connect(m_send, &QPushButton::clicked, this, [this] { submit(false); });
    // The current document is followed once here. modeChanged follows the other document when the
    // mode switches.
    follow(currentDocument());
    wireAssistantActions();
}

void TerminalTabContent::follow(ComposerSession &document)
{
    // Only the revision connection is stored and dropped on a switch. The measured-height
    // connection stays on documents followed earlier, and UniqueConnection stops it from being
    // added twice to the same document.
    QObject::disconnect(m_documentConnection);
    m_documentConnection = connect(&document, &ComposerSession::revisionChanged, this, [this] {
        // The suggestions are refreshed first, so refresh reads the updated suggestion.
        m_workspace.refreshSuggestions();
        refresh();
    });
    connect(&document, &ComposerSession::measuredHeightChanged, this, &TerminalTabContent::refresh,
            Qt::UniqueConnection);
}

void TerminalTabContent::showEvent(QShowEvent *event)
{
    ThemedView::showEvent(event);
    // Only the first show reconciles the panel and the keyboard. Later shows, such as selecting
    // the tab again, skip this.
    if (m_appeared)
        return;
    m_appeared = true;
    m_workspace.reconcileAssistantPanel();
    if (m_environment.input)
        m_environment.input->reconcile(&m_tab, false, false);
}

bool TerminalTabContent::eventFilter(QObject *watched, QEvent *event)
{
    // m_tabAlive is checked because m_tab is a reference that would dangle once the tab is
    // destroyed.
    if (watched == m_destination && event->type() == QEvent::Show && m_environment.input && m_tabAlive)
        m_environment.input->surfaceDidMount(m_tab.id());
    return ThemedView::eventFilter(watched, event);
}

void TerminalTabContent::resizeEvent(QResizeEvent *event)
{
    ThemedView::resizeEvent(event);
    // The tab height feeds the 30% cap of automaticComposerHeight and the sizing object's window
    // height before refresh recomputes the editor.
    m_tabHeight = height();
    if (m_environment.sizing)
        m_environment.sizing->setWindowHeight(m_tabHeight);
    refresh();
}

void TerminalTabContent::sessionStateChanged()
{
    // Reconciles the keyboard on session changes only for the selected tab in terminal mode,
    // mirroring the agent-change handler for assistant mode.
    if (m_environment.input && isSelected() && m_tab.mode() == ComposerMode::terminal)
        m_environment.input->reconcile(&m_tab, true, true);
    refresh();
}

void TerminalTabContent::modeChanged()
{
    // The panel is reconciled and the new mode's document followed before the suggestions and the
    // keyboard are handled, so refresh configures the right editor.
    m_workspace.reconcileAssistantPanel();
    follow(currentDocument());
    if (isSelected()) {
        m_workspace.refreshSuggestions();
        if (m_environment.input)
            m_environment.input->reconcile(&m_tab, false, false);
    }
    refresh();
}

double TerminalTabContent::composerHeight() const
{
    const ComposerSession &document = currentDocument();
    // The lower bound of the document's height range serves as one line. When a sizing object is
    // present, it maps the automatic height and that line to the final height.
    const double line = document.heightRange().lower;
    const double automatic = TabContentRules::automaticComposerHeight(document.measuredHeight(), line, m_tabHeight);
    return m_environment.sizing ? m_environment.sizing->height(automatic, line) : automatic;
}

void TerminalTabContent::showPasteNotice(const QString &text)
{
    // Cancelling first gives each notice the full two seconds. Two pastes one second apart keep
    // the second notice for two seconds after it.
    m_pasteNoticeTask.cancel();
    m_pasteNotice = text;
    m_status->setPasteNotice(m_pasteNotice);
    Announcer::announce(this, text);
    m_pasteNoticeTask.start(kPasteNoticeDuration, [this] {
        m_pasteNotice.reset();
        m_status->setPasteNotice(m_pasteNotice);
    });
}

void TerminalTabContent::placeContextChips()
{
    // A row made anew each time the bar turns to the assistant starts with
    // no preview and no sizes.
    const bool assistant = m_tabAlive && m_tab.mode() == ComposerMode::assistant;
    // Deleting the row on leaving assistant mode keeps no stale chips. The holder widget is hidden
    // whenever there is no row.
    if (assistant && !m_contextChips) {
        m_contextChips = new AssistantContextChips(m_workspace, m_tab, m_contextChipsPlace);
        m_contextChipsPlace->layout()->addWidget(m_contextChips);
    } else if (!assistant && m_contextChips) {
        delete m_contextChips;
        m_contextChips = nullptr;
    }
    m_contextChipsPlace->setVisible(m_contextChips != nullptr);
}

void TerminalTabContent::presentSheets()
{
    // A sheet is asked for when its flag is raised; it closes by clearing
    // the flag, and a flag raised again asks again.
    const AssistantSeams &seams = m_environment.assistant;
    const bool consent = m_tab.contextConsentPending();
    const bool signIn = m_tab.agentSignInPending();
    // std::exchange returns the previous asked flag, so a seam runs only when its flag rises.
    // Consent going from false to true asks once, repeated signals while it stays true ask
    // nothing, and true, false, then true again asks again.
    if (consent && !std::exchange(m_consentAsked, consent) && seams.askContextConsent)
        seams.askContextConsent(m_tab, this);
    if (signIn && !std::exchange(m_signInAsked, signIn) && seams.signInForAgent)
        seams.signInForAgent(m_tab, this);
    // The flags are recorded even when no seam is set, so a missing seam is not called later for
    // the same raise.
    m_consentAsked = consent;
    m_signInAsked = signIn;
}

void TerminalTabContent::announcePhase()
{
    const ConnectionPhase &phase = m_tab.session().connectionPhase();
    // Only these four phases are read out. Connecting and any other phase stay silent.
    const bool announces = std::holds_alternative<ConnectionPhase::AwaitingAnswer>(phase.value())
        || std::holds_alternative<ConnectionPhase::Connected>(phase.value())
        || std::holds_alternative<ConnectionPhase::WithoutIntegration>(phase.value())
        || std::holds_alternative<ConnectionPhase::Failed>(phase.value());
    if (!announces)
        return;
    // A phase without text stays silent even when it is one of the four.
    if (const std::optional<QString> text = phase.text())
        Announcer::announce(this, *text);
}

void TerminalTabContent::integrateShell()
{
    // An unset confirmation counts as a refusal, so nothing is enabled without an explicit yes.
    if (!confirmShellIntegration || !confirmShellIntegration(this))
        return;
    m_tab.session().enableShellIntegration();
    if (m_environment.input)
        m_environment.input->reconcile(&m_tab, true, false);
}

void TerminalTabContent::submit(bool now)
{
    // Applies the same rule as the send button's enabled state, so a key-bound submit cannot get
    // around it.
    if (!TabContentRules::canSubmit(m_tab))
        return;
    // now is true only from submitNow in assistant mode, and it goes straight to the assistant.
    // Otherwise the workspace submits its selected tab in that tab's own mode.
    if (now) {
        m_workspace.submitToAssistant(m_tab, true);
    } else if (TerminalTab *selected = m_workspace.selectedTab()) {
        m_workspace.submit(*selected, selected->mode());
    }
    if (m_environment.input)
        m_environment.input->reconcile(&m_tab, true, false);
}

void TerminalTabContent::attachImage(const ImageAttachment &image)
{
    // With 10 images already attached, the eleventh posts a warning and is dropped. The >= check
    // keeps the list at 10 or fewer.
    if (m_tab.images().size() >= std::size_t(kImageLimit)) {
        m_workspace.post(QStringLiteral("Envie no máximo %1 imagens por mensagem.").arg(kImageLimit),
                         Notice::Severity::warning, Notice::Source::input, m_tab.id());
        return;
    }
    std::vector<ImageAttachment> images = m_tab.images();
    images.push_back(image);
    // The vector is copied, extended and handed over whole, so the tab receives the complete new
    // list through setImages.
    m_tab.setImages(std::move(images));
}

void TerminalTabContent::configureComposer()
{
    TerminalTab &tab = m_tab;
    TerminalSession &session = tab.session();
    const bool terminal = tab.mode() == ComposerMode::terminal;
    InputCoordinator *input = m_environment.input;
    const QUuid tabID = tab.id();

    // The actions are rebuilt on every refresh. The terminal-only actions stay unset in assistant
    // mode, and submitNow and answerCommand stay unset in terminal mode.
    ComposerActions actions;
    actions.submit = [this] { submit(false); };
    actions.acceptSuggestion = [this] { m_workspace.acceptSuggestion(); };
    actions.previousHistory = [this] {
        if (m_tab.mode() == ComposerMode::terminal)
            m_workspace.previousHistory();
    };
    actions.nextHistory = [this] {
        if (m_tab.mode() == ComposerMode::terminal)
            m_workspace.nextHistory();
    };
    actions.attachImage = [this](const ImageAttachment &image) { attachImage(image); };
    actions.reportError = [this](const QString &text) {
        m_workspace.post(text, Notice::Severity::warning, Notice::Source::input, m_tab.id());
    };
    actions.userMouseDown = [input, tabID] {
        if (input)
            input->composerClicked(tabID);
    };
    actions.didMount = [input, tabID] {
        if (input)
            input->surfaceDidMount(tabID);
    };
    if (terminal) {
        actions.sendControl = [this, input](std::uint8_t byte) {
            const bool sent = m_tab.session().sendComposerControl(char(byte));
            // Ctrl+R opens the shell's own search: the keys follow it.
            if (sent && byte == 0x12 && input)
                input->focusTerminal(m_tab);
            return sent;
        };
        actions.interrupt = [this] { m_tab.interrupt(); };
        actions.sendEOF = [this] { m_tab.session().sendEOF(); };
        actions.pasteImageToTerminal = [this] { m_tab.session().sendImagePaste(); };
    } else {
        actions.submitNow = [this] { submit(true); };
        actions.answerCommand = [this] { return m_workspace.answerAgentCommand(m_tab); };
    }

    ComposerSession &document = currentDocument();
    ComposerTextView &editor = ComposerTextView::of(document);
    editor.terminalSelection = [&session] { return session.selectedText(); };

    NativeComposer::Properties properties;
    properties.fontSize = session.fontSize();
    // The editor refuses input while a secret answer is pending or while the connection state
    // covers the bar.
    properties.acceptsInput = !TabContentRules::secretAnswer(tab) && !TabContentRules::showsConnectionState(tab);
    // The editor draws what follows the draft; the tracker matched the
    // draft by characters, so the command is given in the draft's spelling.
    const QString remainder = terminal ? tab.suggestion() : QString();
    // A draft "git ch" with the suggestion "eckout" gives "git checkout". An empty suggestion, or
    // assistant mode, gives no suggested command.
    properties.suggestedCommand = remainder.isEmpty() ? QString() : tab.draft() + remainder;
    properties.arrowsBrowseHistory = terminal;
    m_composer->configure(document, properties, actions);
}

void TerminalTabContent::refresh()
{
    // Does nothing until build has created the bottom bar, because the rest reads widgets that
    // build makes.
    if (!m_bottom)
        return;
    TerminalTab &tab = m_tab;
    const bool assistant = tab.mode() == ComposerMode::assistant;
    const bool hasComposer = TabContentRules::typingLayerHasComposer(tab);
    const bool connection = TabContentRules::showsConnectionState(tab);
    const bool secret = TabContentRules::secretAnswer(tab);
    const bool turn = TabContentRules::turnActive(tab);

    m_bottom->setLayer(TabContentRules::bottomLayer(tab));
    // The editor is in the bar before the bar shows: showing it is what
    // tells the keyboard owner that the editor can take the focus.
    if (hasComposer) {
        configureComposer();
        const ComposerSession &document = currentDocument();
        const double height = composerHeight();
        // Rounded up so a fractional height does not clip the last line, for example 180.4 becomes
        // 181.
        m_composer->setFixedHeight(int(std::ceil(height)));
        if (m_handle) {
            const double line = document.heightRange().lower;
            // The handle gets the current height and the one-line height, passed as both of its
            // last two values.
            m_handle->setMetrics(height, line, line);
        }
    }
    if (m_handle)
        m_handle->setVisible(hasComposer);
    // The plain divider shows when there is no editor, or when there is no handle to sit above it.
    m_handleDivider->setVisible(!hasComposer || !m_handle);
    m_inputArea->setVisible(hasComposer);
    m_accentEdge->setVisible(assistant);
    placeContextChips();
    m_status->setOffersIntegration(TabContentRules::offersIntegration(tab, m_profile));

    // Over the bar: the connection while it is made, else the placeholder.
    const ThemeTokens theme = tokens();
    QString overlay;
    QColor overlayColor = toQColor(theme.textSecondary);
    if (connection) {
        const ConnectionPhase &phase = tab.session().connectionPhase();
        // The phase's own text wins. Without one, the overlay gives the reason the program holds
        // the keyboard.
        overlay = phase.text().value_or(
            ProgramReason::make(tab.keyboardInTerminalForAgent(), tab.session().inputMode()).text);
    } else if (const auto placeholder = TabContentRules::placeholder(tab, m_workspace)) {
        overlay = placeholder->text;
        if (placeholder->accent)
            overlayColor = toQColor(theme.accent);
    }
    m_placeholder->setText(overlay);
    m_placeholder->setVisible(!overlay.isEmpty());
    QFont font = m_placeholder->font();
    font.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    font = TextSize::sized(font, tab.session().fontSize());
    m_placeholder->setFont(font);
    m_placeholder->adjustSize();
    setTextColor(m_placeholder, overlayColor);
    // The editor hides while the connection overlay shows, so the overlay is the bar's only
    // content.
    if (QWidget *editor = m_composer->hosted())
        editor->setVisible(!connection);
    // A draft waiting while the terminal asks for a secret answer is dimmed.
    const bool dim = secret && !tab.draftIsEmpty();
    // The effect is installed or removed only when the dim state flips, so repeated refreshes
    // create no new effects.
    if (dim != (m_composer->graphicsEffect() != nullptr)) {
        if (dim) {
            auto *effect = new QGraphicsOpacityEffect(m_composer);
            effect->setOpacity(0.4);
            m_composer->setGraphicsEffect(effect);
        } else {
            m_composer->setGraphicsEffect(nullptr);
        }
    }

    const bool agentLine = ComposerHints::showsAgentLine(tab.mode(), m_workspace.agentWorksInline(tab),
                                                          m_workspace.showAssistant());
    m_agentLine->setVisible(agentLine && m_agentLine->shownRow().has_value());
    // The tab's answer blocker is mapped back to the workspace's enum for the hint.
    const QString hint = ComposerHints::hint(assistant, DestinationBinding::writesToAgent(m_workspace, tab), turn,
                                             TabContentRules::agentCommandRunning(tab),
                                             TabContentRules::answerBlocker(tab)
                                                 ? std::optional(TabContentRules::answerBlocker(tab)
                                                                         == TabContentRules::AnswerBlocker::secretPrompt
                                                                     ? Workspace::AgentAnswerBlocker::secretAnswer
                                                                     : Workspace::AgentAnswerBlocker::multipleLines)
                                                 : std::nullopt,
                                             m_environment.keys);
    const QString queue = ComposerHints::queueNote(agentLine, qsizetype(tab.queuedAssistantMessages().size()));
    m_hint->setFullText(ComposerHints::hintLine(connection, queue, hint));
    setTextColor(m_hint, toQColor(theme.textSecondary));
    m_send->setText(ComposerHints::sendButtonTitle(tab.mode()));
    m_send->setToolTip(ComposerHints::sendButtonHelp(turn));
    // The button is enabled from the same rule that submit checks.
    m_send->setEnabled(TabContentRules::canSubmit(tab));
    refreshAssistantPieces(agentLine, connection);
}

void TerminalTabContent::restyle()
{
    const ThemeTokens theme = tokens();
    const auto fill = [](QWidget *widget, const QColor &color) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, color);
        widget->setPalette(palette);
    };
    // Every child named "divider", including those in the typing and program layers, gets the
    // separator colour.
    m_bottom->setTokens(theme);
    fill(m_inputArea, toQColor(theme.surface));
    fill(m_accentEdge, toQColor(theme.accent));
    for (QWidget *line : findChildren<QWidget *>(QStringLiteral("divider")))
        fill(line, toQColor(theme.separator));
    // The overlay and hint colours are set in refresh from the theme tokens, so a new theme needs
    // a refresh.
    refresh();
}

} // namespace ovix
