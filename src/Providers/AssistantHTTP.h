#pragma once

#include "Models/AIModel.h"
#include "Models/AssistantProvider.h"
#include "Models/AssistantTurn.h"
#include "Providers/AssistantEndpoints.h"
#include "Providers/AssistantFailure.h"
#include "Providers/AssistantRequest.h"
#include "Providers/ProviderError.h"
#include "Support/Cancellation.h"
#include "Support/Clock.h"
#include "Support/Coroutine.h"
#include "Support/Result.h"

#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace ovix {

// Sends the requests of the HTTP providers (our own service, Anthropic and
// OpenAI) and reads their answers: one streamed turn at a time as
// server-sent events, and the model lists.
//
// Main thread only: `stream` and `models` run there, their callbacks are
// called there, and waiting for bytes suspends the caller without blocking
// the thread. One instance may run several calls at once; they share only the
// network access manager.
//
// Every request goes out with redirects refused (a 3xx is the answer, so a
// key never follows one), no cookies sent or kept, nothing cached, TLS errors
// never ignored, at most 120 s of silence (the request's own time-out) and
// at most 600 s for the whole transfer, measured on the current Clock.
class AssistantHTTP
{
public:
    static constexpr std::chrono::seconds kWholeTransferLimit{600};
    static constexpr qsizetype kLargestErrorBody = 65'536;
    // One page of a model list; no real one comes near it.
    static constexpr qsizetype kLargestModelPage = 16'777'216;
    static constexpr qsizetype kLongestLine = 16'777'216;

    // With `network`, every request goes through it and the shared manager is
    // never touched; the application passes none.
    explicit AssistantHTTP(QNetworkAccessManager *network = nullptr) : m_provided(network) {}

    // The manager every instance without its own shares, made on first use.
    static QNetworkAccessManager &sharedNetwork();
    // Aborts the shared manager's transfers (their calls end as cancelled)
    // and drops it; the next use makes a new one. Called at quit.
    static void dropSharedNetwork();

    using TextCallback = std::function<void(const QString &)>;
    using ThinkingCallback = std::function<void()>;
    using StreamResult = Expected<std::optional<AssistantTurn>, ProviderError>;
    using ModelsResult = Expected<QList<AIModel>, ProviderError>;

    // Sends one turn's request and reads the answer as it arrives: each piece
    // of text reaches `onText` at once, `providerThinking` (when given) is
    // called whenever the model has thought more. Returns the finished turn
    // for an Anthropic-shaped provider, nothing for OpenAI, as soon as the
    // answer says it is complete.
    QCoro::Task<StreamResult> stream(AssistantRequest request, AssistantProvider provider, TextCallback onText,
                                     ThinkingCallback providerThinking = {}, CancellationToken cancel = {});

    // The models of `openAI` or `anthropic` (every page of Anthropic's list),
    // sorted by name as a file browser would sort them.
    QCoro::Task<ModelsResult> models(AssistantEndpoints endpoints, AssistantProvider provider, QString key,
                                     std::optional<QString> workspaceID, CancellationToken cancel = {});

    // The request as Qt sends it, with the policies above. Refuses a header
    // holding a line break, which would otherwise split the header block.
    static Expected<QNetworkRequest, AssistantFailure> networkRequest(const AssistantRequest &request);

    // The texts that must never appear in a failure: the "x-api-key" value and
    // what follows the first space of "Authorization" (the bearer token).
    static QStringList secrets(const AssistantRequest &request);

    // The models of one list page in order, without the ids in `known` or
    // repeated within the page. Fails when the body is not JSON or has no
    // "data" list of objects.
    static Expected<QList<AIModel>, ProviderError> readModelPage(const QByteArray &body, QList<AIModel> known);
    // Sorted by name (numbers by value) in Brazilian Portuguese collation,
    // whatever the process locale; equal names keep their order.
    static void sortByName(QList<AIModel> &models);

private:
    QNetworkAccessManager &network() const;

    QNetworkAccessManager *m_provided;
};

} // namespace ovix
