/*
 * Builds the text of shell startup files that run the user's own startup files and then dot-source
 * the integration script. The zsh files swap ZDOTDIR between the bootstrap folder and the user's
 * folder, and the bash script stands in for a login start. Every result ends with a newline.
 */
#include "Shell/ShellBootstrap.h"

#include "Shell/ShellScripts.h"

#include <QStringList>

namespace ovix {

QString ShellBootstrap::sourceLine(const QString &scriptPath)
{
    return QStringLiteral(". ") + ShellIntegration::singleQuoted(scriptPath);
}

QString ShellBootstrap::zshStartupFile(const QString &name, const QString &sourceLine)
{
    // ZDOTDIR is set to the user's value before the user's file is sourced, so that file sees its
    // own folder.
    QStringList lines{QStringLiteral("ZDOTDIR=$OVIX_USER_ZDOTDIR"),
                      QStringLiteral("[[ ! -r \"$ZDOTDIR/%1\" ]] || source \"$ZDOTDIR/%1\"").arg(name)};
    // Only .zshrc sources the script and drops the bootstrap variables. Other files record
    // ZDOTDIR, which the user's file may have changed and which defaults to HOME, then point it
    // back at the bootstrap folder.
    if (name == QLatin1String(".zshrc")) {
        lines << QStringLiteral("unset OVIX_USER_ZDOTDIR OVIX_BOOTSTRAP_DIR") << sourceLine;
    } else {
        lines << QStringLiteral("OVIX_USER_ZDOTDIR=${ZDOTDIR:-$HOME}") << QStringLiteral("ZDOTDIR=$OVIX_BOOTSTRAP_DIR");
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString ShellBootstrap::bashLogin(const Environment &inherited, const QString &sourceLine)
{
    QStringList lines{QStringLiteral("builtin set +o posix")};
    // BASHOPTS is split on colons. For example, "checkwinsize:inherit_errexit" leaves the option
    // on, and any other value turns it off.
    if (!inherited.value(QStringLiteral("BASHOPTS")).split(QLatin1Char(':')).contains(QStringLiteral("inherit_errexit")))
        lines << QStringLiteral("builtin shopt -u inherit_errexit 2>/dev/null");
    if (inherited.contains(QStringLiteral("ENV")))
        lines << QStringLiteral("export ENV=") + ShellIntegration::singleQuoted(inherited.value(QStringLiteral("ENV")));
    else
        lines << QStringLiteral("unset ENV");
    lines << QStringLiteral("unset OVIX_BASH_BOOTSTRAP");
    if (!inherited.contains(QStringLiteral("HISTFILE")))
        lines << QStringLiteral("HISTFILE=$HOME/.bash_history") << QStringLiteral("export -n HISTFILE");
    if (!inherited.contains(QStringLiteral("MAILCHECK")))
        lines << QStringLiteral("MAILCHECK=60");
    // Runs /etc/profile, then only the first readable of the three personal files, and the
    // integration script last.
    lines << QStringLiteral("if [ -r /etc/profile ]; then . /etc/profile; fi")
          << QStringLiteral("if [ -r \"$HOME/.bash_profile\" ]; then . \"$HOME/.bash_profile\"")
          << QStringLiteral("elif [ -r \"$HOME/.bash_login\" ]; then . \"$HOME/.bash_login\"")
          << QStringLiteral("elif [ -r \"$HOME/.profile\" ]; then . \"$HOME/.profile\"; fi")
          << sourceLine;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace ovix
