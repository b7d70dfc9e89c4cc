/*
 * Checks how parseLaunchArguments turns a command line into a LaunchRequest: a mode (Request,
 * ShowHelp or ShowVersion) and, for a plain request, an instance action with a list of absolute
 * folders resolved against a given working directory. Most cases pass namedFolder as the folder
 * test, so the disk is never touched. One case leaves the test out and builds real folders, a file
 * and a symlink in a temporary directory, then checks existingFolders as the receiver's second
 * filter. Further tests pin refused arguments to an error kind and exact message, startsInstance,
 * and the usage text.
 */
#include "app/LaunchRequest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace ovix;
using namespace ovix::app;

namespace {

// The folders of these cases, without touching the disk.
bool namedFolder(const QString &path)
{
    // Only these exact strings count as folders. "/home/ana" is also the base given to the parser,
    // so "." resolves to it. "/-x" exists so the case after "--" shows a dash-led name read as a
    // path, not an option.
    static const QStringList folders{"/home/ana", "/home/ana/projeto", "/srv", "/srv/um", "/srv/dois", "/-x"};
    return folders.contains(path);
}

// Builds the expected result of a plain request; folders default to empty, as a Reopen or Quit has
// none.
LaunchRequest requestOf(InstanceAction action, QStringList folders = {})
{
    return {LaunchMode::Request, {action, std::move(folders)}};
}

TEST(LaunchRequest, ArgumentsBecomeRequests)
{
    // Each row pairs arguments with the expected result. For example, "../../srv/" from /home/ana
    // climbs twice to "/" and lands on "/srv" without the trailing slash. Bare folders imply
    // NewTab, a repeated flag is accepted, and "/srv" given twice stays twice, so duplicates are
    // kept.
    const struct {
        QStringList arguments;
        LaunchRequest expected;
    } cases[] = {
        {{}, requestOf(InstanceAction::Reopen)},
        {{"--new-window"}, requestOf(InstanceAction::NewWindow)},
        {{"--new-tab"}, requestOf(InstanceAction::NewTab)},
        {{"--quit"}, requestOf(InstanceAction::Quit)},
        {{"--new-tab", "--new-tab"}, requestOf(InstanceAction::NewTab)},
        {{"projeto"}, requestOf(InstanceAction::NewTab, {"/home/ana/projeto"})},
        {{"/srv/um", "projeto"}, requestOf(InstanceAction::NewTab, {"/srv/um", "/home/ana/projeto"})},
        {{"--new-window", "/srv/um", "/srv/dois"}, requestOf(InstanceAction::NewWindow, {"/srv/um", "/srv/dois"})},
        {{"/srv/um", "--new-window"}, requestOf(InstanceAction::NewWindow, {"/srv/um"})},
        {{"--new-tab", "."}, requestOf(InstanceAction::NewTab, {"/home/ana"})},
        {{"--new-tab", "../../srv/"}, requestOf(InstanceAction::NewTab, {"/srv"})},
        {{"--new-tab", "/srv//um/./"}, requestOf(InstanceAction::NewTab, {"/srv/um"})},
        {{"/srv", "/srv"}, requestOf(InstanceAction::NewTab, {"/srv", "/srv"})},
        // Files and missing paths drop out; the folders stay.
        {{"--new-tab", "/etc/passwd", "/srv", "nada"}, requestOf(InstanceAction::NewTab, {"/srv"})},
        {{"--new-tab", "", "/srv"}, requestOf(InstanceAction::NewTab, {"/srv"})},
        {{"--", "/-x"}, requestOf(InstanceAction::NewTab, {"/-x"})},
        {{"--help"}, {LaunchMode::ShowHelp, {}}},
        {{"-h", "/srv"}, {LaunchMode::ShowHelp, {}}},
        {{"--quit", "--version"}, {LaunchMode::ShowVersion, {InstanceAction::Reopen, {}}}},
    };
    for (const auto &c : cases) {
        const auto parsed = parseLaunchArguments(c.arguments, QStringLiteral("/home/ana"), namedFolder);
        ASSERT_TRUE(parsed) << c.arguments.join(' ').toStdString() << ": " << parsed.error().message.toStdString();
        EXPECT_EQ(parsed->mode, c.expected.mode) << c.arguments.join(' ').toStdString();
        // For help and version rows only the mode is compared, so their request part (such as
        // Reopen beside ShowVersion) is never checked.
        if (c.expected.mode == LaunchMode::Request) {
            EXPECT_EQ(parsed->request, c.expected.request) << c.arguments.join(' ').toStdString();
        }
    }
}

TEST(LaunchRequest, BadArgumentsAreRefused)
{
    // Conflicting or unknown options are BadArguments. Arguments that leave no folder at all, such
    // as only a file, only missing paths or an empty string, are NoFolder. Both kinds carry a
    // message matched exactly, UTF-8 text included.
    const struct {
        QStringList arguments;
        LaunchArgumentError::Kind kind;
        const char *message;
    } cases[] = {
        {{"--nova-aba"}, LaunchArgumentError::Kind::BadArguments, "ovix: opção desconhecida: --nova-aba"},
        {{"-"}, LaunchArgumentError::Kind::BadArguments, "ovix: opção desconhecida: -"},
        {{"--new-window", "--new-tab"}, LaunchArgumentError::Kind::BadArguments,
         "ovix: --new-window e --new-tab não podem ser usadas juntas"},
        {{"--quit", "--new-tab"}, LaunchArgumentError::Kind::BadArguments, "ovix: --quit e --new-tab não podem ser usadas juntas"},
        {{"--quit", "/srv"}, LaunchArgumentError::Kind::BadArguments, "ovix: --quit não recebe pastas"},
        {{"--new-tab", "/etc/passwd"}, LaunchArgumentError::Kind::NoFolder, "Nenhuma pasta selecionada."},
        {{"--new-window", "nada", "/nada"}, LaunchArgumentError::Kind::NoFolder, "Nenhuma pasta selecionada."},
        {{"/etc/hosts"}, LaunchArgumentError::Kind::NoFolder, "Nenhuma pasta selecionada."},
        {{""}, LaunchArgumentError::Kind::NoFolder, "Nenhuma pasta selecionada."},
    };
    for (const auto &c : cases) {
        const auto parsed = parseLaunchArguments(c.arguments, QStringLiteral("/home/ana"), namedFolder);
        ASSERT_FALSE(parsed) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.error(), (LaunchArgumentError{c.kind, QString::fromUtf8(c.message)}));
    }
}

TEST(LaunchRequest, OnlyAQuitStartsNoInstance)
{
    // Of the four actions, Quit is the only one whose request reports that it starts no instance.
    EXPECT_TRUE(requestOf(InstanceAction::Reopen).startsInstance());
    EXPECT_TRUE(requestOf(InstanceAction::NewWindow).startsInstance());
    EXPECT_TRUE(requestOf(InstanceAction::NewTab, {"/srv"}).startsInstance());
    EXPECT_FALSE(requestOf(InstanceAction::Quit).startsInstance());
}

TEST(LaunchRequest, TheDiskDecidesWhatIsAFolder)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    ASSERT_TRUE(QDir(base).mkpath("pasta/dentro"));
    QFile file(base + "/arquivo.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(base + "/pasta", base + "/atalho"));

    // Without a folder test the disk decides: the file and the missing "falta" drop out. The
    // symlink to a folder is kept under its own link path, not its target's, and the order follows
    // the arguments.
    const auto parsed = parseLaunchArguments({"pasta", "arquivo.txt", "atalho", "falta", "pasta/dentro"}, base);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->request.folders, QStringList({base + "/pasta", base + "/atalho", base + "/pasta/dentro"}));

    // The receiver checks again: a folder removed since the launch drops out,
    // and so does anything relative.
    ASSERT_TRUE(QDir(base + "/pasta/dentro").removeRecursively());
    // existingFolders keeps only absolute paths that are still folders on disk. The removed
    // "pasta/dentro", the relative "pasta" and the file go, while "/pasta" given twice stays
    // twice.
    EXPECT_EQ(existingFolders({base + "/pasta/dentro", base + "/pasta", "pasta", base + "/arquivo.txt", base + "/pasta"}),
              QStringList({base + "/pasta", base + "/pasta"}));
}

TEST(LaunchRequest, UsageNamesEveryOption)
{
    const QString usage = launchUsageText();
    // The usage must open with this exact synopsis line, name each option somewhere, and end with
    // a newline.
    EXPECT_TRUE(usage.startsWith("Uso: ovix [--new-window | --new-tab | --quit] [PASTA…]\n"));
    for (const char *option : {"--new-window", "--new-tab", "--quit", "--help", "--version"})
        EXPECT_TRUE(usage.contains(QLatin1StringView(option))) << option;
    EXPECT_TRUE(usage.endsWith('\n'));
}

} // namespace
