#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Text that stands for bytes which need not be UTF-8: file and folder names,
// which on Linux may hold any byte but "/" and NUL (old archives, other
// encodings). Each byte that is not part of well-formed UTF-8 is kept as
// the lone surrogate U+DC80..U+DCFF, a code unit UTF-8 never decodes to, so
// that the text gives back exactly the bytes it was made from. Qt's own file
// name encoding would turn such a byte into U+FFFD and so name another file;
// whatever hands such a text to the system goes through encode().
namespace ovix::rawtext {

// The length of the well-formed UTF-8 sequence at `p` (`left` bytes
// available), or 0 when none starts there: no overlong forms, no encoded
// surrogates, nothing above U+10FFFF, no truncated sequence.
qsizetype utf8SequenceLength(const unsigned char *p, qsizetype left);

QString decode(QByteArrayView bytes);
QByteArray encode(QStringView text);

// Whether the text holds a kept byte (or any lone surrogate).
bool hasRawBytes(QStringView text);

// Whether the text holds a character that is not drawn as itself: a
// control, format or separator character, or a kept byte.
bool hasHiddenCharacters(QStringView text);

// The text as every view shows a name or folder: unchanged when it has no
// hidden character; else as `ls` quotes it, a $'…' form with each of them
// escaped (\n, \t, \xHH, \uHHHH; a kept byte as \xHH), and backslashes and
// quotes too. Nothing in it acts as a control, and it reads as the bytes.
QString shown(QStringView text);

// The byte a kept-byte code unit stands for, or -1 when `c` is none.
int rawByte(QChar c);

// Whether the path names a folder (links followed), by its real bytes.
bool isFolder(const QString &path);

} // namespace ovix::rawtext
