/*
 * Keeps one session in the secret store through the replaceable Backend. load decodes the item,
 * save writes the session's JSON and remove deletes it; each turns a failing status into an
 * AccountKeychainError carrying its numeric code. NotFound counts as no session on load and as
 * done on remove, so removing twice succeeds.
 */
#include "Account/AccountKeychainStore.h"

#include "Support/Log.h"

namespace ovix {

namespace {

void logUndecodableSession()
{
    qCWarning(lcAccount, "saved session could not be decoded; deleting it");
}

} // namespace

QString AccountKeychainError::description() const
{
    return QStringLiteral("Não foi possível acessar o chaveiro do sistema (%1). Desbloqueie sua sessão e tente novamente.")
        .arg(status);
}

AccountKeychainStore::Backend AccountKeychainStore::Backend::system()
{
    // Captured by value into each lambda, so the Backend stays usable after this function returns.
    const SecretStore store(QString::fromLatin1(kService));
    return Backend{
        [store](QString account) { return store.read(std::move(account)); },
        [store](QString account, QByteArray data) { return store.write(std::move(account), std::move(data)); },
        [store](QString account) { return store.remove(std::move(account)); },
    };
}

QCoro::Task<AccountKeychainResult<std::optional<AccountSession>>> AccountKeychainStore::load()
{
    // A missing item means no session, not an error; any other failing status is passed up with
    // its code.
    const SecretRead read = co_await m_backend.read(QString::fromLatin1(kAccount));
    if (read.status == SecretStatus::NotFound)
        co_return std::optional<AccountSession>();
    if (read.status != SecretStatus::Success)
        co_return Unexpected(AccountKeychainError{statusCode(read.status)});
    auto session = AccountSession::fromJson(read.data);
    if (session)
        co_return std::optional<AccountSession>(*session);
    // Undecodable data is deleted so that the next load finds nothing. If the delete fails, its
    // status is reported instead of the decode error.
    logUndecodableSession();
    const SecretStatus removed = co_await m_backend.remove(QString::fromLatin1(kAccount));
    if (removed != SecretStatus::Success && removed != SecretStatus::NotFound)
        co_return Unexpected(AccountKeychainError{statusCode(removed)});
    co_return std::optional<AccountSession>();
}

QCoro::Task<AccountKeychainResult<void>> AccountKeychainStore::save(AccountSession session)
{
    // Any status but Success fails the save, so the caller learns whether the session was stored.
    const SecretStatus written = co_await m_backend.write(QString::fromLatin1(kAccount), session.toJson());
    if (written != SecretStatus::Success)
        co_return Unexpected(AccountKeychainError{statusCode(written)});
    co_return {};
}

QCoro::Task<AccountKeychainResult<void>> AccountKeychainStore::remove()
{
    const SecretStatus removed = co_await m_backend.remove(QString::fromLatin1(kAccount));
    if (removed != SecretStatus::Success && removed != SecretStatus::NotFound)
        co_return Unexpected(AccountKeychainError{statusCode(removed)});
    co_return {};
}

} // namespace ovix
