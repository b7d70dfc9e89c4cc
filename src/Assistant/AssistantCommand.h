#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

namespace ovix {

// Which code parts of an answer are shell commands, the exact text typed
// into the shell, and why a command may not run straight from the
// conversation or through the agent. Pure, any thread.
namespace AssistantCommand {

// Fence languages whose code counts as a command; "" is a fence without one.
inline constexpr std::array<QStringView, 10> kShellLanguages{
    u"", u"sh", u"bash", u"zsh", u"fish", u"shell", u"console", u"terminal", u"shellsession", u"ksh"};
// `language` lower-cased is one of the shell languages.
bool isShellLanguage(QStringView language);

// Why a command may only be inserted into the input bar, not executed.
enum class ExecutionBlock : std::uint8_t { hiddenCharacters, multipleLines, tooLong };
inline constexpr int kExecutionScalarLimit = 300;
inline constexpr int kAgentByteLimit = 65536;

QString message(ExecutionBlock block);

// The code text with "$ " prompts dropped when every non-blank line has one.
QString text(const QString &code);
// The text without its trailing line feeds.
QString runnableText(const QString &text);
// Holds a control, format, line- or paragraph-separator character, or a
// carriage return; tab and line feed do not count.
bool hasHiddenCharacters(QStringView text);
// On the runnable text: hidden characters, then several lines, then more
// than 300 Unicode scalars.
std::optional<ExecutionBlock> executionBlock(const QString &text);
// The same when whether `text` holds hidden characters is known already.
std::optional<ExecutionBlock> executionBlock(const QString &text, bool hidden);
// On the runnable text: hidden characters, then more than 65,536 UTF-8
// bytes. Several lines are fine for the agent.
std::optional<QString> agentBlock(const QString &text);

} // namespace AssistantCommand

} // namespace ovix
