/*
 * Carries out the settings screen's provider operations: listing models, signing ChatGPT in and
 * out, and storing API keys and the Anthropic workspace id. Each coroutine holds the controller
 * through a QPointer and, after every wait, returns without touching state once the controller is
 * gone. refreshModels also stamps its own request identity into m_modelRequestID, so only the
 * newest listing may write models, status or error. Keychain, HTTP and link functions are copied
 * into locals before a wait, so the wait does not read the controller's members.
 */
#include "Assistant/AssistantController.h"

#include <QPointer>

namespace ovix {

namespace {

const QString kModelsLoaded =
    QStringLiteral("Modelos carregados; escolha um modelo de texto com visão para enviar imagens");

} // namespace

// Clears the models and error at once, then fills them from the provider. Each call takes a fresh
// requestID, so when two listings overlap, the slower one finds m_modelRequestID changed and
// writes nothing.
QCoro::Task<> AssistantController::refreshModels(AssistantConfiguration configuration, CancellationToken cancel)
{
    const QPointer<AssistantController> owner(this);
    const AssistantProvider provider = configuration.provider;
    setSelectedProvider(provider);
    const QUuid requestID = QUuid::createUuid();
    m_modelRequestID = requestID;
    setModels({});
    setError(std::nullopt);

    std::optional<QList<AIModel>> list;
    std::optional<QString> failure;
    switch (provider) {
    case AssistantProvider::chatGPT: {
        auto models = chatGPT.models;
        auto listed = co_await models();
        if (!owner || cancel.isCancelled())
            co_return;
        if (listed)
            list = std::move(listed).value();
        else
            failure = listed.error().description();
        break;
    }
    // Our own service needs no wait: its fixed list is used and the status is set at once.
    case AssistantProvider::ovixAI:
        list = ovixAIModels();
        setAPIStatus(kModelsLoaded);
        break;
    case AssistantProvider::openAI:
    case AssistantProvider::anthropic: {
        const AssistantKeychain keys = m_keys;
        auto key = co_await keys.read(provider);
        if (!owner || cancel.isCancelled())
            co_return;
        if (!key) {
            failure = key.error().errorDescription();
            break;
        }
        // The outer none means no key is stored; a stored but empty key counts the same.
        if (!*key || (*key)->isEmpty()) {
            failure = QStringLiteral("Salve a API key antes de carregar os modelos.");
            break;
        }
        // Checked before the network call, so a listing that was already replaced sends no
        // request.
        if (m_modelRequestID != requestID)
            co_return;
        AssistantHTTP http = m_http;
        auto listed = co_await http.models(endpoints(), provider, **key, m_workspace.id());
        if (!owner || cancel.isCancelled())
            co_return;
        if (!listed) {
            failure = listed.error().description();
            break;
        }
        list = std::move(listed).value();
        // The status is written only while this listing is current; the models are checked once
        // more below the switch.
        if (m_modelRequestID == requestID)
            setAPIStatus(kModelsLoaded);
        break;
    }
    }
    // A cancelled or replaced listing ends here and writes neither models nor error.
    if (m_modelRequestID != requestID || cancel.isCancelled())
        co_return;
    // Every path that reaches here has set exactly one of list and failure.
    if (list)
        setModels(std::move(*list));
    else if (failure)
        setError(failure, std::nullopt);
}

// Only a failure writes state. A cancellation gets a fixed retry message instead of the error's
// own description.
QCoro::Task<> AssistantController::connectChatGPT(CancellationToken cancel)
{
    const QPointer<AssistantController> owner(this);
    setSelectedProvider(AssistantProvider::chatGPT);
    setError(std::nullopt);
    auto connectLink = chatGPT.connect;
    auto connected = co_await connectLink(std::move(cancel));
    if (!owner || connected)
        co_return;
    if (connected.error().isCancellation())
        setError(QStringLiteral("Entrada cancelada ou expirada. Tente novamente."), std::nullopt);
    else
        setError(connected.error().description(), std::nullopt);
}

// On success the listed models are dropped; on failure they stay and the error shows.
QCoro::Task<> AssistantController::disconnectChatGPT()
{
    const QPointer<AssistantController> owner(this);
    setError(std::nullopt);
    auto disconnectLink = chatGPT.disconnect;
    auto disconnected = co_await disconnectLink();
    if (!owner)
        co_return;
    if (disconnected)
        setModels({});
    else
        setError(disconnected.error().description(), std::nullopt);
}

// A failed save returns its error and changes neither provider nor status. A key that is blank
// after trimming gets the "removed" status text.
QCoro::Task<Expected<void, AssistantFailure>> AssistantController::saveAPIKey(QString key, AssistantProvider provider)
{
    const QPointer<AssistantController> owner(this);
    const AssistantKeychain keys = m_keys;
    auto saved = co_await keys.save(key, provider);
    if (!saved || !owner)
        co_return saved;
    setSelectedProvider(provider);
    setAPIStatus(key.trimmed().isEmpty() ? QStringLiteral("API key removida")
                                         : QStringLiteral("API key salva no chaveiro do sistema; conexão ainda não verificada"));
    setError(std::nullopt);
    co_return saved;
}

QCoro::Task<Expected<AssistantKeychain::Presence, AssistantFailure>>
AssistantController::hasAPIKey(AssistantProvider provider)
{
    const AssistantKeychain keys = m_keys;
    co_return co_await keys.contains(provider);
}

std::optional<QString> AssistantController::workspaceID() const
{
    return m_workspace.id();
}

// Runs synchronously. A successful save clears any shown error; a failure is only returned.
Expected<void, AssistantFailure> AssistantController::saveWorkspaceID(const QString &text)
{
    auto saved = m_workspace.save(text);
    if (saved)
        setError(std::nullopt);
    return saved;
}

} // namespace ovix
