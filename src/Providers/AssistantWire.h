#pragma once

#include "Models/AssistantContext.h"
#include "Models/AssistantProvider.h"
#include "Models/AssistantStyle.h"
#include "Models/ChatMessage.h"
#include "Models/ImageAttachment.h"
#include "Models/RawJSON.h"
#include "Providers/AssistantEndpoints.h"
#include "Providers/AssistantFailure.h"
#include "Providers/AssistantRequest.h"
#include "Providers/ProviderError.h"
#include "Providers/ServerSentEvent.h"
#include "Support/Result.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace ovix {

// The largest request bodies the Anthropic-shaped providers are sent; the
// bodies carry their images inline, so this is what bounds a request.
struct AssistantRequestBudget {
    std::int64_t anthropicBytes = 32'000'000;
    std::int64_t ovixAIBytes = 1'000'000;

    friend bool operator==(const AssistantRequestBudget &, const AssistantRequestBudget &) = default;
};

// What one event of an OpenAI answer stream yields: a piece of answer text,
// or the end of the answer.
struct AssistantStreamEvent {
    enum class Kind { text, done };
    Kind kind = Kind::done;
    QString text; // for `text`

    static AssistantStreamEvent piece(QString text) { return {Kind::text, std::move(text)}; }
    static AssistantStreamEvent done() { return {Kind::done, {}}; }

    friend bool operator==(const AssistantStreamEvent &, const AssistantStreamEvent &) = default;
};

// Turns one assistant turn into one HTTP request for the providers spoken to
// over HTTP: our own service and Anthropic (both in the Anthropic message
// format) and OpenAI's Responses API. Pure functions of their arguments, safe
// on any thread; only the raw-JSON placeholders are random, and they never
// reach the wire.
namespace AssistantWire {

// A request with the provider's URL for `path`, the time-out and the
// authorisation headers; no method (GET) and no body. Our own service ignores
// the path and fails with setup when this build has no usable backend.
Expected<AssistantRequest, AssistantFailure> authorizedRequest(const AssistantEndpoints &endpoints,
                                                               AssistantProvider provider, const QString &path,
                                                               const QString &key,
                                                               const std::optional<QString> &workspaceID);

// The complete streaming request of one turn. `key` is the provider's API
// key, or the account's access token for our own service (empty to check a
// turn before sending it); `workspaceID` is Anthropic's, `effort` our own
// service's.
Expected<AssistantRequest, AssistantFailure> request(const AssistantEndpoints &endpoints, AssistantProvider provider,
                                                     const QString &model, std::span<const ChatMessage> messages,
                                                     const AssistantContext &context, const QString &key,
                                                     const std::optional<QString> &workspaceID,
                                                     const AssistantRequestBudget &budget,
                                                     const std::optional<QString> &effort);

// The images of one message: at most 10, each PNG, JPEG, WebP or GIF (the
// type compared exactly), not empty and at most 5 MB.
Expected<void, AssistantFailure> validate(std::span<const ImageAttachment> images);

// The notice stored on each user message: the agent sentence when the
// provider has an agent mode (`agentOn` given), then the style's instruction.
QString turnNotice(std::optional<bool> agentOn, AssistantStyle style);

// The system prompt of OpenAI requests, one line.
const QString &basePrompt();
// The system prompt of Anthropic-shaped requests: the base prompt, reworded
// for agent mode, with the run_command rules after it.
const QString &anthropicInstructions();
// The Anthropic models that take a turn notice as a message of its own with
// the role "system".
const QSet<QString> &systemTurnModels();

// The messages of an Anthropic-shaped body, with each user message's notice
// either appended to its content or, with `systemTurns`, sent as a system
// message after it when nothing else of the user's follows.
QJsonArray anthropicMessages(std::span<const ChatMessage> messages, bool systemTurns, RawJSON &raw);
// One message of an Anthropic-shaped body; none for an assistant message
// left without content.
std::optional<QJsonObject> anthropicMessage(const ChatMessage &message, RawJSON &raw);
// The "input" items of an OpenAI Responses body.
QJsonArray openAIInput(std::span<const ChatMessage> messages, const AssistantContext &context);

// One event of an OpenAI Responses stream: nothing for "[DONE]" and for the
// events that carry no answer text; fails on the events that end the answer
// unfinished. Anthropic-shaped streams are folded by
// AnthropicStreamAccumulator instead, so every other provider yields nothing.
Expected<std::optional<AssistantStreamEvent>, ProviderError> decode(const ServerSentEvent &event,
                                                                    AssistantProvider provider);

} // namespace AssistantWire

} // namespace ovix
