/*
 * Maps one server-sent event of an OpenAI Responses stream to a piece of answer text, the end of
 * the answer, nothing, or a failure.
 */
#include "Providers/AssistantWire.h"

#include "Providers/ProviderJson.h"

#include <QJsonObject>

namespace ovix::AssistantWire {

Expected<std::optional<AssistantStreamEvent>, ProviderError> decode(const ServerSentEvent &event,
                                                                    AssistantProvider provider)
{
    // Other providers and the [DONE] sentinel yield nothing, and their data is never parsed.
    if (provider != AssistantProvider::openAI || event.data == u"[DONE]")
        return std::optional<AssistantStreamEvent>();
    auto document = readProviderJson(event.data.toUtf8());
    if (!document)
        return Unexpected(std::move(document).error());
    if (!document->isObject())
        return Unexpected(ProviderError(AssistantFailure::invalidResponse()));
    const QJsonObject object = document->object();
    const QJsonValue type = object.value(u"type");
    // The JSON type field wins; the SSE event name is used only when type is missing or is not a
    // string.
    const QString kind = type.isString() ? type.toString() : event.event;

    if (kind == u"response.output_text.delta" || kind == u"response.refusal.delta") {
        const QJsonValue delta = object.value(u"delta");
        // A delta event without a string delta falls through and yields nothing.
        if (delta.isString())
            return std::optional(AssistantStreamEvent::piece(delta.toString()));
    }
    if (kind == u"response.completed")
        return std::optional(AssistantStreamEvent::done());
    // These three kinds end the answer unfinished, and all of them map to one user-facing failure
    // text.
    if (kind == u"error" || kind == u"response.failed" || kind == u"response.incomplete")
        return Unexpected(ProviderError(AssistantFailure::message(
            QStringLiteral("O provedor não concluiu a resposta. Confira o modelo e os limites da conta."))));
    return std::optional<AssistantStreamEvent>();
}

} // namespace ovix::AssistantWire
