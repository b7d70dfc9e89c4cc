/*
 * Chooses the user-facing text for each alternative of a provider error.
 */
#include "Providers/ProviderError.h"

namespace ovix {

namespace {

QString transportText(TransportFailure::Kind kind)
{
    switch (kind) {
    case TransportFailure::Kind::NoConnection: return QStringLiteral("Sem conexão com o provedor.");
    case TransportFailure::Kind::HostNotFound: return QStringLiteral("Não foi possível encontrar o provedor.");
    case TransportFailure::Kind::TimedOut: return QStringLiteral("O provedor não respondeu a tempo.");
    case TransportFailure::Kind::SecureConnection: return QStringLiteral("A conexão segura com o provedor falhou.");
    // Other falls through to the generic text after the switch.
    case TransportFailure::Kind::Other: break;
    }
    return QStringLiteral("A conexão com o provedor falhou.");
}

} // namespace

QString ProviderError::description() const
{
    if (const auto *failure = std::get_if<AssistantFailure>(&m_payload))
        return failure->errorDescription();
    if (const auto *transport = std::get_if<TransportFailure>(&m_payload))
        return transportText(transport->kind);
    if (std::holds_alternative<ProviderCancelled>(m_payload))
        return QStringLiteral("Cancelado.");
    // Only JsonReadFailure is left here; its detail stays out of the shown text.
    return QStringLiteral("O provedor devolveu dados que não são JSON válido.");
}

} // namespace ovix
