#include "Assistant/TextUnits.h"

#include <QTextBoundaryFinder>

namespace ovix::textunits {

qsizetype utf8Size(QStringView text)
{
    qsizetype size = 0;
    for (const QChar unit : text)
        size += utf8Units(unit);
    return size;
}

qsizetype scalarCount(QStringView text)
{
    qsizetype count = 0;
    forEachScalar(text, [&count](char32_t, qsizetype) { ++count; });
    return count;
}

qsizetype graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString firstGraphemes(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype n = 0; n < count; ++n) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        end = next;
    }
    return text.left(end);
}

QStringView trimmedHorizontally(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Space separators all lie in the BMP, so code units suffice.
    while (begin < end && isHorizontalSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isHorizontalSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace ovix::textunits
