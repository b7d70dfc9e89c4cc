/*
 * Lays out the status line: the session message, a paste notice, reconnect and restart buttons,
 * the shell-integration button and the profile name. refresh() runs on each of seven session
 * signals. It hands the session's phase, running state, fallback text and whether it sits at its
 * prompt to SessionStatusMessage. It also recomputes which ended-session buttons show and the
 * profile name through StatusLineText. The paste notice and the integration button are set only by
 * their setters, and refresh() leaves them alone.
 */
#include "UI/Composer/StatusLine.h"

#include "Terminal/TerminalSession.h"
#include "UI/Composer/ComposerSymbols.h"
#include "UI/Composer/ElidedLabel.h"
#include "UI/Composer/SessionStatusMessage.h"
#include "UI/ThemeScope.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ovix {

namespace {

constexpr qreal kStatusFontSize = 12;

QPushButton *statusButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    // Tab focus lets the keyboard reach the buttons while a click does not take focus; each starts
    // hidden until refresh() or a setter shows it.
    button->setFocusPolicy(Qt::TabFocus);
    button->setVisible(false);
    return button;
}

} // namespace

StatusLine::StatusLine(Workspace &workspace, TerminalTab &tab, const std::optional<Profile> &profile,
                       const ComposerKeyLabels &keys, QWidget *parent)
    : ThemedView(parent), m_workspace(workspace), m_tab(&tab), m_profile(profile), m_keys(keys),
      m_message(new SessionStatusMessage(this)), m_noticeSymbol(new SymbolView(ComposerSymbol::photo, 12, this)),
      m_notice(new QLabel(this)), m_integrate(statusButton(QStringLiteral("Integrar shell…"), this)),
      m_profileName(new ElidedLabel(Qt::ElideRight, this))
{
    setTextSize(this, kStatusFontSize);
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(8);
    row->addWidget(m_message, 1);
    row->addSpacing(8);
    m_notice->setTextFormat(Qt::PlainText);
    m_noticeSymbol->setVisible(false);
    m_notice->setVisible(false);
    row->addWidget(m_noticeSymbol);
    row->addWidget(m_notice);
    // Both buttons call restartSession; only the title and the help text with its key labels
    // differ.
    for (const EndedAction action : {EndedAction::reconnect, EndedAction::restart}) {
        QPushButton *button = statusButton(StatusLineText::title(action), this);
        button->setToolTip(StatusLineText::help(action, m_keys));
        connect(button, &QPushButton::clicked, this, [this] {
            // m_tab is a QPointer, so a click after the tab is gone does nothing.
            if (m_tab)
                m_workspace.restartSession(m_tab);
        });
        m_endedButtons[action] = button;
        row->addWidget(button);
    }
    connect(m_integrate, &QPushButton::clicked, this, [this] {
        if (integrateShell)
            integrateShell();
    });
    row->addWidget(m_integrate);
    row->addWidget(m_profileName);

    TerminalSession &session = tab.session();
    // Retrying goes to the session of the tab, if the tab still exists.
    m_message->retry = [this] {
        if (m_tab)
            m_tab->session().retryConnection();
    };
    // The loop connects each member-function signal in turn to the same refresh.
    for (auto signal : {&TerminalSession::connectionPhaseChanged, &TerminalSession::isRunningChanged,
                        &TerminalSession::exitCodeChanged, &TerminalSession::presentationChanged,
                        &TerminalSession::transientNoticeChanged, &TerminalSession::integrationStatusChanged,
                        &TerminalSession::inputModeChanged})
        connect(&session, signal, this, &StatusLine::refresh);
    // The first refresh sets the message, buttons and profile name before any signal.
    refresh();
}

void StatusLine::setProfile(const std::optional<Profile> &profile)
{
    m_profile = profile;
    refresh();
}

void StatusLine::setPasteNotice(const std::optional<QString> &notice)
{
    // No notice clears the text and hides both the label and its symbol.
    m_notice->setText(notice.value_or(QString()));
    m_notice->setVisible(notice.has_value());
    m_noticeSymbol->setVisible(notice.has_value());
}

void StatusLine::setOffersIntegration(bool offers)
{
    m_integrate->setVisible(offers);
}

QPushButton *StatusLine::endedButton(EndedAction action) const
{
    // Both actions are inserted in the constructor, so either one has a button here.
    return m_endedButtons.at(action);
}

void StatusLine::refresh()
{
    if (!m_tab)
        return;
    const TerminalSession &session = m_tab->session();
    // Retry is allowed only while the session's presentation is the prompt.
    m_message->setInputs({session.connectionPhase(), session.isRunning(), StatusLineText::fallback(session),
                          session.presentation() == TerminalPresentation::prompt});
    m_endedActions = StatusLineText::endedActions(session.canRestart(), m_profile);
    // A button shows exactly when its action is among the ended actions just computed.
    for (const auto &[action, button] : m_endedButtons)
        button->setVisible(m_endedActions.contains(action));
    m_profileName->setFullText(StatusLineText::profileName(m_profile));
}

void StatusLine::restyle()
{
    const QColor secondary = toQColor(tokens().textSecondary);
    setTextColor(this, secondary);
    // The notice symbol is recoloured here because a theme change leaves it with its old colour
    // otherwise.
    m_noticeSymbol->set(ComposerSymbol::photo, 12, secondary);
}

} // namespace ovix
