#include "UI/Assistant/AssistantProse.h"

#include "Assistant/TextUnits.h"
#include "Platform/TextSize.h"

#include <QFont>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace ovix::AssistantProse {

namespace {

struct Style {
    bool emphasis = false;
    bool strong = false;
    bool strikethrough = false;
    QString link;
};

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60)
        || (u >= 0x7B && u <= 0x7E);
}

bool isSpaceAt(QStringView s, qsizetype i)
{
    return i < 0 || i >= s.size() || s[i].isSpace();
}

bool isWordAt(QStringView s, qsizetype i)
{
    return i >= 0 && i < s.size() && s[i].isLetterOrNumber();
}

qsizetype runLength(QStringView s, qsizetype i, QChar c)
{
    qsizetype n = 0;
    while (i + n < s.size() && s[i + n] == c)
        ++n;
    return n;
}

// The characters the parser looks at twice; every other one is literal.
bool mayStartMarkup(QChar c)
{
    switch (c.unicode()) {
    case u'\\':
    case u'`':
    case u'*':
    case u'_':
    case u'~':
    case u'[':
    case u'<':
    case u'h':
    case u'H':
        return true;
    default:
        return false;
    }
}

// The stretch from `i` up to the next white space as the patterns below
// read it (ASCII only). Those patterns never cross it, and matching on the
// stretch alone keeps each try as short as the word: the engine checks the
// whole subject it is given on every call.
QStringView untilWhiteSpace(QStringView s, qsizetype i)
{
    qsizetype end = i;
    while (end < s.size()) {
        const char16_t c = s[end].unicode();
        if (c == u' ' || (c >= 0x09 && c <= 0x0D))
            break;
        ++end;
    }
    return s.sliced(i, end - i);
}

// Link texts longer than this are not looked for, so that a long run of
// unclosed brackets costs linear time.
constexpr qsizetype kLinkTextLimit = 2000;

// The end of the code span opening at `i` (its closing backticks' start),
// or -1 when no run of the same length closes it.
qsizetype codeSpanClose(QStringView s, qsizetype i, qsizetype n)
{
    qsizetype j = i + n;
    while (j < s.size()) {
        if (s[j] != u'`') {
            ++j;
            continue;
        }
        const qsizetype m = runLength(s, j, u'`');
        if (m == n)
            return j;
        j += m;
    }
    return -1;
}

// Steps over what hides delimiters from the search for a closer: escapes
// and whole code spans. Returns the next index to look at.
qsizetype skipOpaque(QStringView s, qsizetype j)
{
    if (s[j] == u'\\' && j + 1 < s.size() && isAsciiPunctuation(s[j + 1]))
        return j + 2;
    if (s[j] == u'`') {
        const qsizetype n = runLength(s, j, u'`');
        const qsizetype close = codeSpanClose(s, j, n);
        return close < 0 ? j + n : close + n;
    }
    return j + 1;
}

class Parser
{
public:
    explicit Parser(const QString *whole) : m_whole(whole) {}

    std::vector<ProseRun> out;
    bool failed = false;
    // The last line start the top level reached with nothing before it
    // still open to text that may follow: what comes before it is styled
    // for good, however the text goes on.
    qsizetype settled = 0;

    void parse(QStringView s, const Style &style, int depth)
    {
        if (depth > kNestingLimit) {
            failed = true;
            return;
        }
        // A search for a closer that failed from one place fails from every
        // later place too: remembered, so that unclosed marks cost linear time.
        Memo memo;
        // Literal text is mostly one stretch of `s`: kept as a view until
        // something else joins it, so a long plain answer is copied once.
        QString literal;
        QStringView stretch;
        const auto add = [&](QStringView piece) {
            if (stretch.isEmpty()) {
                stretch = piece;
            } else if (stretch.data() + stretch.size() == piece.data()) {
                stretch = QStringView(stretch.data(), stretch.size() + piece.size());
            } else {
                literal += stretch;
                stretch = piece;
            }
        };
        const auto flush = [&] {
            if (literal.isEmpty() && !stretch.isEmpty()) {
                // Plain text from end to end shares the input.
                push(m_whole && stretch.size() == m_whole->size() ? *m_whole : stretch.toString(), style, false);
            } else if (!literal.isEmpty() || !stretch.isEmpty()) {
                literal += stretch;
                push(literal, style, false);
            }
            literal.clear();
            stretch = QStringView();
        };
        qsizetype i = 0;
        while (i < s.size() && !failed) {
            const QChar c = s[i];
            if (c == u'\\' && i + 1 < s.size() && isAsciiPunctuation(s[i + 1])) {
                add(s.sliced(i + 1, 1));
                i += 2;
                continue;
            }
            if (c == u'`') {
                const qsizetype n = runLength(s, i, c);
                const qsizetype close = memo.codeFails.contains(n) ? -1 : codeSpanClose(s, i, n);
                if (close < 0) {
                    memo.codeFails.insert(n);
                    if (depth == 0)
                        m_open = false;
                    add(s.sliced(i, n));
                    i += n;
                    continue;
                }
                flush();
                QStringView content = s.mid(i + n, close - i - n);
                if (content.size() >= 2 && content.front() == u' ' && content.back() == u' '
                    && !content.trimmed().isEmpty())
                    content = content.mid(1, content.size() - 2);
                push(content.toString(), style, true);
                i = close + n;
                continue;
            }
            if (c == u'*' || c == u'_' || c == u'~') {
                if (const qsizetype next = delimited(s, i, style, depth, flush, memo); next > i) {
                    i = next;
                    continue;
                }
                const qsizetype n = runLength(s, i, c);
                add(s.sliced(i, n));
                i += n;
                continue;
            }
            if (c == u'[') {
                if (const qsizetype next = link(s, i, style, depth, flush); next > i) {
                    i = next;
                    continue;
                }
                if (depth == 0)
                    m_open = false;
            }
            if (c == u'<') {
                if (const qsizetype next = autolink(s, i, style, flush); next > i) {
                    i = next;
                    continue;
                }
            }
            if ((c == u'h' || c == u'H') && (i == 0 || s[i - 1].isSpace() || QStringView(u"(*_~").contains(s[i - 1]))) {
                if (const qsizetype next = bareLink(s, i, style, flush); next > i) {
                    i = next;
                    continue;
                }
            }
            // Plain characters up to the next one that may start markup go
            // in one piece.
            qsizetype end = i + 1;
            while (end < s.size() && !mayStartMarkup(s[end]))
                ++end;
            if (depth == 0 && m_open) {
                if (const qsizetype newline = s.sliced(i, end - i).lastIndexOf(u'\n'); newline >= 0)
                    settled = i + newline + 1;
            }
            add(s.sliced(i, end - i));
            i = end;
        }
        flush();
    }

private:
    const QString *m_whole;
    // No search for a closer at the top level has failed yet: a failed one
    // may succeed once more text comes.
    bool m_open = true;

    struct Memo {
        QSet<qsizetype> codeFails;
        QSet<std::pair<char16_t, qsizetype>> delimiterFails;
    };

    void push(const QString &text, const Style &style, bool code)
    {
        ProseRun run{text, style.emphasis, style.strong, code, style.strikethrough, style.link};
        if (!out.empty()) {
            ProseRun &last = out.back();
            if (last.emphasis == run.emphasis && last.strong == run.strong && last.code == run.code
                && last.strikethrough == run.strikethrough && last.link == run.link) {
                last.text += text;
                return;
            }
        }
        out.push_back(std::move(run));
    }

    // Emphasis, strong emphasis or strikethrough opening at `i`; the index
    // after its closer, or `i` when it does not open one.
    template <class Flush>
    qsizetype delimited(QStringView s, qsizetype i, const Style &style, int depth, const Flush &flush, Memo &memo)
    {
        const QChar c = s[i];
        const qsizetype n = runLength(s, i, c);
        if (c == u'~' ? n != 2 : n > 3)
            return i;
        if (memo.delimiterFails.contains({c.unicode(), n}))
            return i;
        // An opener is followed by a non-blank; "_" does not open inside a word.
        if (isSpaceAt(s, i + n) || (c == u'_' && isWordAt(s, i - 1)))
            return i;
        qsizetype j = i + n;
        while (j < s.size()) {
            if (s[j] != c) {
                j = skipOpaque(s, j);
                continue;
            }
            const qsizetype m = runLength(s, j, c);
            const bool fits = m == n || (c != u'~' && m > n && m <= 3);
            const qsizetype closer = j + m - n;
            if (fits && closer > i + n && !isSpaceAt(s, closer - 1) && !(c == u'_' && isWordAt(s, j + m))) {
                flush();
                Style inner = style;
                if (c == u'~')
                    inner.strikethrough = true;
                if (c != u'~' && (n == 1 || n == 3))
                    inner.emphasis = true;
                if (c != u'~' && n >= 2)
                    inner.strong = true;
                parse(s.mid(i + n, closer - i - n), inner, depth + 1);
                return closer + n;
            }
            j += m;
        }
        memo.delimiterFails.insert({c.unicode(), n});
        if (depth == 0)
            m_open = false;
        return i;
    }

    // "[text](destination "title")"; the index after it, or `i`.
    template <class Flush>
    qsizetype link(QStringView s, qsizetype i, const Style &style, int depth, const Flush &flush)
    {
        qsizetype j = i + 1;
        int nesting = 0;
        qsizetype textEnd = -1;
        while (j < s.size() && j - i <= kLinkTextLimit) {
            const QChar c = s[j];
            if (c == u']' && nesting == 0) {
                textEnd = j;
                break;
            }
            if (c == u'[')
                ++nesting;
            else if (c == u']')
                --nesting;
            j = skipOpaque(s, j);
        }
        if (textEnd < 0 || textEnd + 1 >= s.size() || s[textEnd + 1] != u'(')
            return i;
        j = textEnd + 2;
        const auto skipBlanks = [&] {
            while (j < s.size() && (s[j] == u' ' || s[j] == u'\t' || s[j] == u'\n'))
                ++j;
        };
        skipBlanks();
        QString destination;
        if (j < s.size() && s[j] == u'<') {
            ++j;
            while (j < s.size() && s[j] != u'>' && s[j] != u'\n') {
                if (s[j] == u'\\' && j + 1 < s.size() && isAsciiPunctuation(s[j + 1]))
                    ++j;
                destination += s[j++];
            }
            if (j >= s.size() || s[j] != u'>')
                return i;
            ++j;
        } else {
            int parens = 0;
            while (j < s.size() && !s[j].isSpace() && !s[j].isNonCharacter()) {
                if (s[j] == u'(')
                    ++parens;
                if (s[j] == u')' && parens-- == 0)
                    break;
                if (s[j] == u'\\' && j + 1 < s.size() && isAsciiPunctuation(s[j + 1]))
                    ++j;
                destination += s[j++];
            }
        }
        skipBlanks();
        if (j < s.size() && (s[j] == u'"' || s[j] == u'\'' || s[j] == u'(')) {
            const QChar close = s[j] == u'(' ? QChar(u')') : s[j];
            ++j;
            while (j < s.size() && s[j] != close && j - i <= 2 * kLinkTextLimit)
                j += s[j] == u'\\' ? 2 : 1;
            if (j >= s.size())
                return i;
            ++j;
            skipBlanks();
        }
        if (j >= s.size() || s[j] != u')')
            return i;
        flush();
        Style inner = style;
        inner.link = destination;
        parse(s.mid(i + 1, textEnd - i - 1), inner, depth + 1);
        return j + 1;
    }

    // "<scheme:address>" or "<name@host>"; the index after it, or `i`.
    template <class Flush>
    qsizetype autolink(QStringView s, qsizetype i, const Style &style, const Flush &flush)
    {
        static const QRegularExpression uri(QStringLiteral(R"(\G<([A-Za-z][A-Za-z0-9+.\-]{1,31}:[^\s<>]*)>)"));
        static const QRegularExpression email(QStringLiteral(
            R"(\G<([A-Za-z0-9.!#$%&'*+/=?^_`{|}~\-]+@[A-Za-z0-9](?:[A-Za-z0-9\-]{0,61}[A-Za-z0-9])?)"
            R"((?:\.[A-Za-z0-9](?:[A-Za-z0-9\-]{0,61}[A-Za-z0-9])?)*)>)"));
        for (const auto &[pattern, prefix] : {std::pair{&uri, QString()}, std::pair{&email, QStringLiteral("mailto:")}}) {
            const QRegularExpressionMatch match = pattern->match(untilWhiteSpace(s, i));
            if (!match.hasMatch())
                continue;
            flush();
            Style inner = style;
            inner.link = prefix + match.captured(1);
            push(match.captured(1), inner, false);
            return i + match.capturedEnd(0);
        }
        return i;
    }

    // A bare "http://…" or "https://…" address; trailing punctuation and an
    // unbalanced closing parenthesis stay outside it.
    template <class Flush>
    qsizetype bareLink(QStringView s, qsizetype i, const Style &style, const Flush &flush)
    {
        static const QRegularExpression address(QStringLiteral(R"(\Ghttps?://[^\s<>]+)"),
                                                QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = address.match(untilWhiteSpace(s, i));
        if (!match.hasMatch())
            return i;
        QStringView text = match.capturedView(0);
        for (;;) {
            const QChar last = text.back();
            if (QStringView(u"?!.,:*_~'\"").contains(last)) {
                text.chop(1);
            } else if (last == u')' && text.count(u'(') < text.count(u')')) {
                text.chop(1);
            } else {
                break;
            }
        }
        if (text.endsWith(u"//"))
            return i;
        flush();
        Style inner = style;
        inner.link = text.toString();
        push(inner.link, inner, false);
        return i + text.size();
    }
};

} // namespace

bool isWebLink(const QString &address)
{
    static const QRegularExpression scheme(QStringLiteral(R"(^([A-Za-z][A-Za-z0-9+.\-]*):)"));
    const QRegularExpressionMatch match = scheme.match(address);
    if (!match.hasMatch())
        return false;
    const QString name = match.captured(1).toLower();
    return name == u"http" || name == u"https";
}

namespace {

ProseRun plainRun(QString text)
{
    return ProseRun{std::move(text), false, false, false, false, {}};
}

// Adds `more` after `runs`, merging a run with the one before it when
// their styles match; links that are not web addresses lose their link.
void add(std::vector<ProseRun> &runs, std::vector<ProseRun> more)
{
    for (ProseRun &run : more) {
        if (!run.link.isEmpty() && !isWebLink(run.link))
            run.link.clear();
        if (!runs.empty() && runs.back().emphasis == run.emphasis && runs.back().strong == run.strong
            && runs.back().code == run.code && runs.back().strikethrough == run.strikethrough
            && runs.back().link == run.link) {
            runs.back().text += run.text;
            continue;
        }
        runs.push_back(std::move(run));
    }
}

// The longest beginning of `text` within the input limit.
QStringView withinLimit(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        bytes += c < 0x80 ? 1 : (c < 0x800 ? 2 : (QChar::isSurrogate(c) ? 2 : 3));
        if (bytes > kInputLimitBytes)
            return text.first(i > 0 && text[i].isLowSurrogate() ? i - 1 : i);
    }
    return text;
}

} // namespace

std::vector<ProseRun> runsFrom(QStringView text, qsizetype from, qsizetype &settled, const QString *whole)
{
    std::vector<ProseRun> result;
    settled = from;
    while (from < text.size()) {
        const QStringView rest = text.sliced(from);
        const QStringView window = withinLimit(rest);
        Parser parser(from == 0 && window.size() == text.size() ? whole : nullptr);
        parser.parse(window, Style{}, 0);
        if (window.size() == rest.size()) {
            if (parser.failed) {
                result.push_back(plainRun(rest.toString()));
            } else {
                add(result, std::move(parser.out));
                settled = from + parser.settled;
            }
            break;
        }
        // More than the limit: styled up to the last line start that is
        // styled for good, then looked at again from there.
        if (parser.failed || parser.settled == 0) {
            result.push_back(plainRun(rest.toString()));
            break;
        }
        Parser settledPart(nullptr);
        settledPart.parse(rest.first(parser.settled), Style{}, 0);
        add(result, std::move(settledPart.out));
        from += parser.settled;
        settled = from;
    }
    return result;
}

std::vector<ProseRun> runs(const QString &text)
{
    qsizetype settled = 0;
    return runsFrom(text, 0, settled, &text);
}

namespace {

// What a run puts in a document, one position a character: controls show
// as visible stand-ins (an escape sequence or a direction override never
// acts on what the reader sees), and a CR LF is the one break the
// document would make of it anyway.
QString shownText(const QString &text)
{
    QString shown = textunits::visibleControls(text, true);
    if (shown.contains(u'\r'))
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

} // namespace

void attributed(QTextDocument &document, const QString &text, qreal fontSize, const QFont &base,
                const QColor &linkColor)
{
    document.clear();
    QFont prose = TextSize::sized(base, fontSize);
    document.setDefaultFont(prose);
    append(document, runs(text), fontSize, base, linkColor);
}

void append(QTextDocument &document, const std::vector<ProseRun> &runs, qreal fontSize, const QFont &base,
            const QColor &linkColor)
{
    QFont prose = TextSize::sized(base, fontSize);
    QFont fixed = TextSize::monospaced(fontSize);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    // One edit: the document lays the new text out once, not once a run.
    cursor.beginEditBlock();
    for (const ProseRun &run : runs) {
        QTextCharFormat format;
        format.setFont(run.code ? fixed : prose, QTextCharFormat::FontPropertiesAll);
        if (run.strong)
            format.setFontWeight(QFont::Bold);
        if (run.emphasis)
            format.setFontItalic(true);
        if (run.strikethrough)
            format.setFontStrikeOut(true);
        if (!run.link.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(run.link);
            format.setFontUnderline(true);
            format.setForeground(linkColor);
        }
        cursor.insertText(shownText(run.text), format);
    }
    cursor.endEditBlock();
}

qsizetype documentLength(const std::vector<ProseRun> &runs)
{
    qsizetype length = 0;
    for (const ProseRun &run : runs)
        length += shownText(run.text).size();
    return length;
}

bool extends(const std::vector<ProseRun> &old, const std::vector<ProseRun> &now, std::vector<ProseRun> &extension)
{
    extension.clear();
    if (old.empty() || now.size() < old.size() || !std::equal(old.begin(), old.end() - 1, now.begin()))
        return false;
    const ProseRun &was = old.back();
    const ProseRun &is = now[old.size() - 1];
    if (was.emphasis != is.emphasis || was.strong != is.strong || was.code != is.code
        || was.strikethrough != is.strikethrough || was.link != is.link || !is.text.startsWith(was.text))
        return false;
    // A link's text that grew is a link that may point elsewhere now.
    if (!is.link.isEmpty() && is.text != was.text)
        return false;
    if (is.text.size() > was.text.size()) {
        ProseRun rest = is;
        rest.text = is.text.mid(was.text.size());
        extension.push_back(std::move(rest));
    }
    extension.insert(extension.end(), now.begin() + qsizetype(old.size()), now.end());
    return true;
}

} // namespace ovix::AssistantProse
