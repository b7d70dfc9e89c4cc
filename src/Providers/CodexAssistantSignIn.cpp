// The ChatGPT sign-in through the Codex program and the model list.
#include "Providers/CodexAssistant.h"

#include "Support/MainThread.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>

namespace ovix {

namespace {

const QString kNotConcluded = QStringLiteral("A entrada no ChatGPT não foi concluída.");

// Returns the member as text, empty when it is absent or not a string. `present`, when given,
// tells those cases apart from a real empty string: {"loginId": 5} gives "" with *present false,
// while {"loginId": ""} gives "" with *present true.
QString textMember(const QJsonObject &object, QLatin1StringView key, bool *present = nullptr)
{
    const QJsonValue value = object.value(key);
    if (present)
        *present = value.isString();
    return value.toString();
}

// The ids of a model-list item: "model" first, then "id".
std::optional<QString> modelID(const QJsonObject &item)
{
    // "model" is tried before "id", so {"model":"a","id":"b"} yields "a". A non-string value under
    // a key is passed over rather than treated as an error, and an item with neither key yields
    // none.
    for (const QLatin1StringView key : {QLatin1StringView("model"), QLatin1StringView("id")}) {
        const QJsonValue value = item.value(key);
        if (value.isString())
            return value.toString();
    }
    return std::nullopt;
}

// Without a readable list of modalities a model is taken to accept images.
bool takesImages(const QJsonObject &item)
{
    const QJsonValue value = item.value(QLatin1StringView("inputModalities"));
    // A missing or non-array field counts as accepting images, and so does any non-string entry.
    // Only a readable list without "image", such as ["text"], gives false.
    if (!value.isArray())
        return true;
    bool images = false;
    for (const QJsonValue &modality : value.toArray()) {
        if (!modality.isString())
            return true;
        images = images || modality.toString() == QLatin1StringView("image");
    }
    return images;
}

} // namespace

const QStringList &CodexAssistant::loginHosts()
{
    // A safety allow-list: the only hosts a sign-in page may be opened on.
    static const QStringList hosts{QStringLiteral("auth.openai.com"), QStringLiteral("chatgpt.com"),
                                   QStringLiteral("auth.chatgpt.com")};
    return hosts;
}

// The checks run in order: validity, the https scheme, no credentials, then a host from
// loginHosts(). The host is lowered first, so "Auth.OpenAI.com" still matches.
bool CodexAssistant::allowedLoginURL(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1StringView("https"))
        return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return false;
    const QString host = url.host().toLower();
    return !host.isEmpty() && loginHosts().contains(host);
}

// Emits only on a real change, so observers never see a signal that repeats the same value.
void CodexAssistant::setIsConnecting(bool connecting)
{
    if (m_isConnecting == connecting)
        return;
    m_isConnecting = connecting;
    emit isConnectingChanged();
}

// Compares the optionals, so none against none emits nothing, and an equal URL set twice emits
// once.
void CodexAssistant::setSignInAddress(std::optional<QUrl> address)
{
    if (m_signInAddress == address)
        return;
    m_signInAddress = std::move(address);
    emit signInAddressChanged();
}

// Only an "account" object whose "type" is "chatgpt" counts as signed in. A missing account or any
// other type gives Account::none, and a failed request passes its error on unchanged.
QCoro::Task<Expected<CodexAssistant::Account, CodexError>> CodexAssistant::isAuthenticated(CancellationToken cancel)
{
    const QJsonObject params{{QStringLiteral("refreshToken"), false}};
    const Expected<QJsonObject, CodexError> answer =
        co_await m_rpc->request(QStringLiteral("account/read"), params, kRequestTimeout, cancel);
    if (!answer)
        co_return Unexpected(answer.error());
    const QJsonValue account = answer.value().value(QLatin1StringView("account"));
    const bool chatGPT =
        account.isObject() && account.toObject().value(QLatin1StringView("type")) == QLatin1StringView("chatgpt");
    co_return chatGPT ? Account::chatGPT : Account::none;
}

QCoro::Task<CodexAssistant::Outcome> CodexAssistant::requireChatGPT(CodexError signedOut, CancellationToken cancel)
{
    // The object may go away while the request is outstanding. Members are used after the resume
    // only while the pointer is still set; otherwise the result is a cancellation.
    QPointer<CodexAssistant> self(this);
    const Expected<Account, CodexError> signedIn = co_await isAuthenticated(cancel);
    if (!self)
        co_return Unexpected(CodexError::cancelled());
    if (!signedIn)
        co_return Unexpected(signedIn.error());
    // The status says disconnected and the caller's own error is returned. This lets checkSignedIn
    // and models fail with different texts.
    if (signedIn.value() != Account::chatGPT) {
        setStatus(disconnectedStatus());
        co_return Unexpected(std::move(signedOut));
    }
    // Found signed in (a send checks too): the header and the settings say
    // so, unless a sign-in in progress speaks for itself.
    if (!m_isConnecting)
        setStatus(connectedStatus());
    co_return Outcome();
}

QCoro::Task<CodexAssistant::Outcome> CodexAssistant::connect(CancellationToken cancel)
{
    // A second caller while a sign-in runs gets success at once, without waiting for the running
    // sign-in's result.
    if (m_isConnecting)
        co_return Outcome();
    setIsConnecting(true);
    setStatus(connectingStatus());
    QPointer<CodexAssistant> self(this);
    Outcome outcome = co_await signIn(cancel);
    if (!self)
        co_return outcome;
    // The page is cleared whatever the outcome, since a finished or failed sign-in no longer waits
    // on it.
    setSignInAddress(std::nullopt);
    if (outcome)
        co_return outcome;
    // On failure the login at the program is cancelled before the status turns back to
    // disconnected. isConnecting stays true until then, so a new connect() returns early instead
    // of overlapping the cancel.
    co_await cancelLogin();
    if (!self)
        co_return outcome;
    setStatus(disconnectedStatus());
    setIsConnecting(false);
    co_return outcome;
}

QCoro::Task<CodexAssistant::Outcome> CodexAssistant::signIn(CancellationToken cancel)
{
    QPointer<CodexAssistant> self(this);
    const StartOutcome started = co_await start(cancel);
    if (!started)
        co_return started;
    const Expected<Account, CodexError> before = co_await isAuthenticated(cancel);
    if (!self)
        co_return Unexpected(CodexError::cancelled());
    if (!before)
        co_return Unexpected(before.error());
    // Already signed in: no login is started, and the connecting state ends here.
    if (before.value() == Account::chatGPT) {
        setStatus(connectedStatus());
        setIsConnecting(false);
        co_return Outcome();
    }

    const QJsonObject params{{QStringLiteral("type"), QStringLiteral("chatgpt")}};
    const Expected<QJsonObject, CodexError> answer =
        co_await m_rpc->request(QStringLiteral("account/login/start"), params, kRequestTimeout, cancel);
    if (!self)
        co_return Unexpected(CodexError::cancelled());
    if (!answer)
        co_return Unexpected(answer.error());
    bool hasID = false;
    bool hasURL = false;
    const QString loginID = textMember(answer.value(), QLatin1StringView("loginId"), &hasID);
    const QString authURL = textMember(answer.value(), QLatin1StringView("authUrl"), &hasURL);
    const QUrl url(authURL, QUrl::StrictMode);
    // Both members must be strings, and the strictly parsed URL must pass allowedLoginURL();
    // otherwise nothing is opened and the response counts as invalid.
    if (!hasID || !hasURL || !allowedLoginURL(url))
        co_return Unexpected(CodexError(AssistantFailure::invalidResponse()));

    // From here to the wait nothing suspends, so a completion is either
    // already in m_completedLogins or arrives while we wait.
    m_loginID = loginID;
    // Without a browser the sign-in still waits: the page can be opened
    // elsewhere, and the program completes it all the same. A browser that
    // gives up later shows the page too, while this sign-in still waits.
    const std::function<void()> gaveUp = [self, loginID, url] {
        // Shows the page only while this login is still the one waiting. After a completion or a
        // cancel, m_loginID no longer matches, so a late report from the browser shows nothing
        // stale.
        if (self && self->m_loginID == loginID)
            self->setSignInAddress(url);
    };
    // With no opener, or one that returned false, the page is shown at once.
    if (!openURL || !openURL(url, gaveUp))
        setSignInAddress(url);
    setStatus(browserStatus());

    Outcome waited;
    // A completion that arrived before this point was stored by loginCompleted; it is consumed and
    // erased here, so the map does not keep it.
    const auto completed = m_completedLogins.find(loginID);
    if (completed != m_completedLogins.end()) {
        const bool success = completed->second;
        m_completedLogins.erase(completed);
        if (!success)
            waited = Unexpected(CodexError(AssistantFailure::message(kNotConcluded)));
    } else {
        // Otherwise the wait is a one-shot that loginCompleted or cancelLogin completes. Both the
        // kLoginTimeout timer and the caller's cancellation go through cancelLoginLater. The
        // cancellation is posted to the main thread because the token may fire elsewhere, and the
        // registration lasts only until the wait ends.
        OneShot<Outcome> resumed;
        m_loginContinuation = resumed;
        m_loginTimer.start(kLoginTimeout, [self] {
            if (self)
                self->cancelLoginLater();
        });
        CancellationRegistration registration = cancel.subscribe([self] {
            postTo(self.data(), [self] {
                if (self)
                    self->cancelLoginLater();
            });
        });
        waited = co_await resumed;
    }
    if (!self)
        co_return Unexpected(CodexError::cancelled());
    if (!waited)
        co_return waited;

    // A reported success is confirmed by a second account read before the sign-in counts as done.
    const Expected<Account, CodexError> after = co_await isAuthenticated(cancel);
    if (!self)
        co_return Unexpected(CodexError::cancelled());
    if (!after)
        co_return Unexpected(after.error());
    if (after.value() != Account::chatGPT)
        co_return Unexpected(CodexError(
            AssistantFailure::message(QStringLiteral("A conta não foi confirmada pelo Codex. Tente entrar novamente."))));
    setStatus(connectedStatus());
    setIsConnecting(false);
    co_return Outcome();
}

// Starts cancelLogin without awaiting it, for the timer and cancellation callbacks, which cannot
// await.
void CodexAssistant::cancelLoginLater()
{
    cancelLogin();
}

QCoro::Task<> CodexAssistant::cancelLogin()
{
    // The id and timer are cleared first, so a completion that arrives later no longer matches and
    // is only stored in m_completedLogins. The waiter is resumed through a posted call with
    // completeIfPending, so a one-shot already completed is left as it is.
    const std::optional<QString> loginID = std::exchange(m_loginID, std::nullopt);
    m_loginTimer.cancel();
    if (m_loginContinuation) {
        const OneShot<Outcome> waiting = *std::exchange(m_loginContinuation, std::nullopt);
        postToMainThread([waiting] { waiting.completeIfPending(Unexpected(CodexError::cancelled())); });
    }
    // The program is told only when a login id existed and the child still runs.
    if (!loginID || !m_process || !m_process->isRunning())
        co_return;
    const QJsonObject params{{QStringLiteral("loginId"), *loginID}};
    // The program may have ended the sign-in already: its answer does not matter.
    const Expected<QJsonObject, CodexError> ignored =
        co_await m_rpc->request(QStringLiteral("account/login/cancel"), params, kLoginCancelTimeout);
    (void)ignored;
}

void CodexAssistant::loginCompleted(const QString &loginID, bool success)
{
    // A completion for the current login resumes the waiter, posted, with success or
    // kNotConcluded.
    if (m_loginID && *m_loginID == loginID) {
        m_loginID.reset();
        m_loginTimer.cancel();
        if (m_loginContinuation) {
            const OneShot<Outcome> waiting = *std::exchange(m_loginContinuation, std::nullopt);
            Outcome outcome = success ? Outcome() : Outcome(Unexpected(CodexError(AssistantFailure::message(kNotConcluded))));
            postToMainThread([waiting, outcome] { waiting.completeIfPending(outcome); });
        }
        return;
    }
    // A completion for a login not yet waiting is kept for signIn to find; a later report for the
    // same id overwrites the earlier one.
    m_completedLogins[loginID] = success;
}

void CodexAssistant::accountUpdated(const QJsonObject &params)
{
    // Only "authMode" decides: "chatgpt" means connected, and any other value or none means
    // disconnected.
    const bool chatGPT = params.value(QLatin1StringView("authMode")) == QLatin1StringView("chatgpt");
    setStatus(chatGPT ? connectedStatus() : disconnectedStatus());
}

QCoro::Task<CodexAssistant::Outcome> CodexAssistant::checkSignedIn(CancellationToken cancel)
{
    QPointer<CodexAssistant> self(this);
    const StartOutcome started = co_await start(cancel);
    if (!started)
        co_return started;
    // The error for a signed-out account is a setup failure that points to the assistant's
    // settings.
    const Outcome signedIn = co_await requireChatGPT(CodexError(AssistantFailure::setup(signInNeededText())), cancel);
    if (!self)
        co_return Unexpected(CodexError::cancelled());
    co_return signedIn;
}

QCoro::Task<Expected<QList<AIModel>, CodexError>> CodexAssistant::models(CancellationToken cancel)
{
    QPointer<CodexAssistant> self(this);
    const StartOutcome started = co_await start(cancel);
    if (!started)
        co_return Unexpected(started.error());
    const Outcome signedIn = co_await requireChatGPT(
        CodexError(AssistantFailure::message(QStringLiteral("Entre com ChatGPT antes de carregar os modelos."))), cancel);
    if (!self)
        co_return Unexpected(CodexError::cancelled());
    if (!signedIn)
        co_return Unexpected(signedIn.error());
    setStatus(connectedStatus());

    QList<AIModel> found;
    QSet<QString> seenCursors;
    // Pages of up to 100, without hidden models. The same params, with the cursor added later, are
    // sent for each page.
    QJsonObject params{{QStringLiteral("limit"), 100}, {QStringLiteral("includeHidden"), false}};
    while (true) {
        const Expected<QJsonObject, CodexError> page =
            co_await m_rpc->request(QStringLiteral("model/list"), params, kRequestTimeout, cancel);
        if (!self)
            co_return Unexpected(CodexError::cancelled());
        if (!page)
            co_return Unexpected(page.error());
        const QJsonValue data = page.value().value(QLatin1StringView("data"));
        // An empty answer object or a non-array "data" fails the whole listing, including models
        // already collected.
        if (page.value().isEmpty() || !data.isArray())
            co_return Unexpected(CodexError(AssistantFailure::invalidResponse()));
        const QJsonArray items = data.toArray();
        // Every item is checked to be an object before any is used, so one bad item fails the
        // listing instead of giving part of a page.
        for (const QJsonValue &item : items) {
            if (!item.isObject())
                co_return Unexpected(CodexError(AssistantFailure::invalidResponse()));
        }
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            const std::optional<QString> id = modelID(item);
            // Items without a string id are skipped without error; the shown name falls back to
            // the id.
            if (!id)
                continue;
            const QJsonValue displayName = item.value(QLatin1StringView("displayName"));
            const QString name = displayName.isString() ? displayName.toString() : *id;
            found.append(AIModel(*id, name, takesImages(item)));
        }
        const QJsonValue next = page.value().value(QLatin1StringView("nextCursor"));
        // A missing or non-string nextCursor ends paging with everything collected; pages of 100
        // and 30 usable items give 130 models.
        if (!next.isString())
            co_return found;
        // A program that hands back a cursor it gave before would page forever.
        if (seenCursors.contains(next.toString()))
            co_return Unexpected(CodexError(AssistantFailure::invalidResponse()));
        // The cursor is recorded before it is sent, so the check above catches it if it comes back
        // later.
        seenCursors.insert(next.toString());
        params.insert(QStringLiteral("cursor"), next.toString());
    }
}

} // namespace ovix
