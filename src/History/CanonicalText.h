#pragma once

#include <QString>
#include <QStringList>

// Texts compared as the user sees them: by user-perceived characters
// (extended grapheme clusters), canonically equivalent characters being
// equal ("é" precomposed or as "e" and a combining accent), case-sensitive.
namespace ovix::CanonicalText {

QStringList characters(const QString &text);

// The one form of all texts canonically equivalent to `text` (NFC).
QString key(const QString &text);
bool equivalent(const QString &a, const QString &b);

// True when `draft` has at least one character, `text` begins with it
// character for character, and at least one more character follows.
bool extends(const QString &text, const QString &draft);

// `text` without its first `count` characters.
QString dropCharacters(const QString &text, qsizetype count);

} // namespace ovix::CanonicalText
