#include "Assistant/AgentLine.h"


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
    // Views and a cut instead of copies and a split: this runs on every
    // change of a streaming answer.
    const QStringView trimmed = trimmedSpace(message.text);
    if (trimmed.isEmpty())
        return std::nullopt;

    qsizetype cut = -1;
    for (qsizetype lines = 0, from = 0; lines < kShownLines; ++lines) {
        cut = trimmed.indexOf(u'\n', from);
        if (cut < 0)
            break;
        from = cut + 1;
    }
    QString shown = cut >= 0 ? trimmed.first(cut).toString() + QChar(0x2026)
        : trimmed.size() == message.text.size() ? message.text
                                                : trimmed.toString();

    // The question is read on the last text block: a closing remark in a
    // later block means the answer did not end by asking.
    QStringView source = trimmed;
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
