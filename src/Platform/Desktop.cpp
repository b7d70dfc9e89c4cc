#include "Platform/Desktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>

namespace ovix::Desktop {

namespace {

const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");

bool fileManagerAvailable(QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(kFileManagerService))
        return true;
    const QDBusReply<QStringList> startable = bus.interface()->activatableServiceNames();
    return startable.isValid() && startable.value().contains(kFileManagerService);
}

// Asynchronous: the file manager may take its time to come up (the bus
// starts it when it is only startable).
bool askFileManager(const QString &method, const QUrl &url)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!fileManagerAvailable(bus))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kFileManagerService, QStringLiteral("/org/freedesktop/FileManager1"), kFileManagerService, method);
    call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
    return bus.send(call);
}

} // namespace

bool canOpenFolders()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return fileManagerAvailable(bus) || !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
}

bool openFolder(const QUrl &folder)
{
    if (askFileManager(QStringLiteral("ShowFolders"), folder))
        return true;
    return QDesktopServices::openUrl(folder);
}

bool reveal(const QUrl &file)
{
    if (askFileManager(QStringLiteral("ShowItems"), file))
        return true;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).path()));
}

bool openWithDefaultApplication(const QUrl &file)
{
    return QDesktopServices::openUrl(file);
}

} // namespace ovix::Desktop
