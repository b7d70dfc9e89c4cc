#include "Platform/SecretStore.h"

#include "Support/OneShot.h"

#include <QCoro/QCoroDBusPendingReply>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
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

// The item looked up by the attributes qtkeychain gives it ("server" the
// service, "user" the account), which its own lookup matches: the search
// answers with item paths only, so no session is opened, nothing is
// unlocked and the secret never leaves the store.
QDBusMessage searchItems(const QString &service, const QString &account)
{
    static const bool registered = [] {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        return true;
    }();
    Q_UNUSED(registered);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    const QMap<QString, QString> attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), account}};
    call << QVariant::fromValue(attributes);
    return call;
}

SecretStatus searchFailure(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected: return SecretStatus::NoBackend;
    default: return SecretStatus::OtherError;
    }
}

} // namespace secretjob

using secretjob::JobOutcome;
using secretjob::run;
using secretjob::searchFailure;
using secretjob::searchItems;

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
    // Built before the first wait: the store may be gone after it.
    const QDBusMessage search = searchItems(m_service, account);
    // Asked first so that a locked collection is never opened (which would
    // prompt the user).
    if (co_await defaultCollectionLocked())
        co_return SecretStatus::Locked;
    QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply =
        QDBusConnection::sessionBus().asyncCall(search);
    co_await reply;
    if (reply.isError())
        co_return searchFailure(reply.error());
    if (!reply.argumentAt<0>().isEmpty())
        co_return SecretStatus::Success;
    // Found only in a locked collection other than the default one: there,
    // but not to be read without the user.
    if (!reply.argumentAt<1>().isEmpty())
        co_return SecretStatus::Locked;
    co_return SecretStatus::NotFound;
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
