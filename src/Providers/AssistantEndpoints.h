#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace ovix {

class UserDefaults;

// Where our own AI service lives: the account backend's base URL and its
// client key, handed in by whoever owns the account settings. Both empty in
// a build without a backend.
struct OVIXAIEndpoint {
    QUrl projectURL;
    QString clientKey;

    friend bool operator==(const OVIXAIEndpoint &, const OVIXAIEndpoint &) = default;
};

// The base URLs of the three HTTP providers. A plain value, usable from any
// thread; read from the preferences on the main thread.
struct AssistantEndpoints {
    static constexpr const char *kAnthropicURLKey = "ovix.assistant.anthropicURL";
    static constexpr const char *kOpenAIURLKey = "ovix.assistant.openAIURL";

    QUrl anthropicURL = defaultAnthropicURL();
    QUrl openAIURL = defaultOpenAIURL();
    OVIXAIEndpoint ovixAI;

    static QUrl defaultAnthropicURL();
    static QUrl defaultOpenAIURL();

    // The two API URLs from the preferences, each falling back to its
    // default when absent or not acceptable.
    static AssistantEndpoints fromDefaults(const UserDefaults &defaults, OVIXAIEndpoint ovixAI);

    // A base URL we send keys to: https with a host (and a port) and nothing
    // else, or plain http to the loopback address (127.0.0.1 or ::1) for
    // local servers. Comes back as scheme, host and port; none for anything
    // else.
    static std::optional<QUrl> acceptedBaseURL(const QString &text);

    // The own service's function URL: the backend URL with "functions/v1"
    // and "ovix-ai" appended. None without a usable backend (an acceptable
    // scheme and host, no user, query or fragment, and a client key).
    std::optional<QUrl> ovixAIFunctionURL() const;

    friend bool operator==(const AssistantEndpoints &, const AssistantEndpoints &) = default;
};

} // namespace ovix
