#include "Assistant/AgentLine.h"

#include <QStringList>

namespace ovix {

namespace {

constexpr qsizetype kShownLines = 3;

// QChar::isSpace is the Unicode white-space-and-newline set: the space,
// line and paragraph separators, tab and U+000A to U+000D and U+0085.
QStringView trimmedSpace(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].isSpace())
        ++begin;
    while (end > begin && text[end - 1].isSpace())
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace

bool AgentLine::isClosingMark(char32_t c)
{
    switch (c) {
    case U')': case U']': case U'}': case U'*': case U'_': case U'`': case U'"': case U'\'':
    case 0x201D: case 0x2019:
        return true;
    default:
        return QChar::isSpace(c);
    }
}

std::optional<AgentLine> AgentLine::after(const ChatMessage &message)
{
    if (message.role != ChatMessage::Role::assistant || message.kind != ChatMessage::Kind::text)
        return std::nullopt;
    const QString trimmed = trimmedSpace(message.text).toString();
    if (trimmed.isEmpty())
        return std::nullopt;

    QString shown = trimmed;
    const QStringList lines = trimmed.split(u'\n');
    if (lines.size() > kShownLines)
        shown = lines.first(kShownLines).join(u'\n') + QChar(0x2026);

    // The question is read on the last text block: a closing remark in a
    // later block means the answer did not end by asking.
    QString source = trimmed;
    for (auto it = message.blocks.rbegin(); it != message.blocks.rend(); ++it) {
        if (const auto *text = it->as<AssistantBlock::Text>()) {
            source = text->text;
            break;
        }
    }
    // The marks are all in the BMP, so code units suffice.
    qsizetype begin = 0;
    qsizetype end = source.size();
    while (begin < end && isClosingMark(source[begin].unicode()))
        ++begin;
    while (end > begin && isClosingMark(source[end - 1].unicode()))
        --end;
    const bool asks = end > begin && source[end - 1] == u'?';
    return asks ? question(std::move(shown)) : answer(std::move(shown));
}

} // namespace ovix
