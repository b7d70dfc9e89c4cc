/*
 * Checks that ShellQuoting::ansiLiteral turns text into a one-line $'...' literal of printable
 * ASCII. Running printf %s on that literal in both bash and zsh must give back the text's exact
 * UTF-8 bytes.
 */
#include "Shell/ShellQuoting.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace ovix;

namespace {

struct QuotingCase {
    const char *name;
    QString text;
    QString literal; // checked exactly when not empty
};

// Rows with a literal pin the exact escaping. A quote becomes \\x27, a backslash is doubled, tab,
// newline and return become letters, and other controls and every UTF-8 byte of non-ASCII text
// become \\x pairs. In hexLookingTail, the digits right after \\xa9 must stay literal in the
// shell.
std::vector<QuotingCase> quotingCases()
{
    return {
        {"empty", "", "$''"},
        {"plain", "ls -la /tmp", "$'ls -la /tmp'"},
        {"quotes", "it's \"quoted\" `x`", "$'it\\x27s \"quoted\" `x`'"},
        {"backslashes", "a\\b\\\\c\\", "$'a\\\\b\\\\\\\\c\\\\'"},
        {"whitespaceControls", "a\tb\nc\rd", "$'a\\tb\\nc\\rd'"},
        {"otherControls", QString::fromLatin1("\x01\x1b[0m\x7f"), "$'\\x01\\x1b[0m\\x7f'"},
        {"nonAscii", QStringLiteral("ação ❯"), "$'a\\xc3\\xa7\\xc3\\xa3o \\xe2\\x9d\\xaf'"},
        {"hexLookingTail", QStringLiteral("é1f"), "$'\\xc3\\xa91f'"},
        {"shellSyntax", "$(touch x); `id` && echo ${HOME} | cat > y", ""},
        {"escapeLookalikes", "\\x41 \\n \\u0041 \\c", ""},
        {"longScript", QString("f() { printf '%s\\n' \"$1\"; }\n").repeated(200), ""},
        {"emoji", QStringLiteral("pasta 📁 \u202e"), ""},
    };
}

QByteArray runShell(const QString &program, const QString &script)
{
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    // Fixes the locale, so the shells' handling of these bytes does not depend on the machine's
    // settings.
    environment.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(environment);
    process.start(program, {"-c", script});
    // A hung shell yields a marker instead of output, so the comparison fails visibly.
    if (!process.waitForFinished(30000))
        return "<did not finish>";
    return process.readAllStandardOutput();
}

void PrintTo(const QuotingCase &c, std::ostream *os)
{
    *os << c.name;
}

class ShellQuotingLiteral : public testing::TestWithParam<QuotingCase> {};

TEST_P(ShellQuotingLiteral, ReadsBackByteForByteInRealShells)
{
    const auto &c = GetParam();
    const QString literal = ShellQuoting::ansiLiteral(c.text);
    if (!c.literal.isEmpty()) {
        EXPECT_EQ(literal, c.literal);
    }
    for (QChar ch : literal)
        ASSERT_TRUE(ch.unicode() >= 0x20 && ch.unicode() <= 0x7E) << "not typeable on one line";

    for (const char *shell : {"bash", "zsh"}) {
        const QString path = QStandardPaths::findExecutable(shell);
        // Both shells must be installed; a missing one fails the test rather than skipping it.
        ASSERT_FALSE(path.isEmpty()) << shell;
        EXPECT_EQ(runShell(path, "printf %s " + literal), c.text.toUtf8()) << shell;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ShellQuotingLiteral, testing::ValuesIn(quotingCases()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
