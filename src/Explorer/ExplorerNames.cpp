/*
 * Passes hidden-character checks and display to `rawtext`. Paths with hidden characters are quoted
 * through `ShellQuoting::ansiLiteral`, and other paths are single-quoted.
 */
#include "Explorer/ExplorerNames.h"

#include "Shell/ShellQuoting.h"
#include "Support/RawText.h"

namespace ovix {

bool ExplorerNames::hasHiddenCharacters(QStringView text)
{
    return rawtext::hasHiddenCharacters(text);
}

QString ExplorerNames::shown(QStringView text)
{
    return rawtext::shown(text);
}

QString ExplorerNames::shellQuoted(QStringView path)
{
    if (hasHiddenCharacters(path))
        return ShellQuoting::ansiLiteral(path);
    QString quoted = path.toString();
    // Each quote becomes `'\''`, which closes, escapes and reopens: it's gives 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace ovix
