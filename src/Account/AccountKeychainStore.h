#pragma once

#include "Account/AccountTokenStoring.h"
#include "Platform/SecretStore.h"

#include <functional>

namespace ovix {

// The session in one item of the user's secret store: service
// "dev.ovix.terminal.account", account "session", the data being the
// session's stored JSON. A write replaces the item (or creates it). Data that
// does not decode is logged once and removed, so a damaged item never blocks
// a start.
//
// The store reaches the secret store only through `Backend`, which tests
// replace. Main thread only.
class AccountKeychainStore final : public AccountTokenStoring
{
public:
    static constexpr const char *kService = "dev.ovix.terminal.account";
    static constexpr const char *kAccount = "session";

    struct Backend {
        std::function<QCoro::Task<SecretRead>(QString account)> read;
        std::function<QCoro::Task<SecretStatus>(QString account, QByteArray data)> write;
        std::function<QCoro::Task<SecretStatus>(QString account)> remove;

        // The user's secret store, under kService.
        static Backend system();
    };

    explicit AccountKeychainStore(Backend backend = Backend::system()) : m_backend(std::move(backend)) {}

    QCoro::Task<AccountKeychainResult<std::optional<AccountSession>>> load() override;
    QCoro::Task<AccountKeychainResult<void>> save(AccountSession session) override;
    QCoro::Task<AccountKeychainResult<void>> remove() override;

private:
    Backend m_backend;
};

} // namespace ovix
