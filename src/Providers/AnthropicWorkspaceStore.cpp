/*
 * Checks and stores the workspace identifier. normalize trims and validates the text, id rereads
 * the stored text through normalize, and save writes only what normalize accepts.
 */
#include "Providers/AnthropicWorkspaceStore.h"

#include "Platform/UserDefaults.h"

#include <algorithm>

namespace ovix {

namespace {

// ASCII only: a letter such as é fails here, though QChar::isLetterOrNumber would accept it.
bool isASCIILetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

} // namespace

Expected<std::optional<QString>, AssistantFailure> AnthropicWorkspaceStore::normalize(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Blank text is a success holding none, which save turns into a removal.
    if (trimmed.isEmpty())
        return std::optional<QString>();
    const QStringView rest = QStringView(trimmed).mid(kPrefix.size());
    // Example: " wrkspc_Ab12 " passes as "wrkspc_Ab12", while "wrkspc_" alone, "WRKSPC_Ab" and
    // "wrkspc_a-b" fail.
    if (trimmed.startsWith(kPrefix, Qt::CaseSensitive) && !rest.isEmpty()
        && std::all_of(rest.begin(), rest.end(), isASCIILetterOrDigit))
        return std::optional(trimmed);
    return Unexpected(AssistantFailure::message(QStringLiteral("O ID do workspace começa com ") + kPrefix.toString()
                                                + QStringLiteral(" e tem só letras e números.")));
}

std::optional<QString> AnthropicWorkspaceStore::id() const
{
    const std::optional<QString> stored = m_defaults.string(QString::fromLatin1(kKey));
    if (!stored)
        return std::nullopt;
    auto normalized = normalize(*stored);
    if (!normalized)
        return std::nullopt;
    return *normalized;
}

Expected<void, AssistantFailure> AnthropicWorkspaceStore::save(const QString &text) const
{
    auto normalized = normalize(text);
    if (!normalized)
        return Unexpected(std::move(normalized).error());
    // setValue skips a value equal to the stored one, so saving the same identifier again does not
    // rewrite the file.
    if (*normalized)
        m_defaults.setValue(QString::fromLatin1(kKey), **normalized);
    else
        m_defaults.remove(QString::fromLatin1(kKey));
    return {};
}

} // namespace ovix
