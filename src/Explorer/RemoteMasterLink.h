#pragma once

#include "Support/PrivateFiles.h"
#include "Support/Result.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ovix {

// No master could be made to listen: the destination takes no key of ours,
// did not answer within the start's limit, or the start was cancelled.
struct RemoteMasterUnavailable {
    QString destination;

    QString description() const;

    friend bool operator==(const RemoteMasterUnavailable &, const RemoteMasterUnavailable &) = default;
};

// The remote explorer's own OpenSSH control master to one destination with
// one set of options, in a private folder "/tmp/ovix-exp-XXXXXXXX-XXX" that
// holds the socket "m" and the owner file the start-up sweep reads.
//
// Threads: `ensure` and `exit` block (ssh runs) and are called from worker
// threads, one at a time per link under `m_lock`; SFTP connections over the
// socket run in parallel once `ensure` has returned. `stopDropped` is called
// on the main thread. `runner` is set before the link is shared.
class RemoteMasterLink
{
public:
    enum class Control : std::uint8_t { check, exit };

    // Answers whether the caller gave up; polled while ssh runs.
    using Stopped = std::function<bool()>;
    // Runs ssh with the arguments: its exit status, or none when it could not
    // start, ran past the limit or was stopped (it is then terminated and
    // reaped before the answer).
    using Runner = std::function<std::optional<int>(const QStringList &arguments, std::chrono::milliseconds limit,
                                                    const Stopped &stopped)>;
    using Created = Expected<std::shared_ptr<RemoteMasterLink>, FileError>;

    static constexpr std::chrono::seconds kCheckLimit{5};
    static constexpr std::chrono::seconds kStartLimit{20};
    static constexpr std::chrono::seconds kExitLimit{5};
    static constexpr std::chrono::milliseconds kPollInterval{20};

    // "/usr/bin/ssh".
    static QString ssh();
    // "/tmp".
    static QString root();
    // "ovix-exp-" and the first 12 characters of a new upper-case UUID text.
    static QString newFolderName();

    // Creates the link's folder in `parent` (mode 0700, never an existing
    // one, no missing parents) and claims it for this process. The master
    // starts in `workingDirectory` (an absolute path; empty: ours), where
    // the typed ssh ran, so relative paths among the options mean the same.
    static Created create(const QString &destination, const QStringList &options, const QString &parent = root(),
                          const QString &workingDirectory = {});

    static QStringList masterArguments(const QString &destination, const QStringList &options,
                                       const QString &controlPath);
    static QStringList controlArguments(Control operation, const QString &destination, const QString &controlPath);

    // The default runner: posix_spawn with every standard stream on the null
    // device and no other descriptor, polled every 20 ms; in
    // `workingDirectory` when it is an absolute path to a folder that can be
    // entered, else in ours.
    static std::optional<int> run(const QStringList &arguments, std::chrono::milliseconds limit,
                                  const Stopped &stopped = {}, const QString &workingDirectory = {});

    ~RemoteMasterLink() = default;
    RemoteMasterLink(const RemoteMasterLink &) = delete;
    RemoteMasterLink &operator=(const RemoteMasterLink &) = delete;

    const QString &destination() const { return m_destination; }
    const QStringList &options() const { return m_options; }
    const QString &directory() const { return m_directory; }
    const QString &workingDirectory() const { return m_workingDirectory; }
    QString socketPath() const { return m_directory + QStringLiteral("/m"); }

    // A live master on the socket: an answering one is kept, a silent
    // socket is deleted and a new master started in the same folder.
    Expected<void, RemoteMasterUnavailable> ensure(const Stopped &stopped = {});
    // Stops the master and removes the folder; never fails.
    void exit();
    // For a link its model has let go: a start or check still running is
    // cut short, then the master is asked to exit and the folder removed by
    // SSHMasterExit, whose requests the end of the process waits for.
    // Returns at once unless a start is being cut short (a few ms).
    void stopDropped();

    // `run` in the working directory unless replaced.
    Runner runner;

private:
    RemoteMasterLink(QString destination, QStringList options, QString directory, QString workingDirectory);

    bool socketExists() const;

    const QString m_destination;
    const QStringList m_options;
    const QString m_directory;
    const QString m_workingDirectory;
    std::timed_mutex m_lock;
    std::shared_ptr<std::atomic<bool>> m_dropped = std::make_shared<std::atomic<bool>>(false);
};

} // namespace ovix
