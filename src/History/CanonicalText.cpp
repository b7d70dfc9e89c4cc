/*
 * Compares text by user-perceived characters. QTextBoundaryFinder splits text at grapheme
 * boundaries, and pieces are compared after NFC normalisation, so a precomposed accent matches a
 * base letter with a combining mark.
 */
#include "History/CanonicalText.h"

#include <QTextBoundaryFinder>

namespace ovix::CanonicalText {

QStringList characters(const QString &text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // Each boundary after position 0 closes one cluster, so "e" with a combining acute yields one
    // item.
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

QString key(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

bool equivalent(const QString &a, const QString &b)
{
    // The direct comparison skips normalising when the texts are already identical.
    return a == b || key(a) == key(b);
}

bool extends(const QString &text, const QString &draft)
{
    if (draft.isEmpty() || text.isEmpty())
        return false;
    const QStringList drafted = characters(draft);
    const QStringList whole = characters(text);
    // The text must have strictly more clusters than the draft.
    if (whole.size() <= drafted.size())
        return false;
    for (qsizetype i = 0; i < drafted.size(); ++i) {
        if (!equivalent(whole[i], drafted[i]))
            return false;
    }
    return true;
}

QString dropCharacters(const QString &text, qsizetype count)
{
    if (count <= 0)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (qsizetype i = 0; i < count; ++i) {
        position = finder.toNextBoundary();
        // Fewer than count clusters leaves an empty string.
        if (position == -1)
            return {};
    }
    return text.mid(position);
}

} // namespace ovix::CanonicalText
