#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <cstdint>

// Text measures of the assistant, each in its named unit: UTF-8 bytes,
// Unicode scalars, grapheme clusters. Pure functions, any thread.
namespace ovix::textunits {

// Space, tab and the other Unicode space separators.
inline bool isHorizontalSpace(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

// Line feed, vertical tab, form feed, carriage return, next line and the
// line and paragraph separators.
inline bool isNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The UTF-8 size of a code unit of `text` at `i`, a surrogate pair counting
// two for each half.
inline int utf8Units(QChar unit)
{
    const char16_t c = unit.unicode();
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (QChar::isSurrogate(c))
        return 2;
    return 3;
}

qsizetype utf8Size(QStringView text);
qsizetype scalarCount(QStringView text);
qsizetype graphemeCount(const QString &text);
// The first `count` grapheme clusters of `text`.
QString firstGraphemes(const QString &text, qsizetype count);
// `text` without horizontal white space at either end.
QStringView trimmedHorizontally(QStringView text);
// Whether `text` holds white space only (or nothing), read from its start
// without a trimmed copy.
bool isBlank(QStringView text);
// Makes `kept` equal `next`. A text that streams grows at its end while
// several owners keep it, and an owner that takes a share makes the next
// append copy the whole text: so when `next` extends `kept`, `kept` keeps a
// copy of its own (made once) and only what `next` adds is appended.
void takeGrowing(QString &kept, const QString &next);
// Appends `more` to a text that keeps growing (an answer as it streams):
// room is made by doubling in place, so a long text is not copied into new
// memory each time it outgrows its room, as a plain append does.
void appendGrowing(QString &text, QStringView more);
// The same, told whether `next` is `kept` with more at its end (its source
// says so): then nothing before the end of `kept` is read again.
void takeGrowing(QString &kept, const QString &next, bool grew);

// A bidirectional control: the embeddings, overrides and isolates and the
// marks that steer the order text is shown in.
inline bool isBidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// `text` with every character that would act on the display instead of
// showing (C0 and C1 controls, DEL, bidirectional controls) replaced by a
// visible stand-in: the control pictures for C0 and DEL ("\u241B" for
// escape), "<U+202E>" for the others. Tab and line feed stay, and so does a
// carriage return when `keepReturns` (prose pairs it with a line feed).
// Surrogates are code units here: every replaced character lies in the BMP.
QString visibleControls(QStringView text, bool keepReturns = false);
// Whether `visibleControls` would change `text`.
bool hasActingControls(QStringView text, bool keepReturns = false);

// Calls `visit(scalar, index)` for each scalar of `text`; a lone surrogate is
// visited as itself.
template <class Visit>
void forEachScalar(QStringView text, Visit &&visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        const qsizetype at = i;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        visit(c, at);
    }
}

} // namespace ovix::textunits
