#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Small text tools shared by the shell-integration readers. They are strict
// on purpose: everything they look at was written by a child process.
namespace ovix::shelltext {

// True when the bytes are well-formed UTF-8: no overlong forms, no encoded
// surrogates, nothing above U+10FFFF, no truncated sequence.
bool isValidUtf8(QByteArrayView bytes);

// Standard-alphabet Base64 with "=" padding and nothing else (no blanks, no
// line breaks, no URL alphabet). Empty input decodes to empty bytes.
std::optional<QByteArray> decodeBase64Strict(QByteArrayView text);

// Splits at white space (Unicode, line breaks included), dropping empty
// words. Quotes mean nothing here.
QList<QStringView> whitespaceWords(QStringView line);

// The text without its trailing white space.
QStringView trimmedEnd(QStringView text);

// Counts and picks characters as the user sees them (grapheme clusters).
// Non-empty and only the ASCII digits 0-9 (no sign, no other digit forms).
bool isAsciiDigits(QStringView text);

qsizetype graphemeCount(const QString &text);
QStringView firstGrapheme(const QString &text);
QStringView lastGrapheme(const QString &text);

} // namespace ovix::shelltext
