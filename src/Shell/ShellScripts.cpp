#include "Shell/ShellScripts.h"

#include "Shell/ShellQuoting.h"

#include <QFile>
#include <QStringDecoder>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerShellResources()
{
    Q_INIT_RESOURCE(shell);
}

namespace ovix {

namespace {

constexpr char kPrivatePrefix[] = "\x1b[777;1~";

// Typed ahead of every command, bound by the integration scripts: whatever
// the line editor holds (terminal replies a finished program never read,
// keys typed into the terminal) is left and emptied, in every keymap. The
// first key leaves the searches and prompts that such input can open; in
// bash its C-g does that, since readline's searches read no key bindings.
constexpr char kBashDiscard[] = "\x1b[777;3\x07~\x1b[777;2~";
constexpr char kZshDiscard[] = "\x1b[777;3~\x1b[777;2~";

QString requiredResource(const QString &name)
{
    // The hook texts are part of the program; only the hook library may be
    // missing (it is checked on its own).
    return ShellResources::text(name).value_or(QString());
}

// A shell on another machine has no session folder: once per shell, it makes
// its own scratch file with mktemp (a name no one can guess, mode 0600) and
// removes it when it exits, so its prompts need no subshell either. bash
// runs the removal ahead of any EXIT trap already set; zsh from its exit
// hook, which leaves the user's traps alone. Without mktemp, or where the
// removal cannot be arranged, the shell goes on without a scratch file.
QStringList remoteScratchLines(ScriptShell shell)
{
    QStringList lines{
        QStringLiteral("if [ \"${__ovix_scratch_owned-}\" != 1 ]; then"),
        QStringLiteral("__ovix_scratch=$(command mktemp \"${TMPDIR:-/tmp}/ovix.XXXXXXXXXX\" 2>/dev/null) || __ovix_scratch="),
        QStringLiteral("if [ -n \"$__ovix_scratch\" ] && [ -f \"$__ovix_scratch\" ] && [ ! -h \"$__ovix_scratch\" ] && [ -O \"$__ovix_scratch\" ]; then"),
    };
    if (shell == ScriptShell::Zsh) {
        lines << QStringLiteral("__ovix_remove_scratch() { [[ -z \"${__ovix_scratch-}\" ]] || command rm -f -- \"$__ovix_scratch\" 2>/dev/null; }")
              << QStringLiteral("if autoload -Uz add-zsh-hook 2>/dev/null && add-zsh-hook zshexit __ovix_remove_scratch 2>/dev/null; then __ovix_scratch_owned=1; else command rm -f -- \"$__ovix_scratch\"; __ovix_scratch=; fi");
    } else {
        // The trap keeps the status the shell exits with for the user's own
        // trap; `trap -p` quotes that trap for the shell to read back. The
        // prompt chains it again after a command that set a trap of its own.
        lines << QStringLiteral("__ovix_remove_scratch() { local s=$?; [ -z \"${__ovix_scratch-}\" ] || command rm -f -- \"$__ovix_scratch\" 2>/dev/null; return \"$s\"; }")
              << QStringLiteral("__ovix_chain_exit_trap() { __ovix_capture builtin trap -p EXIT || __ovix_captured=; case $__ovix_captured in \"trap -- '__ovix_remove_scratch\"*) return 0 ;; esac; local -a words=(); [ -z \"$__ovix_captured\" ] || eval \"words=($__ovix_captured)\"; builtin trap -- __ovix_remove_scratch$'\\n'\"${words[2]-}\" EXIT; }")
              << QStringLiteral("__ovix_chain_exit_trap")
              << QStringLiteral("__ovix_scratch_owned=1");
    }
    lines << QStringLiteral("else __ovix_scratch=; fi") << QStringLiteral("fi");
    return lines;
}

} // namespace

std::optional<QString> ShellResources::text(const QString &name)
{
    static std::once_flag once;
    std::call_once(once, registerShellResources);
    QFile file(QStringLiteral(":/Shell/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QString ShellIntegration::singleQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString ShellIntegration::preamble(const QString &nonce, ShellLocation location, ScriptShell shell)
{
    const bool remote = location == ShellLocation::Remote;
    QStringList lines;
    lines << QStringLiteral("__ovix_nonce=") + singleQuoted(nonce);
    lines << (remote ? QStringLiteral("__ovix_host=\"${HOSTNAME:-${HOST:-$(command uname -n 2>/dev/null)}}\"")
                     : QStringLiteral("__ovix_host=local"));
    lines << (remote ? QStringLiteral("export CLAUDE_CODE_FORCE_SYNC_OUTPUT=\"${CLAUDE_CODE_FORCE_SYNC_OUTPUT-1}\"")
                     : QStringLiteral(":"));
    // The encoder and capture helpers (__ovix_b64 prints its argument in
    // Base64). They travel in every activation line, which a line editor may
    // echo key by key: their comment lines and indentation stay out.
    const QString helpers = requiredResource(shell == ScriptShell::Zsh ? QStringLiteral("zsh-helpers.zsh")
                                                                       : QStringLiteral("bash-helpers.bash"));
    for (const QString &line : helpers.split(QLatin1Char('\n'))) {
        const QString code = line.trimmed();
        if (!code.isEmpty() && !code.startsWith(QLatin1Char('#')))
            lines << code;
    }
    lines << QStringLiteral("__ovix_emit() { printf '\\033]777;OVIX;%s;%s\\007' \"$__ovix_nonce\" \"$1\"; }");
    if (remote)
        lines << remoteScratchLines(shell);
    return lines.join(QLatin1Char('\n'));
}

QString ShellIntegration::scratchLine(const QString &sessionFolder)
{
    return QStringLiteral("__ovix_scratch=") + singleQuoted(sessionFolder + QStringLiteral("/scratch"));
}

QString ShellIntegration::zshScript(const QString &nonce, ShellLocation location)
{
    return preamble(nonce, location, ScriptShell::Zsh) + QLatin1Char('\n') + requiredResource(QStringLiteral("zsh-hooks.zsh"))
        + QLatin1Char('\n');
}

QString BashIntegration::script(const QString &nonce, ShellLocation location)
{
    return script(nonce, location, ShellResources::text(QStringLiteral("bash-preexec.sh")));
}

QString BashIntegration::script(const QString &nonce, ShellLocation location,
                                const std::optional<QString> &hookLibrary)
{
    if (!hookLibrary)
        return QString::fromUtf8(kUnavailableLine);
    return ShellIntegration::preamble(nonce, location, ScriptShell::Bash) + QLatin1Char('\n')
        + requiredResource(QStringLiteral("bash-guard.bash")) + QLatin1Char('\n') + *hookLibrary
        + QLatin1Char('\n') + requiredResource(QStringLiteral("bash-hooks.bash")) + QLatin1Char('\n');
}

QString ShellIntegration::remoteActivation(const QString &nonce, const std::optional<QString> &directory)
{
    const QString change = directory
        ? QStringLiteral("; builtin cd -- ") + ShellQuoting::ansiLiteral(*directory) + QStringLiteral(" 2>/dev/null")
        : QString();
    return QStringLiteral("if [ -n \"${ZSH_VERSION-}\" ]; then eval -- ")
        + ShellQuoting::ansiLiteral(zshScript(nonce, ShellLocation::Remote)) + change
        + QStringLiteral("; elif [ -n \"${BASH_VERSION-}\" ]; then eval -- ")
        + ShellQuoting::ansiLiteral(BashIntegration::script(nonce, ShellLocation::Remote)) + change
        + QStringLiteral("; else printf '%s\\n' 'OVIX: integracao disponivel apenas em bash e zsh.'; fi");
}

QByteArray BashIntegration::submissionLine(const QString &command)
{
    const QByteArray bytes = command.toUtf8();
    QByteArray line;
    line.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x20 || value >= 0x7F)
            line.append(kPrivatePrefix);
        line.append(byte);
    }
    return line;
}

QByteArray ShellIntegration::submissionPacket(const QString &command, const QString &shell)
{
    if (shell == QLatin1String("bash"))
        return kBashDiscard + BashIntegration::submissionLine(command) + '\r';
    return kZshDiscard + QByteArray("\x1b[200~") + command.toUtf8() + QByteArray("\x1b[201~\r");
}

} // namespace ovix
