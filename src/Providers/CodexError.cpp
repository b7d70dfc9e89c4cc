#include "Providers/CodexError.h"

namespace ovix {

const AssistantFailure *CodexError::failure() const
{
    const ProviderError *error = std::get_if<ProviderError>(&m_payload);
    return error ? error->failure() : nullptr;
}

QString CodexError::description() const
{
    struct Describe {
        QString operator()(const ProviderError &error) const { return error.description(); }
        QString operator()(const CodexPipeFailure &failure) const { return failure.description(); }
        QString operator()(const CodexRejected &) const
        {
            return QStringLiteral("O Codex recusou a solicitação. Confira a versão do CLI, a conta e o modelo "
                                  "selecionado.");
        }
        QString operator()(const CodexCancelled &) const { return QStringLiteral("Operação cancelada."); }
        QString operator()(const CodexSystemFailure &failure) const { return failure.description; }
    };
    return std::visit(Describe{}, m_payload);
}

} // namespace ovix
