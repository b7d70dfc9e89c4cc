#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ovix {

// Raw JSON fragments of one request body. A fragment goes into the body as a
// placeholder string and is put back byte for byte once the body is
// serialised, so a tool input reaches the provider exactly as it was stored
// rather than re-sorted or re-escaped by our writer. Made, filled and applied
// by the one task that builds the request.
class RawJSON
{
public:
    // A fresh prefix: "@@ovix-raw-", a random upper-case UUID and "-". The
    // randomness keeps text that merely looks like a placeholder from
    // being replaced.
    RawJSON();
    // A fixed prefix, for tests that need to see the placeholders.
    explicit RawJSON(QString placeholderPrefix);

    const QString &placeholderPrefix() const { return m_prefix; }
    const QStringList &fragments() const { return m_fragments; }

    // Registers `json` and returns its placeholder: the prefix, the fragment's
    // index in decimal and "@@" (so index 1 never matches inside index 10).
    // Only a text that is exactly one JSON object is registered as it
    // stands; anything else becomes "{}", since an unchecked fragment from a
    // provider could change the structure of the body it is spliced into.
    QString placeholder(const QString &json);

    // `body` with every quoted placeholder replaced by its fragment. Without
    // fragments the bytes come back untouched, even when they are not UTF-8;
    // otherwise they are read as UTF-8 with malformed sequences repaired.
    QByteArray apply(const QByteArray &body) const;

private:
    QString m_prefix;
    QStringList m_fragments;
};

} // namespace ovix
