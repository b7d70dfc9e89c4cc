#pragma once

#include "Account/AccountSession.h"
#include "Support/Result.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

namespace ovix {

// A failure of the secret store, by its status (see SecretStatus).
struct AccountKeychainError {
    std::int32_t status = 0;

    QString description() const;

    friend bool operator==(const AccountKeychainError &, const AccountKeychainError &) = default;
};

template <class T>
using AccountKeychainResult = Expected<T, AccountKeychainError>;

// Where the account store keeps the session between runs. Asynchronous:
// each operation is started and resumed on the main thread.
class AccountTokenStoring
{
public:
    virtual ~AccountTokenStoring() = default;

    // The stored session; none when nothing usable is stored.
    virtual QCoro::Task<AccountKeychainResult<std::optional<AccountSession>>> load() = 0;
    // Replaces whatever is stored.
    virtual QCoro::Task<AccountKeychainResult<void>> save(AccountSession session) = 0;
    // Removing an absent session is success.
    virtual QCoro::Task<AccountKeychainResult<void>> remove() = 0;
};

} // namespace ovix
