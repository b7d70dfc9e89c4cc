#include "Terminal/SessionFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

using namespace ovix;
using namespace ovix::test;

namespace {

struct LineEditor {
    const char *label;
    const char *shell;
    const char *startupFile;
    const char *setting;
};

void PrintTo(const LineEditor &editor, std::ostream *out)
{
    *out << editor.label;
}

class StrayInput : public SessionEnvironment, public ::testing::WithParamInterface<LineEditor>
{
};

// Bytes that reach the shell's line editor without being typed in the bar:
// the terminal's replies to queries a finished program never read, keys
// typed into the terminal itself. Whatever they left in the editor, and
// whichever keymap it starts its lines in, the next command from the bar
// runs exactly as typed.
TEST_P(StrayInput, NeverJoinsTheNextCommand)
{
    // Outside test mode the shells read the fixture HOME's start-up files.
    m_environment.set("OVIX_TEST_MODE", "0");
    QFile startup(homePath(QString::fromLatin1(GetParam().startupFile)));
    ASSERT_TRUE(startup.open(QIODevice::WriteOnly));
    startup.write(GetParam().setting);
    startup.close();

    // A command whose output the terminal answers, or keys sent straight to
    // the terminal at the prompt.
    struct Stray {
        const char *command;
        QByteArray keys;
    } strays[] = {
        {"printf '\\033[c'", {}},                  // device attributes: ESC [ ? 1 ; 2 c
        {"printf '\\033[6n'", {}},                 // cursor position: ESC [ row ; column R
        {"printf '\\033]11;?\\033\\\\'", {}}, // background colour, ended by ESC backslash
        {nullptr, "stray words"},
    };
    auto session = makeSession(QString::fromLatin1(GetParam().shell));
    session->start();
    ASSERT_TRUE(waitForPrompt(*session)) << session->integrationStatus().toStdString() << "\n"
                                         << viewText(*session).toStdString();
    int round = 0;
    for (const Stray &stray : strays) {
        SCOPED_TRACE(stray.command ? stray.command : stray.keys.constData());
        if (stray.command) {
            const auto query = run(*session, QString::fromLatin1(stray.command));
            ASSERT_TRUE(query);
            EXPECT_EQ(query->exitCode, 0);
        } else {
            session->terminalView()->send(stray.keys);
        }
        const QString command = QStringLiteral("echo after-%1").arg(++round);
        const auto record = run(*session, command);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->command, command) << viewText(*session).toStdString();
        EXPECT_EQ(record->exitCode, 0) << viewText(*session).toStdString();
    }
    session->terminate();
}

INSTANTIATE_TEST_SUITE_P(
    Editors, StrayInput,
    ::testing::Values(LineEditor{"bash emacs", "/usr/bin/bash", ".bash_profile", "set -o emacs\n"},
                      LineEditor{"bash vi", "/usr/bin/bash", ".bash_profile", "set -o vi\n"},
                      LineEditor{"zsh emacs", "/usr/bin/zsh", ".zshrc", "bindkey -e\n"},
                      LineEditor{"zsh vi", "/usr/bin/zsh", ".zshrc", "bindkey -v\n"},
                      // Lines start in vi's command mode.
                      LineEditor{"zsh vicmd", "/usr/bin/zsh", ".zshrc",
                                 "bindkey -v\nzle-line-init() { zle -K vicmd; }\nzle -N zle-line-init\n"}),
    [](const ::testing::TestParamInfo<LineEditor> &info) {
        QString name = QString::fromLatin1(info.param.label);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });

class SubmissionOrder : public SessionEnvironment, public ::testing::WithParamInterface<const char *>
{
};

// The line reaches the shell before the window reacts to the submission:
// while the first observer of the new presentation still holds the main
// thread, the shell already runs the command.
TEST_P(SubmissionOrder, TheLineReachesTheShellBeforeTheWindowReacts)
{
    auto session = makeSession(QString::fromLatin1(GetParam()));
    session->start();
    ASSERT_TRUE(waitForPrompt(*session)) << viewText(*session).toStdString();
    const QString marker = homePath(QStringLiteral("ran"));
    bool ranFirst = false;
    const auto observer = QObject::connect(session.get(), &TerminalSession::presentationChanged, [&] {
        // No events are handled here: only the shell can make the file.
        QElapsedTimer waited;
        waited.start();
        while (!(ranFirst = QFile::exists(marker)) && waited.elapsed() < kShellTimeoutMs)
            QThread::yieldCurrentThread();
    });
    ASSERT_FALSE(submitError(*session, QStringLiteral(": > ran")));
    QObject::disconnect(observer);
    EXPECT_TRUE(ranFirst);
    ASSERT_TRUE(waitUntil([&] { return !m_records.empty(); }, kShellTimeoutMs));
    EXPECT_EQ(m_records.back().exitCode, 0);
    session->terminate();
}

INSTANTIATE_TEST_SUITE_P(Shells, SubmissionOrder, ::testing::Values("/usr/bin/bash", "/usr/bin/zsh"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return QFileInfo(QString::fromLatin1(info.param)).fileName().toStdString();
                         });

} // namespace
