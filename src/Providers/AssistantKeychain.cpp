/*
 * Reads, checks and writes the API key of each provider in the secret store, using one account per
 * provider named by its raw value. Each operation awaits the store and maps its status to a
 * result. NotFound becomes an empty answer or absence. Any other status that is not a success
 * becomes a failure that carries only the status code, never the key.
 */
#include "Providers/AssistantKeychain.h"

#include "Shell/ShellText.h"

namespace ovix {

// The text shows only the numeric status from statusCode, so nothing of the secret itself can
// reach the message.
AssistantFailure AssistantKeychain::failure(SecretStatus status)
{
    return AssistantFailure::message(QStringLiteral("Não foi possível acessar o chaveiro do sistema (")
                                     + QString::number(statusCode(status))
                                     + QStringLiteral("). Desbloqueie sua sessão e tente novamente."));
}

QCoro::Task<Expected<std::optional<QString>, AssistantFailure>> AssistantKeychain::read(AssistantProvider provider) const
{
    QString account = rawValue(provider);
    const SecretRead found = co_await m_store.read(std::move(account));
    if (found.status == SecretStatus::NotFound)
        co_return std::optional<QString>();
    if (found.status != SecretStatus::Success)
        co_return Unexpected(failure(found.status));
    // Stored bytes that are not valid UTF-8 are refused rather than decoded lossily; the failure
    // then carries the Success status code.
    if (!shelltext::isValidUtf8(found.data))
        co_return Unexpected(failure(SecretStatus::Success));
    co_return std::optional(QString::fromUtf8(found.data));
}

QCoro::Task<Expected<AssistantKeychain::Presence, AssistantFailure>> AssistantKeychain::contains(AssistantProvider provider) const
{
    QString account = rawValue(provider);
    const SecretStatus status = co_await m_store.contains(std::move(account));
    if (status == SecretStatus::Success)
        co_return Presence::stored;
    if (status == SecretStatus::NotFound)
        co_return Presence::absent;
    co_return Unexpected(failure(status));
}

QCoro::Task<Expected<void, AssistantFailure>> AssistantKeychain::save(QString key, AssistantProvider provider) const
{
    // Only openAI and anthropic fall through to storing. The other two providers are refused
    // before the store is touched, so an existing item stays as it is.
    switch (provider) {
    case AssistantProvider::chatGPT:
        co_return Unexpected(AssistantFailure::message(QStringLiteral("Use Entrar com ChatGPT para este provedor.")));
    case AssistantProvider::ovixAI:
        co_return Unexpected(AssistantFailure::message(QStringLiteral("O OVIX AI usa a sua conta, sem API key.")));
    case AssistantProvider::openAI:
    case AssistantProvider::anthropic:
        break;
    }
    const QString trimmed = key.trimmed();
    QString account = rawValue(provider);
    // A blank key means delete. NotFound counts as success, so clearing a provider that never had
    // a key still succeeds.
    if (trimmed.isEmpty()) {
        const SecretStatus removed = co_await m_store.remove(std::move(account));
        if (removed != SecretStatus::Success && removed != SecretStatus::NotFound)
            co_return Unexpected(failure(removed));
        co_return Expected<void, AssistantFailure>();
    }
    // This is checked after trimming, so only line breaks inside the key are refused; the ones
    // around it were already removed.
    if (trimmed.contains(QLatin1Char('\n')) || trimmed.contains(QLatin1Char('\r')))
        co_return Unexpected(AssistantFailure::message(QStringLiteral("A chave não pode conter quebras de linha.")));
    // One write replaces the item: the secret store has no access classes to
    // keep from the first write.
    QByteArray data = trimmed.toUtf8();
    const SecretStatus written = co_await m_store.write(std::move(account), std::move(data));
    if (written != SecretStatus::Success)
        co_return Unexpected(failure(written));
    co_return Expected<void, AssistantFailure>();
}

} // namespace ovix
