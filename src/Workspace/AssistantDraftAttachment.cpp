#include "Workspace/AssistantDraftAttachment.h"

#include <QStringList>

#include <algorithm>

namespace ovix::AssistantDraftAttachment {

namespace {

constexpr qsizetype kShortestFence = 3;

// Line feed, carriage return, vertical tab, form feed, next line, and the
// Unicode line and paragraph separators: the editor's document turns every
// one of them into a line of its own.
bool isAttachmentLineBreak(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isFence(const QString &line)
{
    return line.size() >= kShortestFence
        && std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c == u'`'; });
}

} // namespace

QString block(const QString &name, const QString &content)
{
    QString oneLineName = name;
    for (QChar &c : oneLineName) {
        if (isAttachmentLineBreak(c.unicode()))
            c = u' ';
    }
    qsizetype longestRun = 0;
    qsizetype run = 0;
    for (const QChar c : content) {
        run = c == u'`' ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
    }
    const QString fence(std::max(longestRun + 1, kShortestFence), u'`');
    QString text;
    text.reserve(name.size() + content.size() + 2 * fence.size() + 24);
    text.append(QStringLiteral("\n\n")).append(kHeaderPrefix).append(oneLineName).append(u'\n');
    text.append(fence).append(u'\n').append(content).append(u'\n').append(fence).append(u'\n');
    return text;
}

QString redactingContents(const QString &draft)
{
    if (!draft.contains(kHeaderPrefix))
        return draft;
    const QStringList lines = draft.split(u'\n');
    QStringList out;
    out.reserve(lines.size());
    qsizetype i = 0;
    while (i < lines.size()) {
        const QString &line = lines.at(i);
        out.append(line);
        ++i;
        if (!line.startsWith(kHeaderPrefix) || i >= lines.size() || !isFence(lines.at(i)))
            continue;
        const QString &fence = lines.at(i);
        qsizetype closing = i + 1;
        while (closing < lines.size() && lines.at(closing) != fence)
            ++closing;
        out.append(kPlaceholder.toString());
        i = closing + 1; // past the end when the block was never closed
    }
    return out.join(u'\n');
}

} // namespace ovix::AssistantDraftAttachment
