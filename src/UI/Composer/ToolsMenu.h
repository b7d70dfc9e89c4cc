#pragma once

#include "UI/Composer/ThemedView.h"

#include <QPointer>
#include <QString>
#include <QToolButton>

#include <functional>

class QAction;
class QMenu;

namespace ovix {

class TerminalSession;
class TerminalTab;
class Workspace;

// The tools menu "Ferramentas": start Claude Code or Codex at the prompt,
// or integrate the shell by hand. The two tools are offered only at the
// prompt, the integration only when the session can take it. A borderless
// button whose label turns into its icon in the compact bar. Main thread.
class ToolsMenu final : public QToolButton
{
    Q_OBJECT

public:
    // The command names of the tools, in menu order.
    static inline const QString claude = QStringLiteral("claude");
    static inline const QString codex = QStringLiteral("codex");

    explicit ToolsMenu(TerminalSession &session, QWidget *parent = nullptr);

    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    QMenu *toolsMenu() const { return m_menu; }
    QAction *claudeAction() const { return m_claude; }
    QAction *codexAction() const { return m_codex; }
    QAction *integrateAction() const { return m_integrate; }
    // Enables the items for the session's state now; the menu also does it
    // before it opens.
    void refresh();

    // What the items do: start a tool by its command name; integrate.
    std::function<void(const QString &)> launch;
    std::function<void()> integrateShell;

protected:
    void changeEvent(QEvent *event) override;

private:
    void relabel();

    QPointer<TerminalSession> m_session;
    QMenu *m_menu;
    QAction *m_claude;
    QAction *m_codex;
    QAction *m_integrate;
    bool m_compact = false;
};

// The tab's actions behind the tools menu and the status line's offer.
namespace TabTools {

// Starts a tool in the tab: the bar goes to the terminal first, the
// workspace types the tool's name at the prompt, and `reconcile` lets the
// keyboard follow the program that now runs.
void launch(Workspace &workspace, TerminalTab &tab, const QString &tool, const std::function<void()> &reconcile);
// Integrates the shell now when the agent is on; otherwise asks first
// (`confirm`), and the confirmation's own button integrates.
void integrateShell(TerminalTab &tab, const std::function<void()> &confirm, const std::function<void()> &reconcile);

} // namespace TabTools

} // namespace ovix
