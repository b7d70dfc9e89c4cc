/*
 * Builds the three shared sign-in requests. Each is a function-local static, made on its first
 * call with a random id, so every later call returns the same object with the same id.
 */
#include "Account/AccountSignInRequest.h"

namespace ovix {

namespace {

AccountSignInRequest makeRequest(AccountSignInRequest::Purpose purpose, QString reason)
{
    // Each request draws its own id from `QUuid::createUuid`, so the three requests never compare
    // equal to one another.
    return AccountSignInRequest{QUuid::createUuid(), purpose, std::move(reason)};
}

} // namespace

const AccountSignInRequest &AccountSignInRequest::ovixAI()
{
    static const AccountSignInRequest request =
        makeRequest(Purpose::ovixAISetting, QStringLiteral("O OVIX AI funciona com a sua conta do OVIX. "
                                                           "Entre na sua conta para usar."));
    return request;
}

const AccountSignInRequest &AccountSignInRequest::agent()
{
    static const AccountSignInRequest request =
        makeRequest(Purpose::agent, QStringLiteral("O modo agente roda no OVIX AI, que funciona com a sua conta "
                                                   "do OVIX. Entre na sua conta para usar."));
    return request;
}

const AccountSignInRequest &AccountSignInRequest::expired()
{
    // The expired request uses `Purpose::error`, the same purpose a default-constructed request
    // has.
    static const AccountSignInRequest request =
        makeRequest(Purpose::error, QStringLiteral("Entre na sua conta para continuar usando o OVIX AI."));
    return request;
}

} // namespace ovix
