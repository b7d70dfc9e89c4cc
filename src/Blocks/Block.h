#pragma once

#include "Support/Clock.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace ovix {

namespace engine {
struct SemanticPromptEvent;
}

// One prompt, command and output cycle of a tab's shell. The block holds no
// geometry: its rows are found later through the engine's marks of the
// prompt group whose number is the block's id.
struct Block {
    // Where a block is in its life. Only `finished` carries a value.
    class Phase
    {
    public:
        enum class Kind : std::uint8_t { finished, prompting, running };

        static Phase finished(std::int32_t exit) { return Phase(Kind::finished, exit); }
        static Phase prompting() { return Phase(Kind::prompting, 0); }
        static Phase running() { return Phase(Kind::running, 0); }

        Kind kind() const { return m_kind; }
        // The exit code of a finished block; none otherwise.
        std::optional<std::int32_t> exit() const
        {
            return m_kind == Kind::finished ? std::optional<std::int32_t>(m_exit) : std::nullopt;
        }

        friend bool operator==(const Phase &, const Phase &) = default;

    private:
        Phase(Kind kind, std::int32_t exit) : m_kind(kind), m_exit(exit) {}
        Kind m_kind;
        std::int32_t m_exit; // zero unless finished, so equality stays per case
    };

    std::uint64_t id = 0; // the prompt group's number; a larger id is a newer block
    QString nonce;        // integration nonce of the shell that reported the prompt
    bool isLocal = false; // reported by the session's own local shell
    QString shell;
    std::optional<std::uint64_t> promptID;
    QString cwd;
    QString host;
    std::optional<QString> command; // exactly as reported; none while prompting or when blank
    Phase phase = Phase::prompting();
    std::optional<Instant> startedAt;
    std::optional<Instant> finishedAt; // stays none when the session's end finished the block

    bool isPrompting() const { return phase.kind() == Phase::Kind::prompting; }
    bool isRunning() const { return phase.kind() == Phase::Kind::running; }
    bool isFinished() const { return phase.kind() == Phase::Kind::finished; }

    std::optional<std::int32_t> exitStatus() const { return phase.exit(); }
    // From the began report to the completion report, when both carried a time.
    std::optional<Duration> duration() const;

    friend bool operator==(const Block &, const Block &) = default;
};

// One input of a BlockTracker: the engine's semantic-prompt notifications
// and the shell's integration reports, in stream order.
class BlockEvent
{
public:
    // The engine opened a prompt group (OSC 133;A).
    struct GroupOpened {
        std::uint64_t group = 0;
        friend bool operator==(const GroupOpened &, const GroupOpened &) = default;
    };
    // The shell shows a prompt.
    struct PromptReady {
        QString nonce;
        bool isLocal = false;
        QString shell;
        std::optional<std::uint64_t> promptID;
        QString directory;
        QString host;
        friend bool operator==(const PromptReady &, const PromptReady &) = default;
    };
    // The engine saw the output-start mark (OSC 133;C) of a group.
    struct OutputStarted {
        std::uint64_t group = 0;
        friend bool operator==(const OutputStarted &, const OutputStarted &) = default;
    };
    // The shell started a command.
    struct Began {
        QString nonce;
        QString command;
        QString directory;
        QString host;
        std::optional<Instant> at;
        friend bool operator==(const Began &, const Began &) = default;
    };
    // The shell's command ended with this status.
    struct Completed {
        QString nonce;
        std::int32_t exit = 0;
        std::optional<Instant> at;
        friend bool operator==(const Completed &, const Completed &) = default;
    };
    // The engine's marks were reset, or the session restarted its shell.
    struct Reset {
        friend bool operator==(const Reset &, const Reset &) = default;
    };
    using Value = std::variant<GroupOpened, PromptReady, OutputStarted, Began, Completed, Reset>;

    // Any one case converts to an event.
    template <class Case>
        requires(std::is_constructible_v<Value, Case &&> && !std::is_same_v<std::remove_cvref_t<Case>, BlockEvent>)
    BlockEvent(Case &&value) : m_value(std::forward<Case>(value))
    {
    }

    static BlockEvent groupOpened(std::uint64_t group) { return GroupOpened{group}; }
    static BlockEvent promptReady(QString nonce, bool isLocal, QString shell, std::optional<std::uint64_t> promptID,
                                  QString directory, QString host)
    {
        return PromptReady{std::move(nonce), isLocal, std::move(shell), promptID, std::move(directory),
                           std::move(host)};
    }
    static BlockEvent outputStarted(std::uint64_t group) { return OutputStarted{group}; }
    static BlockEvent began(QString nonce, QString command, QString directory, QString host,
                            std::optional<Instant> at)
    {
        return Began{std::move(nonce), std::move(command), std::move(directory), std::move(host), at};
    }
    static BlockEvent completed(QString nonce, std::int32_t exit, std::optional<Instant> at)
    {
        return Completed{std::move(nonce), exit, at};
    }
    static BlockEvent reset() { return Reset{}; }

    // The engine's notification as the tracker takes it.
    static BlockEvent fromSemanticPrompt(const engine::SemanticPromptEvent &event);

    const Value &value() const { return m_value; }

    friend bool operator==(const BlockEvent &, const BlockEvent &) = default;

private:
    Value m_value;
};

// Where a find within one block stands, as the find bar reports it.
struct BlockSearchSummary {
    std::uint64_t block = 0;
    int index = 0; // the current match
    int total = 0; // the number of matches
    friend bool operator==(const BlockSearchSummary &, const BlockSearchSummary &) = default;
};

enum class BlockDirection : std::uint8_t { previous, next };

// What copying a block's output did.
struct BlockCopyOutcome {
    bool copied = false;    // the clipboard took the text
    bool isPartial = false; // the block's start had left the buffer
    friend bool operator==(const BlockCopyOutcome &, const BlockCopyOutcome &) = default;
};

namespace BlockText {

// A block's text as read from the buffer.
struct Excerpt {
    QString text;
    bool isPartial = false; // the block's first rows have already left the buffer
    friend bool operator==(const Excerpt &, const Excerpt &) = default;
};

// How rows the terminal wrapped are read: one text line per row, as the
// window shows them, or run on into the next row as the program wrote them,
// so the text does not depend on the window's width.
enum class Rows : std::uint8_t { asShown, joiningWraps };

} // namespace BlockText

} // namespace ovix
