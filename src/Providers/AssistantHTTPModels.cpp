/*
 * Collects a provider's model list one page at a time. `models` builds an authorized request for
 * each page, and `fetchModelPage` sends it and reads the body within a size bound. `readModelPage`
 * then appends the models whose ids are new. For Anthropic, `nextModelCursor` supplies the
 * `after_id` of the following page. Across pages the loop carries the gathered list and the set of
 * cursors already used, and it sorts once at the end.
 */
#include "Providers/AssistantHTTP.h"

#include "Providers/AssistantHTTPReply.h"
#include "Providers/AssistantWire.h"
#include "Providers/ProviderJson.h"

#include <QCollator>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>

namespace ovix {

namespace {

// One page of a model list: its body, or why it could not be had.
QCoro::Task<Expected<QByteArray, ProviderError>> fetchModelPage(QNetworkAccessManager &network,
                                                                AssistantRequest request, CancellationToken cancel)
{
    auto built = AssistantHTTP::networkRequest(request);
    if (!built)
        co_return Unexpected(ProviderError(std::move(built).error()));
    // The reply wrapper aborts the transfer if it is still running and deletes it when this
    // coroutine ends, whichever return is taken.
    AssistantHTTPReply reply(network.get(*built), cancel, AssistantHTTP::kWholeTransferLimit);
    while (!reply.status() && !reply.finished())
        co_await reply.changed();
    // Checked before the status, so a cancellation or the whole-transfer limit is reported as such
    // rather than as a missing status.
    if (auto failure = reply.failure())
        co_return Unexpected(std::move(*failure));
    const std::optional<int> status = reply.status();
    if (!status)
        co_return Unexpected(ProviderError(AssistantFailure::invalidResponse()));
    // Redirects are refused, so a 3xx also counts as a refusal here.
    const bool refused = *status < 200 || *status > 299;
    // A refusal is read only as far as its message can be used.
    const qsizetype most = refused ? AssistantHTTP::kLargestErrorBody : AssistantHTTP::kLargestModelPage;
    QByteArray body;
    for (;;) {
        // Asks for one byte past the bound so that `body.size() > most` shows an overflow without
        // reading the rest. For example, with an empty body and `most` at 65,536, it asks for
        // 65,537.
        body += reply.read(most - body.size() + 1);
        if (body.size() > most || reply.drained())
            break;
        co_await reply.changed();
    }
    // A transport failure in mid-body wins over whatever part of the body arrived.
    if (auto failure = reply.failure())
        co_return Unexpected(std::move(*failure));
    // A refusal body that overflowed holds 65,537 bytes, which `providerMessage` rejects, so the
    // failure then carries no detail.
    if (refused)
        co_return Unexpected(ProviderError(
            AssistantFailure::http(*status, AssistantFailure::providerMessage(body, AssistantHTTP::secrets(request)))));
    // An oversized success page fails instead of being parsed as truncated JSON.
    if (body.size() > most)
        co_return Unexpected(ProviderError(AssistantFailure::invalidResponse()));
    co_return body;
}

// The cursor of the next page of an Anthropic list, when there is one.
std::optional<QString> nextModelCursor(const QByteArray &body)
{
    // An unparsable or non-object body gives an empty object, and so no cursor.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QJsonValue more = object.value(u"has_more");
    const QJsonValue last = object.value(u"last_id");
    // `has_more` must be a JSON boolean that is true; any other type ends the paging.
    if (more.isBool() && more.toBool() && last.isString())
        return last.toString();
    return std::nullopt;
}

} // namespace

Expected<QList<AIModel>, ProviderError> AssistantHTTP::readModelPage(const QByteArray &body, QList<AIModel> known)
{
    auto document = readProviderJson(body);
    if (!document)
        return Unexpected(std::move(document).error());
    const QJsonValue data = document->object().value(u"data");
    // For a non-object document `data` is undefined, so both tests refuse it.
    if (!document->isObject() || !data.isArray())
        return Unexpected(ProviderError(AssistantFailure::invalidResponse()));
    const QJsonArray entries = data.toArray();
    // A single entry that is not an object rejects the whole page.
    if (!std::all_of(entries.begin(), entries.end(), [](const QJsonValue &entry) { return entry.isObject(); }))
        return Unexpected(ProviderError(AssistantFailure::invalidResponse()));

    // Seeded with earlier pages' ids, so a model repeated across pages is kept once, at its first
    // position.
    QSet<QString> seen;
    for (const AIModel &model : known)
        seen.insert(model.id);
    for (const QJsonValue &entry : entries) {
        const QJsonObject object = entry.toObject();
        const QJsonValue id = object.value(u"id");
        // Entries without a string id are skipped without failing the page.
        if (!id.isString() || seen.contains(id.toString()))
            continue;
        seen.insert(id.toString());
        const QJsonValue name = object.value(u"display_name");
        const QJsonValue images =
            object.value(u"capabilities").toObject().value(u"image_input").toObject().value(u"supported");
        // Image input counts only when `capabilities.image_input.supported` is the boolean true.
        known.append(AIModel(id.toString(), name.isString() ? std::optional(name.toString()) : std::nullopt,
                             images.isBool() && images.toBool()));
    }
    return known;
}

void AssistantHTTP::sortByName(QList<AIModel> &models)
{
    // Named explicitly: under the C locale the collator compares code units
    // and puts "model 10" before "model 9".
    QCollator collator{QLocale(QStringLiteral("pt_BR"))};
    // With numeric mode, "model 9" sorts before "model 10".
    collator.setNumericMode(true);
    // A stable sort keeps models with equal names in the order they arrived.
    std::stable_sort(models.begin(), models.end(),
                     [&collator](const AIModel &a, const AIModel &b) { return collator.compare(a.name, b.name) < 0; });
}

QCoro::Task<AssistantHTTP::ModelsResult> AssistantHTTP::models(AssistantEndpoints endpoints,
                                                               AssistantProvider provider, QString key,
                                                               std::optional<QString> workspaceID,
                                                               CancellationToken cancel)
{
    // Only these two providers have a model list here; any other ends as invalidResponse.
    if (provider != AssistantProvider::openAI && provider != AssistantProvider::anthropic)
        co_return Unexpected(ProviderError(AssistantFailure::invalidResponse()));
    QList<AIModel> models;
    QSet<QString> cursors;
    std::optional<QString> after;
    for (;;) {
        if (cancel.isCancelled())
            co_return Unexpected(ProviderError(ProviderCancelled{}));
        // The request is rebuilt for each page, so every page carries the same key and workspace.
        auto request = AssistantWire::authorizedRequest(endpoints, provider, QStringLiteral("models"), key, workspaceID);
        if (!request)
            co_return Unexpected(ProviderError(std::move(request).error()));
        if (after) {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("after_id"), *after);
            // Replaces the whole query of the endpoint URL with the single `after_id` item.
            request->url.setQuery(query);
        }
        AssistantRequest page = std::move(request).value();
        auto body = co_await fetchModelPage(network(), std::move(page), cancel);
        if (!body)
            co_return Unexpected(std::move(body).error());
        // Cancellation that comes during the fetch is honoured before the page is parsed.
        if (cancel.isCancelled())
            co_return Unexpected(ProviderError(ProviderCancelled{}));
        // The list is moved in and back out, so each page extends it without a copy.
        auto read = readModelPage(*body, std::move(models));
        if (!read)
            co_return Unexpected(std::move(read).error());
        models = std::move(read).value();

        // OpenAI's list is taken as a single page.
        if (provider != AssistantProvider::anthropic)
            break;
        after = nextModelCursor(*body);
        if (!after)
            break;
        // A server that hands out the same cursor again would page forever.
        if (cursors.contains(*after))
            co_return Unexpected(ProviderError(AssistantFailure::invalidResponse()));
        cursors.insert(*after);
    }
    sortByName(models);
    co_return models;
}

} // namespace ovix
