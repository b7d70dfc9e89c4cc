#pragma once

#include "Providers/AssistantFailure.h"
#include "Support/Result.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace ovix {

class UserDefaults;

// The optional Anthropic workspace identifier that Anthropic requests carry,
// kept in the preferences in its normalised form. Main thread only, like the
// preferences.
class AnthropicWorkspaceStore
{
public:
    static constexpr const char *kKey = "ovix.assistant.anthropicWorkspaceID";
    // How every workspace identifier begins.
    static constexpr QStringView kPrefix = u"wrkspc_";

    explicit AnthropicWorkspaceStore(UserDefaults &defaults) : m_defaults(defaults) {}

    // The text trimmed; none when blank. Fails unless it is the prefix
    // (letter case included) followed by at least one ASCII letter or digit
    // and nothing else.
    static Expected<std::optional<QString>, AssistantFailure> normalize(const QString &text);

    // The stored identifier; a stored value that is not one reads as none
    // and is left as it is.
    std::optional<QString> id() const;

    // Stores the normalised identifier, or removes it for a blank text. A
    // malformed text fails and nothing is written.
    Expected<void, AssistantFailure> save(const QString &text) const;

private:
    UserDefaults &m_defaults;
};

} // namespace ovix
