/*
 * Builds the HTTP request for one assistant turn. request checks the model and the images of every
 * message, then picks the Anthropic-shaped body for ovixAI and Anthropic, or the OpenAI Responses
 * body. Each body builder turns the messages into JSON, serializes it and passes the bytes to
 * streamingPost, which adds the POST method and content headers to what authorizedRequest made. In
 * the Anthropic shape, content blocks can leave placeholders in RawJSON, which raw.apply swaps
 * into the serialized bytes before the size budget is checked. Failures are returned as
 * AssistantFailure values.
 */
#include "Providers/AssistantWire.h"

#include "Models/RunCommandTool.h"
#include "Support/Json.h"

namespace ovix::AssistantWire {

namespace {

// These are the limits that validate enforces, matching its user texts: 10 images per message, and
// 5 × 1024 × 1024 bytes per image, counted on the raw data before base64 encoding.
constexpr qsizetype kMostImages = 10;
constexpr qsizetype kLargestImage = 5'242'880;
// Sent as max_tokens only in bodies for Anthropic itself; the ovixAI body carries no token cap.
constexpr int kMaxTokens = 8192;

QString member(const char *name)
{
    return QString::fromLatin1(name);
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

QJsonObject textBlock(const QString &type, const QString &text)
{
    return QJsonObject{{member("type"), type}, {member("text"), text}};
}

QJsonObject anthropicImage(const ImageAttachment &image)
{
    return QJsonObject{{member("type"), QStringLiteral("image")},
                       {member("source"), QJsonObject{{member("type"), QStringLiteral("base64")},
                                                   {member("media_type"), image.mimeType},
                                                   {member("data"), QString::fromLatin1(image.data.toBase64())}}}};
}

QJsonObject openAIImage(const ImageAttachment &image)
{
    return QJsonObject{{member("type"), QStringLiteral("input_image")},
                       {member("image_url"), QStringLiteral("data:") + image.mimeType + QStringLiteral(";base64,")
                                              + QString::fromLatin1(image.data.toBase64())},
                       {member("detail"), QStringLiteral("auto")}};
}

// Any role other than user is written as assistant.
QString role(ChatMessage::Role role)
{
    return role == ChatMessage::Role::user ? QStringLiteral("user") : QStringLiteral("assistant");
}

// Every number in our bodies is one we wrote and is finite, so the writer
// has nothing to refuse; its refusal is still not passed off as a body.
Expected<QByteArray, AssistantFailure> serialize(const QJsonObject &body)
{
    auto text = compactJson(body);
    if (!text)
        return Unexpected(AssistantFailure::invalidResponse());
    return text->toUtf8();
}

// A failed request passes through unchanged. Otherwise the method becomes POST and the content
// headers are appended after the authorization headers, keeping that order.
Expected<AssistantRequest, AssistantFailure> streamingPost(Expected<AssistantRequest, AssistantFailure> request,
                                                          QByteArray body)
{
    if (!request)
        return request;
    request->method = QByteArrayLiteral("POST");
    request->headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    request->headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("text/event-stream")});
    request->body = std::move(body);
    return request;
}

Expected<AssistantRequest, AssistantFailure> anthropicRequest(const AssistantEndpoints &endpoints,
                                                              AssistantProvider provider, const QString &model,
                                                              std::span<const ChatMessage> messages,
                                                              const QString &apiKey,
                                                              const std::optional<QString> &workspaceID,
                                                              const AssistantRequestBudget &budget,
                                                              const std::optional<QString> &effort)
{
    const bool ownService = provider == AssistantProvider::ovixAI;
    RawJSON raw;
    // Notices are always sent as system messages for ovixAI, and for Anthropic only on the models
    // in systemTurnModels.
    const bool systemTurns = ownService || systemTurnModels().contains(model);
    QJsonObject body{
        {member("system"), anthropicInstructions()},
        {member("messages"), anthropicMessages(messages, systemTurns, raw)},
        {member("tools"), QJsonArray{RunCommandTool::definition()}},
    };
    // ovixAI gets a model only when one is named, plus the optional effort, and no stream or cache
    // fields. Anthropic gets the model, the token cap, streaming and an ephemeral cache_control
    // marker.
    if (ownService) {
        if (!model.isEmpty())
            body.insert(member("model"), model);
        if (effort)
            body.insert(member("effort"), *effort);
    } else {
        body.insert(member("model"), model);
        body.insert(member("max_tokens"), kMaxTokens);
        body.insert(member("stream"), true);
        body.insert(member("cache_control"), QJsonObject{{member("type"), QStringLiteral("ephemeral")}});
    }
    auto serialized = serialize(body);
    if (!serialized)
        return Unexpected(std::move(serialized).error());
    // Placeholders from content blocks are swapped in after serialization, so the limit below
    // measures the bytes that are actually sent, base64 images included.
    QByteArray bytes = raw.apply(*serialized);
    // Example with the default budget: a body of 1,200,000 bytes is refused for ovixAI, whose
    // limit is 1,000,000, but passes for Anthropic, whose limit is 32,000,000.
    const std::int64_t limit = ownService ? budget.ovixAIBytes : budget.anthropicBytes;
    if (bytes.size() > limit)
        return Unexpected(AssistantFailure::requestTooLarge());
    return streamingPost(authorizedRequest(endpoints, provider, QStringLiteral("messages"), apiKey, workspaceID),
                         std::move(bytes));
}

Expected<AssistantRequest, AssistantFailure> openAIRequest(const AssistantEndpoints &endpoints, const QString &model,
                                                           std::span<const ChatMessage> messages,
                                                           const AssistantContext &context, const QString &apiKey,
                                                           const std::optional<QString> &workspaceID)
{
    // The OpenAI body offers no tools and forbids tool use, asks for the response not to be
    // stored, and has no size limit checked here.
    const QJsonObject body{
        {member("model"), model},
        {member("stream"), true},
        {member("input"), openAIInput(messages, context)},
        {member("instructions"), basePrompt()},
        {member("store"), false},
        {member("tools"), QJsonArray()},
        {member("tool_choice"), QStringLiteral("none")},
    };
    auto serialized = serialize(body);
    if (!serialized)
        return Unexpected(std::move(serialized).error());
    return streamingPost(
        authorizedRequest(endpoints, AssistantProvider::openAI, QStringLiteral("responses"), apiKey, workspaceID),
        std::move(serialized).value());
}

// The whole path of the base is replaced: a base whose path is /proxy, with path messages, gives
// /v1/messages and drops /proxy.
QUrl apiURL(const QUrl &base, const QString &path)
{
    QUrl url = base;
    url.setPath(QStringLiteral("/v1/") + path);
    return url;
}

QByteArray bearer(const QString &token)
{
    return QByteArrayLiteral("Bearer ") + token.toUtf8();
}

} // namespace

Expected<AssistantRequest, AssistantFailure> authorizedRequest(const AssistantEndpoints &endpoints,
                                                               AssistantProvider provider, const QString &path,
                                                               const QString &key,
                                                               const std::optional<QString> &workspaceID)
{
    // Starts from the request defaults: GET, no body and the 120-second time-out.
    AssistantRequest request;
    switch (provider) {
    case AssistantProvider::ovixAI: {
        const std::optional<QUrl> url = endpoints.ovixAIFunctionURL();
        if (!url)
            return Unexpected(AssistantFailure::setup(QStringLiteral("O OVIX AI não está configurado neste build.")));
        request.url = *url;
        // An empty key adds no Authorization header, which lets a turn be checked without a token;
        // the client key header is always added.
        if (!key.isEmpty())
            request.headers.append({QByteArrayLiteral("Authorization"), bearer(key)});
        request.headers.append({QByteArrayLiteral("apikey"), endpoints.ovixAI.clientKey.toUtf8()});
        break;
    }
    case AssistantProvider::openAI:
        request.url = apiURL(endpoints.openAIURL, path);
        request.headers.append({QByteArrayLiteral("Authorization"), bearer(key)});
        break;
    case AssistantProvider::chatGPT:
        // Spoken to over a pipe, never over HTTP.
        return Unexpected(AssistantFailure::invalidResponse());
    case AssistantProvider::anthropic:
        request.url = apiURL(endpoints.anthropicURL, path);
        request.headers.append({QByteArrayLiteral("x-api-key"), key.toUtf8()});
        request.headers.append({QByteArrayLiteral("anthropic-version"), QByteArrayLiteral("2023-06-01")});
        // The workspace header is sent only when an ID is given and is not empty.
        if (workspaceID && !workspaceID->isEmpty())
            request.headers.append({QByteArrayLiteral("anthropic-workspace-id"), workspaceID->toUtf8()});
        break;
    }
    return request;
}

Expected<AssistantRequest, AssistantFailure> request(const AssistantEndpoints &endpoints, AssistantProvider provider,
                                                     const QString &model, std::span<const ChatMessage> messages,
                                                     const AssistantContext &context, const QString &key,
                                                     const std::optional<QString> &workspaceID,
                                                     const AssistantRequestBudget &budget,
                                                     const std::optional<QString> &effort)
{
    // Only ovixAI may have a blank model; its body then simply leaves out the model field.
    if (provider != AssistantProvider::ovixAI && isBlank(model))
        return Unexpected(
            AssistantFailure::setup(QStringLiteral("Escolha ou informe um modelo nas configurações do perfil.")));
    // The images of every message in the history are checked, not only the newest; the first
    // invalid set fails the whole request.
    for (const ChatMessage &message : messages) {
        if (auto valid = validate(message.images); !valid)
            return Unexpected(std::move(valid).error());
    }
    // Order matters: Anthropic-shaped providers are handled first, then chatGPT is refused, and
    // every provider left gets the OpenAI body.
    if (isAnthropicShaped(provider))
        return anthropicRequest(endpoints, provider, model, messages, key, workspaceID, budget, effort);
    if (provider == AssistantProvider::chatGPT)
        return Unexpected(AssistantFailure::invalidResponse());
    return openAIRequest(endpoints, model, messages, context, key, workspaceID);
}

Expected<void, AssistantFailure> validate(std::span<const ImageAttachment> images)
{
    // Exactly 10 images pass; 11 fail.
    if (qsizetype(images.size()) > kMostImages)
        return Unexpected(AssistantFailure::message(QStringLiteral("Envie até 10 imagens por mensagem.")));
    static const QStringList kTypes{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                    QStringLiteral("image/webp"), QStringLiteral("image/gif")};
    for (const ImageAttachment &image : images) {
        // The type is compared case-sensitively, so image/PNG is refused; empty data gets the same
        // text.
        if (!kTypes.contains(image.mimeType, Qt::CaseSensitive) || image.data.isEmpty())
            return Unexpected(
                AssistantFailure::message(QStringLiteral("Use uma imagem PNG, JPEG, WebP ou GIF válida.")));
        // An image of 5,242,880 bytes passes; one byte more fails.
        if (image.data.size() > kLargestImage)
            return Unexpected(AssistantFailure::message(QStringLiteral("Cada imagem deve ter no máximo 5 MB.")));
    }
    return {};
}

std::optional<QJsonObject> anthropicMessage(const ChatMessage &message, RawJSON &raw)
{
    QJsonArray content;
    if (message.role == ChatMessage::Role::assistant) {
        // An assistant message without blocks is sent as one text block holding its plain text.
        const std::vector<AssistantBlock> textOnly{AssistantBlock::text(message.text)};
        const std::vector<AssistantBlock> &blocks = message.blocks.empty() ? textOnly : message.blocks;
        for (const AssistantBlock &block : blocks) {
            // Only blank text blocks are dropped; blocks of other kinds are always kept.
            if (const auto *text = block.as<AssistantBlock::Text>(); text && isBlank(text->text))
                continue;
            content.append(block.wireObject(raw));
        }
        // anthropicMessages skips such a message, so an empty assistant turn never reaches the
        // wire.
        if (content.isEmpty())
            return std::nullopt;
    } else {
        // User content goes in this order: stored blocks, then the context text, then the typed
        // text, then the images.
        for (const AssistantBlock &block : message.blocks)
            content.append(block.wireObject(raw));
        if (message.contextText && !message.contextText->isEmpty())
            content.append(textBlock(QStringLiteral("text"), *message.contextText));
        if (!message.text.isEmpty())
            content.append(textBlock(QStringLiteral("text"), message.text));
        for (const ImageAttachment &image : message.images)
            content.append(anthropicImage(image));
    }
    return QJsonObject{{member("role"), role(message.role)}, {member("content"), content}};
}

QJsonArray anthropicMessages(std::span<const ChatMessage> messages, bool systemTurns, RawJSON &raw)
{
    struct Kept {
        QJsonObject object;
        std::optional<QString> notice;
    };
    std::vector<Kept> kept;
    for (const ChatMessage &message : messages) {
        std::optional<QJsonObject> object = anthropicMessage(message, raw);
        if (!object)
            continue;
        // Only a user message carries its modeNotice forward; the notice of an assistant message
        // is dropped.
        const bool user = message.role == ChatMessage::Role::user;
        kept.push_back({std::move(*object), user ? message.modeNotice : std::nullopt});
    }

    QJsonArray out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        QJsonObject object = std::move(kept[i].object);
        if (!kept[i].notice) {
            out.append(object);
            continue;
        }
        const QJsonObject block = textBlock(QStringLiteral("text"), *kept[i].notice);
        // Example with systemTurns: for [user A with notice, user B], the notice joins A's content
        // because B is a user message. For [user A with notice, assistant], A is sent and then a
        // system message. Without systemTurns the notice always joins the content.
        const bool last = i + 1 == kept.size();
        // A notice goes on its own only where no more of the user's content
        // follows; tool results after it must stay next to their calls.
        if (systemTurns && (last || kept[i + 1].object.value(member("role")).toString() != QLatin1String("user"))) {
            out.append(object);
            out.append(QJsonObject{{member("role"), QStringLiteral("system")}, {member("content"), QJsonArray{block}}});
        } else {
            // The notice is appended after the existing content, so it becomes the last block of
            // the message.
            QJsonArray content = object.value(member("content")).toArray();
            content.append(block);
            object.insert(member("content"), content);
            out.append(object);
        }
    }
    return out;
}

QJsonArray openAIInput(std::span<const ChatMessage> messages, const AssistantContext &context)
{
    QJsonArray items;
    // The context, when there is any, opens the input as a user item of its own. The notice of
    // each user message then comes before its text.
    if (const std::optional<QString> contextText = context.messageText())
        items.append(QJsonObject{{member("role"), QStringLiteral("user")},
                                 {member("content"), QJsonArray{textBlock(QStringLiteral("input_text"), *contextText)}}});
    for (const ChatMessage &message : messages) {
        const bool user = message.role == ChatMessage::Role::user;
        QJsonArray content;
        if (user && message.modeNotice)
            content.append(textBlock(QStringLiteral("input_text"), *message.modeNotice));
        // User text is input_text and assistant text is output_text. A message with neither text
        // nor images is still sent, with empty content.
        if (!message.text.isEmpty())
            content.append(
                textBlock(user ? QStringLiteral("input_text") : QStringLiteral("output_text"), message.text));
        for (const ImageAttachment &image : message.images)
            content.append(openAIImage(image));
        items.append(QJsonObject{{member("role"), role(message.role)}, {member("content"), content}});
    }
    return items;
}

} // namespace ovix::AssistantWire
