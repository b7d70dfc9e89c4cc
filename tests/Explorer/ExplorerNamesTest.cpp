/*
 * Checks that ExplorerNames shows names holding control, bidirectional, invisible or separator
 * characters in an escaped $'...' form, while plain names appear unchanged. It also checks that
 * its shell quoting of a whole path reads back through real bash and zsh byte for byte. Each case
 * gives a name and its expected shown form. The quoted path is then run through printf in each
 * shell found on the system.
 */
#include "Explorer/ExplorerNames.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace ovix {
namespace {

// What a shell makes of the quoted word: the bytes printf receives.
QByteArray readBack(const QString &shell, const QString &word)
{
    QProcess process;
    // The word is appended unparsed after "printf %s ", so the shell itself interprets the quoting
    // and printf prints exactly the bytes the word means to it.
    process.start(shell, {QStringLiteral("-c"), QStringLiteral("printf %s ") + word});
    // The marker returned on a 20 s timeout can never equal a path, so a hung shell fails the
    // comparison.
    if (!process.waitForFinished(20000))
        return "<no answer>";
    return process.readAllStandardOutput();
}

TEST(ExplorerNamesTest, HostileNamesShowEscapedAndQuoteBackExactly)
{
    struct Case {
        QString name;
        QString shown;
    };
    // Plain names, including ones with a space or an apostrophe, are expected to show unchanged;
    // every other case is expected to show in $'...' form.
    const Case cases[] = {
        {QStringLiteral("nota.txt"), QStringLiteral("nota.txt")},
        {QStringLiteral("relatório final.txt"), QStringLiteral("relatório final.txt")},
        {QStringLiteral("it's.txt"), QStringLiteral("it's.txt")},
        {QStringLiteral("a\nb.txt"), QStringLiteral("$'a\\nb.txt'")},
        {QStringLiteral("tab\there"), QStringLiteral("$'tab\\there'")},
        {QStringLiteral("bell\x07\x1b[31m"), QStringLiteral("$'bell\\x07\\x1B[31m'")},
        {QStringLiteral("del\x7f"), QStringLiteral("$'del\\x7F'")},
        {QString::fromUtf8("RTL-\u202Erevo.txt"), QStringLiteral("$'RTL-\\u202Erevo.txt'")},
        {QString::fromUtf8("zero\u200Bwidth\u2066"), QStringLiteral("$'zero\\u200Bwidth\\u2066'")},
        {QString::fromUtf8("line\u2028sep"), QStringLiteral("$'line\\u2028sep'")},
        // Once escaped, a backslash or quote of the name cannot pass for one.
        {QStringLiteral("back\\n\n'q'"), QStringLiteral("$'back\\\\n\\n\\'q\\''")},
        {QString::fromUtf8("tag\U000E0041"), QStringLiteral("$'tag\\U000E0041'")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(ExplorerNames::shown(c.name), c.shown);
        const QString path = QStringLiteral("/tmp/pasta/") + c.name;
        const QString quoted = ExplorerNames::shellQuoted(path);
        // One line, whatever the name holds.
        EXPECT_FALSE(quoted.contains(u'\n'));
        for (const QString &shell : {QStringLiteral("/bin/bash"), QStringLiteral("/bin/zsh")}) {
            // A shell not installed is skipped, not failed.
            if (!QFile::exists(shell))
                continue;
            // The bytes the shell prints must equal the path's UTF-8 encoding.
            EXPECT_EQ(readBack(shell, quoted), path.toUtf8()) << shell.toStdString() << " " << quoted.toStdString();
        }
    }
}

} // namespace
} // namespace ovix
