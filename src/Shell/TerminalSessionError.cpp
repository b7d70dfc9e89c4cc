/*
 * Maps each session refusal to the text shown for it, lists every refusal for callers that walk
 * them all, and turns a launch plan's failure kind into a refusal where one fits.
 */
#include "Shell/TerminalSessionError.h"

#include <array>

namespace ovix {

namespace {

// Holds each enumerator once, in declaration order; a value added to the enum must be added here
// too, or callers walking the list will miss it.
constexpr std::array kAllErrors{
    TerminalSessionError::notRunning,
    TerminalSessionError::notAtPrompt,
    TerminalSessionError::integrationInProgress,
    TerminalSessionError::invalidShell,
    TerminalSessionError::invalidSSHTarget,
    TerminalSessionError::remoteDisabledInTests,
    TerminalSessionError::invalidCommand,
    TerminalSessionError::oversizedCommand,
};

} // namespace

std::span<const TerminalSessionError> allTerminalSessionErrors()
{
    return kAllErrors;
}

QString errorDescription(TerminalSessionError error)
{
    switch (error) {
    case TerminalSessionError::notRunning:
        return QStringLiteral("A sessão de terminal está encerrada.");
    case TerminalSessionError::notAtPrompt:
        return QStringLiteral("Aguarde o prompt integrado ou use o teclado diretamente no terminal. "
                              "Em SSH, ative a integração quando estiver no prompt remoto.");
    case TerminalSessionError::integrationInProgress:
        return QStringLiteral("Integrando o shell remoto; envie de novo em instantes.");
    case TerminalSessionError::invalidShell:
        return QStringLiteral("O shell configurado não é um executável acessível.");
    case TerminalSessionError::invalidSSHTarget:
        return QStringLiteral("Informe um alias SSH ou usuário@host, sem opções ou espaços.");
    case TerminalSessionError::remoteDisabledInTests:
        return QStringLiteral("Conexões SSH estão desativadas em OVIX_TEST_MODE.");
    case TerminalSessionError::invalidCommand:
        return QStringLiteral("O comando contém caracteres de controle que não podem ser enviados pelo editor.");
    case TerminalSessionError::oversizedCommand:
        return QStringLiteral("O comando excede o limite de 64 KiB do editor.");
    }
    // Reached only for a number outside the enum, such as a cast value; it yields an empty text.
    return {};
}

std::optional<TerminalSessionError> terminalSessionError(LaunchError::Kind kind)
{
    switch (kind) {
    case LaunchError::Kind::InvalidShell:
        return TerminalSessionError::invalidShell;
    case LaunchError::Kind::InvalidSSHTarget:
        return TerminalSessionError::invalidSSHTarget;
    case LaunchError::Kind::RemoteDisabledInTests:
        return TerminalSessionError::remoteDisabledInTests;
    // A file system failure has no refusal of its own, since the caller shows the system's text
    // instead, so it falls through to none.
    case LaunchError::Kind::FileSystem:
        break;
    }
    return std::nullopt;
}

QString startFailureText(const QString &reason)
{
    // The reason is appended as given after the fixed prefix.
    return QStringLiteral("Falha ao iniciar: ") + reason;
}

} // namespace ovix
