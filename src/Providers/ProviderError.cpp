#include "Providers/ProviderError.h"

namespace ovix {

QString ProviderError::description() const
{
    if (const auto *failure = std::get_if<AssistantFailure>(&m_payload))
        return failure->errorDescription();
    return QStringLiteral("O provedor devolveu dados que não são JSON válido.");
}

} // namespace ovix
