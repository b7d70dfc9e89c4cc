#pragma once

#include "Engine/LocalProcess.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace ovix::test {

// A LocalProcessDelegate that keeps what the child wrote and how it ended,
// safe to read from the test thread while the reading thread delivers.
class PtyRecorder : public engine::LocalProcessDelegate
{
public:
    struct Exit {
        std::optional<int> code; // none when a signal ended the child
    };

    explicit PtyRecorder(engine::WindowSize size = {}) : m_size(size) {}

    void processOutput(const char *data, std::size_t length) override;
    void processTerminated(std::optional<int> exitCode) override;
    engine::WindowSize processWindowSize() override { return m_size; }

    QByteArray output() const;
    std::optional<Exit> exit() const;
    // Output calls made on the main thread and on any other thread.
    int outputCallsOnMainThread() const { return m_mainThreadCalls; }
    int outputCallsElsewhere() const { return m_otherThreadCalls; }
    int terminationCalls() const { return m_terminationCalls; }
    // How much output had arrived when the end was reported.
    qsizetype outputSizeAtExit() const;

    // Waits until `marker` appears after `from`; returns where it starts.
    std::optional<qsizetype> waitForOutput(const QByteArray &marker, qsizetype from = 0, int timeoutMs = 10000) const;
    bool waitForExit(int timeoutMs = 10000) const;

private:
    const engine::WindowSize m_size;
    mutable std::mutex m_mutex;
    QByteArray m_output;
    std::optional<Exit> m_exit;
    qsizetype m_outputSizeAtExit = -1;
    std::atomic<int> m_mainThreadCalls{0};
    std::atomic<int> m_otherThreadCalls{0};
    std::atomic<int> m_terminationCalls{0};
};

enum class ShellKind { Bash, Zsh };

// A real interactive bash or zsh on a pseudo-terminal, with no startup files,
// a private HOME, TERM=xterm-256color and the prompt `kPrompt`.
class PtyShell
{
public:
    static constexpr const char *kPrompt = "ovix-ready> ";

    struct Options {
        engine::WindowSize size;
        bool directDelivery = true;
        QStringList extraEnvironment; // "NAME=value", added last
    };

    explicit PtyShell(ShellKind shell) : PtyShell(shell, Options{}) {}
    PtyShell(ShellKind shell, const Options &options);
    ~PtyShell();
    PtyShell(const PtyShell &) = delete;
    PtyShell &operator=(const PtyShell &) = delete;

    // What starts `shell` as described above, with `home` as HOME.
    static engine::StartRequest request(ShellKind shell, const QString &home);

    // Starts the shell and waits for its first prompt; false on failure.
    bool start(int timeoutMs = 10000);

    engine::LocalProcess &process() { return *m_process; }
    PtyRecorder &recorder() { return m_recorder; }
    QString home() const { return m_home.path(); }

    void send(const QByteArray &bytes);
    // Sends `command` followed by a printf of a unique end marker and waits
    // for the marker; returns what the shell wrote in between (the echo of
    // the command line included), or nothing on timeout.
    std::optional<QByteArray> run(const QByteArray &command, int timeoutMs = 10000);
    // Waits for `marker` in output written since the last wait, moving past it.
    bool waitForOutput(const QByteArray &marker, int timeoutMs = 10000);

private:
    ShellKind m_shell;
    Options m_options;
    QTemporaryDir m_home;
    PtyRecorder m_recorder;
    std::unique_ptr<engine::LocalProcess> m_process;
    qsizetype m_readPosition = 0;
    int m_markerCount = 0;
};

} // namespace ovix::test
