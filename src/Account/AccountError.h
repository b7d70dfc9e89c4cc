#pragma once

#include <QString>

namespace ovix {

// Why an account request or the account store failed, with the text shown
// to the user. `Cancelled` is the caller's own cancellation, never a failure
// of the backend; the store turns it into the signed-out state.
class AccountError
{
public:
    enum class Kind {
        Server,
        InvalidCredentials,
        EmailNotConfirmed,
        Offline,
        SessionExpired,
        RateLimited,
        NotConfigured,
        Cancelled,
    };

    static AccountError server(int status) { return AccountError(Kind::Server, status); }
    static AccountError invalidCredentials() { return AccountError(Kind::InvalidCredentials); }
    static AccountError emailNotConfirmed() { return AccountError(Kind::EmailNotConfirmed); }
    static AccountError offline() { return AccountError(Kind::Offline); }
    static AccountError sessionExpired() { return AccountError(Kind::SessionExpired); }
    static AccountError rateLimited() { return AccountError(Kind::RateLimited); }
    static AccountError notConfigured() { return AccountError(Kind::NotConfigured); }
    static AccountError cancelled() { return AccountError(Kind::Cancelled); }

    Kind kind() const { return m_kind; }
    // The HTTP status of a `Server` error; 0 for every other kind.
    int status() const { return m_status; }
    bool isCancellation() const { return m_kind == Kind::Cancelled; }

    QString description() const;

    friend bool operator==(const AccountError &, const AccountError &) = default;

private:
    explicit AccountError(Kind kind, int status = 0) : m_kind(kind), m_status(status) {}

    Kind m_kind;
    int m_status;
};

} // namespace ovix
