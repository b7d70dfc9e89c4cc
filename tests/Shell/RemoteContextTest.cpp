/*
 * Checks two pieces that follow an ssh session typed at a local prompt. `RemoteSSHCommand::parse`
 * turns a typed line into a destination, a filtered option list, the stored line and the program,
 * or rejects it. `RemoteContextTracker` holds the parsed `launch`, the directory it was typed in,
 * and a `context` that `prompt` calls build, move or clear. `sshReplay` and `remoteContext` then
 * read that state for a given `SessionTarget`. The tests set the public fields directly and drive
 * the tracker only through `prompt`.
 */
#include "Shell/RemoteContext.h"

#include <gtest/gtest.h>

using namespace ovix;

namespace {

// A null `expected` means the line must be rejected.
struct ParseCase {
    const char *line;
    std::optional<RemoteSSHCommand> expected;
};

// Fields follow the aggregate order: destination, options, command, program. The program defaults
// to "ssh" because most cases type plain ssh.
RemoteSSHCommand command(QString destination, QStringList options, QString line, QString program = "ssh")
{
    return RemoteSSHCommand{destination, options, line, program};
}

TEST(RemoteSSHCommand, ParseKeepsOnlySafeOptions)
{
    // Options survive only in checked forms. `-p` needs a plain number, so "abc" and "-22" are
    // dropped. `-i` drops a path containing ";". `-o` keeps only some keys, in key=value form
    // without "$(". Bundled flags are split, so "-4p 22" gives -4, -p, 22, while -v and -A vanish.
    // The stored line loses line breaks at both ends and trailing spaces, but keeps leading
    // spaces. The rejected group covers wrappers, other tools, remote commands, -N, quoted or "$"
    // destinations, invisible characters, a destination starting with "-", and a missing
    // destination.
    const ParseCase cases[] = {
        {"ssh -p 2222 -i ~/.ssh/id host", command("host", {"-p", "2222", "-i", "~/.ssh/id"}, "ssh -p 2222 -i ~/.ssh/id host")},
        {"ssh -p2222 host", command("host", {"-p", "2222"}, "ssh -p2222 host")},
        {"ssh -4 -v -A host", command("host", {"-4"}, "ssh -4 -v -A host")},
        {"ssh -v6 host", command("host", {"-6"}, "ssh -v6 host")},
        {"ssh -L 8080:localhost:80 host", command("host", {}, "ssh -L 8080:localhost:80 host")},
        {"ssh -o Port=22 -o ProxyCommand=x host", command("host", {"-o", "Port=22"}, "ssh -o Port=22 -o ProxyCommand=x host")},
        {"ssh -oUSER=me -o identitiesonly=yes host",
         command("host", {"-o", "USER=me", "-o", "identitiesonly=yes"}, "ssh -oUSER=me -o identitiesonly=yes host")},
        {"ssh -o Port host", command("host", {}, "ssh -o Port host")},
        {"ssh -o Port=$(id) host", command("host", {}, "ssh -o Port=$(id) host")},
        {"ssh -p abc host", command("host", {}, "ssh -p abc host")},
        {"ssh -p -22 host", command("host", {}, "ssh -p -22 host")},
        {"ssh -i ~/k;id host", command("host", {}, "ssh -i ~/k;id host")},
        {"ssh -4p 22 host", command("host", {"-4", "-p", "22"}, "ssh -4p 22 host")},
        {"ssh -J jump -l me -F cfg user@box", command("user@box", {"-J", "jump", "-l", "me", "-F", "cfg"},
                                                      "ssh -J jump -l me -F cfg user@box")},
        {"ssh -- host", command("host", {}, "ssh -- host")},
        {"/usr/bin/ssh host", command("host", {}, "/usr/bin/ssh host", "/usr/bin/ssh")},
        {"ssh-clip box", command("box", {}, "ssh-clip box", "ssh-clip")},
        {"\n\r\nssh host  \n", command("host", {}, "ssh host")},
        {"  ssh host", command("host", {}, "  ssh host")},

        {"sudo ssh host", std::nullopt},
        {"mosh host", std::nullopt},
        {"et host", std::nullopt},
        {"ssh host ls", std::nullopt},
        {"ssh -N host", std::nullopt},
        {"ssh 'host'", std::nullopt},
        {"ssh ho$t", std::nullopt},
        {"ssh ho\u200bst", std::nullopt}, // a format character would hide in a replay
        {"ssh -- -x", std::nullopt},
        {"ssh", std::nullopt},
        {"ssh -p 22", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto parsed = RemoteSSHCommand::parse(QString::fromUtf8(c.line));
        // `ASSERT_EQ` ends the test on a mismatch, so `c.expected` is dereferenced below only when
        // both sides hold a value.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.line;
        if (parsed) {
            EXPECT_EQ(parsed->destination, c.expected->destination) << c.line;
            EXPECT_EQ(parsed->options, c.expected->options) << c.line;
            EXPECT_EQ(parsed->command, c.expected->command) << c.line;
            EXPECT_EQ(parsed->program, c.expected->program) << c.line;
        }
    }
}

// One typed ssh session from the local prompt and back.
TEST(RemoteContextTracker, FollowsATypedSSHSession)
{
    RemoteContextTracker tracker;
    // The replay checks below rely on this being the last typed line before the remote prompt.
    tracker.launch = RemoteSSHCommand::parse(u"ssh -p 2222 box");
    tracker.launchDirectory = "/home/me/work";
    ASSERT_TRUE(tracker.launch);

    // Before any remote prompt: a replay without a directory.
    EXPECT_EQ(tracker.sshReplay(SessionTarget::local), (SSHReplay{"ssh -p 2222 box", std::nullopt}));
    EXPECT_FALSE(tracker.remoteContext(SessionTarget::local));

    // The first remote prompt after a launch builds the context. Destination and options come from
    // the launch, host and cwd from the prompt, `isNested` is false, and the launch directory is
    // copied in.
    tracker.prompt(PromptOrigin::remoteShell, "box.lan", "/home/me");
    const RemoteContext first{"box", {"-p", "2222"}, "box.lan", "/home/me", false, "/home/me/work"};
    EXPECT_EQ(tracker.remoteContext(SessionTarget::local), first);
    EXPECT_EQ(tracker.sshReplay(SessionTarget::local), (SSHReplay{"ssh -p 2222 box", "/home/me"}));

    // A shell opened further on: nested, and the directory stays.
    tracker.prompt(PromptOrigin::remoteShell, "inner", "/srv");
    EXPECT_TRUE(tracker.context->isNested);
    EXPECT_EQ(tracker.context->cwd, "/home/me");

    // Going back to the first host name clears `isNested` and takes the new cwd again.
    tracker.prompt(PromptOrigin::remoteShell, "box.lan", "/var/log");
    EXPECT_FALSE(tracker.context->isNested);
    EXPECT_EQ(tracker.context->cwd, "/var/log");

    // A command that does not qualify drops the launch, not the context.
    tracker.launch = RemoteSSHCommand::parse(u"ls");
    EXPECT_TRUE(tracker.context);
    EXPECT_FALSE(tracker.sshReplay(SessionTarget::local));

    tracker.prompt(PromptOrigin::localShell, "local", "/home/me");
    // A local prompt resets every field, so the tracker equals a default-constructed one.
    EXPECT_EQ(tracker, RemoteContextTracker{});
}

TEST(RemoteContextTracker, PromptEdgeCases)
{
    RemoteContextTracker empty;
    // Without a launch, a remote prompt is ignored entirely.
    empty.prompt(PromptOrigin::remoteShell, "box", "/");
    EXPECT_EQ(empty, RemoteContextTracker{}) << "a remote prompt without a launch changes nothing";

    RemoteContextTracker nested;
    // The context is already nested here, and the local prompt still clears both it and the
    // launch.
    nested.context = RemoteContext{"box", {}, "box", "/", true, {}};
    nested.launch = RemoteSSHCommand::parse(u"ssh box");
    nested.prompt(PromptOrigin::localShell, "local", "/tmp");
    EXPECT_EQ(nested, RemoteContextTracker{}) << "a local prompt clears a nested context";
}

struct ReplayCase {
    const char *name;
    QString typed;
    QString cwd;
    SessionTarget target;
    std::optional<SSHReplay> expected;
};

TEST(RemoteContextTracker, ReplayRetypesOnlyCheckedWords)
{
    // Only an absolute cwd is replayed: "~" and "src" give no directory, while "/a b" keeps its
    // space. The sshProfile target gets neither a replay nor a context. Lines with a line
    // separator or an unsafe program path still parse, since `ASSERT_TRUE` below requires it, but
    // they give no replay. The replay rebuilds the line from the kept options, so "-p 22" survives
    // while ProxyCommand, -L, -A and LocalCommand are gone.
    const ReplayCase cases[] = {
        {"tildeDirectory", "ssh box", "~", SessionTarget::local, SSHReplay{"ssh box", std::nullopt}},
        {"relativeDirectory", "ssh box", "src", SessionTarget::local, SSHReplay{"ssh box", std::nullopt}},
        {"absoluteDirectory", "ssh box", "/a b", SessionTarget::local, SSHReplay{"ssh box", "/a b"}},
        {"sshProfile", "ssh box", "/", SessionTarget::sshProfile, std::nullopt},
        {"lineSeparator", QStringLiteral("ssh\u2028box"), "/", SessionTarget::local, std::nullopt},
        // What the parse left out is not run again in the new tab.
        {"droppedOptions", "ssh -o ProxyCommand=/tmp/x -L 8080:h:80 -A -p 22 box", "/", SessionTarget::local,
         SSHReplay{"ssh -p 22 box", "/"}},
        {"substitutionInDroppedValue", "ssh -oLocalCommand=$(touch${IFS}x) box", "/", SessionTarget::local,
         SSHReplay{"ssh box", "/"}},
        {"unsafeProgramPath", "/tmp/$x/ssh box", "/", SessionTarget::local, std::nullopt},
        {"absoluteProgram", "/usr/bin/ssh -i ~/k box", "/", SessionTarget::local,
         SSHReplay{"/usr/bin/ssh -i ~/k box", "/"}},
    };
    for (const auto &c : cases) {
        RemoteContextTracker tracker;
        tracker.launch = RemoteSSHCommand::parse(c.typed);
        ASSERT_TRUE(tracker.launch) << c.name;
        tracker.prompt(PromptOrigin::remoteShell, "box", c.cwd);
        EXPECT_EQ(tracker.sshReplay(c.target), c.expected) << c.name;
        // A context is reported only for the local target, whatever the replay decided.
        EXPECT_EQ(tracker.remoteContext(c.target).has_value(), c.target == SessionTarget::local) << c.name;
    }
}

} // namespace
