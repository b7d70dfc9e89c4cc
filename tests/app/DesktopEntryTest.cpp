#include "app/LaunchRequest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

using namespace ovix;
using namespace ovix::app;

namespace {

const QString kDesktopFolder = QStringLiteral(OVIX_TEST_DATA_DIR "/../resources/linux/");

using DesktopGroups = QMap<QString, QMap<QString, QString>>;

// Group → key → value, enough for the entries we ship.
DesktopGroups readDesktopEntry(const QString &name)
{
    QFile file(kDesktopFolder + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    DesktopGroups groups;
    QString group;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        groups[group][line.left(equals)] = line.mid(equals + 1);
    }
    return groups;
}

// What `Exec` asks of a running instance when the file manager hands it
// `folders`.
LaunchRequest launchOf(const QString &exec, const QStringList &folders)
{
    QStringList arguments = exec.split(u' ');
    EXPECT_EQ(arguments.takeFirst(), QStringLiteral("ovix"));
    QStringList expanded;
    for (const QString &argument : arguments) {
        if (argument == u"%F")
            expanded += folders;
        else
            expanded.append(argument);
    }
    const auto parsed = parseLaunchArguments(expanded, QStringLiteral("/"), [](const QString &) { return true; });
    EXPECT_TRUE(parsed) << exec.toStdString();
    return parsed ? *parsed : LaunchRequest{};
}

TEST(DesktopEntry, PassesTheValidator)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (package desktop-file-utils)";
    for (const char *name :
         {"dev.ovix.OVIX.desktop", "dev.ovix.OVIX.NewTabHere.desktop", "dev.ovix.OVIX.NewWindowHere.desktop"}) {
        QProcess process;
        process.start(validator, {kDesktopFolder + name});
        ASSERT_TRUE(process.waitForFinished(30000)) << name;
        EXPECT_EQ(process.exitCode(), 0) << name << ": " << process.readAllStandardOutput().toStdString();
    }
}

TEST(DesktopEntry, TheLauncherOpensFoldersAsTabsAndOffersItsActions)
{
    const DesktopGroups entry = readDesktopEntry(QStringLiteral("dev.ovix.OVIX.desktop"));
    const auto &main = entry[QStringLiteral("Desktop Entry")];
    EXPECT_EQ(main["Name"], QStringLiteral("OVIX"));
    EXPECT_EQ(main["MimeType"], QStringLiteral("inode/directory;"));
    EXPECT_EQ(launchOf(main["Exec"], {}).request, (InstanceRequest{InstanceAction::Reopen, {}}));
    EXPECT_EQ(launchOf(main["Exec"], {"/srv/um", "/srv/dois"}).request,
              (InstanceRequest{InstanceAction::NewTab, {"/srv/um", "/srv/dois"}}));

    const struct {
        const char *id;
        const char *name;
        InstanceAction action;
    } actions[] = {
        {"new-window", "Nova janela", InstanceAction::NewWindow},
        {"new-tab", "Nova aba", InstanceAction::NewTab},
        {"quit", "Encerrar o OVIX", InstanceAction::Quit},
    };
    QStringList ids;
    for (const auto &action : actions) {
        ids.append(QLatin1StringView(action.id));
        const auto &group = entry[QStringLiteral("Desktop Action ") + QLatin1StringView(action.id)];
        EXPECT_EQ(group["Name"], QString::fromUtf8(action.name)) << action.id;
        EXPECT_EQ(launchOf(group["Exec"], {}).request, (InstanceRequest{action.action, {}})) << action.id;
    }
    EXPECT_EQ(main["Actions"], ids.join(u';') + u';');
}

// What the file manager offers for selected folders: the tab entry opens
// them all as tabs of the front window, the window entry one window each.
TEST(DesktopEntry, TheFolderEntriesAreHiddenAndCarryTheirTitles)
{
    const struct {
        const char *file;
        const char *name;
        InstanceAction action;
    } entries[] = {
        {"dev.ovix.OVIX.NewTabHere.desktop", "Nova aba do OVIX aqui", InstanceAction::NewTab},
        {"dev.ovix.OVIX.NewWindowHere.desktop", "Nova janela do OVIX aqui", InstanceAction::NewWindow},
    };
    for (const auto &expected : entries) {
        const auto entry = readDesktopEntry(QLatin1StringView(expected.file))["Desktop Entry"];
        EXPECT_EQ(entry["Name"], QString::fromUtf8(expected.name)) << expected.file;
        EXPECT_EQ(entry["NoDisplay"], QStringLiteral("true")) << expected.file;
        EXPECT_EQ(entry["MimeType"], QStringLiteral("inode/directory;")) << expected.file;
        EXPECT_EQ(launchOf(entry["Exec"], {"/srv/um", "/srv/dois"}).request,
                  (InstanceRequest{expected.action, {"/srv/um", "/srv/dois"}}))
            << expected.file;
    }
}

} // namespace
