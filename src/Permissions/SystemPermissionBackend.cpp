/*
 * Answers the model's questions on Linux. Full Disk Access is checked by listing personal folders.
 * The local network uses the multicast socket probe. Settings open as a folder in the file manager
 * or as a network settings program found by name. The system calls go through function members
 * that the constructor sets, and the methods call those members. fullDiskAccessStatus remembers
 * the refused folder, so a later openSystemSettings shows that folder.
 */
#include "Permissions/SystemPermissionBackend.h"

#include "Platform/Desktop.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace ovix {

// Candidates run in order of preference: the desktop-specific programs first, then
// nm-connection-editor, which is always last. Example: "ubuntu:GNOME" splits into two names, the
// second starts with GNOME, and the result is gnome-control-center network followed by
// nm-connection-editor. An empty variable gives only nm-connection-editor.
QList<ProgramLaunch> networkSettingsCandidates(const QString &currentDesktop)
{
    bool gnome = false;
    bool kde = false;
    for (const QString &name : currentDesktop.split(u':', Qt::SkipEmptyParts)) {
        // "GNOME", "GNOME-Classic", "ubuntu:GNOME", "KDE".
        gnome = gnome || name.startsWith(QLatin1String("GNOME"), Qt::CaseInsensitive);
        // Unlike the prefix match above, this name must match exactly, ignoring case.
        kde = kde || name.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0;
    }
    QList<ProgramLaunch> candidates;
    if (gnome)
        candidates.append({QStringLiteral("gnome-control-center"), {QStringLiteral("network")}});
    if (kde) {
        // Plasma's module of network connections; older Plasma names its
        // program with the 5.
        candidates.append({QStringLiteral("systemsettings"), {QStringLiteral("kcm_networkmanagement")}});
        candidates.append({QStringLiteral("systemsettings5"), {QStringLiteral("kcm_networkmanagement")}});
    }
    candidates.append({QStringLiteral("nm-connection-editor"), {}});
    return candidates;
}

SystemPermissionBackend::SystemPermissionBackend(QHostAddress probeAddress, quint16 probePort)
    : openFolder([](const QUrl &folder, const OpenFailure &failed) { return Desktop::openFolder(folder, failed); })
    , canOpenFolders([] { return Desktop::canOpenFolders(); })
    , startProgram([](const ProgramLaunch &launch) { return QProcess::startDetached(launch.program, launch.arguments); })
    , findProgram([](const QString &name) { return QStandardPaths::findExecutable(name); })
    , currentDesktop([] { return qEnvironmentVariable("XDG_CURRENT_DESKTOP"); })
    , m_probeAddress(std::move(probeAddress))
    , m_probePort(probePort)
{
}

PermissionStatus SystemPermissionBackend::fullDiskAccessStatus()
{
    // Cleared first, so a folder refused by an earlier probe is not opened after access changed.
    m_refusedFolder.reset();
    for (const QString &folder : personalFolders()) {
        const auto listing = listFolder(folder);
        // The first folder that lists decides `granted`, even if a later one would be refused.
        if (listing)
            return PermissionStatus::granted;
        // Errors other than a refusal move on to the next folder. If none lists or refuses,
        // including when there are no folders, the result is `unknown`.
        if (FullDiskAccessProbe::outcome(listing.error()) == FullDiskAccessProbe::Outcome::refused) {
            m_refusedFolder = folder;
            return PermissionStatus::denied;
        }
    }
    return PermissionStatus::unknown;
}

QCoro::Task<PermissionStatus> SystemPermissionBackend::probeLocalNetwork(Duration timeout, Duration settle,
                                                                         CancellationToken cancel)
{
    // A new source is built on each call, and each of its browses opens its own socket for this
    // probe.
    LocalNetworkEventSource source = LocalNetworkSocket::source(m_probeAddress, m_probePort, sendDatagram);
    co_return co_await runLocalNetworkProbe(std::move(source), timeout, settle, std::move(cancel));
}

std::optional<ProgramLaunch> SystemPermissionBackend::networkSettingsLaunch() const
{
    // The first candidate that findProgram resolves wins. Its program is replaced by the full
    // path, and an empty path means the program was not found.
    for (ProgramLaunch candidate : networkSettingsCandidates(currentDesktop())) {
        const QString path = findProgram(candidate.program);
        if (!path.isEmpty()) {
            candidate.program = path;
            return candidate;
        }
    }
    return std::nullopt;
}

bool SystemPermissionBackend::canOpenSystemSettings(PermissionItem item) const
{
    switch (item) {
    case PermissionItem::fullDiskAccess:
        return canOpenFolders();
    case PermissionItem::localNetwork:
        // This repeats the search openSystemSettings uses, so both agree unless PATH or the
        // desktop changes between the calls.
        return networkSettingsLaunch().has_value();
    }
    return false;
}

bool SystemPermissionBackend::openSystemSettings(PermissionItem item, OpenFailure failed)
{
    switch (item) {
    case PermissionItem::fullDiskAccess: {
        // A folder's own permissions are where reading is granted.
        const QString folder = m_refusedFolder.value_or(QDir::homePath());
        return openFolder(QUrl::fromLocalFile(folder), failed);
    }
    case PermissionItem::localNetwork:
        if (const auto launch = networkSettingsLaunch())
            return startProgram(*launch);
        return false;
    }
    return false;
}

} // namespace ovix
