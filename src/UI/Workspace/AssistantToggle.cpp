/*
 * Makes a checkable symbol button whose checked state mirrors the workspace's assistant
 * visibility. A click sends the toggle action to the workspace. The workspace's
 * showAssistantChanged signal drives follow(), which sets the check and the spoken on/off
 * description. Colours come from the nearest theme scope. The button looks that scope up again on
 * each parent change or show, so restyle() runs whenever the scope's tokens change.
 */
#include "UI/Workspace/AssistantToggle.h"

#include "UI/ThemeScope.h"
#include "Workspace/AssistantPanelPolicy.h"
#include "Workspace/Workspace.h"

#include <QEvent>

namespace ovix {

AssistantToggle::AssistantToggle(Workspace &workspace, QWidget *parent)
    : SymbolButton(WorkspaceSymbol::sparkles, QSize(kSide, kSide), kSymbolSide, parent), m_workspace(workspace)
{
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Mostrar ou ocultar o Assistente"));
    // Empty text gives the plain tool tip with no shortcut suffix.
    setShortcutText(QString());
    connect(this, &QAbstractButton::clicked, this,
            [this] { m_workspace.perform(AssistantPanelAction::toggleVisibility); });
    connect(&m_workspace, &Workspace::showAssistantChanged, this, &AssistantToggle::follow);
    // Syncs the check from the workspace before the first paint, since the constructor sees no
    // showAssistantChanged signal.
    follow();
    restyle();
}

void AssistantToggle::setShortcutText(const QString &text)
{
    QString help = QStringLiteral("Mostrar ou ocultar o Assistente");
    if (!text.isEmpty())
        help += QStringLiteral(" · ") + text;
    setToolTip(help);
}

void AssistantToggle::follow()
{
    const bool shown = m_workspace.showAssistant();
    setChecked(shown);
    setAccessibleDescription(shown ? QStringLiteral("ligado") : QStringLiteral("desligado"));
}

bool AssistantToggle::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        followScope();
    return SymbolButton::event(event);
}

void AssistantToggle::followScope()
{
    // Dropping the old connection first means that a button moved to another scope no longer
    // restyles on the old scope's changes.
    QObject::disconnect(m_scopeConnection);
    if (ThemeScope *scope = ThemeScope::find(this))
        m_scopeConnection = connect(scope, &ThemeScope::tokensChanged, this, &AssistantToggle::restyle);
    // Restyles even when no scope is found, so the colours are read again on every reparent or
    // show.
    restyle();
}

void AssistantToggle::restyle()
{
    const ThemeTokens tokens = ThemeScope::tokensFor(this);
    setColors(toQColor(tokens.textPrimary), toQColor(tokens.surface), toQColor(tokens.surfaceSelected));
}

} // namespace ovix
