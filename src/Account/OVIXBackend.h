#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace ovix {

class UserDefaults;

// Where the account backend lives and the public client key every request to
// it carries ("apikey"). Both are preferences whose defaults come from the
// build; this repository's build leaves them empty, so a fresh profile knows
// no backend and sends nothing. Main thread only (it reads the preferences).
struct OVIXBackend {
    static constexpr const char *kBackendURLKey = "ovix.account.backendURL";
    static constexpr const char *kClientKeyKey = "ovix.account.clientKey";

    // The base URL in use: the preference when usable, otherwise the build's
    // default when usable, otherwise none. An unusable preference is logged
    // once per value, without the value.
    static std::optional<QUrl> projectURL(const UserDefaults &preferences);
    // The client key in use, chosen the same way.
    static std::optional<QString> clientKey(const UserDefaults &preferences);

    // https with a host (and a port) and nothing else, or http to 127.0.0.1
    // or ::1 only: a password never crosses a network in the clear.
    static bool isUsableBaseURL(const QUrl &url);
    // Printable ASCII without blanks, so it can only ever be one header value.
    static bool isUsableClientKey(const QString &key);
};

} // namespace ovix
