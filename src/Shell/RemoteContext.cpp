/*
 * Reduces a typed ssh command line to a shell-safe form and follows the tab through that session.
 * parse checks that the line opens an interactive shell, walks the option words keeping only
 * allow-listed options whose values pass isSafe, and takes the first non-option word as the
 * destination. RemoteContextTracker holds the latest parse as `launch`; the first remote prompt
 * after it creates the context, later prompts update the remote directory or mark nesting, and a
 * local prompt clears all three members. sshReplay rebuilds a command from the kept words only.
 */
#include "Shell/RemoteContext.h"

#include "Shell/RemotePromptDetector.h"
#include "Shell/ShellText.h"


namespace ovix {

namespace {

// ssh option letters that take a value; any other letter in a cluster is skipped without consuming
// a word.
constexpr QStringView kValued = u"BbcDEeFIiJLlmOoPpQRSWw";
// The valued letters whose value is kept as is once it passes isSafe; -o goes through safeOption,
// and every other valued option is dropped along with its value.
constexpr QStringView kKept = u"pliJF";
// Any of these characters disqualifies a word.
constexpr QStringView kShellSyntax = u"\"'`$;&|<>()\\*?{}!#";

bool isLineBreak(char32_t c)
{
    // LF, VT, FF and CR, then NEL and the Unicode line and paragraph separators.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Free of anything a shell would read as syntax, and of blanks, line
// breaks, control and format characters (a hidden U+202E included).
bool isSafe(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // Pairs are combined so the checks below see the real code point; a lone or reversed
        // surrogate fails outright.
        if (QChar::isSurrogate(c)) {
            if (!QChar::isHighSurrogate(c) || i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return false; // unpaired
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        // Every syntax character is ASCII, so only code points below 0x10000 need the lookup.
        if (c < 0x10000 && kShellSyntax.contains(QChar(char16_t(c))))
            return false;
        if (QChar::isSpace(c) || isLineBreak(c))
            return false;
        const auto category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return false;
    }
    return true;
}

// Accepts an -o value such as "Port=2222" only when its key, compared without case, is on the list
// and the whole value is safe; "ProxyCommand=x" or a bare "Port" give none.
std::optional<QString> safeOption(QStringView option)
{
    static const QStringList kSafeKeys{QStringLiteral("port"), QStringLiteral("user"), QStringLiteral("identityfile"),
                                       QStringLiteral("proxyjump"), QStringLiteral("hostname"),
                                       QStringLiteral("identitiesonly")};
    const qsizetype equals = option.indexOf(u'=');
    if (option.isEmpty() || equals < 0 || !isSafe(option))
        return std::nullopt;
    if (!kSafeKeys.contains(option.first(equals).toString().toLower()))
        return std::nullopt;
    return option.toString();
}

// The stored form of the command: leading line breaks dropped, trailing blanks trimmed.
QString trimmedLine(QStringView line)
{
    qsizetype start = 0;
    while (start < line.size() && isLineBreak(line[start].unicode()))
        ++start;
    return shelltext::trimmedEnd(line.sliced(start)).toString();
}

bool containsLineBreak(QStringView text)
{
    for (QChar c : text) {
        if (isLineBreak(c.unicode()))
            return true;
    }
    return false;
}

} // namespace

std::optional<RemoteSSHCommand> RemoteSSHCommand::parse(QStringView line)
{
    if (!RemotePromptDetector::launchesRemoteShell(line))
        return std::nullopt;
    const QList<QStringView> words = shelltext::whitespaceWords(line);
    // launchesRemoteShell skips a leading sudo and may accept the line, but such a line is refused
    // here.
    if (words.size() < 2 || words.front() == u"sudo")
        return std::nullopt;
    const QStringView first = words.front();
    const QStringView name = first.sliced(first.lastIndexOf(u'/') + 1);
    // mosh and et pass launchesRemoteShell but are not ssh, so they give none here.
    if (name != u"ssh" && name != u"ssh-clip")
        return std::nullopt;

    QStringList options;
    std::optional<QStringView> candidate;
    // Each word is "--" (the next word is the destination), a non-option word (the destination),
    // or an option cluster such as "-4p22" read letter by letter.
    for (qsizetype i = 1; i < words.size() && !candidate; ++i) {
        const QStringView word = words[i];
        if (word == u"--") {
            if (i + 1 >= words.size())
                return std::nullopt;
            candidate = words[i + 1];
            break;
        }
        if (!word.startsWith(u'-') || word == u"-") {
            candidate = word;
            break;
        }
        // -4 and -6 are kept and the scan goes on; the first valued letter takes the rest of the
        // word, or the next word when nothing follows, and ends the cluster. "-p 2222" keeps "-p"
        // and "2222"; "-pabc" is dropped because -p needs digits.
        for (qsizetype k = 1; k < word.size(); ++k) {
            const QChar letter = word[k];
            if (letter == u'4' || letter == u'6') {
                options.append(QStringLiteral("-") + letter);
                continue;
            }
            if (!kValued.contains(letter))
                continue;
            QStringView value = word.sliced(k + 1);
            // The next word is consumed even when the option is then dropped, so a dropped
            // option's value is never taken for the destination.
            if (value.isEmpty() && i + 1 < words.size())
                value = words[++i];
            if (kKept.contains(letter)) {
                if (!value.isEmpty() && isSafe(value) && (letter != u'p' || shelltext::isAsciiDigits(value)))
                    options << QStringLiteral("-") + letter << value.toString();
            } else if (letter == u'o') {
                if (auto option = safeOption(value))
                    options << QStringLiteral("-o") << *option;
            }
            break;
        }
    }
    if (!candidate || candidate->isEmpty() || candidate->startsWith(u'-') || !isSafe(*candidate))
        return std::nullopt;
    return RemoteSSHCommand{candidate->toString(), options, trimmedLine(line), first.toString()};
}

void RemoteContextTracker::prompt(PromptOrigin origin, const QString &host, const QString &directory)
{
    if (origin == PromptOrigin::localShell) {
        // The ssh session has ended: the tab is local again.
        context.reset();
        launch.reset();
        launchDirectory.clear();
    } else if (context) {
        // A prompt from another host marks nesting but keeps `cwd`, which stays the last directory
        // seen on the original host.
        if (host == context->host) {
            context->cwd = directory;
            context->isNested = false;
        } else {
            context->isNested = true;
        }
    } else if (launch) {
        // Only the first remote prompt after a parsed launch creates the context, taking the host
        // the remote shell reported and the folder the launch ran in; with no launch a remote
        // prompt changes nothing.
        context = RemoteContext{launch->destination, launch->options, host, directory, false, launchDirectory};
    }
}

std::optional<RemoteContext> RemoteContextTracker::remoteContext(SessionTarget target) const
{
    // An SSH-profile tab reports none even when a context has been tracked.
    if (target == SessionTarget::sshProfile)
        return std::nullopt;
    return context;
}

std::optional<SSHReplay> RemoteContextTracker::sshReplay(SessionTarget target) const
{
    // The replay is typed into a shell, so a launch whose line held a break is not replayed.
    if (target == SessionTarget::sshProfile || !launch || containsLineBreak(launch->command))
        return std::nullopt;
    // The replay is typed into a fresh shell without the user reading it, so
    // it is rebuilt from the checked words only: nothing the parse left out
    // (forwardings, ProxyCommand, LocalCommand, command substitutions in
    // dropped option values) is run a second time.
    if (!isSafe(launch->program))
        return std::nullopt;
    QStringList words{launch->program};
    words << launch->options << launch->destination;
    SSHReplay replay{words.join(u' '), std::nullopt};
    // The remote directory is offered only when absolute: a `cwd` of "~/src" gives a replay
    // without one.
    if (context && context->cwd.startsWith(u'/'))
        replay.remoteDirectory = context->cwd;
    return replay;
}

} // namespace ovix
