#pragma once

#include "Support/Result.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace ovix {

// Why a program could not be started: errno and the system's text.
struct SpawnError {
    int error = 0;
    QString description;

    friend bool operator==(const SpawnError &, const SpawnError &) = default;
};

// Ends an SSH tab's control master and removes the tab's session folder,
// without the caller ever waiting for ssh.
struct SSHMasterExit {
    SSHMasterExit() = delete;

    using Completion = std::function<void()>;
    // Starts `executable` with `arguments` and returns at once; `completion`
    // runs (on another thread) once the program has ended.
    using Executor = std::function<Expected<void, SpawnError>(const QString &executable, const QStringList &arguments,
                                                              Completion completion)>;

    // A master that does not answer is not waited for longer than this.
    static constexpr std::chrono::seconds kDeadline{5};

    // "/usr/bin/ssh".
    static QString ssh();

    // The runner `removeFolder` uses unless given another; replaceable.
    static Executor run;

    // With a control path, a non-empty target and a socket file at that path,
    // asks the master to exit and removes `folder` once that request has
    // ended; otherwise removes `folder` at once. Never blocks on ssh; every
    // failure is only logged (a folder already gone is not a failure).
    static void removeFolder(const QString &folder, const std::optional<QString> &controlPath,
                             const std::optional<QString> &target, const Executor &executor = run);

    // The exit request: no user configuration, no questions.
    static QStringList arguments(const QString &controlPath, const QString &target);

    // The default runner: standard streams on /dev/null, and SIGTERM once
    // `deadline` has passed if the program is still running.
    static Expected<void, SpawnError> spawn(const QString &executable, const QStringList &arguments,
                                            Completion completion, std::chrono::milliseconds deadline = kDeadline);

    // Exit requests started by `spawn` that are still running or completing
    // (given-up ones included, until they end).
    static int runningCount();

    // For the end of the process: waits until every running exit request
    // has ended and its completion has run, but not past the latest of
    // their deadlines plus `grace`. A request still running then is given
    // up (its completion never runs; the next start's sweep removes its
    // folder). Answers how many were given up.
    static int finishRunning(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));
};

} // namespace ovix
