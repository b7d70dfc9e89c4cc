#include "Assistant/AssistantTurnNotes.h"

#include "Assistant/AssistantMessageParser.h"
#include "Assistant/TextUnits.h"

#include <QTextDocument>

namespace ovix {

std::vector<AssistantTurn::ToolCall> AssistantTurnNotes::toolCalls(const AssistantTurn &turn)
{
    std::vector<AssistantTurn::ToolCall> calls;
    std::optional<QString> current;
    for (const AssistantBlock &block : turn.blocks) {
        if (const auto *text = block.as<AssistantBlock::Text>()) {
            if (auto found = note(text->text))
                current = std::move(found);
        } else if (const auto *use = block.as<AssistantBlock::ToolUse>()) {
            calls.push_back({use->id, use->name, use->inputJSON, current});
        }
    }
    return calls;
}

std::optional<QString> AssistantTurnNotes::note(const QString &text)
{
    for (const AssistantMessagePart &part : AssistantMessageParser::parse(text)) {
        const auto *prose = part.prose();
        if (!prose)
            continue;
        // Lines end at every newline character; a CR LF pair is one break.
        const QString &body = prose->text;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= body.size(); ++i) {
            const bool atEnd = i == body.size();
            if (!atEnd && !textunits::isNewline(body[i].unicode()))
                continue;
            const QString line = plain(textunits::trimmedHorizontally(QStringView(body).sliced(start, i - start)).toString());
            if (!atEnd && body[i] == u'\r' && i + 1 < body.size() && body[i + 1] == u'\n')
                ++i;
            start = i + 1;
            if (line.isEmpty())
                continue;
            if (textunits::graphemeCount(line) <= kNoteGraphemes)
                return line;
            return textunits::firstGraphemes(line, kNoteGraphemes - 1) + QChar(0x2026);
        }
    }
    return std::nullopt;
}

QString AssistantTurnNotes::plain(const QString &line)
{
    if (line.isEmpty())
        return line;
    QTextDocument document;
    document.setMarkdown(line, QTextDocument::MarkdownDialectCommonMark);
    // A line is one block, but a rule or heading leaves block separators
    // behind: those go with the horizontal white space.
    const QString text = document.toPlainText();
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) {
        return textunits::isHorizontalSpace(c.unicode()) || textunits::isNewline(c.unicode()) || c == QChar::ParagraphSeparator;
    };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace ovix
