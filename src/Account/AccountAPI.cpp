/*
 * Sends the backend's three authentication requests and turns each end into a session, an
 * AccountError or a log line. `request` builds the URL and a locked-down QNetworkRequest from the
 * preferences. `token` and `signOut` add their headers and body and await `send`, which wraps the
 * QNetworkReply, watches for cancellation and oversized bodies, and sorts the end into an
 * Exchange. A 2xx token answer goes through `decodeSession`, and any other status goes through
 * `failure`, which reads the backend's error JSON to choose the error. Logging sits in free
 * helpers so that no coroutine body holds a log line.
 */
#include "Account/AccountAPI.h"

#include "Account/OVIXBackend.h"
#include "Platform/UserDefaults.h"
#include "Support/Json.h"
#include "Support/Log.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSet>
#include <QUrlQuery>

#include <memory>

namespace ovix {

namespace {

// Refresh refusals whose code means the session is gone for good.
const QSet<QString> &deadSessionCodes()
{
    // Built once on first use and shared by later calls. Codes are matched exactly and
    // case-sensitively, and only the refresh branch of `failure` looks here.
    static const QSet<QString> codes{
        QStringLiteral("refresh_token_not_found"), QStringLiteral("refresh_token_already_used"),
        QStringLiteral("session_not_found"),       QStringLiteral("session_expired"),
        QStringLiteral("user_not_found"),          QStringLiteral("user_banned"),
    };
    return codes;
}

// A key absent from the body leaves its field empty, and `failure` reads an empty field as empty
// text.
struct ErrorAnswer {
    std::optional<QString> error;
    std::optional<QString> errorDescription;
    std::optional<QString> errorCode;
    std::optional<QString> msg;
};

// Every member optional; one that is present but not text makes the whole
// body unreadable.
std::optional<ErrorAnswer> readErrorAnswer(const QByteArray &body)
{
    // A body that is not a JSON object gives no answer, and `failure` then works from an empty
    // ErrorAnswer.
    auto object = parseJsonObject(body);
    if (!object)
        return std::nullopt;
    ErrorAnswer answer;
    // Pairs each JSON key with the field it fills, so one loop reads all four keys.
    const std::pair<const char16_t *, std::optional<QString> *> members[] = {
        {u"error", &answer.error},
        {u"error_description", &answer.errorDescription},
        {u"error_code", &answer.errorCode},
        {u"msg", &answer.msg},
    };
    for (const auto &[key, field] : members) {
        // A failed read ends the whole decode: {"error_code": 42} yields no answer at all rather
        // than an answer without a code.
        auto text = optionalString(*object, QStringView(key));
        if (!text)
            return std::nullopt;
        *field = *text;
    }
    return answer;
}

// The transport failures of Qt that come with no usable answer, whatever
// status line may have arrived before them.
bool reachedTheBackend(QNetworkReply::NetworkError error)
{
    // In Qt's enum the content, protocol and server errors, from ContentAccessDenied onward, lie
    // above the connection and proxy errors. So HTTP 404 (ContentNotFoundError) counts as reached,
    // while a refused connection, a time-out or an abort does not. The two redirect errors sit in
    // the low range and are listed by hand.
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return true;
    default:
        return error >= QNetworkReply::ContentAccessDenied;
    }
}

// Sets a header unless its value holds a line break or NUL, which would
// end the header early and start another of the sender's choosing.
bool setHeader(QNetworkRequest &request, const QByteArray &name, const QByteArray &value)
{
    // On refusal the request is left untouched, and each caller drops the whole request.
    if (!isHeaderSafe(value))
        return false;
    request.setRawHeader(name, value);
    return true;
}

// Log lines stay out of coroutine bodies (Support/Coroutine.h).
void logUnreadableAnswer(int status)
{
    qCWarning(lcAccount, "token answer could not be read (HTTP %d)", status);
}

void logSignOutUnreached(const QString &reason)
{
    qCInfo(lcAccount, "sign out did not reach the server: %s", qUtf8Printable(reason));
}

void logSignOutRefused()
{
    qCWarning(lcAccount, "sign out not sent: the access token holds a line break");
}

void logSignOutStatus(int status)
{
    qCInfo(lcAccount, "sign out answered HTTP %d", status);
}

} // namespace

// Only references are kept, so the network manager and the preferences must outlive this object.
AccountAPI::AccountAPI(QNetworkAccessManager &network, const UserDefaults &preferences,
                       std::chrono::milliseconds transferTimeout)
    : m_network(network)
    , m_preferences(preferences)
    , m_transferTimeout(transferTimeout)
{
}

bool AccountAPI::isConfigured() const
{
    // Both values are read afresh on each call, so a change to the preferences shows on the next
    // check.
    return OVIXBackend::projectURL(m_preferences) && OVIXBackend::clientKey(m_preferences);
}

std::optional<QNetworkRequest> AccountAPI::request(const QString &path, const QString &queryName,
                                                   const QString &queryValue) const
{
    const auto base = OVIXBackend::projectURL(m_preferences);
    const auto key = OVIXBackend::clientKey(m_preferences);
    if (!base || !key)
        return std::nullopt;
    QUrl url = *base;
    url.setPath(QStringLiteral("/") + path);
    QUrlQuery query;
    query.addQueryItem(queryName, queryValue);
    url.setQuery(query);

    QNetworkRequest request(url);
    // Each answer is fetched from the network and never stored in the cache, and cookies are
    // neither attached nor kept, so no token answer lands in a shared cache or cookie jar.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // A password must never follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // A stall this long is ended by Qt like an abort, which `send` reports as Unreachable.
    request.setTransferTimeout(int(m_transferTimeout.count()));
    // A key holding CR, LF or NUL fails the whole request, which callers report as notConfigured.
    if (!setHeader(request, QByteArrayLiteral("apikey"), key->toLatin1()))
        return std::nullopt;
    return request;
}

QCoro::Task<AccountAPI::Exchange> AccountAPI::send(QNetworkRequest request, QByteArray body, CancellationToken cancel)
{
    // A token already cancelled sends nothing at all.
    if (cancel.isCancelled())
        co_return Exchange{Exchange::Outcome::Cancelled, 0, {}, {}};
    // A request without a body goes out without one (and without a type).
    QNetworkReply *sent = body.isNull() ? m_network.sendCustomRequest(request, "POST") : m_network.post(request, body);
    // deleteLater rather than delete, because the reply may still be inside its own signal when
    // the coroutine ends. The unique_ptr schedules this on every co_return path.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(sent, [](QNetworkReply *r) { r->deleteLater(); });
    // Qt ends a transfer time-out the way it ends an abort, so only this flag
    // tells the caller's cancellation from a backend that did not answer.
    bool cancelledByCaller = false;
    QNetworkReply *raw = reply.get();
    // The lambda holds a reference to a local of this frame. The subscription is reset right after
    // the await, so a later cancel cannot reach it.
    auto registration = cancel.subscribe([&cancelledByCaller, raw] {
        cancelledByCaller = true;
        raw->abort();
    });
    // The check uses bytesAvailable, the bytes buffered so far, not a declared length. The flag
    // keeps abort from being called twice.
    bool oversized = false;
    const QMetaObject::Connection bound = QObject::connect(raw, &QIODevice::readyRead, raw, [&oversized, raw] {
        if (!oversized && raw->bytesAvailable() > kLargestAnswer) {
            oversized = true;
            raw->abort();
        }
    });
    // Resumes when the reply finishes, whether by a full answer, an error, a time-out or an abort.
    co_await raw;
    // Both hooks are dropped before the reply is inspected, so neither can fire again on a reply
    // whose coroutine has moved on.
    QObject::disconnect(bound);
    registration.reset();

    // Checked first, because an abort after the headers arrived still leaves a status that would
    // otherwise read as an answer.
    if (cancelledByCaller)
        co_return Exchange{Exchange::Outcome::Cancelled, 0, {}, {}};
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A body over the limit keeps its status but loses its body. A 200 of 20 MiB thus becomes
    // Answered 200 with an empty body, which `token` reports as server(200).
    if (oversized && status.isValid() && status.toInt() > 0)
        co_return Exchange{Exchange::Outcome::Answered, status.toInt(), {}, {}};
    // Needs both a status and an error from the reached group. A time-out after the headers
    // arrived falls through to Unreachable with Qt's error text.
    if (status.isValid() && status.toInt() > 0 && reachedTheBackend(raw->error()))
        co_return Exchange{Exchange::Outcome::Answered, status.toInt(), raw->readAll(), {}};
    co_return Exchange{Exchange::Outcome::Unreachable, 0, {}, raw->errorString()};
}

QCoro::Task<AccountResult> AccountAPI::token(Grant grant, QJsonObject body, CancellationToken cancel)
{
    // The grant type travels in the query. The credentials travel only in the JSON body, never in
    // the URL.
    auto built = request(QStringLiteral("auth/v1/token"), QStringLiteral("grant_type"),
                         grant == Grant::Password ? QStringLiteral("password") : QStringLiteral("refresh_token"));
    if (!built)
        co_return Unexpected(AccountError::notConfigured());
    // Only token requests carry a content type; sign-out sends no body.
    built->setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    const Exchange exchange = co_await send(*built, QJsonDocument(body).toJson(QJsonDocument::Compact), cancel);
    switch (exchange.outcome) {
    case Exchange::Outcome::Cancelled: co_return Unexpected(AccountError::cancelled());
    case Exchange::Outcome::Unreachable: co_return Unexpected(AccountError::offline());
    case Exchange::Outcome::Answered: break;
    }
    // Any 2xx counts as success. A 204 with an empty body fails decoding and becomes server(204).
    if (exchange.status >= 200 && exchange.status <= 299) {
        auto session = decodeSession(exchange.body, QDateTime::currentDateTimeUtc());
        if (session)
            co_return *session;
        logUnreadableAnswer(exchange.status);
        co_return Unexpected(AccountError::server(exchange.status));
    }
    // Every non-2xx status, 3xx included, is sorted by `failure`.
    co_return Unexpected(failure(exchange.status, exchange.body, grant));
}

QCoro::Task<AccountResult> AccountAPI::signIn(QString email, QString password, CancellationToken cancel)
{
    return token(Grant::Password, QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}},
                 std::move(cancel));
}

QCoro::Task<AccountResult> AccountAPI::refresh(QString refreshToken, CancellationToken cancel)
{
    return token(Grant::RefreshToken, QJsonObject{{QStringLiteral("refresh_token"), refreshToken}}, std::move(cancel));
}

QCoro::Task<> AccountAPI::signOut(QString accessToken)
{
    // Asks the backend to end only this session ("scope=local").
    auto built = request(QStringLiteral("auth/v1/logout"), QStringLiteral("scope"), QStringLiteral("local"));
    if (!built) {
        logSignOutUnreached(AccountError::notConfigured().description());
        co_return;
    }
    // The caller's token goes into a header unchecked until here. A token with CR, LF or NUL sends
    // nothing and is only logged.
    if (!setHeader(*built, QByteArrayLiteral("Authorization"), "Bearer " + accessToken.toUtf8())) {
        logSignOutRefused();
        co_return;
    }
    // A null body makes `send` post without one. Sign-out takes no cancellation, so a default
    // token goes in.
    const Exchange exchange = co_await send(*built, QByteArray(), {});
    // Neither an unreached backend nor a refusal is passed back; both are only logged.
    if (exchange.outcome != Exchange::Outcome::Answered)
        logSignOutUnreached(exchange.reason);
    else if (exchange.status < 200 || exchange.status > 299)
        logSignOutStatus(exchange.status);
}

// Returns at the first bad key in reading order, so the error names that key. Both tokens are
// checked for header safety before any expiry is read.
Expected<AccountSession, DecodeError> AccountAPI::decodeSession(const QByteArray &body, const QDateTime &now)
{
    auto object = parseJsonObject(body);
    if (!object)
        return Unexpected(object.error());
    auto access = requireString(*object, u"access_token");
    if (!access)
        return Unexpected(access.error());
    auto refresh = requireString(*object, u"refresh_token");
    if (!refresh)
        return Unexpected(refresh.error());
    if (auto unsafe = unsafeToken(*access, *refresh))
        return Unexpected(*unsafe);
    // An absent key gives an empty inner value; a key with a non-number value is an error.
    auto expiresIn = decodeOptionalField(*object, u"expires_in", decodeDouble);
    if (!expiresIn)
        return Unexpected(expiresIn.error());
    auto expiresAt = decodeOptionalField(*object, u"expires_at", decodeDouble);
    if (!expiresAt)
        return Unexpected(expiresAt.error());
    auto user = requireObject(*object, u"user");
    if (!user)
        return Unexpected(user.error());
    auto id = requireUuid(*user, u"id");
    // under("user") puts the error's path below "user", so a bad id reads as user.id.
    if (!id)
        return Unexpected(id.error().under(QStringLiteral("user")));
    // An absent e-mail is allowed and becomes empty text below; a non-text e-mail is an error.
    auto email = optionalString(*user, u"email");
    if (!email)
        return Unexpected(email.error().under(QStringLiteral("user")));

    // expires_in wins when both keys are present: 3600 read at 12:00:00 UTC gives 13:00:00 UTC.
    std::optional<QDateTime> expiry;
    if (*expiresIn)
        expiry = instantAfter(now.toMSecsSinceEpoch(), **expiresIn);
    else if (*expiresAt)
        expiry = instantAfter(0, **expiresAt);
    else
        expiry = now.toUTC().addSecs(3600);
    // Only an expires_in or expires_at value that is not finite, or lies beyond instantAfter's
    // bound, gets here; the one-hour fallback always yields an instant.
    if (!expiry)
        return Unexpected(DecodeError::dataCorrupted(QStringLiteral("validade fora do intervalo")));
    return AccountSession{*access, *refresh, *expiry, AccountUser{*id, email->value_or(QString())}};
}

// The checks run in a fixed order. A 429 wins whatever the body says; an unconfirmed e-mail comes
// next for both grants; then the grant decides.
AccountError AccountAPI::failure(int status, const QByteArray &body, Grant grant)
{
    if (status == 429)
        return AccountError::rateLimited();
    const ErrorAnswer answer = readErrorAnswer(body).value_or(ErrorAnswer{});
    // "msg" wins over "error_description". Lower-casing makes the message match case-insensitive,
    // while the code is compared exactly.
    const QString message = answer.msg.value_or(answer.errorDescription.value_or(QString())).toLower();
    const QString code = answer.errorCode.value_or(QString());
    const bool invalidGrant = answer.error == QStringLiteral("invalid_grant");

    if (code == QStringLiteral("email_not_confirmed") || message.contains(QStringLiteral("email not confirmed")))
        return AccountError::emailNotConfirmed();
    // For a password grant, only an explicit sign of wrong credentials maps to invalidCredentials.
    // A bare 401, or invalid_grant with another message, stays server(status).
    if (grant == Grant::Password) {
        if (code == QStringLiteral("invalid_credentials"))
            return AccountError::invalidCredentials();
        if (invalidGrant && message.contains(QStringLiteral("invalid login credentials")))
            return AccountError::invalidCredentials();
        return AccountError::server(status);
    }
    // For a refresh, a 400 with error_code "session_expired" gives sessionExpired, while a 500
    // with an empty body gives server(500).
    if (deadSessionCodes().contains(code) || invalidGrant)
        return AccountError::sessionExpired();
    if (status == 401 || status == 403)
        return AccountError::sessionExpired();
    return AccountError::server(status);
}

} // namespace ovix
