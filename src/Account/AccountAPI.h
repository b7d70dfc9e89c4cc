#pragma once

#include "Account/AccountAPIProtocol.h"
#include "Support/DecodeError.h"

#include <QByteArray>
#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace ovix {

class UserDefaults;

// The client of the account backend's authentication interface: password
// sign-in, token refresh and sign-out, each one POST under "auth/v1/".
// Stateless beyond its settings; requests go through `network` on the main
// thread, asynchronously, and resume the caller there.
//
// Base URL and client key are read from the preferences at every request
// (OVIXBackend); with either missing every request fails at once with
// AccountError::notConfigured(), without touching the network. Redirects are
// followed only within the same origin, TLS errors are never ignored, and
// nothing is cached and no cookie is sent or kept. No header value holding
// CR, LF or NUL is sent, and a token answer with such a token is unreadable.
class AccountAPI final : public AccountAPIProtocol
{
public:
    static constexpr std::chrono::milliseconds kTransferTimeout{30'000};
    // No answer of the backend comes near this; a body past it is not read
    // on and counts as unreadable.
    static constexpr qint64 kLargestAnswer = 16'777'216;

    AccountAPI(QNetworkAccessManager &network, const UserDefaults &preferences,
               std::chrono::milliseconds transferTimeout = kTransferTimeout);

    QCoro::Task<AccountResult> signIn(QString email, QString password, CancellationToken cancel = {}) override;
    QCoro::Task<AccountResult> refresh(QString refreshToken, CancellationToken cancel = {}) override;
    QCoro::Task<> signOut(QString accessToken) override;
    bool isConfigured() const override;

    // A token answer's body read at `now`: the expiry is `now` plus
    // "expires_in" when present, else "expires_at" (seconds since 1970), else
    // `now` plus one hour.
    static Expected<AccountSession, DecodeError> decodeSession(const QByteArray &body, const QDateTime &now);

    enum class Grant { Password, RefreshToken };
    // The error of a refused token answer.
    static AccountError failure(int status, const QByteArray &body, Grant grant);

    // How one exchange ended: an HTTP answer (any status), a failure to reach
    // the backend, or the caller's cancellation.
    struct Exchange {
        enum class Outcome { Answered, Unreachable, Cancelled };
        Outcome outcome = Outcome::Unreachable;
        int status = 0;
        QByteArray body;
        QString reason; // why it did not reach the backend, for the log
    };

private:
    std::optional<QNetworkRequest> request(const QString &path, const QString &queryName,
                                           const QString &queryValue) const;
    QCoro::Task<AccountResult> token(Grant grant, QJsonObject body, CancellationToken cancel);
    QCoro::Task<Exchange> send(QNetworkRequest request, QByteArray body, CancellationToken cancel);

    QNetworkAccessManager &m_network;
    const UserDefaults &m_preferences;
    std::chrono::milliseconds m_transferTimeout;
};

} // namespace ovix
