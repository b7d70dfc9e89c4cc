/*
 * Derives the shell's connection status: a ConnectionPhase value moves to a new phase for each
 * ConnectionEvent and renders a status text, with an ended attempt judged by its exit code and by
 * failure phrases found in its recent output. `ConnectionTarget::alias` splits an ssh command line
 * into words and skips options (and their values) to find the destination, and `elapsedLabel`
 * formats how long a connection has waited.
 */
#include "Shell/ConnectionPhase.h"

#include <QStringList>

#include <array>
#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace ovix {

namespace {

// One reason with the lowercase phrases that signal it.
struct FailurePatterns {
    SSHFailureReason reason;
    std::initializer_list<const char16_t *> patterns;
};

// Tried in this order; the first text found decides.
const std::array<FailurePatterns, 6> kFailurePatterns{{
    {SSHFailureReason::hostKeyVerification, {u"host key verification failed", u"remote host identification has changed"}},
    {SSHFailureReason::couldNotResolve, {u"could not resolve", u"name or service not known", u"nodename nor servname"}},
    {SSHFailureReason::connectionRefused, {u"connection refused"}},
    {SSHFailureReason::timedOut, {u"timed out"}},
    {SSHFailureReason::noRoute, {u"no route to host", u"network is unreachable"}},
    {SSHFailureReason::permissionDenied, {u"permission denied"}},
}};

// Lets `std::visit` take a set of lambdas as one visitor.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Deduces the lambda types from an `Overloaded{...}` initialiser.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// The attempt while a connection is being opened, else none.
const ConnectionAttempt *pendingAttempt(const ConnectionPhase::Value &phase)
{
    // Only these two phases carry an attempt in progress.
    if (const auto *connecting = std::get_if<ConnectionPhase::Connecting>(&phase))
        return &connecting->attempt;
    if (const auto *awaiting = std::get_if<ConnectionPhase::AwaitingAnswer>(&phase))
        return &awaiting->attempt;
    return nullptr;
}

ConnectionPhase afterEnd(const ConnectionAttempt &attempt, const ConnectionEvent::Ended &end)
{
    // A failure phrase fails the attempt even when the status is clean.
    const std::optional<SSHFailureReason> reason = detectSSHFailure(end.recentOutput);
    // 130 is the shell's status after ^C: the user stopped it, nothing failed.
    const bool clean = end.code && (*end.code == 0 || *end.code == 130);
    if (reason || !clean)
        return ConnectionPhase::failed({attempt.target, reason, end.code, attempt.command, end.at});
    return ConnectionPhase::idle();
}

bool isOptionWithValue(QChar letter)
{
    // Letters of short options whose value follows, inside the same word or as the next word.
    static const QString kLetters = QStringLiteral("BbcDEeFIiJLlmOoPpQRSWw");
    return kLetters.contains(letter);
}

std::optional<QStringView> destinationWord(const QList<QStringView> &words)
{
    // Starts at 1 to skip the program name.
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QStringView word = words[i];
        // "--" ends the options; the word after it is the destination, or none if it is the last.
        if (word == u"--")
            return i + 1 < words.size() ? std::optional(words[i + 1]) : std::nullopt;
        // The first word that is not an option, or a lone "-", is the destination.
        if (!word.startsWith(u'-') || word == u"-")
            return word;
        // Long options are skipped without consuming a value word.
        if (word.startsWith(u"--"))
            continue;
        // Bundled letters are scanned until the first one that takes a value: "-p 22 host" skips
        // "22", "-p22 host" keeps the value inside the word, "-vp 22 host" also skips "22".
        for (qsizetype k = 1; k < word.size(); ++k) {
            if (!isOptionWithValue(word[k]))
                continue;
            if (k == word.size() - 1)
                ++i; // the value is the next word
            break;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<SSHFailureReason> detectSSHFailure(QStringView output)
{
    // Lowercasing the output lets the lowercase phrases match any case.
    const QString lower = output.toString().toLower();
    for (const FailurePatterns &entry : kFailurePatterns) {
        for (const char16_t *pattern : entry.patterns) {
            // Table order decides: output holding both "timed out" and "permission denied" yields
            // timedOut.
            if (lower.contains(QStringView(pattern)))
                return entry.reason;
        }
    }
    return std::nullopt;
}

QString failureMessage(SSHFailureReason reason, QStringView target)
{
    switch (reason) {
    case SSHFailureReason::hostKeyVerification:
        return QStringLiteral("Chave do servidor não confere · %1").arg(target);
    case SSHFailureReason::couldNotResolve:
        return QStringLiteral("Endereço de %1 não encontrado").arg(target);
    case SSHFailureReason::connectionRefused:
        return QStringLiteral("Conexão recusada por %1").arg(target);
    case SSHFailureReason::timedOut:
        return QStringLiteral("Tempo esgotado ao conectar a %1").arg(target);
    case SSHFailureReason::noRoute:
        return QStringLiteral("Sem rota até %1").arg(target);
    case SSHFailureReason::permissionDenied:
        return QStringLiteral("Permissão negada em %1").arg(target);
    }
    // Reached only for a value outside the listed enumerators; the text is then empty.
    return {};
}

ConnectionPhase ConnectionPhase::applying(const ConnectionEvent &event) const
{
    // Non-null only while connecting or awaiting an answer.
    const ConnectionAttempt *attempt = pendingAttempt(m_value);
    const bool failed = std::holds_alternative<Failed>(m_value);
    const bool idle = std::holds_alternative<Idle>(m_value);
    // Launched always starts a new attempt, whatever the current phase.
    return std::visit(
        Overloaded{
            [&](const ConnectionEvent::Launched &launched) { return connecting(launched.attempt); },
            [&](const ConnectionEvent::Question &question) {
                // A waiting question moves Connecting to AwaitingAnswer and an answered one moves
                // back; every other combination leaves the phase unchanged.
                if (question.waiting) {
                    if (const auto *connectingNow = std::get_if<Connecting>(&m_value))
                        return awaitingAnswer(connectingNow->attempt);
                } else if (const auto *awaiting = std::get_if<AwaitingAnswer>(&m_value)) {
                    // Same attempt: the elapsed time keeps counting from the start.
                    return connecting(awaiting->attempt);
                }
                return *this;
            },
            [&](const ConnectionEvent::RemotePrompt &prompt) {
                // A late prompt cannot revive a failed or idle session; from any other phase it
                // connects.
                if (failed || idle)
                    return *this;
                return connected(prompt.shell, prompt.host);
            },
            [&](const ConnectionEvent::Ended &end) {
                // Without an attempt, a Failed phase keeps its message and any other phase becomes
                // idle.
                if (attempt)
                    return afterEnd(*attempt, end);
                return failed ? *this : ConnectionPhase::idle();
            },
            [&](const ConnectionEvent::Integrating &) {
                // Integration starts from an attempt or is retried from WithoutIntegration; other
                // phases are unchanged.
                if (attempt)
                    return integrating(attempt->target);
                if (const auto *without = std::get_if<WithoutIntegration>(&m_value))
                    return integrating(without->target);
                return *this;
            },
            [&](const ConnectionEvent::GaveUp &) {
                // Giving up applies only while an attempt or an integration is under way.
                if (attempt)
                    return withoutIntegration(attempt->target);
                if (const auto *integratingNow = std::get_if<Integrating>(&m_value))
                    return withoutIntegration(integratingNow->target);
                return *this;
            },
            [&](const ConnectionEvent::Reset &) { return ConnectionPhase::idle(); },
        },
        event.value());
}

// Every phase but Idle has a status text.
std::optional<QString> ConnectionPhase::text() const
{
    return std::visit(
        Overloaded{
            [](const Connecting &phase) -> std::optional<QString> {
                return QStringLiteral("Conectando a %1…").arg(phase.attempt.target);
            },
            [](const AwaitingAnswer &) -> std::optional<QString> {
                return QStringLiteral("Aguardando sua resposta no terminal");
            },
            [](const Integrating &phase) -> std::optional<QString> {
                return QStringLiteral("Conectado a %1 · integrando o shell…").arg(phase.target);
            },
            [](const Connected &phase) -> std::optional<QString> {
                return QStringLiteral("Conectado · %1 integrado · %2").arg(phase.shell, phase.host);
            },
            [](const WithoutIntegration &) -> std::optional<QString> {
                return QStringLiteral("Conectado sem integração · Ferramentas › Integrar shell…");
            },
            [](const Failed &phase) -> std::optional<QString> {
                const ConnectionFailure &failure = phase.failure;
                // A detected reason takes precedence over the exit code.
                if (failure.reason)
                    return failureMessage(*failure.reason, failure.target);
                if (failure.exitCode)
                    return QStringLiteral("Conexão encerrada · código %1").arg(*failure.exitCode);
                return QStringLiteral("Conexão encerrada");
            },
            [](const Idle &) -> std::optional<QString> { return std::nullopt; },
        },
        m_value);
}

// Words are split on whitespace only; quotes are not parsed, just stripped from the destination's
// ends.
std::optional<QString> ConnectionTarget::alias(QStringView command)
{
    QList<QStringView> words;
    qsizetype start = -1;
    // The extra step at `i == size` closes the last word.
    for (qsizetype i = 0; i <= command.size(); ++i) {
        const bool blank = i == command.size() || command[i].isSpace();
        if (blank && start >= 0) {
            words.append(command.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    // One leading sudo is dropped, so "sudo ssh host" gives host.
    if (!words.isEmpty() && words.first() == u"sudo")
        words.removeFirst();
    // A program name and at least one more word are needed.
    if (words.size() < 2)
        return std::nullopt;
    const std::optional<QStringView> word = destinationWord(words);
    if (!word)
        return std::nullopt;
    QStringView destination = *word;
    const auto isQuote = [](QChar c) { return c == u'"' || c == u'\''; };
    // "'host'" becomes host; quotes inside the word are kept.
    while (!destination.isEmpty() && isQuote(destination.front()))
        destination = destination.mid(1);
    while (!destination.isEmpty() && isQuote(destination.back()))
        destination.chop(1);
    if (destination.startsWith(u"ssh://"))
        destination = destination.mid(6);
    if (destination.isEmpty())
        return std::nullopt;
    return destination.toString();
}

std::optional<QString> ConnectionTarget::elapsedLabel(double seconds, double threshold)
{
    // Written negated so that NaN gives no label.
    if (!(seconds >= threshold))
        return std::nullopt;
    // Truncation of a value beyond the integer range is undefined; no
    // connection waits that long, so the label simply stops growing.
    constexpr double kLongest = 1e15;
    const qint64 whole = qint64(std::trunc(std::min(seconds, kLongest)));
    // 59.9 gives "59 s"; 125 gives "2 min 05 s".
    if (whole <= 59)
        return QStringLiteral("%1 s").arg(whole);
    return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace ovix
