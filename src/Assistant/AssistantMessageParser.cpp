#include "Assistant/AssistantMessageParser.h"

#include "Assistant/TextUnits.h"


#include <algorithm>
#include <optional>

namespace ovix {

namespace {

struct Fence {
    qsizetype backticks = 0;
    QString language;
};

// A fence opens with at most three spaces (tabs never), three or more
// backticks, and a rest without backticks whose first word is the language.
std::optional<Fence> openingFence(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i] == u' ')
        ++i;
    if (i > 3)
        return std::nullopt;
    const qsizetype runStart = i;
    while (i < line.size() && line[i] == u'`')
        ++i;
    const qsizetype run = i - runStart;
    if (run < 3)
        return std::nullopt;
    const QStringView rest = textunits::trimmedHorizontally(line.sliced(i));
    if (rest.contains(u'`'))
        return std::nullopt;
    QString language;
    for (const QStringView word : rest.tokenize(u' ', Qt::SkipEmptyParts)) {
        language = word.toString().toLower();
        break;
    }
    return Fence{run, language};
}

bool closesFence(QStringView line, qsizetype backticks)
{
    const QStringView trimmed = textunits::trimmedHorizontally(line);
    if (trimmed.size() < backticks)
        return false;
    for (const QChar c : trimmed) {
        if (c != u'`')
            return false;
    }
    return true;
}

QStringView withoutOuterNewlines(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && textunits::isNewline(text[begin].unicode()))
        ++begin;
    while (end > begin && textunits::isNewline(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

// Consecutive lines of the answer, kept as the stretch of text they span:
// joined again by their newlines they are exactly that stretch, so a long
// answer is copied once per part, not line by line.
class Lines
{
public:
    void add(qsizetype begin, qsizetype end)
    {
        if (m_begin < 0)
            m_begin = begin;
        m_end = end;
    }
    QStringView joined(QStringView text) const
    {
        return m_begin < 0 ? QStringView() : text.sliced(m_begin, m_end - m_begin);
    }
    void clear() { m_begin = m_end = -1; }
    qsizetype begin() const { return m_begin; }
    qsizetype end() const { return m_end; }
    void set(qsizetype begin, qsizetype end)
    {
        m_begin = begin;
        m_end = end;
    }

private:
    qsizetype m_begin = -1;
    qsizetype m_end = -1;
};

class Parser
{
public:
    explicit Parser(const QString &text) : m_source(text), m_text(text) {}

    // Inside `fence`, whose code so far spans from `codeBegin` to `codeEnd`
    // (-1 before its first line) and is held in `grown`, the next part
    // being number `firstID`.
    void resume(Fence fence, qsizetype codeBegin, qsizetype codeEnd, QString grown, std::int64_t firstID)
    {
        m_fence = std::move(fence);
        if (codeEnd >= 0)
            m_code.add(codeBegin, codeEnd);
        m_grown = std::move(grown);
        m_grownBegin = codeBegin;
        m_grownIsCode = true;
        m_firstID = firstID;
    }

    // Where the parse stands at `lineBegin`, the start of the text's last
    // line, before reading that line.
    AssistantMessageParser::Resume state(qsizetype lineBegin) const
    {
        AssistantMessageParser::Resume resume;
        resume.size = m_text.size();
        resume.lastLine = lineBegin;
        resume.settledParts = std::size_t(m_firstID) + m_parts.size();
        resume.fenceBackticks = m_fence ? m_fence->backticks : 0;
        resume.fenceLanguage = m_fence ? m_fence->language : QString();
        const Lines &lines = m_fence ? m_code : m_prose;
        resume.linesBegin = lines.begin();
        resume.linesEnd = lines.end();
        return resume;
    }
    // Stands where `resume` says; `held` is the text of the part that was
    // open there (empty when none), grown in place into that part's text.
    void restore(const AssistantMessageParser::Resume &resume, QString held, bool heldIsCode)
    {
        if (resume.fenceBackticks > 0)
            m_fence = Fence{resume.fenceBackticks, resume.fenceLanguage};
        (m_fence ? m_code : m_prose).set(resume.linesBegin, resume.linesEnd);
        m_firstID = std::int64_t(resume.settledParts);
        if (heldIsCode == bool(m_fence) && !held.isEmpty()) {
            m_grown = std::move(held);
            m_grownBegin = resume.linesBegin >= 0 ? resume.linesBegin : resume.lastLine;
            m_grownIsCode = heldIsCode;
        }
    }

    // The line from `begin` up to `end`, its newline excluded.
    void line(qsizetype begin, qsizetype end)
    {
        const QStringView line = m_text.sliced(begin, end - begin);
        if (m_fence) {
            if (closesFence(line, m_fence->backticks)) {
                append(AssistantMessagePart::Code{m_fence->language, codeText(), true});
                m_code.clear();
                m_fence.reset();
            } else {
                m_code.add(begin, end);
            }
            return;
        }
        if (auto fence = openingFence(line)) {
            flushProse();
            m_fence = std::move(fence);
            return;
        }
        m_prose.add(begin, end);
    }

    std::vector<AssistantMessagePart> finish()
    {
        if (m_fence)
            append(AssistantMessagePart::Code{m_fence->language, codeText(), false});
        else
            flushProse();
        return std::move(m_parts);
    }

private:
    void flushProse()
    {
        const QStringView joined = m_prose.joined(m_text);
        const bool held = m_grownBegin >= 0 && !m_grownIsCode && m_prose.begin() == m_grownBegin;
        m_prose.clear();
        if (textunits::isBlank(joined)) {
            if (held)
                m_grownBegin = -1;
            return;
        }
        const QStringView prose = withoutOuterNewlines(joined);
        // Prose taken up again starts where it started before (it held more
        // than line breaks): the text held so far, cut or grown to it.
        if (held) {
            append(AssistantMessagePart::Prose{grownTo(prose)});
            return;
        }
        // An answer of prose alone shares its text.
        append(AssistantMessagePart::Prose{prose.size() == m_source.size() ? m_source : prose.toString()});
    }
    QString grownTo(QStringView now)
    {
        m_grownBegin = -1;
        QString text = std::move(m_grown);
        if (now.size() <= text.size())
            text.truncate(now.size());
        else
            textunits::appendGrowing(text, now.sliced(text.size()));
        return text;
    }
    void append(AssistantMessagePart::Kind kind)
    {
        m_parts.push_back({m_firstID + std::int64_t(m_parts.size()), std::move(kind)});
    }
    QString codeText()
    {
        const QStringView joined = m_code.joined(m_text);
        if (m_grownBegin < 0 || !m_grownIsCode || (m_code.begin() >= 0 && m_code.begin() != m_grownBegin))
            return joined.toString();
        // The code taken up again: the text held so far, cut or grown to
        // what the block holds now.
        return grownTo(joined);
    }

    const QString &m_source;
    QStringView m_text;
    std::optional<Fence> m_fence;
    Lines m_prose;
    Lines m_code;
    std::vector<AssistantMessagePart> m_parts;
    std::int64_t m_firstID = 0;
    QString m_grown;
    qsizetype m_grownBegin = -1;
    bool m_grownIsCode = false;
};

void parseLines(const QString &text, qsizetype begin, Parser &parser,
                AssistantMessageParser::Resume *resume = nullptr)
{
    for (;;) {
        const qsizetype newline = text.indexOf(u'\n', begin);
        if (newline < 0 && resume)
            *resume = parser.state(begin);
        parser.line(begin, newline < 0 ? text.size() : newline);
        if (newline < 0)
            break;
        begin = newline + 1;
    }
}

} // namespace

std::vector<AssistantMessagePart> AssistantMessageParser::parse(const QString &text)
{
    Parser parser(text);
    parseLines(text, 0, parser);
    return parser.finish();
}

std::vector<AssistantMessagePart> AssistantMessageParser::parse(const QString &text, Resume &resume)
{
    Parser parser(text);
    parseLines(text, 0, parser, &resume);
    return parser.finish();
}

bool AssistantMessageParser::parseGrown(const QString &text, std::vector<AssistantMessagePart> &parts,
                                        Resume &resume)
{
    if (resume.size < 0 || resume.size > text.size() || resume.lastLine > resume.size
        || resume.settledParts > parts.size())
        return false;
    // The part open at the last line, if any, is that line's prose or code.
    QString held;
    bool heldIsCode = false;
    if (resume.settledParts < parts.size()) {
        AssistantMessagePart &open = parts[resume.settledParts];
        if (auto *code = std::get_if<AssistantMessagePart::Code>(&open.kind)) {
            held = std::move(code->text);
            heldIsCode = true;
        } else if (auto *prose = std::get_if<AssistantMessagePart::Prose>(&open.kind)) {
            held = std::move(prose->text);
        }
    }
    Parser parser(text);
    parser.restore(resume, std::move(held), heldIsCode);
    parts.erase(parts.begin() + qsizetype(resume.settledParts), parts.end());
    parseLines(text, resume.lastLine, parser, &resume);
    std::vector<AssistantMessagePart> rest = parser.finish();
    parts.insert(parts.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    return true;
}

std::optional<std::vector<AssistantMessagePart>> AssistantMessageParser::parseOpenFence(const QString &text,
                                                                                        qsizetype earlierSize,
                                                                                        QString open,
                                                                                        std::int64_t openID)
{
    // The open block's code runs to the earlier text's end, right after
    // its opening fence's line.
    const qsizetype codeBegin = earlierSize - open.size();
    if (open.isEmpty() || codeBegin < 1 || earlierSize > text.size() || text[codeBegin - 1] != u'\n')
        return std::nullopt;
    const qsizetype fenceLine = text.lastIndexOf(u'\n', codeBegin - 2) + 1;
    std::optional<Fence> fence = openingFence(QStringView(text).sliced(fenceLine, codeBegin - 1 - fenceLine));
    if (!fence)
        return std::nullopt;
    // Lines before the earlier text's last one were whole and stay code.
    const qsizetype lastLine =
        std::max(codeBegin, earlierSize > 0 ? text.lastIndexOf(u'\n', earlierSize - 1) + 1 : qsizetype(0));
    Parser parser(text);
    parser.resume(std::move(*fence), codeBegin, lastLine > codeBegin ? lastLine - 1 : -1, std::move(open), openID);
    parseLines(text, lastLine, parser);
    return parser.finish();
}

} // namespace ovix
