/*
 * Chooses the account backend's base URL and client key from the preferences, falling back to
 * build-time defaults, and passes each candidate through a usability check. `chosen` prefers a
 * non-empty usable preference, then a usable build default, otherwise none. A rejected preference
 * is logged only when its text differs from the last one rejected under that key.
 */
#include "Account/OVIXBackend.h"

#include "Platform/UserDefaults.h"
#include "Support/Log.h"

namespace ovix {

namespace {

const QString kBuildURL = QStringLiteral(OVIX_ACCOUNT_BACKEND_URL);
const QString kBuildClientKey = QStringLiteral(OVIX_ACCOUNT_CLIENT_KEY);

// The last unusable preference text already logged, per key.
QString &lastRejected(const char *key)
{
    static QString url;
    static QString clientKey;
    // Any key other than the backend URL key shares the client-key slot; in this code only the two
    // keys are passed.
    return qstrcmp(key, OVIXBackend::kBackendURLKey) == 0 ? url : clientKey;
}

template <class Usable>
std::optional<QString> chosen(const UserDefaults &preferences, const char *key, const QString &buildDefault,
                              Usable usable)
{
    const std::optional<QString> stored = preferences.string(QString::fromLatin1(key));
    if (stored && !stored->isEmpty()) {
        if (usable(*stored))
            return stored;
        // `exchange` stores the new text and returns the old one. For example, the same bad value
        // read twice logs once, and a different bad value logs again.
        if (std::exchange(lastRejected(key), *stored) != *stored)
            qCWarning(lcAccount, "preference %s is not usable; the build's default applies", key);
    }
    // The build default goes through the same check, so an unusable build value also gives none.
    if (!buildDefault.isEmpty() && usable(buildDefault))
        return buildDefault;
    return std::nullopt;
}

} // namespace

bool OVIXBackend::isUsableBaseURL(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    if (!url.path().isEmpty() && url.path() != QStringLiteral("/"))
        return false;
    if (url.scheme() == QStringLiteral("https"))
        return true;
    return url.scheme() == QStringLiteral("http")
           && (url.host() == QStringLiteral("127.0.0.1") || url.host() == QStringLiteral("::1"));
}

bool OVIXBackend::isUsableClientKey(const QString &key)
{
    if (key.isEmpty())
        return false;
    for (const QChar c : key) {
        // Rejects space and control characters at or below 0x20, DEL, and everything beyond ASCII.
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    return true;
}

std::optional<QUrl> OVIXBackend::projectURL(const UserDefaults &preferences)
{
    const auto text = chosen(preferences, kBackendURLKey, kBuildURL,
                             [](const QString &t) { return isUsableBaseURL(QUrl(t, QUrl::StrictMode)); });
    if (!text)
        return std::nullopt;
    return QUrl(*text, QUrl::StrictMode);
}

std::optional<QString> OVIXBackend::clientKey(const UserDefaults &preferences)
{
    return chosen(preferences, kClientKeyKey, kBuildClientKey, isUsableClientKey);
}

} // namespace ovix
