#pragma once

#include <QString>
#include <QStringView>

namespace ovix {

struct ShellQuoting {
    ShellQuoting() = delete;

    // The text as a $'...' literal that bash and zsh read back byte for byte.
    // Every control byte and every byte of a non-ASCII character is written as
    // \xHH, so the literal is plain printable ASCII and can be typed as part of
    // one line. A NUL is written as \x00 too; bash ends the string there (zsh
    // keeps it), so callers do not pass texts with NUL to bash.
    static QString ansiLiteral(QStringView text);
};

} // namespace ovix
