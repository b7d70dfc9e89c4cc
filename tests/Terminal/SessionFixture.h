#pragma once

// A session under test: a fixture HOME and data folder, the environment the
// launch reads, and a clock that only moves when a test advances it.
#include "Terminal/TerminalSession.h"

#include "Engine/Emulator.h"
#include "Platform/UserDefaults.h"
#include "Support/Clock.h"
#include "Terminal/OVIXTerminalView.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace ovix::test {

inline constexpr int kShellTimeoutMs = 15000;
inline constexpr int kRemoteTimeoutMs = 45000;

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment
{
public:
    void set(const char *name, const QByteArray &value)
    {
        m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char *name;
        QByteArray value;
        bool wasSet;
    };
    std::vector<Saved> m_saved;
};

// The whole screen and its scrollback as text.
inline QString viewText(TerminalSession &session)
{
    const engine::Emulator &emulator = session.terminalView()->emulator();
    return emulator.read([](const engine::ScreenReader &reader) {
        return reader.text({reader.firstLine(), 0}, {reader.endLine(), 0});
    });
}

inline const QString kRestartMark = QStringLiteral("── sessão reiniciada ──");

// Lines of a view's text without the empty rows below the last text.
inline QStringList linesWithText(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

// After a restart: the lines above its mark begin with `before`, the lines
// shown before it, every one intact, less at most `mayDrop` of the oldest
// (a full history lets them go as new lines come); the mark stands alone on
// its line, once.
inline void expectEarlierLinesAboveMark(const QStringList &before, const QString &after, qsizetype mayDrop = 0)
{
    const QStringList lines = after.split(QLatin1Char('\n'));
    ASSERT_EQ(after.count(kRestartMark), 1) << after.toStdString();
    const qsizetype mark = lines.indexOf(kRestartMark);
    ASSERT_GE(mark, 0) << "the mark shares its line:\n" << after.toStdString();
    const QStringList above = linesWithText(lines.mid(0, mark).join(QLatin1Char('\n')));
    for (qsizetype dropped = 0; dropped <= mayDrop && dropped <= before.size(); ++dropped) {
        if (above.mid(0, before.size() - dropped) == before.mid(dropped))
            return;
    }
    ADD_FAILURE() << "earlier lines changed; before:\n"
                  << before.join(QLatin1Char('\n')).right(2000).toStdString() << "\nafter:\n"
                  << lines.mid(0, mark + 1).join(QLatin1Char('\n')).right(2000).toStdString();
}

// Sessions made while it lives wait longer on a remote shell behind a real
// sshd: on a loaded machine a login and its first prompt can outlast the
// product's waits, and these tests are about integrating, not about giving up.
class PatientRemoteWaits
{
public:
    PatientRemoteWaits()
        : m_saved(TerminalSessionTimings::forNewSessions())
    {
        TerminalSessionTimings &timings = TerminalSessionTimings::forNewSessions();
        timings.activationConfirmTimeout = std::chrono::seconds(40);
        // A real shell says when the prelude is ready; never guess here.
        timings.activationEchoWait = std::chrono::seconds(40);
        timings.autoIntegrationWindow = std::chrono::seconds(60);
    }
    ~PatientRemoteWaits() { TerminalSessionTimings::forNewSessions() = m_saved; }
    PatientRemoteWaits(const PatientRemoteWaits &) = delete;
    PatientRemoteWaits &operator=(const PatientRemoteWaits &) = delete;

private:
    TerminalSessionTimings m_saved;
};

// Every integration status a session showed, in order: a status that a
// later one overwrote (an "unsupported" message under the give-up, say)
// still tells why an activation failed.
class StatusTrail
{
public:
    explicit StatusTrail(TerminalSession &session)
    {
        m_statuses << session.integrationStatus();
        QObject::connect(&session, &TerminalSession::integrationStatusChanged, &m_context,
                         [this, &session] { m_statuses << session.integrationStatus(); });
    }
    std::string text() const { return m_statuses.join(QStringLiteral(" → ")).toStdString(); }

private:
    QObject m_context;
    QStringList m_statuses;
};

inline std::optional<TerminalSessionError> submitError(TerminalSession &session, const QString &command)
{
    const auto result = session.submit(command);
    if (result)
        return std::nullopt;
    return result.error();
}

inline Profile localProfile(const QString &shell, const QString &directory)
{
    Profile profile;
    profile.id = QUuid::createUuid();
    profile.name = QStringLiteral("Teste");
    profile.directory = directory;
    profile.shell = shell;
    profile.saveHistory = true;
    profile.fontSize = 13;
    return profile;
}

// A fixture HOME and data folder, and a clock that only moves when told:
// the session's timers fire only where a test advances it.
class SessionEnvironment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid() && m_data.isValid() && m_temp.isValid());
        m_environment.set("HOME", m_home.path().toLocal8Bit());
        // A shell killed with its tab leaves its scratch file behind: here,
        // not in the machine's temporary folder.
        m_environment.set("TMPDIR", m_temp.path().toLocal8Bit());
        m_environment.set("OVIX_DATA_DIR", m_data.path().toLocal8Bit());
        m_environment.set("OVIX_TEST_MODE", "1");
        m_environment.set("PATH", "/usr/bin:/bin");
        Clock::install(&m_clock);
    }
    void TearDown() override
    {
        Clock::install(nullptr);
        // Written now, while the fixture HOME stands: at the process's end it
        // would make the removed folder again.
        UserDefaults::standard().sync();
    }

    std::unique_ptr<TerminalSession> makeSession(const QString &shell)
    {
        auto session = std::make_unique<TerminalSession>(QUuid::createUuid(), localProfile(shell, m_home.path()));
        session->onCommandCompleted = [this](const CommandRecord &record) { m_records.push_back(record); };
        return session;
    }

    bool waitForPrompt(TerminalSession &session)
    {
        return waitUntil([&] { return session.presentation() == TerminalPresentation::prompt; }, kShellTimeoutMs);
    }

    // Waits like waitUntil while the session's clock follows real time, so
    // the settling delays pass as they would for a user. Its callers wait on
    // ssh logins, which a loaded machine makes slow: the limit is generous.
    bool drive(const std::function<bool()> &done, int timeoutMs = kRemoteTimeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        qint64 passed = 0;
        return waitUntil(
            [&] {
                const qint64 now = timer.elapsed();
                m_clock.advance(std::chrono::milliseconds(now - passed));
                passed = now;
                return done();
            },
            timeoutMs);
    }

    // Submits and waits for the record the next prompt hands over.
    std::optional<CommandRecord> run(TerminalSession &session, const QString &command)
    {
        const std::size_t before = m_records.size();
        if (const auto refused = submitError(session, command)) {
            ADD_FAILURE() << "refused: " << errorDescription(*refused).toStdString();
            return std::nullopt;
        }
        if (!waitUntil([&] { return m_records.size() > before; }, kShellTimeoutMs)) {
            ADD_FAILURE() << "no record; presentation " << presentationName(session.presentation()) << ", status "
                          << session.integrationStatus().toStdString() << "\n"
                          << viewText(session).toStdString();
            return std::nullopt;
        }
        return m_records.back();
    }

    QString homePath(const QString &relative = {}) const
    {
        return relative.isEmpty() ? m_home.path() : m_home.filePath(relative);
    }

    QTemporaryDir m_home;
    QTemporaryDir m_data;
    QTemporaryDir m_temp;
    ScopedEnvironment m_environment;
    ManualClock m_clock;
    std::vector<CommandRecord> m_records;
};

} // namespace ovix::test
