#pragma once

#include "Models/AssistantConfiguration.h"
#include "Models/ChatMessage.h"
#include "UI/Assistant/AssistantConversationRows.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace ovix {

// The conversation view's decisions, pulled out of the widgets. Pure.
namespace AssistantConversationRules {

// "OVIX AI · Sonnet 5.5 · alto · detalhado", "OpenAI · API key · gpt-5",
// or ChatGPT's connection status; `effort` and `style` are the stored raw
// values, unknown ones read as the defaults.
QString providerLine(const AssistantConfiguration &configuration, const QString &effort, const QString &style,
                     const QString &connectionStatus);

// The agent runs only where the provider supports it.
bool agentActive(AssistantProvider provider, bool agentEnabled);
// A profile's provider without a model cannot answer; our own service
// always has one.
bool modelMissing(const AssistantConfiguration &configuration);

enum class Content { emptyState, list };
// Any message (shown or not) or any queued one makes a list.
Content content(std::size_t messages, std::size_t queued);

// Only plain messages become rows; tool results and continuations stay out.
bool isVisible(const ChatMessage &message);

// The rows' inputs for `messages`, oldest first. An author shows where the
// role differs from the previous shown row; only the last message of the
// whole list streams, so a hidden last message streams no row. The tool
// results are gathered once for all answers' steps.
struct RowContext {
    double fontSize = 13;
    bool isLoading = false;
    std::optional<QString> runningToolUseID;
    bool canInsert = false;
    bool canExecute = false;
    bool agentActive = false;
    // The tab's shell still runs the agent's last command.
    bool agentCommandRuns = false;
    std::uint64_t textEpoch = 0; // the controller's; see MessageRowInputs
};
std::vector<MessageRowInputs> messageRows(const std::vector<ChatMessage> &messages, const RowContext &context);
// The same into `rows`, whose storage is used again: a view that renders on
// every streamed delta keeps one.
void messageRows(const std::vector<ChatMessage> &messages, const RowContext &context,
                 std::vector<MessageRowInputs> &rows);

} // namespace AssistantConversationRules

} // namespace ovix
