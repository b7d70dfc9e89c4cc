#pragma once

#include "Account/AccountAPIProtocol.h"
#include "Account/AccountTokenStoring.h"
#include "Support/Cancellation.h"
#include "Support/SharedTask.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace ovix {

class UserDefaults;

// The application's one owner of the signed-in account: the session in
// memory, the sign-in state the account screens and the assistant watch, the
// copy in the secret store, and a valid access token for the product's own
// AI service with at most one refresh in flight.
//
// Main thread only. Operations are coroutines that interleave at their
// waits; after every wait they read the session again. Late results are made
// harmless by three guards: `m_sessionReplaced` (a restore yields to anything
// that set or cleared the session), the refresh token noted by a refresh (it
// yields to a newer session), and the identity of `m_refreshing` (a refresh
// clears only its own entry). Writes to the secret store run one at a time,
// in call order.
//
// A removal of the stored session that fails would let the next run restore
// a session the user ended; the preference "ovix.account.sessionVoid" is set
// before every removal and cleared once a removal or a save succeeded, and a
// restore that finds it set removes the stored item instead of adopting it.
class AccountStore final : public QObject
{
    Q_OBJECT

public:
    struct State {
        enum class Kind { SignedIn, Failed, SignedOut, SigningIn };
        Kind kind = Kind::SignedOut;
        AccountUser user; // SignedIn
        QString message;  // Failed: the text shown to the user

        static State signedIn(AccountUser user) { return {Kind::SignedIn, std::move(user), {}}; }
        static State failed(QString message) { return {Kind::Failed, {}, std::move(message)}; }
        static State signedOut() { return {}; }
        static State signingIn() { return {Kind::SigningIn, {}, {}}; }

        std::optional<AccountUser> signedInUser() const
        {
            return kind == Kind::SignedIn ? std::optional(user) : std::nullopt;
        }
        friend bool operator==(const State &, const State &) = default;
    };

    using WallClock = std::function<QDateTime()>;

    static constexpr const char *kSessionVoidKey = "ovix.account.sessionVoid";
    // A token with less left than this is refreshed before it is handed out.
    static constexpr qint64 kRefreshMarginMSecs = 60'000;

    AccountStore(std::shared_ptr<AccountAPIProtocol> api, std::shared_ptr<AccountTokenStoring> store,
                 UserDefaults &preferences, WallClock clock = &QDateTime::currentDateTimeUtc,
                 QObject *parent = nullptr);

    // Made on first use over the user's preferences and secret store; lives
    // for the whole run.
    static AccountStore &shared();

    const State &state() const { return m_state; }
    // Whether this build knows an account backend to sign in to.
    bool isConfigured() const;

    // Starts reading the stored session the first time; later calls do
    // nothing. Sends nothing over the network.
    void restore();
    // Whether the start-up read has begun.
    bool restoreStarted() const { return m_restoring.isValid(); }
    // The next restore() reads the stored session again, as at a new run's
    // start. For tests that start the application more than once in one
    // process; a read still under way finishes as it would have.
    void forgetRestore() { m_restoring = {}; }
    // The e-mail is trimmed, the password sent as typed. The outcome is left
    // in `state`; a cancellation returns to signed out.
    QCoro::Task<> signIn(QString email, QString password, bool remember, CancellationToken cancel = {});
    // Returns once the stored session is removed and the backend was told.
    QCoro::Task<> signOut();
    // The access token, refreshed first when less than a minute is left.
    QCoro::Task<Expected<QString, AccountError>> validAccessToken();
    // After the own AI service refused `failedToken`: whether a request may
    // be retried with a token asked anew.
    QCoro::Task<bool> handleUnauthorized(QString failedToken);

Q_SIGNALS:
    // Only when the state really changed.
    void stateChanged();

private:
    struct Refresh {
        SharedTask<AccountResult> task;
        CancellationSource cancel;
    };

    void setState(State state);
    QCoro::Task<bool> runRestore();
    QCoro::Task<> adopt(AccountSession session);
    QCoro::Task<> persist(std::optional<AccountSession> session);
    QCoro::Task<bool> write(SharedTask<bool> predecessor, std::optional<AccountSession> session);
    QCoro::Task<AccountResult> refreshed(AccountSession from);
    QCoro::Task<> expire();
    void markVoid();
    void clearVoid();

    State m_state;
    std::shared_ptr<AccountAPIProtocol> m_api;
    std::shared_ptr<AccountTokenStoring> m_store;
    UserDefaults &m_preferences;
    WallClock m_clock;
    std::optional<AccountSession> m_session;
    std::optional<Refresh> m_refreshing;
    SharedTask<bool> m_restoring;
    bool m_sessionReplaced = false;
    SharedTask<bool> m_writing;
    bool m_remembersSession = true;
    int m_pendingRemovals = 0;
};

} // namespace ovix
