/*
 * A borderless tool button opens a menu with two tool-launch items and one shell-integration item.
 * Each item calls the public launch or integrateShell callback and does nothing while that
 * callback is unset. refresh enables the items from the session's presentation and integration
 * offer; it runs before the menu opens and on three session signals. relabel redraws the button on
 * palette or font change and when compact mode flips. TabTools holds the tab-level steps for
 * starting a tool, after putting the bar in terminal mode, and for integrating the shell or asking
 * for confirmation first.
 */
#include "UI/Composer/ToolsMenu.h"

#include "Terminal/TerminalSession.h"
#include "UI/Composer/AdaptiveLabel.h"
#include "UI/ThemeScope.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QEvent>
#include <QMenu>

namespace ovix {

ToolsMenu::ToolsMenu(TerminalSession &session, QWidget *parent)
    : QToolButton(parent), m_session(&session), m_menu(new QMenu(this))
{
    m_claude = m_menu->addAction(QStringLiteral("Iniciar Claude Code"));
    m_codex = m_menu->addAction(QStringLiteral("Iniciar Codex"));
    m_menu->addSeparator();
    m_integrate = m_menu->addAction(QStringLiteral("Integrar shell…"));
    connect(m_claude, &QAction::triggered, this, [this] {
        if (launch)
            launch(claude);
    });
    connect(m_codex, &QAction::triggered, this, [this] {
        if (launch)
            launch(codex);
    });
    connect(m_integrate, &QAction::triggered, this, [this] {
        if (integrateShell)
            integrateShell();
    });
    // Refreshing on aboutToShow as well as on the session's signals means the items match the
    // session at the moment the menu opens, even if some change was missed.
    connect(m_menu, &QMenu::aboutToShow, this, &ToolsMenu::refresh);
    connect(&session, &TerminalSession::presentationChanged, this, &ToolsMenu::refresh);
    connect(&session, &TerminalSession::isRunningChanged, this, &ToolsMenu::refresh);
    connect(&session, &TerminalSession::alternateScreenActiveChanged, this, &ToolsMenu::refresh);

    setMenu(m_menu);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("Claude Code, Codex e integração do shell"));
    // Both run once here so the button has a label and correct item states before any signal
    // arrives.
    relabel();
    refresh();
}

void ToolsMenu::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    relabel();
}

void ToolsMenu::refresh()
{
    // m_session is a QPointer, so once the session is destroyed every item ends up disabled.
    const bool atPrompt = m_session && m_session->presentation() == TerminalPresentation::prompt;
    m_claude->setEnabled(atPrompt);
    m_codex->setEnabled(atPrompt);
    m_integrate->setEnabled(m_session && m_session->canOfferShellIntegration());
}

void ToolsMenu::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        relabel();
}

void ToolsMenu::relabel()
{
    // The label is drawn in the palette's ButtonText colour, which is why changeEvent relabels on
    // PaletteChange.
    AdaptiveLabel{QStringLiteral("Ferramentas"), ComposerSymbol::codeBrackets, m_compact}.apply(
        this, palette().color(QPalette::ButtonText));
}

namespace TabTools {

void launch(Workspace &workspace, TerminalTab &tab, const QString &tool, const std::function<void()> &reconcile)
{
    // setMode is called only when the mode differs, so a tab already in terminal mode gets no
    // redundant mode change.
    if (tab.mode() != ComposerMode::terminal)
        tab.setMode(ComposerMode::terminal);
    workspace.launchTool(tool);
    if (reconcile)
        reconcile();
}

void integrateShell(TerminalTab &tab, const std::function<void()> &confirm, const std::function<void()> &reconcile)
{
    // With the agent off, only confirm runs and reconcile is skipped; the integration then has to
    // come from the confirmation's own path.
    if (!tab.agentEnabled()) {
        if (confirm)
            confirm();
        return;
    }
    tab.session().enableShellIntegration();
    if (reconcile)
        reconcile();
}

} // namespace TabTools

} // namespace ovix
