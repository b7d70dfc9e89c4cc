#pragma once

#include "Support/PrivateFiles.h"
#include "Support/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace ovix {

// The private folders of launched shells and their clean-up.
//
// An integrated shell keeps its bootstrap files in "<data folder>/Shell/<nonce>";
// an SSH tab keeps its control socket in "/tmp/ovix-XXXXXXXX-XXXX-XX" (short,
// because a socket path must fit the socket address), a remote explorer its
// own master's in "/tmp/ovix-exp-XXXXXXXX-XXX". Each folder names its
// owner, the application's process id, in ".ovix-owner". Folders of a run that
// died are removed by the sweep at the next start.
struct SessionFolders {
    SessionFolders() = delete;

    static constexpr const char *kOwnerFileName = ".ovix-owner";

    // "/tmp".
    static QString socketRoot();
    // "Shell" inside the data folder `support`.
    static QString shellRoot(const QString &support);

    // Writes the owner file of `folder` atomically, mode 0600.
    static Expected<void, FileError> claim(const QString &folder, qint32 owner);

    struct Report {
        QStringList removed; // folder names, in the order met
        QStringList kept;    // candidates of ours that a rule kept
        QStringList failed;  // candidates whose deletion failed

        friend bool operator==(const Report &, const Report &) = default;
    };

    using AliveTest = std::function<bool(qint32 pid)>;
    using SocketTest = std::function<bool(const QString &path)>;

    // Removes the folders under "Shell" of `support` and the "ovix-…" folders
    // of `socketRoot` that are ours (by file owner), name a process that no
    // longer exists, are at least `minimumAge` seconds old and hold no socket
    // in use. Never follows a symbolic link, never throws; every failure is
    // logged and the rest still swept.
    static Report sweepOrphans(const QString &support, const QString &socketRoot, const QDateTime &now,
                               double minimumAge, const AliveTest &isAlive = processExists,
                               const SocketTest &isSocketLive = socketAccepts);

    // Whether `name` has the form of an SSH socket folder: "ovix-", eight
    // hexadecimal digits, "-", four, "-", two; or of a remote explorer's
    // master folder: "ovix-exp-", eight hexadecimal digits, "-", three.
    static bool isSocketFolderName(QStringView name);

    // Signal 0: the process exists (EPERM counts as existing).
    static bool processExists(qint32 pid);
    // Whether the socket at `path` is, or might be, in use: only a refused
    // connection or a missing path says no.
    static bool socketAccepts(const QString &path);
};

} // namespace ovix
