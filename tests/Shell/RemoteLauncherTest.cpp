/*
 * Tests the clipboard bridge decision and its environment. `RemoteLauncher::clipboardBridgeChoice`
 * takes a target and a home folder. It returns the bridge program path only when
 * `~/.local/bin/ssh-clip` is executable and the target is listed in the host files under
 * `~/.config/cc-clip`; otherwise it may return a warning. `bridgeEnvironment` rewrites HOME, the
 * control socket variable and PATH for the bridge. The fixture uses a temporary directory as home
 * and turns each choice into a string, so one comparison checks both fields.
 */
#include "Shell/RemoteLauncher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ovix;

namespace {

// Neither a program nor a warning.
const std::string kNone = "program=- warning=-";

// The choice as a comparable, printable value.
std::string described(const ClipboardBridgeChoice &choice)
{
    return "program=" + choice.program.value_or(QStringLiteral("-")).toStdString()
        + " warning=" + choice.warning.value_or(QStringLiteral("-")).toStdString();
}

class RemoteLauncherTest : public ::testing::Test
{
protected:
    // Every test gets the config folder, but the program exists only after `installProgram`.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(QDir().mkpath(hostFolder()));
    }

    QString home() const { return m_home.path(); }
    QString program() const { return home() + QStringLiteral("/.local/bin/ssh-clip"); }
    QString hostFolder() const { return home() + QStringLiteral("/.config/cc-clip"); }

    // The default mode is owner read, write and execute. A test passes a mode without execute to
    // see the bridge stay off.
    void installProgram(QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
    {
        ASSERT_TRUE(QDir().mkpath(home() + QStringLiteral("/.local/bin")));
        write(program(), "#!/bin/sh\n");
        ASSERT_TRUE(QFile::setPermissions(program(), permissions));
    }
    // An `ASSERT` failing inside this void helper returns only from the helper, and the test body
    // carries on.
    void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    std::string choose(const char *target) const;
    // The expected choice when the bridge is used: the installed path, no warning.
    std::string bridge() const { return described({program(), std::nullopt}); }

    QTemporaryDir m_home;
};

std::string RemoteLauncherTest::choose(const char *target) const
{
    return described(RemoteLauncher::clipboardBridgeChoice(QString::fromUtf8(target), home()));
}

TEST_F(RemoteLauncherTest, listedTargetsUseTheBridge)
{
    installProgram();
    // The list mixes CRLF, tabs, blank and comment lines, and several other separator characters.
    // The cases show that each of these splits entries, that each line is trimmed, and that a
    // trailing "# work" stays part of its line.
    write(hostFolder() + QStringLiteral("/ssh-hosts"),
          "# my hosts\r\n\r\n  alpha\t\n\tuser@beta\u2028gamma\x0b\x0c delta # work\n#epsilon\n\xc2\x85zeta\xe2\x80\xa9");
    // The older single-host file is ignored when the list exists.
    write(hostFolder() + QStringLiteral("/ssh-host"), "omega\n");
    const std::string none = kNone;
    const struct {
        const char *target;
        std::string choice;
    } cases[] = {
        {"alpha", bridge()},
        {"user@beta", bridge()},
        {"gamma", bridge()},
        {"zeta", bridge()},
        {"delta", none},              // the line is "delta # work", compared whole
        {"delta # work", none},       // not a normalised target
        {"Alpha", none},              // case matters
        {"epsilon", none},            // commented out
        {"omega", none},
        {"server", none},             // the default applies only without any file
        {" alpha", none},             // not trimmed here: not looked up
        {"my hosts", none},
    };
    for (const auto &c : cases)
        EXPECT_EQ(choose(c.target), c.choice) << c.target;
}

TEST_F(RemoteLauncherTest, olderFileListsOnlyItsFirstAlias)
{
    installProgram();
    // Only the first line that is neither blank nor a comment counts in the older file.
    write(hostFolder() + QStringLiteral("/ssh-host"), "\n# old\nalpha\nbeta\n");
    EXPECT_EQ(choose("alpha"), bridge());
    EXPECT_EQ(choose("beta"), kNone);
}

TEST_F(RemoteLauncherTest, withoutHostFilesOnlyServerUsesTheBridge)
{
    installProgram();
    // With no host file at all, "server" is the built-in default.
    EXPECT_EQ(choose("server"), bridge());
    EXPECT_EQ(choose("other"), kNone);
}

TEST_F(RemoteLauncherTest, withoutTheProgramNothingIsRead)
{
    // A host list that could not be read would warn, but only when the
    // bridge exists at all.
    ASSERT_TRUE(QDir().mkpath(hostFolder() + QStringLiteral("/ssh-hosts")));
    // Neither an absent program nor, after the next step, one without the execute bit leads to the
    // host list being read. So no warning appears even though the list is a folder.
    EXPECT_EQ(choose("server"), kNone);
    installProgram(QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(choose("server"), kNone);
}

TEST_F(RemoteLauncherTest, unreadableHostListWarnsAndLeavesTheBridgeOff)
{
    installProgram();
    ASSERT_TRUE(QDir().mkpath(hostFolder() + QStringLiteral("/ssh-hosts")));
    // A folder in place of the list turns the bridge off and gives a warning naming the path
    // relative to "~".
    const ClipboardBridgeChoice choice = RemoteLauncher::clipboardBridgeChoice(QStringLiteral("server"), home());
    EXPECT_FALSE(choice.program);
    EXPECT_EQ(choice.warning, QStringLiteral("Ponte de clipboard (ssh-clip) desligada: não consegui ler "
                                             "~/.config/cc-clip/ssh-hosts (é uma pasta)."));
}

TEST_F(RemoteLauncherTest, aFifoInPlaceOfTheListDoesNotHoldTheLaunch)
{
    installProgram();
    // A fifo with no writer would block a plain open for reading forever. This test only finishes
    // if the launcher avoids that, and it still yields no bridge.
    ASSERT_EQ(::mkfifo(QFile::encodeName(hostFolder() + QStringLiteral("/ssh-hosts")).constData(), 0600), 0);
    EXPECT_EQ(choose("server"), kNone);
}

TEST(RemoteLauncherEnvironmentTest, bridgeEnvironment)
{
    const QString home = QStringLiteral("/home/ana");
    const struct {
        const char *what;
        std::optional<QString> path;
        QString expected;
    } cases[] = {
        {"no PATH", std::nullopt, "/home/ana/.local/bin:/home/linuxbrew/.linuxbrew/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
        {"both present keep their order", "/usr/bin:/home/linuxbrew/.linuxbrew/bin:/home/ana/.local/bin",
         "/usr/bin:/home/linuxbrew/.linuxbrew/bin:/home/ana/.local/bin"},
        {"only homebrew present", "/usr/bin::/home/linuxbrew/.linuxbrew/bin:", "/home/ana/.local/bin:/usr/bin:/home/linuxbrew/.linuxbrew/bin"},
        {"only local bin present", "/home/ana/.local/bin:/bin", "/home/linuxbrew/.linuxbrew/bin:/home/ana/.local/bin:/bin"},
        {"empty PATH", QString(), "/home/ana/.local/bin:/home/linuxbrew/.linuxbrew/bin"},
    };
    for (const auto &c : cases) {
        Environment environment{{QStringLiteral("HOME"), QStringLiteral("/elsewhere")},
                                {QStringLiteral("CC_CLIP_CONTROL_SOCKET"), QStringLiteral("/old")},
                                {QStringLiteral("LANG"), QStringLiteral("C.UTF-8")}};
        if (c.path)
            environment.insert(QStringLiteral("PATH"), *c.path);
        const Environment result = RemoteLauncher::bridgeEnvironment(environment, home, QStringLiteral("/tmp/ovix-x/ssh"));
        // The expectation starts from the input, so keys the call should not touch, such as LANG,
        // must come out unchanged.
        Environment expected = environment;
        expected.insert(QStringLiteral("HOME"), home);
        expected.insert(QStringLiteral("CC_CLIP_CONTROL_SOCKET"), QStringLiteral("/tmp/ovix-x/ssh"));
        expected.insert(QStringLiteral("PATH"), c.expected);
        EXPECT_EQ(result, expected) << c.what;
    }
}

} // namespace
