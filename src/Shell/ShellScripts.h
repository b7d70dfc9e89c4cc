#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ovix {

// Whether a script runs in the tab's own shell or in one on another machine.
enum class ShellLocation { Local, Remote };

// The shell a script is written for.
enum class ScriptShell { Bash, Zsh };

namespace ShellIntegration {

// The first lines of every integration script: the nonce, the host, and the
// report helpers, whose encoder and capture use only `shell`'s builtins. No
// line feed after the last line.
QString preamble(const QString &nonce, ShellLocation location, ScriptShell shell = ScriptShell::Bash);

// The line that names the session folder's private scratch file, through
// which a local shell reads builtins' output without a subshell. Put before
// the script; a shell without it makes a subshell for that.
QString scratchLine(const QString &sessionFolder);

// The whole zsh integration script: preamble, hook text, line feeds.
QString zshScript(const QString &nonce, ShellLocation location);

// The bytes that type `command` into an integrated shell and run it: bash
// gets readline's quoted insert before every byte it would act on; zsh (and
// anything else) gets one bracketed paste. Both start with the private keys
// that empty the line editor first and end with a carriage return.
QByteArray submissionPacket(const QString &command, const QString &shell);

// The one line typed into a shell on another machine to integrate it: the
// shell evaluates the script of its own kind (each travels as one $'...'
// literal, so the line holds no control character) and then enters
// `directory` when one is given. Any other shell prints a sentence.
QString remoteActivation(const QString &nonce, const std::optional<QString> &directory);

// Typed into a shell on another machine just before its activation line:
// turns echo off, prints the prelude's ready mark, reads that line and
// evaluates it only in bash or zsh. It starts with a blank so shells that
// skip such lines keep it out of history.
inline constexpr const char *kActivationPrelude =
    R"ovix( trap 'stty echo icanon 2>/dev/null; trap - INT; [ -z "${ZSH_VERSION-}" ] || return 130' INT; )ovix"
    R"ovix(stty -echo -icanon 2>/dev/null; printf '\033]777;ovix-prelude;ready\007'; IFS= read -r __ovix_l; stty echo icanon 2>/dev/null; trap - INT; )ovix"
    R"ovix(case "${BASH_VERSION-}${ZSH_VERSION-}" in "") printf '%s\n' 'OVIX: integracao disponivel apenas em bash e zsh.';; )ovix"
    R"ovix(*) eval "$__ovix_l";; esac; unset __ovix_l)ovix";

// `text` between apostrophes for POSIX shells (each apostrophe as '\'').
QString singleQuoted(const QString &text);

} // namespace ShellIntegration

namespace BashIntegration {

// The line a bash without the hook library prints instead of integrating.
inline constexpr const char *kUnavailableLine =
    "printf '%s\\n' 'OVIX: integração Bash indisponível; use o terminal direto.'\n";

// The whole bash integration script, with the shipped hook library.
QString script(const QString &nonce, ShellLocation location);
// The same with `hookLibrary` in place of the shipped one; none behaves as a
// missing resource.
QString script(const QString &nonce, ShellLocation location, const std::optional<QString> &hookLibrary);

// The UTF-8 bytes of `command`, each byte outside 0x20...0x7E preceded by
// the private key sequence bound to quoted-insert.
QByteArray submissionLine(const QString &command);

} // namespace BashIntegration

namespace ShellResources {

// The text of a compiled-in shell resource (":/Shell/<name>"), or none when
// it is missing or not UTF-8.
std::optional<QString> text(const QString &name);

} // namespace ShellResources

} // namespace ovix
