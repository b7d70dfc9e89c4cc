#pragma once

#include "Models/ChatMessage.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace ovix {

// One run_command call of an answer as the conversation shows it, derived
// afresh from the messages on every build. Pure values, compared field by
// field.
struct AgentStep {
    struct State {
        // interruptedRunning: the person interrupted the command and it
        // still runs in the terminal; interruptedEnded: it has ended since.
        enum class Kind : std::uint8_t { finished, failed, running, waiting, stillRunning, interruptedRunning,
                                         interruptedEnded };
        Kind kind = Kind::waiting;
        std::int32_t exitCode = 0; // finished
        QString message;           // failed: why it did not run
        static State finished(std::int32_t code) { return {Kind::finished, code, {}}; }
        static State failed(QString why) { return {Kind::failed, 0, std::move(why)}; }
        static State running() { return {Kind::running, 0, {}}; }
        static State waiting() { return {Kind::waiting, 0, {}}; }
        static State stillRunning() { return {Kind::stillRunning, 0, {}}; }
        static State interrupted(bool running)
        {
            return {running ? Kind::interruptedRunning : Kind::interruptedEnded, 0, {}};
        }
        friend bool operator==(const State &, const State &) = default;
    };

    // What came back for a call.
    struct Result {
        QString content;
        bool isError = false;
        friend bool operator==(const Result &, const Result &) = default;
    };
    using Results = QHash<QString, Result>;

    QString id;      // the tool call's id
    QString command; // the command without trailing line feeds, or the tool's name
    State state;
    std::optional<QString> output; // none without a result and for an error result

    friend bool operator==(const AgentStep &, const AgentStep &) = default;

    static inline const QString kAgentOffMessage = QStringLiteral("O modo agente está desligado.");

    // Every tool result of the users' messages by call id; a later one wins.
    static Results results(const std::vector<ChatMessage> &messages);
    // The call whose command was interrupted and ran on, when it is the
    // newest result of the conversation besides refusals: nothing newer ran
    // since, so it is the command the tab's shell may still be running.
    static std::optional<QString> ranOnID(const std::vector<ChatMessage> &messages);
    // The steps of one message in block order: none unless it is an answer.
    // `runsOnID` names the interrupted command the shell still runs.
    static std::vector<AgentStep> steps(const ChatMessage &message, const Results &results,
                                        const std::optional<QString> &runningID, bool isLoading,
                                        const std::optional<QString> &runsOnID = std::nullopt);

    // The lines of the command are the pieces between line feeds.
    qsizetype lineCount() const;
    QString firstLine() const;
    // "(+2 linhas)"; "(+1 linha)" for two lines.
    QString extraLinesText() const;
    // The command itself under two lines, else the first line and the extra.
    QString summary() const;
    QString accessibilityText() const;
};

} // namespace ovix
