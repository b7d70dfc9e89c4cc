#include "Workspace/LabelName.h"

#include <QTextBoundaryFinder>

namespace ovix {

namespace {

// The newline characters of Unicode: LF, VT, FF, CR, NEL, LS, PS.
bool isLabelLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Horizontal blanks only: tab and the space separators.
bool isLabelBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedLabelBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isLabelBlank(text.at(start)))
        ++start;
    while (end > start && isLabelBlank(text.at(end - 1)))
        --end;
    return text.sliced(start, end - start);
}

// The first `count` grapheme clusters of `text`.
QString firstGraphemes(const QString &text, qsizetype count)
{
    if (text.size() <= count)
        return text; // fewer UTF-16 units than clusters asked for
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype n = 0; n < count; ++n) {
        end = finder.toNextBoundary();
        if (end < 0)
            return text;
    }
    return text.first(end);
}

} // namespace

std::optional<QString> LabelName::normalized(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString flat = *text;
    for (QChar &c : flat) {
        if (isLabelLineBreak(c))
            c = u' ';
    }
    const QString trimmed = trimmedLabelBlanks(flat);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmedLabelBlanks(firstGraphemes(trimmed, kMaximumLength));
}

QString LabelName::limited(const QString &text)
{
    return firstGraphemes(text, kMaximumLength);
}

} // namespace ovix
