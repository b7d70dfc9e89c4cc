/*
 * Owns the signed-in session and its state: it restores the session from the secret store, signs
 * in and out through the API, and refreshes the access token. Every write to the secret store goes
 * through `persist`, which queues it after the previous write held in `m_writing`. Pending
 * removals are counted while the session-void preference stays set. Restore, refresh and sign-out
 * interleave at their waits, so each reads `m_session` again afterwards.
 */
#include "Account/AccountStore.h"

#include "Account/AccountAPI.h"
#include "Account/AccountKeychainStore.h"
#include "Platform/UserDefaults.h"
#include "Support/Log.h"

#include <QNetworkAccessManager>

namespace ovix {

namespace {

// Log lines stay out of coroutine bodies (Support/Coroutine.h).
void logUnreadableStore(const QString &why)
{
    qCWarning(lcAccount, "saved session could not be read: %s", qUtf8Printable(why));
}

void logWriteFailure(const QString &why)
{
    qCWarning(lcAccount, "session could not be written: %s", qUtf8Printable(why));
}

bool endsTheSession(const AccountError &error)
{
    return error.kind() == AccountError::Kind::SessionExpired || error.kind() == AccountError::Kind::InvalidCredentials;
}

} // namespace

AccountStore::AccountStore(std::shared_ptr<AccountAPIProtocol> api, std::shared_ptr<AccountTokenStoring> store,
                           UserDefaults &preferences, WallClock clock, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_store(std::move(store))
    , m_preferences(preferences)
    , m_clock(std::move(clock))
{
}

AccountStore &AccountStore::shared()
{
    // The network manager is allocated once and never deleted, so it outlives the shared store's
    // API, which holds a reference to it.
    static auto *network = new QNetworkAccessManager;
    static auto *store = new AccountStore(std::make_shared<AccountAPI>(*network, UserDefaults::standard()),
                                          std::make_shared<AccountKeychainStore>(), UserDefaults::standard());
    return *store;
}

bool AccountStore::isConfigured() const
{
    return m_api->isConfigured();
}

void AccountStore::setState(State state)
{
    // Comparing with the current state means that, for example, signing out while already signed
    // out emits nothing.
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void AccountStore::restore()
{
    // Once restore has started, `m_restoring` stays valid until `forgetRestore` clears it.
    if (m_restoring.isValid())
        return;
    m_restoring = SharedTask<bool>::start(runRestore());
}

QCoro::Task<bool> AccountStore::runRestore()
{
    if (m_preferences.value(QString::fromLatin1(kSessionVoidKey)).toBool()) {
        // The last run ended a session it could not remove: finish that
        // instead of bringing the session back.
        co_await persist(std::nullopt);
        co_return true;
    }
    const auto loaded = co_await m_store->load();
    // A failed read leaves no session, and the task still finishes with true, so callers waiting
    // on the restore go on.
    if (!loaded) {
        logUnreadableStore(loaded.error().description());
        co_return true;
    }
    // A loaded session is adopted only when no sign-in, sign-out or expiry set or cleared the
    // session during the read. A sign-in under way keeps its SigningIn state.
    if (*loaded && !m_sessionReplaced && !m_session) {
        m_session = **loaded;
        if (m_state.kind != State::Kind::SigningIn)
            setState(State::signedIn(m_session->user));
    }
    co_return true;
}

QCoro::Task<> AccountStore::signIn(QString email, QString password, bool remember, CancellationToken cancel)
{
    // A second sign-in while one is under way returns at once and leaves the state alone.
    if (m_state.kind == State::Kind::SigningIn)
        co_return;
    setState(State::signingIn());
    const AccountResult result = co_await m_api->signIn(email.trimmed(), password, cancel);
    if (result) {
        // The choice must be recorded before `adopt`, which reads it to decide between saving the
        // session and removing it.
        m_remembersSession = remember;
        co_await adopt(*result);
        co_return;
    }
    // If a session exists, for example one restored during the sign-in, a failure returns to
    // signed in rather than failed.
    if (m_session)
        setState(State::signedIn(m_session->user));
    else if (result.error().isCancellation())
        setState(State::signedOut());
    else
        setState(State::failed(result.error().description()));
}

QCoro::Task<> AccountStore::adopt(AccountSession session)
{
    m_session = session;
    // Setting this makes a restore still reading the store yield to this session.
    m_sessionReplaced = true;
    setState(State::signedIn(session.user));
    std::optional<AccountSession> kept;
    if (m_remembersSession)
        kept = std::move(session);
    co_await persist(std::move(kept));
}

QCoro::Task<> AccountStore::persist(std::optional<AccountSession> session)
{
    // The removal is counted and the flag set before the write is queued, so a run that ends
    // before the removal completes leaves the flag for the next restore.
    if (!session) {
        ++m_pendingRemovals;
        markVoid();
    }
    // The new write waits on the one queued before it, and `m_writing` then holds the newest, so
    // writes run in call order.
    const SharedTask<bool> task = SharedTask<bool>::start(write(m_writing, std::move(session)));
    m_writing = task;
    co_await task;
}

QCoro::Task<bool> AccountStore::write(SharedTask<bool> predecessor, std::optional<AccountSession> session)
{
    if (predecessor.isValid())
        co_await predecessor;
    if (session) {
        const auto saved = co_await m_store->save(*session);
        if (!saved)
            logWriteFailure(saved.error().description());
        else if (m_pendingRemovals == 0)
            clearVoid();
        co_return saved.hasValue();
    }
    const auto removed = co_await m_store->remove();
    // The count drops whether or not the removal worked. A failed removal leaves the flag set, so
    // the next run's restore removes the stored item.
    --m_pendingRemovals;
    if (!removed)
        logWriteFailure(removed.error().description());
    else if (m_pendingRemovals == 0)
        clearVoid();
    co_return removed.hasValue();
}

QCoro::Task<> AccountStore::signOut()
{
    std::optional<QString> token;
    if (m_session)
        token = m_session->accessToken;
    // The session goes before the refresh is cancelled: a cancellation
    // resumes the refresh at once, and it must find no session to adopt into.
    std::optional<Refresh> refresh = std::exchange(m_refreshing, std::nullopt);
    m_session.reset();
    m_sessionReplaced = true;
    setState(State::signedOut());
    if (refresh)
        refresh->cancel.cancel();
    co_await persist(std::nullopt);
    // The backend is told last, with the token captured before the session was cleared.
    if (token)
        co_await m_api->signOut(*token);
}

QCoro::Task<Expected<QString, AccountError>> AccountStore::validAccessToken()
{
    // Waiting for the restore lets an early caller get the restored session instead of an expired
    // error.
    if (m_restoring.isValid())
        co_await m_restoring;
    if (!m_session)
        co_return Unexpected(AccountError::sessionExpired());
    // For example, 90,000 ms left is at least 60,000, so the token is returned as is. With 30,000
    // ms left, the token is refreshed first.
    if (m_clock().msecsTo(m_session->expiresAt) >= kRefreshMarginMSecs)
        co_return QString(m_session->accessToken);
    const AccountResult fresh = co_await refreshed(*m_session);
    if (!fresh)
        co_return Unexpected(fresh.error());
    co_return fresh->accessToken;
}

QCoro::Task<AccountResult> AccountStore::refreshed(AccountSession from)
{
    // A refresh already in flight is joined, so concurrent callers share one API call and its
    // outcome.
    if (m_refreshing) {
        const SharedTask<AccountResult> joined = m_refreshing->task;
        co_return co_await joined;
    }
    const QString noted = from.refreshToken;
    CancellationSource cancel;
    const SharedTask<AccountResult> task = SharedTask<AccountResult>::start(m_api->refresh(noted, cancel.token()));
    m_refreshing = Refresh{task, cancel};
    const AccountResult outcome = co_await task;
    // The entry is cleared only if it is still this refresh's. A sign-out may have taken it, and a
    // newer refresh may have replaced it since.
    if (m_refreshing && m_refreshing->task == task)
        m_refreshing.reset();

    // A sign-out or expiry during the refresh leaves no session, which reads as expired.
    if (!m_session)
        co_return Unexpected(AccountError::sessionExpired());
    // A different refresh token means another sign-in or refresh replaced the session meanwhile.
    // That session is returned, and this outcome is not adopted over it.
    if (m_session->refreshToken != noted)
        co_return AccountSession(*m_session);
    if (outcome) {
        co_await adopt(*outcome);
        co_return outcome;
    }
    // Only an expired session or invalid credentials end the session. Any other failure keeps the
    // session for a later try.
    if (endsTheSession(outcome.error()))
        co_await expire();
    co_return outcome;
}

QCoro::Task<bool> AccountStore::handleUnauthorized(QString failedToken)
{
    if (m_restoring.isValid())
        co_await m_restoring;
    if (!m_session)
        co_return false;
    // A changed access token means the session moved on after the request, so the request is
    // retried with the current token without a refresh.
    if (m_session->accessToken != failedToken)
        co_return true;
    const AccountResult fresh = co_await refreshed(*m_session);
    co_return fresh.hasValue();
}

QCoro::Task<> AccountStore::expire()
{
    m_session.reset();
    m_sessionReplaced = true;
    // Expiry leaves a Failed state carrying the expired-session message, not SignedOut.
    setState(State::failed(AccountError::sessionExpired().description()));
    co_await persist(std::nullopt);
}

void AccountStore::markVoid()
{
    m_preferences.setValue(QString::fromLatin1(kSessionVoidKey), true);
    m_preferences.sync();
}

void AccountStore::clearVoid()
{
    // When the key is absent, no write and no sync happen.
    if (!m_preferences.contains(QString::fromLatin1(kSessionVoidKey)))
        return;
    m_preferences.remove(QString::fromLatin1(kSessionVoidKey));
    m_preferences.sync();
}

} // namespace ovix
