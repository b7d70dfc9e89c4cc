#include "Platform/SecretStore.h"

#include "Support/OneShot.h"

#include <QCoro/QCoroDBusPendingReply>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <qt6keychain/keychain.h>

namespace ovix {

namespace secretjob {

SecretStatus statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return SecretStatus::Success;
    case QKeychain::EntryNotFound: return SecretStatus::NotFound;
    case QKeychain::CouldNotDeleteEntry: return SecretStatus::CouldNotDelete;
    case QKeychain::AccessDeniedByUser: return SecretStatus::AccessDeniedByUser;
    case QKeychain::AccessDenied: return SecretStatus::AccessDenied;
    case QKeychain::NoBackendAvailable: return SecretStatus::NoBackend;
    case QKeychain::NotImplemented: return SecretStatus::NotImplemented;
    case QKeychain::OtherError: break;
    }
    return SecretStatus::OtherError;
}

struct JobOutcome {
    SecretStatus status;
    QByteArray data;
};

// Starts `job` and resumes the caller once it has finished. The job deletes
// itself after its finished signal.
QCoro::Task<JobOutcome> run(QKeychain::Job *job)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    OneShot<JobOutcome> done;
    QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job *finished) {
        JobOutcome outcome{statusOf(finished->error()), {}};
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished); read && outcome.status == SecretStatus::Success)
            outcome.data = read->binaryData();
        done.complete(std::move(outcome));
    });
    job->start();
    co_return co_await done;
}

} // namespace secretjob

using secretjob::JobOutcome;
using secretjob::run;

QCoro::Task<SecretRead> SecretStore::read(QString account) const
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(account);
    JobOutcome outcome = co_await run(job);
    // A locked collection hides its items: the read says "not found" although
    // the item may well be there, so that answer cannot be trusted as is.
    if (outcome.status == SecretStatus::NotFound && co_await defaultCollectionLocked())
        co_return SecretRead{SecretStatus::Locked, {}};
    co_return SecretRead{outcome.status, std::move(outcome.data)};
}

QCoro::Task<SecretStatus> SecretStore::write(QString account, QByteArray data) const
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(account);
    job->setBinaryData(data);
    JobOutcome outcome = co_await run(job);
    if (outcome.status != SecretStatus::Success && co_await defaultCollectionLocked())
        co_return SecretStatus::Locked;
    co_return outcome.status;
}

QCoro::Task<SecretStatus> SecretStore::remove(QString account) const
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(account);
    JobOutcome outcome = co_await run(job);
    if (outcome.status != SecretStatus::Success && co_await defaultCollectionLocked())
        co_return SecretStatus::Locked;
    co_return outcome.status;
}

QCoro::Task<SecretStatus> SecretStore::contains(QString account) const
{
    // A copy, so that the read after the wait never reaches back to a store
    // that may be gone by then.
    const SecretStore self = *this;
    // Asked first so that a locked collection is never opened (which would
    // prompt the user).
    if (co_await defaultCollectionLocked())
        co_return SecretStatus::Locked;
    const SecretRead found = co_await self.read(std::move(account));
    co_return found.status;
}

QCoro::Task<bool> SecretStore::defaultCollectionLocked()
{
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                               QStringLiteral("/org/freedesktop/secrets/aliases/default"),
                                               QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    QDBusPendingReply<QDBusVariant> reply = QDBusConnection::sessionBus().asyncCall(call);
    co_await reply;
    if (reply.isError())
        co_return false;
    co_return reply.value().variant().toBool();
}

} // namespace ovix
