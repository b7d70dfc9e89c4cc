#pragma once

#include "Support/Clock.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace ovix {

// Why an SSH connection failed, as read from what ssh printed. The order of
// the cases is the order in which `detectSSHFailure` tries them.
enum class SSHFailureReason : std::uint8_t {
    hostKeyVerification,
    couldNotResolve,
    connectionRefused,
    timedOut,
    noRoute,
    permissionDenied,
};

// The first reason whose text occurs in `output` (case-insensitive), or none.
std::optional<SSHFailureReason> detectSSHFailure(QStringView output);
// The sentence shown for a failure of that kind while connecting to `target`.
QString failureMessage(SSHFailureReason reason, QStringView target);

// One attempt to connect.
struct ConnectionAttempt {
    QString target; // an SSH alias or user@host, as shown to the user
    Instant since;
    std::optional<QString> command; // the typed command line; none for an SSH profile's own ssh

    friend bool operator==(const ConnectionAttempt &, const ConnectionAttempt &) = default;
};

struct ConnectionFailure {
    QString target;
    std::optional<SSHFailureReason> reason;
    std::optional<qint32> exitCode;
    std::optional<QString> retryCommand; // what the session may submit again
    Instant at;

    friend bool operator==(const ConnectionFailure &, const ConnectionFailure &) = default;
};

// What the session observed about a connection.
class ConnectionEvent
{
public:
    struct Launched {
        ConnectionAttempt attempt;
        friend bool operator==(const Launched &, const Launched &) = default;
    };
    struct Question {
        bool waiting = false; // the program waits for an answer (true) or no longer does
        friend bool operator==(const Question &, const Question &) = default;
    };
    struct RemotePrompt {
        QString shell;
        QString host;
        friend bool operator==(const RemotePrompt &, const RemotePrompt &) = default;
    };
    struct Ended {
        std::optional<qint32> code;
        QString recentOutput; // plain text, escape sequences removed
        Instant at;
        friend bool operator==(const Ended &, const Ended &) = default;
    };
    struct Integrating {
        friend bool operator==(const Integrating &, const Integrating &) = default;
    };
    struct GaveUp {
        friend bool operator==(const GaveUp &, const GaveUp &) = default;
    };
    struct Reset {
        friend bool operator==(const Reset &, const Reset &) = default;
    };
    using Value = std::variant<Launched, Question, RemotePrompt, Ended, Integrating, GaveUp, Reset>;

    // Any one case converts to an event.
    template <class Case>
        requires(std::is_constructible_v<Value, Case &&> && !std::is_same_v<std::remove_cvref_t<Case>, ConnectionEvent>)
    ConnectionEvent(Case &&value) : m_value(std::forward<Case>(value))
    {
    }

    static ConnectionEvent launched(ConnectionAttempt attempt) { return Launched{std::move(attempt)}; }
    static ConnectionEvent question(bool waiting) { return Question{waiting}; }
    static ConnectionEvent remotePrompt(QString shell, QString host) { return RemotePrompt{std::move(shell), std::move(host)}; }
    static ConnectionEvent ended(std::optional<qint32> code, QString recentOutput, Instant at)
    {
        return Ended{code, std::move(recentOutput), at};
    }
    static ConnectionEvent integrating() { return Integrating{}; }
    static ConnectionEvent gaveUp() { return GaveUp{}; }
    static ConnectionEvent reset() { return Reset{}; }

    const Value &value() const { return m_value; }

    friend bool operator==(const ConnectionEvent &, const ConnectionEvent &) = default;

private:
    Value m_value;
};

// Where a tab's SSH connection stands. A new session starts `idle`.
class ConnectionPhase
{
public:
    struct Connecting {
        ConnectionAttempt attempt;
        friend bool operator==(const Connecting &, const Connecting &) = default;
    };
    struct AwaitingAnswer {
        ConnectionAttempt attempt;
        friend bool operator==(const AwaitingAnswer &, const AwaitingAnswer &) = default;
    };
    struct Integrating {
        QString target;
        friend bool operator==(const Integrating &, const Integrating &) = default;
    };
    struct Connected {
        QString shell;
        QString host;
        friend bool operator==(const Connected &, const Connected &) = default;
    };
    struct WithoutIntegration {
        QString target;
        friend bool operator==(const WithoutIntegration &, const WithoutIntegration &) = default;
    };
    struct Failed {
        ConnectionFailure failure;
        friend bool operator==(const Failed &, const Failed &) = default;
    };
    struct Idle {
        friend bool operator==(const Idle &, const Idle &) = default;
    };
    using Value = std::variant<Connecting, AwaitingAnswer, Integrating, Connected, WithoutIntegration, Failed, Idle>;

    ConnectionPhase() : m_value(Idle{}) {}
    // Any one case converts to a phase.
    template <class Case>
        requires(std::is_constructible_v<Value, Case &&> && !std::is_same_v<std::remove_cvref_t<Case>, ConnectionPhase>)
    ConnectionPhase(Case &&value) : m_value(std::forward<Case>(value))
    {
    }

    static ConnectionPhase connecting(ConnectionAttempt attempt) { return Connecting{std::move(attempt)}; }
    static ConnectionPhase awaitingAnswer(ConnectionAttempt attempt) { return AwaitingAnswer{std::move(attempt)}; }
    static ConnectionPhase integrating(QString target) { return Integrating{std::move(target)}; }
    static ConnectionPhase connected(QString shell, QString host) { return Connected{std::move(shell), std::move(host)}; }
    static ConnectionPhase withoutIntegration(QString target) { return WithoutIntegration{std::move(target)}; }
    static ConnectionPhase failed(ConnectionFailure failure) { return Failed{std::move(failure)}; }
    static ConnectionPhase idle() { return Idle{}; }

    const Value &value() const { return m_value; }

    // The phase after `event`; the same phase when the event does not apply,
    // so callers store the result only when it differs.
    ConnectionPhase applying(const ConnectionEvent &event) const;
    // The status line of the phase; none while idle.
    std::optional<QString> text() const;

    friend bool operator==(const ConnectionPhase &, const ConnectionPhase &) = default;

private:
    Value m_value;
};

// Stateless helpers around a connection's destination.
struct ConnectionTarget {
    ConnectionTarget() = delete;

    // The destination of a typed ssh command line ("ssh -p 22 user@host"
    // gives "user@host"), or none. Quotes are not interpreted, only stripped
    // from the ends of the destination, as is a leading "ssh://".
    static std::optional<QString> alias(QStringView command);
    // "12 s" or "2 min 05 s" once `seconds` reaches `threshold`; none before
    // (and for a value that is not a number).
    static std::optional<QString> elapsedLabel(double seconds, double threshold);
};

} // namespace ovix
