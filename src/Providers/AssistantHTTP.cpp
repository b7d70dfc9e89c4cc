#include "Providers/AssistantHTTP.h"

#include "Providers/AnthropicStreamAccumulator.h"
#include "Providers/AssistantHTTPReply.h"
#include "Providers/AssistantWire.h"
#include "Providers/SSEParser.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstring>
#include <limits>

namespace ovix {

namespace {

// How much of an event stream is taken from Qt's buffer at a time; lines are
// still handed on one by one as their line feed arrives.
constexpr qsizetype kStreamChunk = 65'536;

QNetworkAccessManager *&sharedNetworkSlot()
{
    static QNetworkAccessManager *network = nullptr;
    return network;
}

bool holdsLineBreak(QByteArrayView bytes)
{
    return bytes.contains('\n') || bytes.contains('\r') || bytes.contains('\0');
}

// A request body that can be read out once. Qt sends a request again on its
// own when the connection closes before an answer (a kept-alive connection
// the provider dropped, or one it closed without a word), and to do so it
// rewinds the body; refusing the rewind once a byte has gone out ends that
// request with ContentReSendError instead, so the provider never sees a turn
// twice. A rewind before anything was read (a fresh start) is allowed.
class OneShotBody final : public QIODevice
{
public:
    explicit OneShotBody(QByteArray bytes) : m_bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool seek(qint64 position) override
    {
        if (position != pos() && m_readAny)
            return false;
        return QIODevice::seek(position);
    }
    bool reset() override { return !m_readAny && QIODevice::reset(); }

protected:
    qint64 readData(char *data, qint64 most) override
    {
        const qint64 count = std::min<qint64>(most, m_bytes.size() - pos());
        if (count <= 0)
            return 0;
        std::memcpy(data, m_bytes.constData() + pos(), size_t(count));
        m_readAny = true;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    bool m_readAny = false;
};

QNetworkReply *sendRequest(QNetworkAccessManager &network, QNetworkRequest request, const AssistantRequest &source)
{
    if (source.method == "GET" && source.body.isEmpty())
        return network.get(request);
    auto *body = new OneShotBody(source.body);
    request.setHeader(QNetworkRequest::ContentLengthHeader, source.body.size());
    QNetworkReply *reply = source.method == "POST" ? network.post(request, body)
                                                   : network.sendCustomRequest(request, source.method, body);
    body->setParent(reply);
    return reply;
}

ProviderError cancelledError()
{
    return ProviderError(ProviderCancelled{});
}

// Reads what arrives until the transfer ends or more than `most` bytes are
// in. A transport failure while reading is the answer instead.
QCoro::Task<Expected<QByteArray, ProviderError>> readHTTPBody(AssistantHTTPReply &reply, qsizetype most)
{
    QByteArray body;
    for (;;) {
        body += reply.read(most - body.size() + 1);
        if (body.size() > most)
            co_return body;
        if (reply.drained()) {
            if (auto failure = reply.failure())
                co_return Unexpected(std::move(*failure));
            co_return body;
        }
        co_await reply.changed();
    }
}

// Waits for the answer's status. Fails with the transport's failure, with
// invalidResponse when the answer is not HTTP, and with `http` for a status
// outside 200-299 (a refused redirect included), whose body is read up to
// its bound for the provider's message.
QCoro::Task<Expected<int, ProviderError>> awaitHTTPStatus(AssistantHTTPReply &reply, QStringList secrets)
{
    while (!reply.status() && !reply.finished())
        co_await reply.changed();
    if (auto failure = reply.failure())
        co_return Unexpected(std::move(*failure));
    const std::optional<int> status = reply.status();
    if (!status)
        co_return Unexpected(ProviderError(AssistantFailure::invalidResponse()));
    if (*status >= 200 && *status <= 299)
        co_return *status;
    auto body = co_await readHTTPBody(reply, AssistantHTTP::kLargestErrorBody);
    if (!body)
        co_return Unexpected(std::move(body).error());
    co_return Unexpected(
        ProviderError(AssistantFailure::http(*status, AssistantFailure::providerMessage(*body, secrets))));
}

} // namespace

QNetworkAccessManager &AssistantHTTP::sharedNetwork()
{
    QNetworkAccessManager *&network = sharedNetworkSlot();
    if (!network) {
        network = new QNetworkAccessManager;
        network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        network->setAutoDeleteReplies(false);
    }
    return *network;
}

void AssistantHTTP::dropSharedNetwork()
{
    QNetworkAccessManager *network = std::exchange(sharedNetworkSlot(), nullptr);
    if (!network)
        return;
    for (QNetworkReply *reply : network->findChildren<QNetworkReply *>()) {
        // Its reader ends as cancelled, also once the manager has taken the
        // reply with it.
        reply->setProperty(AssistantHTTPReply::kAbortedAtQuit, true);
        if (!reply->isFinished())
            reply->abort();
    }
    network->deleteLater();
}

QNetworkAccessManager &AssistantHTTP::network() const
{
    return m_provided ? *m_provided : sharedNetwork();
}

Expected<QNetworkRequest, AssistantFailure> AssistantHTTP::networkRequest(const AssistantRequest &request)
{
    QNetworkRequest built(request.url);
    for (const auto &[name, value] : request.headers) {
        if (holdsLineBreak(name) || holdsLineBreak(value))
            return Unexpected(AssistantFailure::message(QStringLiteral("A chave não pode conter quebras de linha.")));
        built.setRawHeader(name, value);
    }
    built.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    built.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    built.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    built.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    built.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    const auto silence = std::chrono::duration_cast<std::chrono::milliseconds>(request.timeout).count();
    built.setTransferTimeout(int(std::clamp<long long>(silence, 1, std::numeric_limits<int>::max())));
    return built;
}

QStringList AssistantHTTP::secrets(const AssistantRequest &request)
{
    QStringList secrets;
    if (auto key = request.header("x-api-key"))
        secrets.append(QString::fromUtf8(*key));
    if (auto authorization = request.header("Authorization")) {
        const qsizetype space = authorization->indexOf(' ');
        secrets.append(space < 0 ? QString() : QString::fromUtf8(authorization->mid(space + 1)));
    }
    return secrets;
}

QCoro::Task<AssistantHTTP::StreamResult> AssistantHTTP::stream(AssistantRequest request, AssistantProvider provider,
                                                               TextCallback onText, ThinkingCallback providerThinking,
                                                               CancellationToken cancel)
{
    if (cancel.isCancelled())
        co_return Unexpected(cancelledError());
    auto built = networkRequest(request);
    if (!built)
        co_return Unexpected(ProviderError(std::move(built).error()));
    AssistantHTTPReply reply(sendRequest(network(), *built, request), cancel, kWholeTransferLimit);

    QStringList requestSecrets = secrets(request);
    auto status = co_await awaitHTTPStatus(reply, std::move(requestSecrets));
    if (!status)
        co_return Unexpected(std::move(status).error());
    if (!reply.header("Content-Type").toLower().contains("text/event-stream"))
        co_return Unexpected(ProviderError(AssistantFailure::invalidResponse()));

    const bool anthropicShaped = isAnthropicShaped(provider);
    QByteArray line;
    SSEParser parser;
    AnthropicStreamAccumulator accumulator;
    for (;;) {
        if (cancel.isCancelled())
            co_return Unexpected(cancelledError());
        const QByteArray chunk = reply.read(kStreamChunk);
        if (chunk.isEmpty()) {
            if (reply.drained())
                break;
            co_await reply.changed();
            continue;
        }
        qsizetype start = 0;
        while (start < chunk.size()) {
            const qsizetype feed = chunk.indexOf('\n', start);
            const qsizetype end = feed < 0 ? chunk.size() : feed + 1;
            if (line.size() + (end - start) > kLongestLine)
                co_return Unexpected(ProviderError(AssistantFailure::invalidResponse()));
            line.append(chunk.constData() + start, end - start);
            start = end;
            if (feed < 0)
                break;
            if (cancel.isCancelled())
                co_return Unexpected(cancelledError());
            auto events = parser.append(line);
            line.clear();
            if (!events)
                co_return Unexpected(ProviderError(std::move(events).error()));
            for (const ServerSentEvent &event : *events) {
                if (anthropicShaped) {
                    const std::int64_t thinkingBefore = accumulator.thinkingDeltas();
                    auto text = accumulator.consume(event);
                    if (!text)
                        co_return Unexpected(std::move(text).error());
                    if (*text && onText)
                        onText(**text);
                    if (providerThinking && accumulator.thinkingDeltas() != thinkingBefore)
                        providerThinking();
                    if (accumulator.isComplete()) {
                        auto turn = accumulator.finish();
                        if (!turn)
                            co_return Unexpected(ProviderError(std::move(turn).error()));
                        co_return std::optional<AssistantTurn>(std::move(turn).value());
                    }
                    continue;
                }
                auto decoded = AssistantWire::decode(event, provider);
                if (!decoded)
                    co_return Unexpected(std::move(decoded).error());
                if (!*decoded)
                    continue;
                if ((*decoded)->kind == AssistantStreamEvent::Kind::done)
                    co_return std::optional<AssistantTurn>();
                if (onText)
                    onText((*decoded)->text);
            }
        }
    }
    // The body ended before the answer said it was complete; a last line
    // without its line feed is never parsed.
    if (cancel.isCancelled())
        co_return Unexpected(cancelledError());
    if (auto failure = reply.failure())
        co_return Unexpected(std::move(*failure));
    co_return Unexpected(ProviderError(AssistantFailure::interruptedStream()));
}

} // namespace ovix
