/*
 * Decides how a code block from an answer is handled as a shell command. It recognises shell fence
 * languages and drops "$ " prompts when every non-blank line has one. It then judges the runnable
 * text, which is the text with its trailing line feeds removed, in two ways: whether it may run
 * straight from the conversation (executionBlock) and whether the agent may send it (agentBlock).
 * Every function is free of state and can be called in any order.
 */
#include "Assistant/AssistantCommand.h"

#include "Assistant/TextUnits.h"

#include <QStringList>

#include <algorithm>

namespace ovix {

bool AssistantCommand::isShellLanguage(QStringView language)
{
    // The lower-cased language is held in a QString so the view compared against kShellLanguages
    // points into storage that outlives the find. An empty language matches the "" entry, which
    // stands for a fence with no language.
    const QString lower = language.toString().toLower();
    return std::find(kShellLanguages.begin(), kShellLanguages.end(), QStringView(lower)) != kShellLanguages.end();
}

QString AssistantCommand::message(ExecutionBlock block)
{
    switch (block) {
    case ExecutionBlock::hiddenCharacters:
        return QStringLiteral("Tem caracteres invisíveis ou de controle. Por segurança, só pode ser inserido na barra.");
    case ExecutionBlock::multipleLines:
        return QStringLiteral("Tem mais de uma linha. Só pode ser inserido na barra, onde você revisa antes de executar.");
    case ExecutionBlock::tooLong:
        return QStringLiteral("Tem mais de %1 caracteres. Só pode ser inserido na barra.").arg(kExecutionScalarLimit);
    }
    Q_UNREACHABLE();
}

QString AssistantCommand::text(const QString &code)
{
    // Lines are read in place: a block of many thousands of lines that is
    // not a prompt transcript costs one pass and no copy.
    const auto lines = QStringView(code).tokenize(u'\n');
    // A block of only blank lines is returned unchanged, so no second pass is made.
    bool anyNonBlank = false;
    for (const QStringView line : lines) {
        if (textunits::trimmedHorizontally(line).isEmpty())
            continue;
        anyNonBlank = true;
        // Tested untrimmed: an indented "$ " is not a prompt.
        if (!line.startsWith(u"$ "))
            return code;
    }
    if (!anyNonBlank)
        return code;
    QString stripped;
    stripped.reserve(code.size());
    bool first = true;
    // The same tokens are read again and joined with line feeds, so blank lines survive as they
    // were. For example, "$ ls\n\n$ pwd" becomes "ls\n\npwd". A trailing line feed in `code` gives
    // an empty last token and is kept.
    for (const QStringView line : lines) {
        if (!first)
            stripped.append(u'\n');
        first = false;
        stripped.append(line.startsWith(u"$ ") ? line.sliced(2) : line);
    }
    return stripped;
}

QString AssistantCommand::runnableText(const QString &text)
{
    qsizetype end = text.size();
    // Only line feeds are dropped: "ls\n\n" gives "ls". A trailing space or "\r" stays.
    while (end > 0 && text[end - 1] == u'\n')
        --end;
    return text.left(end);
}

bool AssistantCommand::hasHiddenCharacters(QStringView text)
{
    bool hidden = false;
    // Once one hidden scalar is found, each later scalar returns at once, so the category look-up
    // is not repeated.
    textunits::forEachScalar(text, [&hidden](char32_t c, qsizetype) {
        // Printable ASCII, most of any code, needs no table look-up.
        if (hidden || c == U'\t' || c == U'\n' || (c >= 0x20 && c < 0x7F))
            return;
        // Carriage return and the line and paragraph separators are flagged before the category
        // look-up.
        if (c == U'\r' || c == 0x2028 || c == 0x2029) {
            hidden = true;
            return;
        }
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            hidden = true;
            break;
        default:
            break;
        }
    });
    return hidden;
}

std::optional<AssistantCommand::ExecutionBlock> AssistantCommand::executionBlock(const QString &text)
{
    // Trailing line feeds are never hidden characters.
    return executionBlock(text, hasHiddenCharacters(text));
}

std::optional<AssistantCommand::ExecutionBlock> AssistantCommand::executionBlock(const QString &text, bool hidden)
{
    if (hidden)
        return ExecutionBlock::hiddenCharacters;
    // The runnable text, in place: a long block is not copied to be checked.
    QStringView runnable(text);
    // The order of the checks decides which reason is reported. A two-line command of 400 scalars
    // reports multipleLines, not tooLong.
    while (runnable.endsWith(u'\n'))
        runnable.chop(1);
    if (runnable.contains(u'\n'))
        return ExecutionBlock::multipleLines;
    // The count is of Unicode scalars, not UTF-16 units, so a character outside the BMP counts
    // once. 300 scalars pass and 301 are blocked.
    if (textunits::scalarCount(runnable) > kExecutionScalarLimit)
        return ExecutionBlock::tooLong;
    return std::nullopt;
}

std::optional<QString> AssistantCommand::agentBlock(const QString &text)
{
    // Unlike executionBlock, several lines are allowed here. The size is measured in UTF-8 bytes,
    // so 65,536 bytes pass and one more is blocked.
    const QString runnable = runnableText(text);
    if (hasHiddenCharacters(runnable))
        return QStringLiteral("O comando tem caracteres invisíveis ou de controle. Reescreva só com texto visível.");
    if (textunits::utf8Size(runnable) > kAgentByteLimit)
        return QStringLiteral("O comando é longo demais. Grave o conteúdo em partes ou use um arquivo.");
    return std::nullopt;
}

} // namespace ovix
