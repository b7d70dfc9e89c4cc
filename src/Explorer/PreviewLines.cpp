/*
 * Cuts a preview's overlong lines. A first pass returns the text untouched when no line exceeds
 * kLimit, and a second pass rebuilds it with each long line split into pieces on lines of their
 * own.
 */
#include "Explorer/PreviewLines.h"

#include <algorithm>

namespace ovix {

PreviewLines PreviewLines::of(const QString &text)
{
    // The common case, no line too long, keeps the text as it is.
    qsizetype start = 0;
    bool anyLong = false;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (end - start > kLimit) {
            anyLong = true;
            break;
        }
        start = end + 1;
    }
    if (!anyLong)
        return {text, false};

    QString out;
    out.reserve(text.size() + text.size() / kLimit + 1);
    start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        for (qsizetype piece = start; piece < end; piece += kLimit) {
            qsizetype length = std::min(kLimit, end - piece);
            // A surrogate pair stays whole.
            if (piece + length < end && text.at(piece + length - 1).isHighSurrogate())
                --length;
            if (piece > start)
                out += u'\n';
            out += QStringView(text).sliced(piece, length);
            // With the loop's own step, this advances by length, so a piece shortened at a
            // surrogate resumes at that surrogate: 2,500 characters give pieces of 1,000, 1,000
            // and 500.
            piece += length - kLimit;
        }
        // A newline is added only where the input had one, so a text with no final newline keeps
        // none.
        if (end < text.size())
            out += u'\n';
        start = end + 1;
    }
    return {out, true};
}

QString PreviewLines::brokenNote()
{
    return QStringLiteral("Linhas com mais de 1.000 caracteres aparecem quebradas nesta prévia.");
}

} // namespace ovix
