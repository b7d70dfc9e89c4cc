#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace ovix {

// One run_command call of the agent, on its way to the tab.
struct AgentCommandRequest {
    QString command;                  // as the model asked for it
    std::optional<QString> note = {}; // the tool call's note, shown on the command's block
    friend bool operator==(const AgentCommandRequest &, const AgentCommandRequest &) = default;
};

// What the agent's command gave, and the tool result the model reads.
struct AgentCommandResult {
    std::optional<std::int32_t> exitCode = {}; // none when the command did not finish or did not run
    QString output;                            // redacted and cut; empty when none
    bool truncated = false;                    // AgentOutput::cut cut it
    bool stillRunning = false;                 // the wait ended while the command still ran
    std::optional<QString> errorMessage = {};  // a refusal or failure; the rest then stays empty
    bool interrupted = false;                  // the person interrupted it and it ran on regardless

    // What the model reads of a command that ran on after its interrupt.
    static inline const QString kRanOnNote =
        QStringLiteral("Interrompido pela pessoa, mas o comando não parou: continua rodando no terminal.");

    // The error message as it stands, or a JSON object without blanks:
    // {"exit_code":…,"output":…,"truncated":…,"still_running":…}, followed
    // by "interrupted":true and the note above for a command that ran on.
    QString toolResultText() const;

    friend bool operator==(const AgentCommandResult &, const AgentCommandResult &) = default;
};

// The fixed size of output the model receives. Pure, any thread.
namespace AgentOutput {

inline constexpr qsizetype kLimitBytes = 16384;
inline constexpr qsizetype kHeadBytes = 4096;
inline constexpr QStringView kMarker = u"\n\u2026 (sa\u00edda cortada) \u2026\n"; // 26 bytes of UTF-8

struct Cut {
    QString text;
    bool truncated = false;
    friend bool operator==(const Cut &, const Cut &) = default;
};

// Output over 16,384 UTF-8 bytes becomes its first ≤ 4,096 bytes, the
// marker and its last ≤ 12,262 bytes, never splitting a scalar.
Cut cut(const QString &output);

} // namespace AgentOutput

// `text` as a JSON string literal: quotation mark, reverse solidus and
// control characters escaped, "/" and everything else as it stands.
QString jsonStringLiteral(QStringView text);

} // namespace ovix
