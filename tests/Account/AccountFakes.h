#pragma once

#include "Account/AccountAPIProtocol.h"
#include "Account/AccountTokenStoring.h"
#include "Support/OneShot.h"

#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

namespace ovix::test {

// An account backend whose token requests complete when the test says so.
// A cancelled request ends as a cancellation, as the real client's does.
class FakeAccountAPI final : public AccountAPIProtocol
{
public:
    struct Call {
        enum class Kind { SignIn, Refresh };
        Kind kind;
        QString first;  // e-mail or refresh token
        QString second; // password
        OneShot<AccountResult> reply;
        CancellationRegistration onCancel;
    };

    QCoro::Task<AccountResult> signIn(QString email, QString password, CancellationToken cancel) override
    {
        return answer(Call::Kind::SignIn, std::move(email), std::move(password), std::move(cancel));
    }
    QCoro::Task<AccountResult> refresh(QString refreshToken, CancellationToken cancel) override
    {
        return answer(Call::Kind::Refresh, std::move(refreshToken), {}, std::move(cancel));
    }
    QCoro::Task<> signOut(QString accessToken) override
    {
        signOuts << accessToken;
        co_return;
    }

    int count(Call::Kind kind) const
    {
        int n = 0;
        for (const auto &call : calls)
            n += call->kind == kind;
        return n;
    }
    Call &last() { return *calls.back(); }
    void completeLast(AccountResult result) { last().reply.complete(std::move(result)); }
    // Ends every request still open, so no coroutine outlives its test.
    void cancelOpen()
    {
        for (const auto &call : calls)
            call->reply.completeIfPending(Unexpected(AccountError::cancelled()));
    }

    std::vector<std::shared_ptr<Call>> calls;
    QStringList signOuts;

private:
    static QCoro::Task<AccountResult> await(OneShot<AccountResult> reply) { co_return co_await reply; }

    QCoro::Task<AccountResult> answer(Call::Kind kind, QString first, QString second, CancellationToken cancel)
    {
        auto call = std::make_shared<Call>(Call{kind, std::move(first), std::move(second), {}, {}});
        calls.push_back(call);
        OneShot<AccountResult> reply = call->reply;
        call->onCancel = cancel.subscribe([reply] { reply.completeIfPending(Unexpected(AccountError::cancelled())); });
        return await(reply);
    }
};

// A session store in memory. With `hold` set, each operation waits until the
// test releases it, so its order against other work can be chosen.
class FakeTokenStore final : public AccountTokenStoring
{
public:
    QCoro::Task<AccountKeychainResult<std::optional<AccountSession>>> load() override
    {
        co_await gate(QStringLiteral("load"));
        if (failLoads)
            co_return Unexpected(AccountKeychainError{-26003});
        co_return std::optional<AccountSession>(item);
    }
    QCoro::Task<AccountKeychainResult<void>> save(AccountSession session) override
    {
        const OneShot<bool> open = gate(QStringLiteral("save ") + session.accessToken);
        co_await open;
        if (failWrites)
            co_return Unexpected(AccountKeychainError{-26003});
        item = std::move(session);
        co_return {};
    }
    QCoro::Task<AccountKeychainResult<void>> remove() override
    {
        co_await gate(QStringLiteral("remove"));
        if (failWrites)
            co_return Unexpected(AccountKeychainError{-26003});
        item.reset();
        co_return {};
    }

    // Lets the oldest held operation go on.
    void releaseOne()
    {
        OneShot<bool> next = held.front();
        held.pop_front();
        next.complete(true);
    }
    void releaseAll()
    {
        hold = false;
        while (!held.empty())
            releaseOne();
    }

    std::optional<AccountSession> item;
    bool hold = false;
    bool failLoads = false;
    bool failWrites = false;
    QStringList operations; // as started, in order
    std::deque<OneShot<bool>> held;

private:
    OneShot<bool> gate(const QString &operation)
    {
        operations << operation;
        OneShot<bool> open;
        if (hold)
            held.push_back(open);
        else
            open.complete(true);
        return open;
    }
};

} // namespace ovix::test
