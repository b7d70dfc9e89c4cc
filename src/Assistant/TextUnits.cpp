#include "Assistant/TextUnits.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace ovix::textunits {

qsizetype utf8Size(QStringView text)
{
    qsizetype size = 0;
    // A surrogate half counts 2, so a pair sums to 4, the UTF-8 length of a supplementary scalar;
    // "aé" gives 1 + 2 = 3.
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
    // Each boundary the finder reaches after position 0 ends one cluster: "e" followed by a
    // combining acute gives one boundary at 2, so the count is 1.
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
    // Stops at the last boundary when the text has fewer clusters, so a count above the cluster
    // count returns the whole text and a count of zero or less returns an empty text.
    for (qsizetype n = 0; n < count; ++n) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        end = next;
    }
    return text.left(end);
}

void appendGrowing(QString &text, QStringView more)
{
    const qsizetype needed = text.size() + more.size();
    // Reserves only when out of room and unshared, where reserving a shared text would copy it
    // anyway; with capacity 100 and 101 needed, 200 is reserved.
    if (needed > text.capacity() && text.isDetached())
        text.reserve(std::max(needed, 2 * text.capacity()));
    text.append(more);
}

namespace {

// `next` is `kept` with more at its end.
void extendTo(QString &kept, const QString &next)
{
    // A detached `kept` gets only the tail past its own size. A shared one is replaced by an
    // explicit copy of all of `next`, so later extensions no longer share.
    if (kept.isDetached())
        appendGrowing(kept, QStringView(next).sliced(kept.size()));
    else
        kept = QString(next.constData(), next.size()); // once: a copy of its own
}

} // namespace

void takeGrowing(QString &kept, const QString &next)
{
    // Extends only when `next` is strictly longer, `kept` is non-empty and `kept` is its prefix;
    // an empty `kept` takes `next` by plain assignment below.
    if (next.size() > kept.size() && !kept.isEmpty() && next.startsWith(kept)) {
        extendTo(kept, next);
        return;
    }
    // Equal texts leave `kept` and its buffer untouched; any other `next` is assigned, so `kept`
    // then shares its data.
    if (next.size() != kept.size() || next != kept)
        kept = next;
}

void takeGrowing(QString &kept, const QString &next, bool grew)
{
    // `grew` is trusted only when `next` is not shorter and `kept` is non-empty; otherwise the
    // texts are compared.
    if (!grew || next.size() < kept.size() || kept.isEmpty()) {
        takeGrowing(kept, next);
        return;
    }
    // With `grew` set, an equal size means nothing was added, so no characters are read.
    if (next.size() != kept.size())
        extendTo(kept, next);
}

bool isBlank(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

QStringView trimmedHorizontally(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Space separators all lie in the BMP, so code units suffice.
    while (begin < end && isHorizontalSpace(text[begin].unicode()))
        ++begin;
    // Stops at `begin`, so an all-space text yields an empty view.
    while (end > begin && isHorizontalSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

namespace {

bool acts(char16_t c, bool keepReturns)
{
    // Tab, line feed and, with keepReturns, carriage return lay out text and are left alone.
    if (c == u'\t' || c == u'\n' || (keepReturns && c == u'\r'))
        return false;
    // C0 below 0x20, DEL and the C1 range 0x7F to 0x9F, plus the bidirectional controls.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || isBidiControl(c);
}

} // namespace

bool hasActingControls(QStringView text, bool keepReturns)
{
    return std::any_of(text.begin(), text.end(), [keepReturns](QChar c) { return acts(c.unicode(), keepReturns); });
}

QString visibleControls(QStringView text, bool keepReturns)
{
    // Nothing to replace: a plain copy, skipping the per-character loop.
    if (!hasActingControls(text, keepReturns))
        return text.toString();
    QString shown;
    shown.reserve(text.size() + 16);
    // C0 maps to the control picture at 0x2400 plus its code, so escape 0x1B becomes U+241B. DEL
    // becomes U+2421. C1 and bidi controls become "<U+" plus four upper-case hex digits and ">",
    // as in "<U+0085>".
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!acts(u, keepReturns))
            shown.append(c);
        else if (u < 0x20)
            shown.append(QChar(char16_t(0x2400 + u)));
        else if (u == 0x7F)
            shown.append(QChar(char16_t(0x2421)));
        else
            shown.append(QStringLiteral("<U+") + QString::number(int(u), 16).toUpper().rightJustified(4, u'0')
                         + QLatin1Char('>'));
    }
    return shown;
}

} // namespace ovix::textunits
