#include "Assistant/AssistantMessageParser.h"

#include "Assistant/TextUnits.h"

#include <QStringList>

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

bool isBlank(QStringView text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

QString withoutOuterNewlines(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && textunits::isNewline(text[begin].unicode()))
        ++begin;
    while (end > begin && textunits::isNewline(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

class Parser
{
public:
    void line(QStringView line)
    {
        if (m_fence) {
            if (closesFence(line, m_fence->backticks)) {
                append(AssistantMessagePart::Code{m_fence->language, m_code.join(u'\n'), true});
                m_code.clear();
                m_fence.reset();
            } else {
                m_code.append(line.toString());
            }
            return;
        }
        if (auto fence = openingFence(line)) {
            flushProse();
            m_fence = std::move(fence);
            return;
        }
        m_prose.append(line.toString());
    }

    std::vector<AssistantMessagePart> finish()
    {
        if (m_fence)
            append(AssistantMessagePart::Code{m_fence->language, m_code.join(u'\n'), false});
        else
            flushProse();
        return std::move(m_parts);
    }

private:
    void flushProse()
    {
        const QString joined = m_prose.join(u'\n');
        m_prose.clear();
        if (isBlank(joined))
            return;
        append(AssistantMessagePart::Prose{withoutOuterNewlines(joined)});
    }
    void append(AssistantMessagePart::Kind kind)
    {
        m_parts.push_back({std::int64_t(m_parts.size()), std::move(kind)});
    }

    std::optional<Fence> m_fence;
    QStringList m_prose;
    QStringList m_code;
    std::vector<AssistantMessagePart> m_parts;
};

} // namespace

std::vector<AssistantMessagePart> AssistantMessageParser::parse(const QString &text)
{
    Parser parser;
    for (const QStringView line : QStringView(text).tokenize(u'\n'))
        parser.line(line);
    return parser.finish();
}

} // namespace ovix
