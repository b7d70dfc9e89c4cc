/*
 * Joins rows linked by the Wrapped flag into one string and maps each UTF-16 unit back to a grid
 * cell. logicalLineAt walks the flags and flattens the cells. findMatches, wordAt and urlAt then
 * work on that string and turn indices back into positions with startOf and endOf. wordSpanAt is
 * the shared word finder behind wordAt and urlAt.
 */
#include "Engine/Widget/LineText.h"

#include <QRegularExpression>

namespace ovix::engine {

namespace {

// Characters above 0xFFFF take two units, and both record the same cell so `units` stays parallel
// to `text`. U+1F600 at column 4 with width 2 adds {line, 4, 2} twice.
void appendUnit(LogicalLine &out, char32_t codepoint, std::uint64_t line, int column, int width)
{
    if (codepoint > 0xffff) {
        out.text.append(QChar::highSurrogate(codepoint));
        out.text.append(QChar::lowSurrogate(codepoint));
        out.units.push_back({line, column, width});
        out.units.push_back({line, column, width});
    } else {
        out.text.append(QChar(char16_t(codepoint)));
        out.units.push_back({line, column, width});
    }
}

void appendRow(LogicalLine &out, const Row &row, std::uint64_t line, bool runsOn)
{
    // A row that runs on into the next keeps its trailing blanks: they are
    // text the program wrote, not padding.
    const int count = runsOn ? int(row.cells.size()) : row.trimmedLength();
    for (int column = 0; column < count; ++column) {
        const Cell &cell = row.cells[std::size_t(column)];
        // Width-0 cells are skipped so a wide character appears only once, from its first cell.
        if (cell.width == 0)
            continue;
        const int width = int(cell.width);
        // An empty cell becomes a space, so later columns still line up with their text.
        appendUnit(out, cell.ch ? char32_t(cell.ch) : U' ', line, column, width);
        if (!cell.combining)
            continue;
        if (const CombiningEntry *entry = row.combiningAt(column)) {
            for (std::uint32_t mark : entry->marks) {
                // A zero entry ends the mark list.
                if (!mark)
                    break;
                appendUnit(out, char32_t(mark), line, column, width);
            }
        }
    }
}

bool isWordChar(QChar c, WordKind kind)
{
    // Surrogate halves count as word characters so characters above the BMP stay whole.
    if (kind == WordKind::Url)
        return !c.isSpace() && c != QChar(0);
    return c.isLetterOrNumber() || c.isMark() || c.isSurrogate()
           || QStringView(u"-_./~@+:%").contains(c);
}

struct WordSpan {
    LogicalLine line;
    qsizetype first = -1;
    qsizetype last = -1;
};

WordSpan wordSpanAt(const ScreenReader &screen, TextPos pos, WordKind kind)
{
    WordSpan span;
    // An empty screen or a `pos` on no unit (for example past a trimmed row end) leaves first and
    // last at -1.
    if (screen.endLine() == 0)
        return span;
    span.line = logicalLineAt(screen, pos.line, screen.firstLine(), screen.endLine() - 1);
    const qsizetype index = span.line.indexAt(pos);
    if (index < 0)
        return span;
    const QString &text = span.line.text;
    span.first = span.last = index;
    if (!isWordChar(text[index], kind)) {
        // A lone character still covers its whole cell, marks included.
        while (span.last + 1 < text.size() && span.line.startOf(span.last + 1) == span.line.startOf(index))
            ++span.last;
        return span;
    }
    // Because the span grows within the logical line, a word may continue across wrapped rows.
    while (span.first > 0 && isWordChar(text[span.first - 1], kind))
        --span.first;
    while (span.last + 1 < text.size() && isWordChar(text[span.last + 1], kind))
        ++span.last;
    return span;
}

} // namespace

qsizetype LogicalLine::indexAt(TextPos pos) const
{
    // This is a linear scan. For a surrogate pair or a marked character it returns the first unit
    // of the cell.
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Unit &u = units[i];
        if (u.line == pos.line && pos.column >= u.column && pos.column < u.column + u.width)
            return qsizetype(i);
    }
    return -1;
}

LogicalLine logicalLineAt(const ScreenReader &screen, std::uint64_t line, std::uint64_t lowest,
                          std::uint64_t highest)
{
    LogicalLine out;
    std::uint64_t first = line;
    // Steps back while the row above wraps into this one, stopping at `lowest` or at a row the
    // reader lacks.
    while (first > lowest) {
        const Row *previous = screen.line(first - 1);
        if (!previous || !previous->has(LineFlag::Wrapped))
            break;
        --first;
    }
    std::uint64_t last = line;
    // Steps forward only while this row wraps and the next row exists, capped at `highest`.
    while (last < highest) {
        const Row *row = screen.line(last);
        if (!row || !row->has(LineFlag::Wrapped) || !screen.line(last + 1))
            break;
        ++last;
    }
    out.firstLine = first;
    out.lastLine = last;
    for (std::uint64_t l = first; l <= last; ++l) {
        if (const Row *row = screen.line(l))
            appendRow(out, *row, l, l < last && row->has(LineFlag::Wrapped));
    }
    return out;
}

std::vector<TextRange> findMatches(const ScreenReader &screen, const QString &query, std::uint64_t fromLine,
                                   std::uint64_t toLine)
{
    std::vector<TextRange> matches;
    if (query.isEmpty() || screen.endLine() == 0)
        return matches;
    // Clamps the requested range to the lines the screen holds.
    fromLine = std::max(fromLine, screen.firstLine());
    toLine = std::min(toLine, screen.endLine() - 1);
    for (std::uint64_t line = fromLine; line <= toLine;) {
        // Passing the range as bounds cuts a logical line at the range edges. Resuming after
        // lastLine means each row is searched once.
        const LogicalLine logical = logicalLineAt(screen, line, fromLine, toLine);
        qsizetype at = logical.text.indexOf(query, 0, Qt::CaseInsensitive);
        while (at >= 0) {
            matches.push_back({logical.startOf(at), logical.endOf(at + query.size() - 1)});
            // Searching resumes after the whole match, so matches never overlap: "aa" in "aaa" is
            // found once.
            at = logical.text.indexOf(query, at + query.size(), Qt::CaseInsensitive);
        }
        line = logical.lastLine + 1;
    }
    return matches;
}

TextRange wordAt(const ScreenReader &screen, TextPos pos, WordKind kind)
{
    const WordSpan span = wordSpanAt(screen, pos, kind);
    // When `pos` is not on a unit, the result is the single cell at `pos`.
    if (span.first < 0)
        return {pos, {pos.line, pos.column + 1}};
    return {span.line.startOf(span.first), span.line.endOf(span.last)};
}

std::optional<QString> urlAt(const ScreenReader &screen, TextPos pos)
{
    const WordSpan span = wordSpanAt(screen, pos, WordKind::Url);
    if (span.first < 0)
        return std::nullopt;
    QString word = span.line.text.mid(span.first, span.last - span.first + 1);

    static const QRegularExpression url(
        QStringLiteral(R"((?:[a-z][a-z0-9+.\-]*://|www\.|mailto:)[^\s<>"'`]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = url.match(word);
    if (!match.hasMatch())
        return std::nullopt;
    QString found = match.captured();
    // Sentence punctuation and closing brackets around a link are not part
    // of it, unless the link opened the bracket itself.
    while (!found.isEmpty()) {
        const QChar last = found.back();
        if (QStringView(u".,;:!?").contains(last)) {
            found.chop(1);
        } else if (last == u')' && found.count(u'(') < found.count(u')')) {
            found.chop(1);
        } else if (last == u']' && found.count(u'[') < found.count(u']')) {
            found.chop(1);
        } else {
            break;
        }
    }
    const qsizetype clicked = span.line.indexAt(pos) - span.first;
    // A click on the trimmed punctuation, or before the match, returns nothing.
    if (clicked < match.capturedStart() || clicked >= match.capturedStart() + found.size())
        return std::nullopt;
    if (found.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        found.prepend(QLatin1String("http://"));
    if (found.endsWith(QLatin1String("://")))
        return std::nullopt;
    return found;
}

} // namespace ovix::engine
