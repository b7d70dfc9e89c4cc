/*
 * Reads the update feed address and signing key from the build and judges whether they are
 * complete enough to enable updates.
 */
#include "Updates/UpdateConfiguration.h"

#include "Updates/BuildConfiguration.h"

#include <QByteArray>
#include <QUrl>

namespace ovix {

namespace {

constexpr qsizetype kEd25519PublicKeyBytes = 32;

} // namespace

UpdateConfiguration UpdateConfiguration::fromBuild()
{
    return {QString::fromUtf8(build::kUpdateFeedUrl), QString::fromUtf8(build::kUpdatePublicKey)};
}

bool UpdateConfiguration::isUsable() const
{
    const QUrl feed(feedUrl, QUrl::StrictMode);
    // Example: an "http" address, or one parsed without a host, is rejected before the key is
    // looked at.
    if (feedUrl.isEmpty() || !feed.isValid() || feed.scheme() != u"https" || feed.host().isEmpty())
        return false;
    // Any character outside base64 aborts decoding, and the result then converts to false.
    const auto key = QByteArray::fromBase64Encoding(publicKey.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return !publicKey.isEmpty() && key && key.decoded.size() == kEd25519PublicKeyBytes;
}

} // namespace ovix
