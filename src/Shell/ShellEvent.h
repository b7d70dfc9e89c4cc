#pragma once

#include "Support/Clock.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <variant>

namespace ovix {

// One report of our shell integration, taken out of the child's output.
//
// The scripts write each report as an OSC sequence whose payload is
//     777;OVIX;<nonce>;<kind letter>[;<field>...]
// with text fields in Base64 (see ShellEvent.cpp for the field list per
// kind). The session checks the nonce against the ones it issued; decoding
// only checks that it is a UUID. A text field whose bytes are not UTF-8 (a
// folder named in another encoding) keeps them as Support/RawText does.
struct ShellEvent {
    // The shell shows its primary prompt. `host` is "local" for the tab's
    // own shell, otherwise the machine's name; `shell` is "zsh" or "bash".
    struct Prompt {
        QString directory;
        QString host;
        QString shell;
        friend bool operator==(const Prompt &, const Prompt &) = default;
    };
    // A command line was accepted and is about to run; never empty.
    struct Began {
        QString command;
        QString directory;
        QString host;
        friend bool operator==(const Began &, const Began &) = default;
    };
    // The command ended with this status, 0 to 255.
    struct Completed {
        std::int32_t status = 0;
        friend bool operator==(const Completed &, const Completed &) = default;
    };
    // The shell cannot be integrated safely; a Portuguese sentence.
    struct Unsupported {
        QString message;
        friend bool operator==(const Unsupported &, const Unsupported &) = default;
    };
    // The continuation prompt (PS2) is showing.
    struct SecondaryPrompt {
        friend bool operator==(const SecondaryPrompt &, const SecondaryPrompt &) = default;
    };
    using Kind = std::variant<Prompt, Began, Completed, Unsupported, SecondaryPrompt>;

    // Largest decoded Base64 field, in bytes.
    static constexpr qsizetype kMaximumFieldBytes = 65536;

    QString nonce;
    Kind kind;
    std::optional<std::uint64_t> promptID; // prompts only, never zero
    std::optional<Instant> observedAt;     // stamped by the stream adapter

    // The event for the payload of one OSC sequence (without ESC ] and the
    // terminator), or none when it is not a well-formed report of ours.
    static std::optional<ShellEvent> decode(QStringView payload);

    friend bool operator==(const ShellEvent &, const ShellEvent &) = default;
};

} // namespace ovix
