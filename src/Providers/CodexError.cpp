/*
 * Maps each kind of Codex error to the text the user sees and reads what a refusal message says
 * about its cause. Both helpers work only on what the error holds and keep no state of their own.
 */
#include "Providers/CodexError.h"

namespace ovix {

const AssistantFailure *CodexError::failure() const
{
    // The pointer points into m_payload, so it stays valid only while this error lives and is not
    // assigned over. Every other payload kind gives null.
    const ProviderError *error = std::get_if<ProviderError>(&m_payload);
    return error ? error->failure() : nullptr;
}

CodexRejected::Cause CodexRejected::causeOf(const QString &message)
{
    // The program's words for its credential store: the keyring library's
    // own ("Platform secure storage failure", "Couldn't access platform
    // secure storage") and the Secret Service's.
    static const QLatin1StringView needles[] = {
        QLatin1StringView("keyring"), QLatin1StringView("keychain"), QLatin1StringView("secure storage"),
        QLatin1StringView("secret service"), QLatin1StringView("org.freedesktop.secrets"),
    };
    // A case-insensitive substring match where the first hit wins. For example, "Couldn't access
    // platform secure storage" matches "secure storage" and gives keyringUnavailable. A message
    // that matches none of these is other.
    for (const QLatin1StringView needle : needles) {
        if (message.contains(needle, Qt::CaseInsensitive))
            return Cause::keyringUnavailable;
    }
    return Cause::other;
}

QString CodexError::description() const
{
    struct Describe {
        QString operator()(const ProviderError &error) const { return error.description(); }
        QString operator()(const CodexPipeFailure &failure) const { return failure.description(); }
        QString operator()(const CodexRejected &rejected) const
        {
            if (rejected.cause == CodexRejected::Cause::keyringUnavailable)
                return QStringLiteral("O Codex não conseguiu acessar o chaveiro do sistema: ele está indisponível "
                                      "ou bloqueado. Desbloqueie ou inicie o chaveiro do sistema e tente novamente.");
            return QStringLiteral("O Codex recusou a solicitação. Confira a versão do CLI, a conta e o modelo "
                                  "selecionado.");
        }
        QString operator()(const CodexOffline &) const { return QStringLiteral("Sem conexão com o ChatGPT."); }
        QString operator()(const CodexCancelled &) const { return QStringLiteral("Operação cancelada."); }
        QString operator()(const CodexSystemFailure &failure) const { return failure.description; }
    };
    // std::visit needs an overload for every alternative of Payload, so a new alternative that is
    // not added to Describe breaks the build instead of falling through silently.
    return std::visit(Describe{}, m_payload);
}

} // namespace ovix
