/*
 * Decides which base URLs may receive credentials. hasAcceptedOrigin checks the scheme and host
 * and refuses user info, query and fragment. acceptedBaseURL also requires an empty path and
 * rebuilds the URL from scheme, host and port. fromDefaults reads both provider URLs through it,
 * each with a fixed fallback.
 */
#include "Providers/AssistantEndpoints.h"

#include "Platform/UserDefaults.h"

namespace ovix {

namespace {

bool isLoopback(const QString &host)
{
    // Only these literal addresses count, so plain http to a name such as localhost is refused.
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

// The scheme and host are ones we send credentials to, and the URL carries
// nothing that could smuggle them elsewhere.
bool hasAcceptedOrigin(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopback(url.host()));
}

QUrl setting(const UserDefaults &defaults, const char *key, const QUrl &fallback)
{
    const std::optional<QString> text = defaults.string(QString::fromLatin1(key));
    // A value stored as anything but a text, or a text that is refused, gives the default.
    if (!text)
        return fallback;
    return AssistantEndpoints::acceptedBaseURL(*text).value_or(fallback);
}

} // namespace

QUrl AssistantEndpoints::defaultAnthropicURL()
{
    return QUrl(QStringLiteral("https://api.anthropic.com"));
}

QUrl AssistantEndpoints::defaultOpenAIURL()
{
    return QUrl(QStringLiteral("https://api.openai.com"));
}

AssistantEndpoints AssistantEndpoints::fromDefaults(const UserDefaults &defaults, OVIXAIEndpoint ovixAI)
{
    AssistantEndpoints endpoints;
    endpoints.anthropicURL = setting(defaults, kAnthropicURLKey, defaultAnthropicURL());
    endpoints.openAIURL = setting(defaults, kOpenAIURLKey, defaultOpenAIURL());
    endpoints.ovixAI = std::move(ovixAI);
    return endpoints;
}

std::optional<QUrl> AssistantEndpoints::acceptedBaseURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!hasAcceptedOrigin(url))
        return std::nullopt;
    const QString path = url.path();
    // A text with a path such as /v1 is refused, not trimmed.
    if (!path.isEmpty() && path != QLatin1String("/"))
        return std::nullopt;
    QUrl base;
    base.setScheme(url.scheme());
    base.setHost(url.host());
    // port() is -1 when none was given, which leaves the rebuilt URL without a port.
    base.setPort(url.port());
    return base;
}

std::optional<QUrl> AssistantEndpoints::ovixAIFunctionURL() const
{
    if (ovixAI.clientKey.isEmpty() || !hasAcceptedOrigin(ovixAI.projectURL))
        return std::nullopt;
    QUrl url = ovixAI.projectURL;
    QString path = url.path();
    // The backend's own path is kept; the slash stops a path like /base from running into the
    // appended segment.
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("functions/v1/ovix-ai"));
    return url;
}

} // namespace ovix
