// The explorer's private control master: its argument lists, its folder and
// the key the model reuses a link by.

#include "Explorer/RemoteExplorerModel.h"
#include "Explorer/RemoteMasterLink.h"
#include "Shell/RemoteContext.h"
#include "Shell/SessionFolders.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace ovix::test {
namespace {

// Splits the expected text on spaces and drops empty pieces, so a long literal built from adjacent
// string pieces compares as a QStringList. None of the arguments in these cases contains a space.
QStringList words(const char *text)
{
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

// In each case the fixed master options come first in a fixed order, and the caller's options
// follow them. The destination comes last, after "--", so it can't be read as an option. Control
// commands carry only -O with its verb, ControlPath and BatchMode.
TEST(RemoteMasterLinkArguments, MasterAndControlListsAreExact)
{
    const QString socket = QStringLiteral("/tmp/ovix-exp-3F2A9C1B-7D4/m");
    struct Case {
        QStringList arguments;
        const char *expected;
    };
    const Case cases[] = {
        {RemoteMasterLink::masterArguments(QStringLiteral("web"), {}, socket),
         "-N -f -o ControlMaster=auto -o ControlPersist=120 -o ControlPath=/tmp/ovix-exp-3F2A9C1B-7D4/m "
         "-o BatchMode=yes -o ConnectTimeout=10 -- web"},
        {RemoteMasterLink::masterArguments(QStringLiteral("ana@web"),
                                           {QStringLiteral("-p"), QStringLiteral("2222"), QStringLiteral("-J"),
                                            QStringLiteral("jump")},
                                           socket),
         "-N -f -o ControlMaster=auto -o ControlPersist=120 -o ControlPath=/tmp/ovix-exp-3F2A9C1B-7D4/m "
         "-o BatchMode=yes -o ConnectTimeout=10 -p 2222 -J jump -- ana@web"},
        {RemoteMasterLink::controlArguments(RemoteMasterLink::Control::check, QStringLiteral("ana@web"), socket),
         "-O check -o ControlPath=/tmp/ovix-exp-3F2A9C1B-7D4/m -o BatchMode=yes -- ana@web"},
        {RemoteMasterLink::controlArguments(RemoteMasterLink::Control::exit, QStringLiteral("web"), socket),
         "-O exit -o ControlPath=/tmp/ovix-exp-3F2A9C1B-7D4/m -o BatchMode=yes -- web"},
    };
    // The expected text is streamed on failure to show which case broke.
    for (const Case &c : cases)
        EXPECT_EQ(c.arguments, words(c.expected)) << c.expected;
}

// The parsed options hold ProxyCommand in both the spaced "-o X" and the joined "-oX" spellings.
// The master's list must contain neither, in any letter case. The -p 2222 pair must still sit just
// before "-- web".
TEST(RemoteMasterLinkArguments, ATypedProxyCommandNeverReachesTheMaster)
{
    const auto typed = RemoteSSHCommand::parse(
        u"ssh -o ProxyCommand=true -oProxyCommand=false -p 2222 web");
    ASSERT_TRUE(typed);
    const RemoteContext context{typed->destination, typed->options, QStringLiteral("web"), QStringLiteral("/"), false, {}};
    // masterArguments gets the context's alias and the options the parser kept, so the check
    // covers the path a typed command really takes.
    const QStringList arguments = RemoteMasterLink::masterArguments(context.alias, context.options,
                                                                    QStringLiteral("/tmp/x/m"));
    EXPECT_FALSE(arguments.join(u' ').contains(QStringLiteral("ProxyCommand"), Qt::CaseInsensitive))
        << qPrintable(arguments.join(u' '));
    EXPECT_TRUE(arguments.join(u' ').endsWith(QStringLiteral("-p 2222 -- web"))) << qPrintable(arguments.join(u' '));
}

TEST(RemoteExplorerKey, AliasOptionsAndFolderJoinedByTheUnitSeparator)
{
    struct Case {
        QString alias;
        QStringList options;
        QString folder;
        QString expected;
    };
    // An empty folder adds nothing, so "web" alone has no trailing separator. Options go between
    // the alias and the folder, and every piece is split by U+001F. For example, web with -p 2222
    // becomes web, U+001F, -p, U+001F, 2222.
    const Case cases[] = {
        {QStringLiteral("web"), {}, {}, QStringLiteral("web")},
        {QStringLiteral("web"), {QStringLiteral("-p"), QStringLiteral("2222")}, {},
         QStringLiteral("web\u001F-p\u001F2222")},
        {QStringLiteral("ana@web"), {QStringLiteral("-4")}, {}, QStringLiteral("ana@web\u001F-4")},
        // The same relative file in another folder is another configuration.
        {QStringLiteral("box"), {QStringLiteral("-F"), QStringLiteral("sshcfg")}, QStringLiteral("/home/ana/a"),
         QStringLiteral("box\u001F-F\u001Fsshcfg\u001F/home/ana/a")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RemoteExplorerModel::key(RemoteContext{c.alias, c.options, {}, {}, false, c.folder}), c.expected);
}

// create() makes a new folder directly under the given parent. Its name must be "ovix-exp-"
// followed by eight and then three uppercase hex digits, and SessionFolders must recognize it as a
// socket folder.
TEST(RemoteMasterLinkFolder, APrivateClaimedFolderWithTheExplorersName)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    auto link = RemoteMasterLink::create(QStringLiteral("web"), {}, parent.path());
    ASSERT_TRUE(link) << qPrintable(link.error().description);
    const QString name = QFileInfo((*link)->directory()).fileName();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ovix-exp-[0-9A-F]{8}-[0-9A-F]{3}$")).match(name).hasMatch())
        << qPrintable(name);
    EXPECT_TRUE(SessionFolders::isSocketFolderName(name));
    // The control socket is the fixed name "m" inside the link's own folder.
    EXPECT_EQ((*link)->socketPath(), (*link)->directory() + QStringLiteral("/m"));
    struct stat status {};
    // lstat is used rather than stat, so a symlink standing where the folder should be fails
    // S_ISDIR instead of being followed.
    ASSERT_EQ(::lstat(QFile::encodeName((*link)->directory()).constData(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The 07777 mask keeps the setuid, setgid and sticky bits too, so the folder must be exactly
    // owner-only read, write and search.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    QFile owner((*link)->directory() + u'/' + QLatin1String(SessionFolders::kOwnerFileName));
    ASSERT_TRUE(owner.open(QIODevice::ReadOnly));
    // The owner file holds this process's pid as decimal text, with no newline.
    EXPECT_EQ(owner.readAll(), QByteArray::number(::getpid()));

    // Each link gets a new folder, and exit() takes it away.
    auto other = RemoteMasterLink::create(QStringLiteral("web"), {}, parent.path());
    ASSERT_TRUE(other);
    // Two links with the same alias still get distinct folders, and exit() removes only the folder
    // of the link it is called on.
    EXPECT_NE((*other)->directory(), (*link)->directory());
    (*link)->exit();
    EXPECT_FALSE(QFileInfo::exists((*link)->directory()));
    EXPECT_TRUE(QFileInfo::exists((*other)->directory()));
}

TEST(RemoteMasterLinkFolder, NoMissingParentIsMade)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const QString missing = parent.filePath(QStringLiteral("absent"));
    // A parent that doesn't exist yields ENOENT. The parent is not created as a side effect.
    auto link = RemoteMasterLink::create(QStringLiteral("web"), {}, missing);
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error().error, ENOENT);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

} // namespace
} // namespace ovix::test
