/*
 * Maps each error kind to the Portuguese text shown to the user; only the Server kind puts a
 * number, its HTTP status, into the text.
 */
#include "Account/AccountError.h"

namespace ovix {

QString AccountError::description() const
{
    switch (m_kind) {
    // server(503) gives a text ending in "HTTP 503.".
    case Kind::Server: return QStringLiteral("O servidor respondeu HTTP %1.").arg(m_status);
    case Kind::InvalidCredentials: return QStringLiteral("E-mail ou senha incorretos.");
    case Kind::EmailNotConfirmed: return QStringLiteral("Confirme seu e-mail antes de entrar.");
    case Kind::Offline: return QStringLiteral("Sem conexão com o servidor.");
    case Kind::SessionExpired: return QStringLiteral("Sua sessão expirou. Entre de novo.");
    case Kind::RateLimited: return QStringLiteral("Muitas tentativas. Aguarde um minuto.");
    case Kind::NotConfigured: return QStringLiteral("A conta do OVIX não está configurada neste build.");
    case Kind::Cancelled: return QStringLiteral("Operação cancelada.");
    }
    // Reached only for a value outside the listed kinds, and then gives empty text.
    return {};
}

} // namespace ovix
