/*
 * Checks the ExplorerNavigation path helpers against tables of expected results: parent, the chain
 * of ancestors, the shown name, standardising relative paths, and whether two paths name the same
 * folder. The first test works on strings only. The second moves the process's current folder into
 * a temporary one and then puts it back. The third builds real folders and symbolic links, so
 * sameFolder is checked against what the file system resolves.
 */
#include "Explorer/ExplorerNavigation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ovix::test {
namespace {

using namespace ExplorerNavigation;

// Each row is a raw path with the parent, ancestors (nearest first) and shown name it should give.
// The rows expect trailing and doubled slashes and "." to vanish, and ".." to climb from the
// spelled path, so "/home/ana/../bob/" has parent "/home". They also expect ".." never to rise
// above the root, the root to have no parent and to show as "/", and a newline to stay an ordinary
// character of a name.
TEST(ExplorerNavigationTest, ParentAncestorsAndDisplayName)
{
    struct Case {
        const char *path;
        std::optional<QString> parent;
        QStringList ancestors;
        QString displayName;
    };
    const Case cases[] = {
        {"/", std::nullopt, {}, "/"},
        {"/home", "/", {"/"}, "home"},
        {"/home/ana/", "/home", {"/home", "/"}, "ana"},
        {"/home/ana/../bob/", "/home", {"/home", "/"}, "bob"},
        {"/a/b/c", "/a/b", {"/a/b", "/a", "/"}, "c"},
        {"//a//./b", "/a", {"/a", "/"}, "b"},
        {"/..", std::nullopt, {}, "/"},
        {"/../../x", "/", {"/"}, "x"},
        {"/home/ana/line\nbreak", "/home/ana", {"/home/ana", "/home", "/"}, "line\nbreak"},
    };
    for (const Case &c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(parent(path), c.parent) << c.path;
        EXPECT_EQ(ancestors(path), c.ancestors) << c.path;
        EXPECT_EQ(displayName(path), c.displayName) << c.path;
    }
}

// A relative path counts from the process's current folder. With that folder moved into a fresh
// temporary folder, "x/../y/" standardises to it plus "/y", and "y" has it as parent. here is read
// back from QDir::currentPath, so the expectations use the spelling the process itself reports.
TEST(ExplorerNavigationTest, RelativePathsCountFromTheCurrentFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString here = QDir::currentPath();
    EXPECT_EQ(standardised(QStringLiteral("x/../y/")), here + "/y");
    EXPECT_EQ(parent(QStringLiteral("y")), here);
    EXPECT_TRUE(sameFolder(QStringLiteral("y"), here + "/y"));
    // Puts back the current folder so later tests run where they started.
    QDir::setCurrent(saved);
}

// Here real, Real2 and two spellings of café exist, link points at real, real/loop points back at
// real, and inner-link points at real/inner. The rows expect links and "." to be resolved, while
// letter case and Unicode normalisation (NFC versus NFD, made as two separate folders) count as
// different. Missing folders compare by their spelling once the existing part is resolved. Two
// empty paths match each other but not a real folder.
TEST(ExplorerNavigationTest, SameFolderResolvesLinksAndComparesExactly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    const QString nfc = QStringLiteral("caf\u00e9");
    const QString nfd = QStringLiteral("cafe\u0301");
    for (const QString &name : {QStringLiteral("real"), QStringLiteral("Real2"), nfc, nfd})
        ASSERT_TRUE(QDir(root).mkdir(name));
    ASSERT_TRUE(QFile::link(root + "/real", root + "/link"));
    // real/loop points at its own parent, so root/real/loop/loop resolves back to real after two
    // hops.
    ASSERT_TRUE(QFile::link(root + "/real", root + "/real/loop"));
    ASSERT_TRUE(QDir(root).mkpath("real/inner"));
    ASSERT_TRUE(QFile::link(root + "/real/inner", root + "/inner-link"));

    struct Case {
        QString left;
        QString right;
        bool same;
    };
    const Case cases[] = {
        {root + "/link", root + "/real", true},
        {root + "/./real/", root + "/real", true},
        {root + "/real/loop/loop", root + "/real", true},
        {root + "/real", root + "/REAL", false},
        {root + "/Real2", root + "/real2", false},
        {root + "/missing-a", root + "/missing-b", false},
        {root + "/missing/x/", root + "/missing/./x", true},
        // A missing folder named through a link and through its target.
        {root + "/link/new/deeper", root + "/real/new/deeper", true},
        {root + "/inner-link/..", root + "/real", true}, // ".." of the link's target, as the kernel reads it
        {root + "/" + nfc, root + "/" + nfd, false},
        {root + "/" + nfc + "/missing", root + "/" + nfd + "/missing", false},
        {QString(), QString(), true},
        {QString(), root, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sameFolder(c.left, c.right), c.same) << qPrintable(c.left) << " vs " << qPrintable(c.right);
}

} // namespace
} // namespace ovix::test
