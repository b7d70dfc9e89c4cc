#pragma once

#include "Account/AccountError.h"
#include "Account/AccountSession.h"
#include "Support/Cancellation.h"
#include "Support/Result.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace ovix {

using AccountResult = Expected<AccountSession, AccountError>;

// What the account store needs of the backend. Each call is one request,
// sent once; cancelling the token ends it with AccountError::cancelled().
// Called and resumed on the main thread.
class AccountAPIProtocol
{
public:
    virtual ~AccountAPIProtocol() = default;

    virtual QCoro::Task<AccountResult> signIn(QString email, QString password, CancellationToken cancel) = 0;
    virtual QCoro::Task<AccountResult> refresh(QString refreshToken, CancellationToken cancel) = 0;
    // Never fails: the outcome is only logged.
    virtual QCoro::Task<> signOut(QString accessToken) = 0;
    // Whether a backend is known at all; without one every request fails
    // with AccountError::notConfigured().
    virtual bool isConfigured() const { return true; }
};

} // namespace ovix
