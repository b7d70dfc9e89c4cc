#include "support/SecretService.h"

#include "support/EventLoop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDirIterator>
#include <QFile>

#include <signal.h>

namespace ovix::test::secretservice {

namespace {
const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kPath = QStringLiteral("/org/freedesktop/secrets");
const QString kInterface = QStringLiteral("org.freedesktop.Secret.Service");
} // namespace

bool isPresent()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService);
}

bool lockDefaultCollection()
{
    auto bus = QDBusConnection::sessionBus();
    auto readAlias = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("ReadAlias"));
    readAlias << QStringLiteral("default");
    QDBusReply<QDBusObjectPath> collection = bus.call(readAlias);
    if (!collection.isValid() || collection.value().path() == QStringLiteral("/"))
        return false;
    auto lock = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Lock"));
    lock << QVariant::fromValue(QList<QDBusObjectPath>{collection.value()});
    const QDBusMessage answer = bus.call(lock);
    return answer.type() == QDBusMessage::ReplyMessage;
}

bool stop()
{
    auto *interface = QDBusConnection::sessionBus().interface();
    QDBusReply<uint> pid = interface->servicePid(kService);
    if (!pid.isValid() || pid.value() == 0)
        return false;
    if (::kill(pid_t(pid.value()), SIGTERM) != 0)
        return false;
    return waitUntil([&] { return !interface->isServiceRegistered(kService).value(); });
}

QString rootFolder()
{
    return qEnvironmentVariable("OVIX_TEST_SECRET_ROOT");
}

QStringList filesContaining(const QString &folder, const QByteArray &needle)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found << file.fileName();
    }
    return found;
}

} // namespace ovix::test::secretservice
