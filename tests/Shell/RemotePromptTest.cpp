/*
 * Tests `RemotePromptDetector` on the byte stream from a shell. `append` keeps the last 512 bytes.
 * `evaluate` judges the last visible line as a prompt, a question or other. `asksSecret` tells
 * whether that line asks for a password-like answer. `plainText` strips terminal escapes and
 * controls before judging, and the static `launchesRemoteShell` tells whether a typed line opens
 * an interactive remote shell.
 */
#include "Shell/RemotePromptDetector.h"

#include <gtest/gtest.h>

using namespace ovix;
using Verdict = RemotePromptDetector::Verdict;

namespace {

struct JudgeCase {
    const char *name;
    QByteArray output;
    Verdict verdict;
    bool asksSecret;
};

std::vector<JudgeCase> judgeCases()
{
    // 202 characters ending in "$". The tooLong case expects this to be judged as other despite
    // the terminator.
    const QByteArray longLine = QByteArray(201, 'x') + "$";
    return {
        {"nothing", "", Verdict::other, false},
        {"endsWithLineFeed", "user@host:~$ ls\r\n", Verdict::other, false},
        {"userPrompt", "Last login: today\r\nuser@host:~$ ", Verdict::prompt, false},
        {"rootPrompt", "root@box:/# ", Verdict::prompt, false},
        {"progressPercent", "copying 100%", Verdict::prompt, false},
        {"carriageReturnOverwrites", "50%\rdone.\r", Verdict::other, false},
        {"password", "user@host's Password: ", Verdict::question, true},
        {"senhaIsSecretOnly", "Senha: ", Verdict::other, true},
        {"passphrase", "Enter passphrase for key '/k': ", Verdict::question, true},
        {"verificationCodeArrow", "Verification code>", Verdict::question, false},
        {"tokenQuestion", "Token?", Verdict::question, false},
        {"codeAloneIsNotSecret", "code:", Verdict::question, false},
        {"enterAnything", "Enter your name ", Verdict::question, false},
        {"hostKey", "Are you sure you want to continue connecting (yes/no/[fingerprint])? ", Verdict::question, false},
        {"yesNoShort", "Overwrite? [Y/n] ", Verdict::question, false},
        {"arrowHome", "➜  ~", Verdict::prompt, false},
        {"chevronGitDirty", "❯ ~/src git:(main) ✗ ", Verdict::prompt, false},
        {"glyphOutputLine", "» build finished", Verdict::other, false},
        {"glyphAloneUsesTerminator", "❯", Verdict::prompt, false},
        {"powerline", "~/src \xee\x82\xb0 ", Verdict::prompt, false},
        {"tooLong", longLine, Verdict::other, false},
        {"colouredPrompt", "\x1b[1;32muser@host\x1b[0m:\x1b[34m~\x1b[0m\x1b]7;file://host/\x07\x1b]133;B\x1b\\$ ",
         Verdict::prompt, false},
        {"titleHidesNothing", "\x1b]0;Password:\x07user@host:~$ ", Verdict::prompt, false},
        {"unfinishedOscDropsRest", "user@host:~$ \x1b]0;unfinished title $", Verdict::prompt, false},
        {"charsetDesignation", "\x1b(Buser@host:~$", Verdict::prompt, false},
        {"escapeAtEnd", "user@host:~$\x1b", Verdict::prompt, false},
        {"intermediateAtEnd", "user@host:~$\x1b(", Verdict::prompt, false},
        {"unfinishedCsi", "user@host:~$\x1b[1;3", Verdict::prompt, false},
        {"invalidUtf8", "host\xff$", Verdict::prompt, false},
        {"controlsDropped", "Password\x08\x7f:\x07", Verdict::question, true},
    };
}

// Lets gtest print a case by its name rather than raw bytes.
void PrintTo(const JudgeCase &c, std::ostream *os)
{
    *os << c.name;
}

class RemotePromptJudge : public testing::TestWithParam<JudgeCase> {};

TEST_P(RemotePromptJudge, JudgesTheVisibleLastLine)
{
    const auto &c = GetParam();
    RemotePromptDetector detector;
    detector.append(c.output);
    EXPECT_EQ(detector.evaluate(), c.verdict);
    EXPECT_EQ(detector.asksSecret(), c.asksSecret);
}

INSTANTIATE_TEST_SUITE_P(Table, RemotePromptJudge, testing::ValuesIn(judgeCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RemotePromptDetector, KeepsTheLast512Bytes)
{
    QByteArray all;
    for (int i = 0; i < 600; ++i)
        all += char('a' + i % 26);
    struct {
        std::vector<qsizetype> pieces;
    } cases[] = {{{300, 300}}, {{600}}, {{511, 1, 88}}, {{1, 599}}};
    for (const auto &c : cases) {
        RemotePromptDetector detector;
        qsizetype at = 0;
        for (qsizetype size : c.pieces) {
            detector.append(QByteArrayView(all).sliced(at, size));
            at += size;
        }
        EXPECT_EQ(detector.tail(), all.right(512));
    }
}

struct PlainCase {
    const char *name;
    QByteArray bytes;
    QString text;
};

TEST(RemotePromptDetector, PlainTextDropsEscapesAndControls)
{
    // String sequences end only at ESC backslash, so an ESC x inside them is swallowed. Charset
    // and ESC # forms drop their extra byte. Tab, other controls and DEL are removed, while CR and
    // LF stay. Invalid UTF-8 becomes U+FFFD.
    const PlainCase cases[] = {
        {"csi", "a\x1b[1;31mb\x1b[0mc", "abc"},
        {"oscBel", "a\x1b]0;t\x07" "b", "ab"},
        {"oscSt", "a\x1b]8;;u\x1b\\b", "ab"},
        {"escInsideStringDoesNotEnd", "a\x1bPq\x1bxq\x1b\\b", "ab"},
        {"unfinishedString", "a\x1b_apc", "a"},
        {"unfinishedCsi", "a\x1b[12", "a"},
        {"charset", "a\x1b(0b\x1b#8c", "abc"},
        {"intermediateRunAtEnd", "a\x1b( ", "a"},
        {"twoByteEscape", "a\x1b=b\x1b" "7c", "abc"},
        {"keepsLineBreaks", "a\tb\r\nc\x01\x7f", "ab\r\nc"},
        {"invalidUtf8", "a\xc3(", QStringLiteral("a\uFFFD(")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RemotePromptDetector::plainText(c.bytes), c.text) << c.name;
}

struct LaunchCase {
    const char *line;
    bool launches;
};

TEST(RemotePromptDetector, LaunchesRemoteShell)
{
    // This check is looser than `RemoteSSHCommand::parse`: it accepts sudo, mosh, et and absolute
    // paths. It still refuses relative paths, -N, -f, -O, -W, and any word after the destination.
    // Options that take a value consume the next word, so "ssh -l user" has no destination.
    const LaunchCase cases[] = {
        {"ssh host", true},
        {"sudo ssh -p 2222 host", true},
        {"/usr/bin/ssh -i key host", true},
        {"ssh-clip box", true},
        {"mosh box", true},
        {"et box", true},
        {"  ssh\thost  ", true},
        {"ssh -p2222 host", true},
        {"ssh -vA host", true},
        {"ssh -- host", true},
        {"ssh - ", true}, // a lone "-" is a destination word
        {"ssh host uptime", false},
        {"ssh -N host", false},
        {"ssh -fNT host", false},
        {"ssh -O exit host", false},
        {"ssh -W h:22 jump", false},
        {"ssh", false},
        {"sudo", false},
        {"", false},
        {"./ssh host", false},
        {"bin/ssh host", false},
        {"sshd host", false},
        {"ssh -- host ls", false},
        {"ssh host -- ls", false},
        {"ssh -p", false},
        {"ssh -l user", false}, // "user" is the value, no destination left
    };
    for (const auto &c : cases)
        EXPECT_EQ(RemotePromptDetector::launchesRemoteShell(QString::fromUtf8(c.line)), c.launches) << c.line;
}

} // namespace
