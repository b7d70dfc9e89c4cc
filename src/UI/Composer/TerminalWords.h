#pragma once

#include <QString>

// Fixed texts about the shell's integration and the keyboard's owner that
// several views of the tab show.
namespace ovix::TerminalWords {

// The menu path of the tools menu's integration item.
inline const QString integrateShellPath = QStringLiteral("Ferramentas › Integrar shell…");

inline const QString focusTerminalLabel = QStringLiteral("Passar o teclado ao terminal");
inline const QString focusTerminalHelp =
    QStringLiteral("Passar o teclado ao programa em execução (vim, Claude Code, programas de tela cheia)");
inline const QString integrateShellDialogTitle = QStringLiteral("Integrar shell nesta sessão?");
inline const QString integrationUnavailable = QStringLiteral("Sem integração · ") + integrateShellPath;
inline const QString integrationNotConfirmed = QStringLiteral("Integração remota não confirmada · ") + integrateShellPath;

} // namespace ovix::TerminalWords
