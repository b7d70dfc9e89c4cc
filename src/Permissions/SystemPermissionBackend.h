#pragma once

#include "Permissions/FullDiskAccessProbe.h"
#include "Permissions/LocalNetworkSocket.h"
#include "Permissions/PermissionBackend.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace ovix {

// A program and its arguments, as started from PATH.
struct ProgramLaunch {
    QString program;
    QStringList arguments;

    friend bool operator==(const ProgramLaunch &, const ProgramLaunch &) = default;
};

// The network settings of the desktop named by `currentDesktop` (as in
// XDG_CURRENT_DESKTOP, colon-separated), best first: GNOME's or KDE's own
// page, then NetworkManager's editor, which works on any desktop.
QList<ProgramLaunch> networkSettingsCandidates(const QString &currentDesktop);

// The probes on this system: the personal-folder check and the multicast
// question on a UDP socket (LocalNetworkSocket). There is no settings pane to
// open on Linux: reading a folder is granted on the folder itself, so the
// file manager shows the refused folder, and the network is the desktop's
// network settings. Main thread only.
class SystemPermissionBackend final : public PermissionBackend
{
public:
    // Tests aim the probe at a receiver on 127.0.0.1, never at the multicast
    // group.
    explicit SystemPermissionBackend(QHostAddress probeAddress = LocalNetworkSocket::multicastAddress(),
                                     quint16 probePort = LocalNetworkSocket::kMulticastPort);

    // Lists the personal folders in order: the first listing that succeeds
    // grants, a refusal denies at once, anything else tries the next folder;
    // none decided is `unknown`.
    PermissionStatus fullDiskAccessStatus() override;
    QCoro::Task<PermissionStatus> probeLocalNetwork(Duration timeout, Duration settle,
                                                    CancellationToken cancel = {}) override;
    bool canOpenSystemSettings(PermissionItem item) const override;
    // Full Disk Access: reveals the folder the last check found refused, else
    // the home folder, and reports when the file manager or xdg-open gives
    // up. Local network: starts the first of networkSettingsCandidates()
    // found on PATH, detached, so only a start that fails is reported.
    bool openSystemSettings(PermissionItem item, OpenFailure failed) override;

    // The folder whose refusal decided the last check; none otherwise.
    const std::optional<QString> &refusedFolder() const { return m_refusedFolder; }

    // Seams for tests.
    std::function<QStringList()> personalFolders = FullDiskAccessProbe::personalFolders;
    std::function<Expected<void, ChainedError>(const QString &folder)> listFolder = FullDiskAccessProbe::listOneLevel;
    LocalNetworkSocket::Send sendDatagram = LocalNetworkSocket::sendTo;
    // Shows the folder itself; false when nothing could, `failed` when what
    // took it gave up.
    std::function<bool(const QUrl &folder, const OpenFailure &failed)> openFolder;
    std::function<bool()> canOpenFolders;
    std::function<bool(const ProgramLaunch &launch)> startProgram;
    // An absolute path, or empty when `name` is not on PATH.
    std::function<QString(const QString &name)> findProgram;
    std::function<QString()> currentDesktop;

private:
    std::optional<ProgramLaunch> networkSettingsLaunch() const;

    QHostAddress m_probeAddress;
    quint16 m_probePort;
    std::optional<QString> m_refusedFolder;
};

} // namespace ovix
