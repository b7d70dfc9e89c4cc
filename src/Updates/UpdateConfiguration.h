#pragma once

#include <QString>

namespace ovix {

// Where updates come from and the key that signs them, as the build set
// them. Both empty in a build made without update options.
struct UpdateConfiguration {
    QString feedUrl;
    QString publicKey;

    static UpdateConfiguration fromBuild();

    // Both present and both readable: an https address with a host, and the
    // base64 text of a 32-byte Ed25519 public key. Anything less counts as
    // not configured, so a half-set build never installs unchecked updates.
    bool isUsable() const;
};

} // namespace ovix
