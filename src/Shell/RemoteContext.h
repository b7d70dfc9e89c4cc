#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace ovix {

// The remote host a local tab is on after the user typed `ssh` at its prompt
// and the remote shell was integrated.
struct RemoteContext {
    QString alias;       // the destination as typed: an alias or user@host
    QStringList options; // the safe options of the typed command, as arguments
    QString host;        // what the remote shell reported at its first prompt
    QString cwd;         // the remote directory as of the last prompt on `host`
    bool isNested = false; // the latest prompt came from a shell opened further on
    // The local folder the typed ssh ran in: the relative paths among its
    // options (-F, -i) are read from there.
    QString localDirectory;

    friend bool operator==(const RemoteContext &, const RemoteContext &) = default;
};

// A typed command line that opens an interactive ssh session, reduced to what
// may be used again without the user's eyes on it: the destination and the
// allow-listed options (port, login, identity file, jump host, configuration
// file, -4/-6, and -o with Port, User, IdentityFile, ProxyJump, HostName or
// IdentitiesOnly). Every kept word is free of shell syntax.
struct RemoteSSHCommand {
    QString destination;
    QStringList options;
    QString command; // the line as typed, without leading line breaks and trailing blanks
    QString program; // the first word as typed ("ssh", "/usr/bin/ssh", "ssh-clip")

    // None when the line does not open an interactive remote shell, starts
    // with "sudo", runs mosh or et, or has a missing, option-like or unsafe
    // destination. Options that are not kept are left out, never fatal.
    static std::optional<RemoteSSHCommand> parse(QStringView line);

    friend bool operator==(const RemoteSSHCommand &, const RemoteSSHCommand &) = default;
};

// What a duplicated tab types to get back to the same place.
struct SSHReplay {
    QString command;
    std::optional<QString> remoteDirectory; // absolute, or none

    friend bool operator==(const SSHReplay &, const SSHReplay &) = default;
};

enum class PromptOrigin { localShell, remoteShell };

// Whether the session's own profile connects through SSH; such a tab never
// has a remote context or a replay.
enum class SessionTarget { local, sshProfile };

// Follows a local tab into a typed ssh session and out again. The session
// keeps one, replaces `launch` with the parse of every command its local
// shell begins, and calls `prompt` at every accepted prompt.
struct RemoteContextTracker {
    std::optional<RemoteContext> context;
    std::optional<RemoteSSHCommand> launch;
    QString launchDirectory; // where the local shell ran `launch`

    void prompt(PromptOrigin origin, const QString &host, const QString &directory);

    // The session's computed members.
    std::optional<RemoteContext> remoteContext(SessionTarget target) const;
    std::optional<SSHReplay> sshReplay(SessionTarget target) const;

    friend bool operator==(const RemoteContextTracker &, const RemoteContextTracker &) = default;
};

} // namespace ovix
