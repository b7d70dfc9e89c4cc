#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace ovix {

// The lines `text` takes at `width` pixels in `font`: a line of its own for
// each of its line feeds, and long lines broken at a word boundary or, for a
// word wider than the width, anywhere. At most `limit` lines: when anything
// is left out, the last one ends in an ellipsis.
QStringList limitedLines(const QString &text, const QFont &font, int width, int limit);

} // namespace ovix
