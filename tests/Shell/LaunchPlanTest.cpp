/*
 * Tests how ShellIntegration::launch turns a profile into a launch plan: program, arguments,
 * environment, and either a private session folder of startup files for zsh or bash or an ssh
 * command with its own control socket folder. A fixture gives each test a temporary root with
 * support, home and sockets folders and a fixed nonce, so the session folder path is known in
 * advance, plus a helper that merges extra variables into a base environment. Several tests run
 * the generated shell text under a real bash to prove its quoting; others check exact bytes of
 * submission packets and the preamble.
 */
#include "Shell/SessionFolders.h"
#include "Shell/ShellLaunchPlan.h"
#include "Shell/ShellScripts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace ovix {
namespace {

// The local session folder is named after this nonce, which lets sessionFolder() predict the path.
constexpr const char *kNonce = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

// A minimal inherited environment whose HOME lies in the temporary root, so no launch reads or
// writes the real home.
Environment baseEnvironment(const QString &home)
{
    return {{QStringLiteral("HOME"), home}, {QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}};
}

// QMap keeps one value per key, so a repeated variable reports its last entry.
QMap<QString, QString> environmentMap(const QStringList &entries)
{
    QMap<QString, QString> map;
    for (const QString &entry : entries) {
        // An entry without = gives -1, so left returns the whole entry as key and mid(0) the whole
        // entry as value.
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        map.insert(entry.left(equals), entry.mid(equals + 1));
    }
    return map;
}

mode_t modeOf(const QString &path)
{
    // lstat rather than stat, so a link reports its own mode, not its target's.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // A missing path gives 0, which no expected mode equals; masking to 07777 drops the file type
    // so 0700 compares directly.
    return info.st_mode & 07777;
}

// A marker instead of empty text on failure, so a missing file never satisfies an expectation of
// empty content.
QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    return QString::fromUtf8(file.readAll());
}

class LaunchPlanTest : public ::testing::Test
{
protected:
    // ASSERT in SetUp ends the test early; home and sockets are created but support is not, so
    // tests can see whether launch created it.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_support = m_root.filePath(QStringLiteral("support"));
        m_home = m_root.filePath(QStringLiteral("home"));
        m_sockets = m_root.filePath(QStringLiteral("sockets"));
        ASSERT_TRUE(QDir().mkpath(m_home));
        ASSERT_TRUE(QDir().mkpath(m_sockets));
        // A link named like another program: the name after resolving counts.
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/zsh"), m_root.filePath(QStringLiteral("sh"))));
    }

    // Only shell and SSH target are set; an empty or blank target means a local shell.
    Profile profile(const QString &shell, const QString &target = {}) const
    {
        Profile result;
        result.shell = shell;
        result.sshTarget = target;
        return result;
    }

    Expected<ShellLaunchPlan, LaunchError> launch(const Profile &profile, TestMode mode, Environment extra = {},
                                                  const LaunchServices &services = {}) const
    {
        // Extra variables override the base ones, since insert replaces equal keys.
        Environment inherited = baseEnvironment(m_home);
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            inherited.insert(it.key(), it.value());
        // A caller's socketRoot is kept; otherwise SSH folders go into the fixture's sockets
        // folder, where tests look for them.
        LaunchServices withRoot = services;
        if (!withRoot.socketRoot)
            withRoot.socketRoot = m_sockets;
        // 9.8.7 is the version that TERM_PROGRAM_VERSION later shows.
        return ShellIntegration::launch(profile, QString::fromLatin1(kNonce), mode, m_support, inherited,
                                        QStringLiteral("9.8.7"), withRoot);
    }

    // Where a local plan writes its files: support, then Shell, then the nonce.
    QString sessionFolder() const { return m_support + QStringLiteral("/Shell/") + QString::fromLatin1(kNonce); }

    // QTemporaryDir removes the whole tree when the fixture is destroyed.
    QTemporaryDir m_root;
    QString m_support;
    QString m_home;
    QString m_sockets;
};

// One row per kind of local launch.
struct LocalCase {
    const char *label;
    const char *shell; // "@sh" is the fixture's link to zsh
    TestMode mode;
    // Added to the base environment before launch.
    Environment inherited;
    QStringList arguments; // "@folder" stands for the session folder
    QStringList files;     // written into the session folder; empty means no folder
    // Expected integrationUnavailableReason; nullptr means none.
    const char *reason;
    QMap<QString, QString> extraEnvironment; // "@folder", "@home" expanded
};

TEST_F(LaunchPlanTest, localKindsGiveTheirArgumentsFilesAndReasons)
{
    // zsh gets a .zprofile only as a login shell, which test mode replaces with -d; bash writes
    // bash-login when launched as a login shell and bashrc in test mode.
    const QStringList zshFiles{".ovix-owner", "integration.sh", ".zshenv", ".zprofile", ".zshrc"};
    const QStringList zshTestFiles{".ovix-owner", "integration.sh", ".zshenv", ".zshrc"};
    const QStringList bashFiles{".ovix-owner", "integration.sh", "bash-login"};
    const QStringList bashTestFiles{".ovix-owner", "integration.sh", "bashrc"};
    const QStringList bashLogin{"--login", "-i"};
    const char *posixReason = ShellIntegration::kPosixBashReason;
    // bash falls back to a plain login shell with no folder when POSIXLY_CORRECT (even empty),
    // POSIX_PEDANTIC or a posix entry in SHELLOPTS is inherited; posixfoo does not count, so whole
    // entries are matched. In test mode bash integrates despite POSIXLY_CORRECT. zsh ignores these
    // variables, a link is judged by the program it resolves to, and any other shell just gets -l.
    const LocalCase cases[] = {
        {"zsh", "/usr/bin/zsh", TestMode::Off, {}, {"-l", "-i"}, zshFiles, nullptr,
         {{"ZDOTDIR", "@folder"}, {"OVIX_BOOTSTRAP_DIR", "@folder"}, {"OVIX_USER_ZDOTDIR", "@home"}}},
        {"zsh keeps the user's ZDOTDIR", "/usr/bin/zsh", TestMode::Off, {{"ZDOTDIR", "/opt/z"}}, {"-l", "-i"},
         zshFiles, nullptr, {{"OVIX_USER_ZDOTDIR", "/opt/z"}}},
        {"zsh in test mode", "/usr/bin/zsh", TestMode::On, {}, {"-d", "-i"}, zshTestFiles, nullptr,
         {{"ZDOTDIR", "@folder"}, {"HISTFILE", "/dev/null"}}},
        {"zsh ignores POSIX variables", "/usr/bin/zsh", TestMode::Off, {{"POSIXLY_CORRECT", ""}}, {"-l", "-i"},
         zshFiles, nullptr, {}},
        {"a link to zsh is zsh", "@sh", TestMode::Off, {}, {"-l", "-i"}, zshFiles, nullptr, {}},
        {"bash", "/usr/bin/bash", TestMode::Off, {}, {"--login", "--posix", "-i"}, bashFiles, nullptr,
         {{"ENV", "${OVIX_BASH_BOOTSTRAP}"}, {"OVIX_BASH_BOOTSTRAP", "@folder/bash-login"}}},
        {"/bin/bash is integrated on Linux", "/bin/bash", TestMode::Off, {}, {"--login", "--posix", "-i"},
         bashFiles, nullptr, {}},
        {"bash in test mode", "/usr/bin/bash", TestMode::On, {{"POSIXLY_CORRECT", "1"}},
         {"--noprofile", "--rcfile", "@folder/bashrc", "-i"}, bashTestFiles, nullptr, {{"HISTFILE", "/dev/null"}}},
        {"POSIXLY_CORRECT", "/usr/bin/bash", TestMode::Off, {{"POSIXLY_CORRECT", ""}}, bashLogin, {}, posixReason, {}},
        {"POSIX_PEDANTIC", "/usr/bin/bash", TestMode::Off, {{"POSIX_PEDANTIC", "1"}}, bashLogin, {}, posixReason, {}},
        {"SHELLOPTS with posix", "/usr/bin/bash", TestMode::Off, {{"SHELLOPTS", "braceexpand:posix"}}, bashLogin,
         {}, posixReason, {}},
        {"SHELLOPTS with posixfoo", "/usr/bin/bash", TestMode::Off, {{"SHELLOPTS", "braceexpand:posixfoo"}},
         {"--login", "--posix", "-i"}, bashFiles, nullptr, {}},
        {"another shell", "/bin/sh", TestMode::Off, {}, {"-l"}, {}, nullptr, {}},
    };
    for (const LocalCase &row : cases) {
        SCOPED_TRACE(row.label);
        // Each row starts without a support folder, so the file list and the no-folder check
        // reflect only this row.
        QDir(m_support).removeRecursively();
        // @sh selects the link to zsh made in SetUp.
        const QString shell = QString::fromLatin1(row.shell) == QLatin1String("@sh")
            ? m_root.filePath(QStringLiteral("sh")) : QString::fromLatin1(row.shell);
        const auto plan = launch(profile(shell), row.mode, row.inherited);
        // The streamed description is only evaluated when the assertion fails, so error() is never
        // called on a plan that holds a value.
        ASSERT_TRUE(plan.hasValue()) << plan.error().description.toStdString();
        const QString folder = sessionFolder();
        auto expand = [&](QString text) {
            return text.replace(QLatin1String("@folder"), folder).replace(QLatin1String("@home"), m_home);
        };

        // The executable keeps the path as given, not the resolved one, even for the link.
        EXPECT_EQ(plan->executable, shell);
        QStringList arguments;
        for (const QString &argument : row.arguments)
            arguments << expand(argument);
        EXPECT_EQ(plan->arguments, arguments);
        EXPECT_EQ(plan->integrationUnavailableReason,
                  row.reason ? std::optional(QString::fromUtf8(row.reason)) : std::nullopt);
        // Local launches carry no initial input, SSH control path or notice.
        EXPECT_FALSE(plan->initialInput);
        EXPECT_FALSE(plan->sshControlPath);
        EXPECT_FALSE(plan->notice);

        const auto environment = environmentMap(plan->environment);
        for (auto it = row.extraEnvironment.cbegin(); it != row.extraEnvironment.cend(); ++it)
            EXPECT_EQ(environment.value(it.key(), QStringLiteral("<absent>")), expand(it.value())) << it.key().toStdString();
        // HISTFILE is set to /dev/null only in test mode.
        if (row.mode == TestMode::Off) {
            EXPECT_FALSE(environment.contains(QStringLiteral("HISTFILE")));
        }

        // No files means the plan must neither name nor create a folder.
        if (row.files.isEmpty()) {
            EXPECT_FALSE(plan->bootstrapDirectory);
            EXPECT_FALSE(QFileInfo::exists(folder));
            continue;
        }
        ASSERT_EQ(plan->bootstrapDirectory, std::optional(folder));
        // Folder 0700 and each file 0600, with .ovix-owner holding this process's PID.
        EXPECT_EQ(modeOf(folder), 0700u);
        // Hidden is needed since most files start with a dot; both lists are sorted because
        // entryList order need not match the row.
        QStringList present = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QStringList expected = row.files;
        present.sort();
        expected.sort();
        EXPECT_EQ(present, expected);
        for (const QString &name : present)
            EXPECT_EQ(modeOf(folder + QLatin1Char('/') + name), 0600u) << name.toStdString();
        EXPECT_EQ(readText(folder + QStringLiteral("/.ovix-owner")), QString::number(::getpid()));
    }
}

TEST_F(LaunchPlanTest, commonEnvironmentSetsIdentityAndKeepsWhatIsInherited)
{
    // TERM, COLORTERM and TERM_PROGRAM are set whatever was inherited; LANG and
    // CLAUDE_CODE_FORCE_SYNC_OUTPUT are only defaulted when absent, and an inherited empty value
    // counts as present.
    struct Case {
        const char *label;
        Environment inherited;
        QMap<QString, QString> expected;
    } cases[] = {
        {"defaults", {}, {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"TERM_PROGRAM", "OVIX"},
                          {"TERM_PROGRAM_VERSION", "9.8.7"}, {"CLAUDE_CODE_FORCE_SYNC_OUTPUT", "1"},
                          {"LANG", "C.UTF-8"}}},
        {"inherited terminal replaced, LANG kept", {{"TERM", "dumb"}, {"TERM_PROGRAM", "x"}, {"LANG", "C"}},
         {{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "OVIX"}, {"LANG", "C"}}},
        {"empty values kept", {{"CLAUDE_CODE_FORCE_SYNC_OUTPUT", ""}, {"LANG", ""}},
         {{"CLAUDE_CODE_FORCE_SYNC_OUTPUT", ""}, {"LANG", ""}}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.label);
        // /bin/sh writes no session folder, so only the common variables are in play.
        const auto plan = launch(profile(QStringLiteral("/bin/sh")), TestMode::Off, row.inherited);
        ASSERT_TRUE(plan.hasValue());
        const auto environment = environmentMap(plan->environment);
        for (auto it = row.expected.cbegin(); it != row.expected.cend(); ++it)
            EXPECT_EQ(environment.value(it.key(), QStringLiteral("<absent>")), it.value()) << it.key().toStdString();
        EXPECT_EQ(environment.value(QStringLiteral("HOME")), m_home);
    }
}

TEST_F(LaunchPlanTest, refusalsCreateNothing)
{
    // An empty file without execute permission.
    const QString plainFile = m_root.filePath(QStringLiteral("not-a-program"));
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A nonexistent path, a non-executable file or a folder is an invalid shell; SSH is refused in
    // test mode, and a target starting with - or holding a blank is refused so no option or extra
    // word reaches ssh.
    struct Case {
        const char *label;
        Profile profile;
        TestMode mode;
        LaunchError::Kind kind;
    } cases[] = {
        {"missing shell", profile(QStringLiteral("/nonexistent/zsh")), TestMode::Off, LaunchError::Kind::InvalidShell},
        {"not executable", profile(plainFile), TestMode::Off, LaunchError::Kind::InvalidShell},
        {"a folder", profile(QStringLiteral("/usr/bin")), TestMode::Off, LaunchError::Kind::InvalidShell},
        {"SSH in test mode", profile({}, QStringLiteral("host")), TestMode::On,
         LaunchError::Kind::RemoteDisabledInTests},
        {"SSH option as target", profile({}, QStringLiteral("-oProxyCommand=touch /tmp/x")), TestMode::Off,
         LaunchError::Kind::InvalidSSHTarget},
        {"SSH target with a blank", profile({}, QStringLiteral("user@host evil")), TestMode::Off,
         LaunchError::Kind::InvalidSSHTarget},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.label);
        const auto plan = launch(row.profile, row.mode);
        ASSERT_FALSE(plan.hasValue());
        EXPECT_EQ(plan.error(), LaunchError::of(row.kind));
        // Every refusal has a description, and creates neither the support folder nor anything in
        // the sockets folder.
        EXPECT_FALSE(plan.error().description.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(m_support));
        EXPECT_TRUE(QDir(m_sockets).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

TEST_F(LaunchPlanTest, blankTargetLaunchesTheLocalShell)
{
    // Whitespace trims to an empty target, so even test mode, which refuses SSH, launches the
    // local shell.
    const auto plan = launch(profile(QStringLiteral("/bin/sh"), QStringLiteral(" \n\t ")), TestMode::On);
    ASSERT_TRUE(plan.hasValue());
    EXPECT_EQ(plan->executable, QStringLiteral("/bin/sh"));
}

TEST_F(LaunchPlanTest, sshPlanHasItsPrivateSocketFolder)
{
    // The target is trimmed before use.
    const auto plan = launch(profile({}, QStringLiteral("  deploy@example.org \n")), TestMode::Off);
    ASSERT_TRUE(plan.hasValue()) << plan.error().description.toStdString();
    ASSERT_TRUE(plan->bootstrapDirectory);
    const QString folder = *plan->bootstrapDirectory;
    const QString name = QFileInfo(folder).fileName();
    EXPECT_TRUE(SessionFolders::isSocketFolderName(name)) << name.toStdString();
    // ovix- followed by upper-case hex groups of 8, 4 and 2 digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ovix-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{2}$")).match(name).hasMatch());
    EXPECT_EQ(QFileInfo(folder).absolutePath(), m_sockets);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(readText(folder + QStringLiteral("/.ovix-owner")), QString::number(::getpid()));
    EXPECT_EQ(modeOf(folder + QStringLiteral("/.ovix-owner")), 0600u);
    EXPECT_EQ(plan->sshControlPath, std::optional(folder + QStringLiteral("/ssh")));
    EXPECT_EQ(plan->executable, QStringLiteral("/usr/bin/ssh"));
    // -tt forces a terminal, the control options share one master through a ControlPath in the new
    // folder, keepalives run every 15 s for up to 4 misses, and -- keeps the target from being
    // read as an option.
    EXPECT_EQ(plan->arguments,
              (QStringList{"-tt", "-o", "ControlMaster=auto", "-o", "ControlPersist=no", "-o",
                           "ControlPath=" + folder + "/ssh", "-o", "ServerAliveInterval=15", "-o",
                           "ServerAliveCountMax=4", "--", "deploy@example.org"}));
    EXPECT_FALSE(plan->integrationUnavailableReason);
    EXPECT_FALSE(plan->initialInput);
    EXPECT_FALSE(plan->notice);

    // Two launches never share a folder.
    const auto second = launch(profile({}, QStringLiteral("deploy@example.org")), TestMode::Off);
    ASSERT_TRUE(second.hasValue());
    // Same nonce yet a different folder, so socket folder names are not derived from the nonce.
    EXPECT_NE(second->bootstrapDirectory, plan->bootstrapDirectory);
}

TEST_F(LaunchPlanTest, sshPlanUsesTheClipboardBridgeWhenChosen)
{
    // The bridge chooser receives the trimmed target and home. A chosen program replaces ssh and
    // gets only the target, while bridgeEnvironment receives the plan's control path and may add
    // variables; with no program ssh stays and the warning becomes the plan's notice.
    struct Case {
        const char *label;
        ClipboardBridgeChoice choice;
    } cases[] = {
        {"bridge", {QStringLiteral("/opt/bridge/ssh-clip"), std::nullopt}},
        {"no bridge, warning", {std::nullopt, QStringLiteral("aviso")}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.label);
        QString askedTarget, askedHome, bridgeControlPath;
        LaunchServices services;
        // The lambdas capture by reference to record what launch passes them.
        services.clipboardBridgeChoice = [&](const QString &target, const QString &home) {
            askedTarget = target;
            askedHome = home;
            return row.choice;
        };
        services.bridgeEnvironment = [&](const Environment &environment, const QString &, const QString &controlPath) {
            bridgeControlPath = controlPath;
            Environment result = environment;
            result.insert(QStringLiteral("OVIX_BRIDGE"), QStringLiteral("1"));
            return result;
        };
        const auto plan = launch(profile({}, QStringLiteral(" host ")), TestMode::Off, {}, services);
        ASSERT_TRUE(plan.hasValue());
        EXPECT_EQ(askedTarget, QStringLiteral("host"));
        EXPECT_EQ(askedHome, m_home);
        const auto environment = environmentMap(plan->environment);
        if (row.choice.program) {
            EXPECT_EQ(plan->executable, *row.choice.program);
            EXPECT_EQ(plan->arguments, QStringList{QStringLiteral("host")});
            EXPECT_EQ(bridgeControlPath, plan->sshControlPath.value_or(QString()));
            EXPECT_EQ(environment.value(QStringLiteral("OVIX_BRIDGE")), QStringLiteral("1"));
            EXPECT_FALSE(plan->notice);
        } else {
            EXPECT_EQ(plan->executable, QStringLiteral("/usr/bin/ssh"));
            EXPECT_EQ(plan->notice, row.choice.warning);
            EXPECT_FALSE(environment.contains(QStringLiteral("OVIX_BRIDGE")));
        }
    }
}

TEST_F(LaunchPlanTest, existingSessionFolderIsMadePrivateAndALinkIsRefused)
{
    // An existing folder with 0755 must be tightened to 0700 rather than refused or left open.
    ASSERT_TRUE(QDir().mkpath(sessionFolder()));
    ASSERT_EQ(::chmod(QFile::encodeName(sessionFolder()).constData(), 0755), 0);
    ASSERT_TRUE(launch(profile(QStringLiteral("/usr/bin/bash")), TestMode::On).hasValue());
    EXPECT_EQ(modeOf(sessionFolder()), 0700u);

    // A link planted in place of the folder must not receive the files.
    const QString elsewhere = m_root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir(sessionFolder()).removeRecursively());
    // A link at the session path; launch must refuse it and write nothing into the folder it
    // points to.
    ASSERT_TRUE(QFile::link(elsewhere, sessionFolder()));
    const auto plan = launch(profile(QStringLiteral("/usr/bin/bash")), TestMode::On);
    EXPECT_FALSE(plan.hasValue());
    EXPECT_TRUE(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// The files are read by real shells: their quoting is checked by running them.
QString runBash(const QString &script)
{
    // --noprofile and --norc keep startup files out, so stdout holds only what the script prints;
    // the wait lasts up to 10 s.
    QProcess bash;
    bash.start(QStringLiteral("/bin/bash"), {QStringLiteral("--noprofile"), QStringLiteral("--norc"), QStringLiteral("-c"), script});
    bash.waitForFinished(10000);
    return QString::fromUtf8(bash.readAllStandardOutput());
}

TEST_F(LaunchPlanTest, bashLoginRestoresTheInheritedEnvironmentExactly)
{
    // bash-login turns posix mode off, restores ENV to exactly the inherited value or unsets it,
    // sets HISTFILE and MAILCHECK only when neither was inherited, and ends by sourcing
    // integration.sh.
    struct Case {
        const char *label;
        Environment inherited;
        bool historyLines;
        bool mailLine;
        const char *env; // nullptr: ENV unset
    } cases[] = {
        {"nothing inherited", {}, true, true, nullptr},
        {"ENV with apostrophe and dollar", {{"ENV", "/tmp/it's $(touch pwned)"}}, true, true, "/tmp/it's $(touch pwned)"},
        {"HISTFILE and MAILCHECK inherited", {{"HISTFILE", "/x"}, {"MAILCHECK", "5"}}, false, false, nullptr},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.label);
        const auto plan = launch(profile(QStringLiteral("/usr/bin/bash")), TestMode::Off, row.inherited);
        ASSERT_TRUE(plan.hasValue());
        const QString login = readText(sessionFolder() + QStringLiteral("/bash-login"));
        EXPECT_TRUE(login.startsWith(QStringLiteral("builtin set +o posix\n")));
        EXPECT_EQ(login.contains(QStringLiteral("HISTFILE=$HOME/.bash_history\nexport -n HISTFILE\n")), row.historyLines);
        EXPECT_EQ(login.contains(QStringLiteral("MAILCHECK=60\n")), row.mailLine);
        EXPECT_TRUE(login.endsWith(QStringLiteral(". '") + sessionFolder() + QStringLiteral("/integration.sh'\n")));

        // The ENV line is found and run in a real bash after setting ENV to another value, so
        // quoting is proven by effect: the apostrophe and $(...) must come back literally.
        QString envLine;
        for (const QString &line : login.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("export ENV=")) || line == QLatin1String("unset ENV"))
                envLine = line;
        // ${ENV-<unset>} prints the marker only when ENV is unset, not when it is empty.
        const QString shown = runBash(QStringLiteral("ENV=before; ") + envLine + QStringLiteral("; printf '%s' \"${ENV-<unset>}\""));
        EXPECT_EQ(shown, row.env ? QString::fromUtf8(row.env) : QStringLiteral("<unset>"));
    }
}

TEST_F(LaunchPlanTest, sourceLineQuotesAFolderAnAttackerCouldName)
{
    // A support path holding an apostrophe, a semicolon, $(...) and backticks.
    m_support = m_root.filePath(QStringLiteral("it's; $(touch pwned) `x`"));
    const auto plan = launch(profile(QStringLiteral("/usr/bin/zsh")), TestMode::On);
    ASSERT_TRUE(plan.hasValue());
    const QString rc = readText(sessionFolder() + QStringLiteral("/.zshrc"));
    // The line sources the file whose path it names, and runs nothing else.
    const QString shown = runBash(QStringLiteral(". () { printf '%s' \"$1\"; }; ") + rc.trimmed());
    EXPECT_EQ(shown, sessionFolder() + QStringLiteral("/integration.sh"));
    // Relative path: the file would appear in the working directory had the substitution run.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
}

TEST_F(LaunchPlanTest, zshStartupFilesChainThroughTheUserFolder)
{
    // Each zsh file sets ZDOTDIR to the user's folder, sources the user's file of the same name if
    // readable, and sets it back, so zsh reads its next file from the session folder. After the
    // user's .zshenv, the user folder is read again from ZDOTDIR or HOME, so a ZDOTDIR set there
    // is followed; .zshrc comes last, clears both helper variables and sources integration.sh.
    ASSERT_TRUE(launch(profile(QStringLiteral("/usr/bin/zsh")), TestMode::Off).hasValue());
    const QString folder = sessionFolder();
    EXPECT_EQ(readText(folder + QStringLiteral("/.zshenv")),
              QStringLiteral("ZDOTDIR=$OVIX_USER_ZDOTDIR\n[[ ! -r \"$ZDOTDIR/.zshenv\" ]] || source \"$ZDOTDIR/.zshenv\"\n"
                             "OVIX_USER_ZDOTDIR=${ZDOTDIR:-$HOME}\nZDOTDIR=$OVIX_BOOTSTRAP_DIR\n"));
    EXPECT_TRUE(readText(folder + QStringLiteral("/.zprofile")).contains(QStringLiteral("source \"$ZDOTDIR/.zprofile\"")));
    EXPECT_EQ(readText(folder + QStringLiteral("/.zshrc")),
              QStringLiteral("ZDOTDIR=$OVIX_USER_ZDOTDIR\n[[ ! -r \"$ZDOTDIR/.zshrc\" ]] || source \"$ZDOTDIR/.zshrc\"\n"
                             "unset OVIX_USER_ZDOTDIR OVIX_BOOTSTRAP_DIR\n. '")
                  + folder + QStringLiteral("/integration.sh'\n"));
}

TEST(ShellScriptsTest, bashWithoutTheHookLibraryOnlyExplains)
{
    // Without hook library text the bash script is only the unavailable line, though
    // bash-preexec.sh is still among the resources.
    EXPECT_EQ(BashIntegration::script(QString::fromLatin1(kNonce), ShellLocation::Local, std::nullopt),
              QString::fromUtf8(BashIntegration::kUnavailableLine));
    EXPECT_TRUE(ShellResources::text(QStringLiteral("bash-preexec.sh")).has_value());
}

TEST(ShellScriptsTest, submissionPacketBytes)
{
    // In the bash packet this comes before each non-ASCII or control byte.
    const QByteArray prefix("\x1b[777;1~");
    // The keys that empty the line editor first.
    const QByteArray bash("\x1b[777;3\x07~\x1b[777;2~");
    // The zsh keys lack the BEL byte inside bash's first key.
    const QByteArray zsh("\x1b[777;3~\x1b[777;2~");
    struct Case {
        const char *label;
        QString command;
        const char *shell;
        QByteArray expected;
    } cases[] = {
        {"bash plain", QStringLiteral("ls -l"), "bash", bash + "ls -l\r"},
        {"bash empty", QString(), "bash", bash + "\r"},
        {"bash non-ASCII", QStringLiteral("echo é"), "bash", bash + "echo " + prefix + "\xc3" + prefix + "\xa9\r"},
        {"bash line feed and tab", QStringLiteral("a\nb\tc"), "bash", bash + "a" + prefix + "\nb" + prefix + "\tc\r"},
        {"bash DEL", QStringLiteral("x\x7f"), "bash", bash + "x" + prefix + "\x7f\r"},
        {"zsh", QStringLiteral("echo é"), "zsh", zsh + "\x1b[200~echo \xc3\xa9\x1b[201~\r"},
        {"zsh empty", QString(), "zsh", zsh + "\x1b[200~\x1b[201~\r"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(ShellIntegration::submissionPacket(row.command, QString::fromLatin1(row.shell)), row.expected);
    }
}

TEST(ShellScriptsTest, preambleQuotesTheNonce)
{
    // The nonce must appear verbatim between OVIX; and the payload when __ovix_emit runs, and its
    // touch must never run.
    const QString nonce = QStringLiteral("a'b$(touch pwned)");
    const QString shown = runBash(ShellIntegration::preamble(nonce, ShellLocation::Local)
                                  + QStringLiteral("\n__ovix_emit 'D;0'"));
    EXPECT_EQ(shown, QStringLiteral("\x1b]777;OVIX;") + nonce + QStringLiteral(";D;0\x07"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
}

} // namespace
} // namespace ovix
