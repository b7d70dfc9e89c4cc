#include "Shell/ShellScripts.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ovix {
namespace {

// Values the reports carry: every one is loaded into the shell byte for byte
// and encoded by the script's own encoder.
std::vector<QByteArray> encoderCases()
{
    std::vector<QByteArray> cases{
        QByteArray(),
        "a",
        "ab",
        "abc",
        "abcd",
        "ls -l /home/usuário/Área de Trabalho",
        "日本語 🙂 ação",
        "line\nnext\n\n",
        "\t\r\x1b]777;OVIX;x\x07",
        "\xff\xfe\x80\xc3\x28 \xa0\xa1 \xe2\x82",
        "quotes ' \" ` $(touch pwned) ${HOME} \\ % * ? [a] ~",
        "-n",
        "%d %s",
    };
    // Lengths around the pieces the encoders cut values into.
    for (int size : {191, 192, 193, 194, 383, 384, 385, 8192, 8193}) {
        QByteArray value;
        for (int i = 0; i < size; ++i)
            value.append(char(1 + (i * 37) % 255));
        cases.push_back(value);
    }
    // A pasted command of 100 KB, mixed text.
    QByteArray paste;
    while (paste.size() < 100 * 1024)
        paste.append("echo 'ação' | grep -v \xff x$RANDOM;\n");
    cases.push_back(paste);
    return cases;
}

struct Setting {
    const char *label;
    const char *setup; // run before the script is loaded
};

class ShellEncoderTest : public ::testing::TestWithParam<const char *>
{
protected:
    bool isZsh() const { return QByteArray(GetParam()).endsWith("zsh"); }

    // What the shell's encoder gives for each case, one line each.
    QList<QByteArray> encoded(const std::vector<QByteArray> &cases, const char *setup, const QString &function)
    {
        const QString script = ShellIntegration::preamble(QStringLiteral("N"), ShellLocation::Local,
                                                          isZsh() ? ScriptShell::Zsh : ScriptShell::Bash);
        QFile scriptFile(m_dir.filePath(QStringLiteral("preamble")));
        EXPECT_TRUE(scriptFile.open(QIODevice::WriteOnly));
        scriptFile.write(script.toUtf8());
        scriptFile.close();
        for (std::size_t i = 0; i < cases.size(); ++i) {
            QFile file(m_dir.filePath(QStringLiteral("case-%1").arg(i)));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(cases[i]);
        }
        // Loaded as they are: zsh's read keeps bytes only outside multibyte
        // mode, bash's read drops \x01 where mapfile does not.
        const QString load = isZsh()
            ? QStringLiteral("unsetopt multibyte; IFS= read -r -d '' v < \"case-$i\" || :; setopt multibyte")
            : QStringLiteral("mapfile -d '' lines < \"case-$i\"; v=${lines[0]-}");
        const QString command = QString::fromUtf8(setup)
            + QStringLiteral("\n. ./preamble\nn=%1; i=0\nwhile [ \"$i\" -lt \"$n\" ]; do\n"
                             "  v=; %2\n  %3 \"$v\"; printf '\\n'; i=$((i + 1))\ndone\n")
                  .arg(cases.size())
                  .arg(load, function);
        QProcess shell;
        shell.setWorkingDirectory(m_dir.path());
        const QStringList arguments = isZsh() ? QStringList{QStringLiteral("-f"), QStringLiteral("-c"), command}
                                              : QStringList{QStringLiteral("--noprofile"), QStringLiteral("--norc"),
                                                            QStringLiteral("-c"), command};
        shell.start(QString::fromLatin1(GetParam()), arguments);
        EXPECT_TRUE(shell.waitForFinished(120000));
        EXPECT_EQ(shell.readAllStandardError(), QByteArray());
        QList<QByteArray> lines = shell.readAllStandardOutput().split('\n');
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        return lines;
    }

    QTemporaryDir m_dir;
};

// The reports must not change by a byte: whatever the user's settings, the
// builtin encoder gives what "base64 | tr -d '\r\n'" gives.
TEST_P(ShellEncoderTest, encoderMatchesBase64ForEveryValueAndSetting)
{
    const std::vector<QByteArray> cases = encoderCases();
    const Setting settings[] = {
        {"UTF-8 locale", "export LC_ALL=C.UTF-8"},
        {"C locale", "export LC_ALL=C"},
        {"POSIX locale", "export LC_ALL=POSIX"},
        {"set -u and -e", "export LC_ALL=C.UTF-8; set -u; set -e"},
        {"IFS changed", "export LC_ALL=C.UTF-8; IFS='ab0=/'"},
        {"base64 and tr shadowed", "base64() { echo wrong; }; tr() { echo wrong; }"},
        {"no base64 program", "export LC_ALL=C.UTF-8; PATH=/nonexistent"},
    };
    for (const Setting &setting : settings) {
        SCOPED_TRACE(setting.label);
        const QList<QByteArray> lines = encoded(cases, setting.setup, QStringLiteral("__ovix_b64"));
        ASSERT_EQ(lines.size(), qsizetype(cases.size()));
        for (std::size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(lines[qsizetype(i)], cases[i].toBase64()) << "case " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellEncoderTest, ::testing::Values("/usr/bin/zsh", "/usr/bin/bash"),
                         [](const auto &info) { return QByteArray(info.param).endsWith("zsh") ? "zsh" : "bash"; });

} // namespace
} // namespace ovix
