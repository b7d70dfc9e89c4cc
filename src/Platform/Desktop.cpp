#include "Platform/Desktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace ovix::Desktop {

namespace {

const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");

QString opener()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

bool fileManagerAvailable(QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(kFileManagerService))
        return true;
    const QDBusReply<QStringList> startable = bus.interface()->activatableServiceNames();
    return startable.isValid() && startable.value().contains(kFileManagerService);
}

// Runs xdg-open attached, since only its exit status tells whether a handler
// took the item. It ends once the handler is started (or, with a plain
// handler, once that closes); at exit only it is stopped, never what it
// started.
bool runOpener(const QUrl &url, const Failure &failed)
{
    const QString program = opener();
    if (program.isEmpty())
        return false;
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Finished or never started: one report, once.
    auto reported = std::make_shared<bool>(false);
    const auto report = [process, failed, reported](bool ok) {
        if (*reported)
            return;
        *reported = true;
        if (!ok && failed)
            failed();
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, process,
                     [report](int code, QProcess::ExitStatus status) { report(status == QProcess::NormalExit && code == 0); });
    QObject::connect(process, &QProcess::errorOccurred, process, [report](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            report(false);
    });
    process->start();
    return true;
}

// Asynchronous: the file manager may take its time to come up (the bus
// starts it when it is only startable). An error reply falls back to
// xdg-open on `fallback`.
bool askFileManager(const QString &method, const QUrl &url, const QUrl &fallback, const Failure &failed)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!fileManagerAvailable(bus))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kFileManagerService, QStringLiteral("/org/freedesktop/FileManager1"), kFileManagerService, method);
    call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, fallback, failed] {
        watcher->deleteLater();
        if (!watcher->isError())
            return;
        if (!runOpener(fallback, failed) && failed)
            failed();
    });
    return true;
}

} // namespace

bool canOpenFolders()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return fileManagerAvailable(bus) || canOpenFiles();
}

bool canOpenFiles()
{
    return !opener().isEmpty();
}

bool openFolder(const QUrl &folder, Failure failed)
{
    if (askFileManager(QStringLiteral("ShowFolders"), folder, folder, failed))
        return true;
    return runOpener(folder, failed);
}

bool reveal(const QUrl &file, Failure failed)
{
    const QUrl parent = QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).path());
    if (askFileManager(QStringLiteral("ShowItems"), file, parent, failed))
        return true;
    return runOpener(parent, failed);
}

bool openWithDefaultApplication(const QUrl &file, Failure failed)
{
    return runOpener(file, failed);
}

} // namespace ovix::Desktop
