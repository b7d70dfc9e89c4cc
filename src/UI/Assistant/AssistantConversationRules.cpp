/*
 * Derives the conversation view's text and row inputs from configuration and message state,
 * without touching widgets. messageRows walks the messages once, oldest first, and skips hidden
 * ones. Each row is filled from the shared RowContext plus facts about its own message: whether
 * the author changes and whether it streams. An answer also gets its agent steps, built from tool
 * results gathered once up front.
 */
#include "UI/Assistant/AssistantConversationRules.h"

#include "Assistant/TextUnits.h"
#include "Models/AssistantStyle.h"
#include "Models/OVIXAIEffort.h"
#include "Models/OVIXAIModel.h"

namespace ovix::AssistantConversationRules {

namespace {

const QString kSeparator = QStringLiteral(" · ");

// An unknown raw style or the standard one adds nothing; any other adds " · " and its lowercased
// title.
QString styleSuffix(const QString &style)
{
    const std::optional<AssistantStyle> known = fromRawValue<AssistantStyle>(style);
    if (!known || *known == AssistantStyle::standard)
        return {};
    return kSeparator + title(*known).toLower();
}

bool isBlank(const QString &text)
{
    // An empty text counts as blank, since the loop never runs.
    bool blank = true;
    textunits::forEachScalar(text, [&](char32_t c, qsizetype) {
        if (!textunits::isHorizontalSpace(c) && !textunits::isNewline(c))
            blank = false;
    });
    return blank;
}

} // namespace

QString providerLine(const AssistantConfiguration &configuration, const QString &effort, const QString &style,
                     const QString &connectionStatus)
{
    if (configuration.provider == AssistantProvider::ovixAI) {
        // Unknown raw model or effort values fall back to the defaults rather than failing.
        const OVIXAIModel model = fromRawValue<OVIXAIModel>(configuration.model).value_or(kDefaultOVIXAIModel);
        const OVIXAIEffort level = fromRawValue<OVIXAIEffort>(effort).value_or(kDefaultOVIXAIEffort);
        return QStringLiteral("OVIX AI") + kSeparator + title(model) + kSeparator + title(level).toLower()
            + styleSuffix(style);
    }
    QString head;
    switch (configuration.provider) {
    case AssistantProvider::openAI: head = QStringLiteral("OpenAI · API key"); break;
    case AssistantProvider::anthropic: head = QStringLiteral("Anthropic · API key"); break;
    // ChatGPT's head is its connection status alone; the model, when set, still follows it.
    case AssistantProvider::chatGPT: head = connectionStatus; break;
    case AssistantProvider::ovixAI: break;
    }
    // For example, OpenAI with model "gpt-5" and the standard style gives "OpenAI · API key ·
    // gpt-5".
    if (!configuration.model.isEmpty())
        head += kSeparator + configuration.model;
    return head + styleSuffix(style);
}

bool agentActive(AssistantProvider provider, bool agentEnabled)
{
    return agentEnabled && supportsAgent(provider);
}

bool modelMissing(const AssistantConfiguration &configuration)
{
    // A model made only of spaces or newlines counts as missing.
    return configuration.provider != AssistantProvider::ovixAI && isBlank(configuration.model);
}

Content content(std::size_t messages, std::size_t queued)
{
    return messages == 0 && queued == 0 ? Content::emptyState : Content::list;
}

bool isVisible(const ChatMessage &message)
{
    return message.kind == ChatMessage::Kind::text;
}

std::vector<MessageRowInputs> messageRows(const std::vector<ChatMessage> &messages, const RowContext &context)
{
    std::vector<MessageRowInputs> rows;
    messageRows(messages, context, rows);
    return rows;
}

void messageRows(const std::vector<ChatMessage> &messages, const RowContext &context,
                 std::vector<MessageRowInputs> &rows)
{
    // Clearing keeps the vector's capacity, so a caller that passes the same vector on each render
    // avoids reallocating.
    rows.clear();
    const AgentStep::Results results = AgentStep::results(messages);
    // While the agent runs a command, an earlier one has ended: it was typed
    // at the prompt.
    const std::optional<QString> runsOn = context.agentCommandRuns && !context.runningToolUseID
        ? AgentStep::ranOnID(messages)
        : std::nullopt;
    // The streaming id is the last message's even when that message is hidden, in which case no
    // row matches it.
    const QUuid streamingID = context.isLoading && !messages.empty() ? messages.back().id : QUuid();
    for (const ChatMessage &message : messages) {
        if (!isVisible(message))
            continue;
        MessageRowInputs row;
        row.message = message;
        row.fontSize = context.fontSize;
        // Compared with the last row pushed, so hidden messages between two answers do not make
        // the author show again.
        row.showsAuthor = rows.empty() || rows.back().message.role != message.role;
        row.isStreaming = context.isLoading && message.id == streamingID;
        if (message.role == ChatMessage::Role::assistant)
            row.steps = AgentStep::steps(message, results, context.runningToolUseID, context.isLoading, runsOn);
        row.canInsert = context.canInsert;
        row.canExecute = context.canExecute;
        // With the agent active, rows do not offer their own execute action.
        row.offersExecute = !context.agentActive;
        row.textEpoch = context.textEpoch;
        rows.push_back(std::move(row));
    }
}

} // namespace ovix::AssistantConversationRules
