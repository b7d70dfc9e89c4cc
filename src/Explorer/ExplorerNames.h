#pragma once

#include <QString>
#include <QStringView>

namespace ovix {

// File names as the explorers show them and as their actions hand them on.
// A name may hold any character but "/" and NUL: a newline would draw as two
// lines or a space, a bidirectional control would turn the rest of the name
// around. Such names are shown as `ls` quotes them, with every control,
// format and separator character escaped; actions always take the real
// name.
struct ExplorerNames {
    ExplorerNames() = delete;

    // Whether the text holds a character that is not drawn as itself.
    static bool hasHiddenCharacters(QStringView text);
    // The text unchanged when it has none; else a $'…' form with each of
    // them escaped (\n, \t, \xHH, \uHHHH), and backslashes and quotes too:
    // the form every view shows names and folders in (rawtext::shown).
    static QString shown(QStringView text);
    // The path as one shell word that bash and zsh read back exactly: in
    // single quotes, or for a path with hidden characters the $'…' form that
    // keeps the command on one line.
    static QString shellQuoted(QStringView path);
};

} // namespace ovix
