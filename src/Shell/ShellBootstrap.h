#pragma once

#include "Shell/ShellLaunchPlan.h"

#include <QString>

// The start-up files that make an integrated shell load its integration
// script on top of the user's own start-up files.
namespace ovix::ShellBootstrap {

// ". '<path>'": the line that loads the integration script.
QString sourceLine(const QString &scriptPath);

// One of zsh's ".zshenv", ".zprofile" or ".zshrc" for the session folder:
// it runs the user's file of the same name from the user's folder, and the
// last one loads the integration script.
QString zshStartupFile(const QString &name, const QString &sourceLine);

// The file bash reads through ENV when started in POSIX mode: it leaves POSIX
// mode, restores what the launch changed, and reads the login files itself.
QString bashLogin(const Environment &inherited, const QString &sourceLine);

} // namespace ovix::ShellBootstrap
