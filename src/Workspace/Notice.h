#pragma once

#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <optional>

namespace ovix {

// One transient message of a window, shown without a modal alert. The
// poster composes the final Portuguese text. A plain value, usable from any
// thread; the queue that holds it lives on the main thread.
struct Notice {
    enum class Severity : std::uint8_t { warning, critical };

    // Which area reported it; part of what makes two notices the same message.
    enum class Source : std::uint8_t {
        general,     // a folder that could not be opened as a tab
        persistence, // the saved window state could not be read or written
        history,     // the command-history database
        input,       // the input bar could not take what it was given
        session,     // the tab's terminal could not take a command or operation
        assistant,   // an assistant message went without its terminal context
    };

    // How long the window shows a warning before removing it on its own.
    static constexpr std::chrono::seconds kAutoDismissDelay{6};

    QUuid id;
    QString message;
    Severity severity = Severity::warning;
    Source source = Source::general;
    std::optional<QUuid> tabID; // none: the whole window

    // A notice with a fresh id, as every post needs.
    static Notice make(QString message, Severity severity, Source source, std::optional<QUuid> tabID = {});

    // A warning goes away on its own after the delay; a critical notice stays.
    std::optional<std::chrono::seconds> autoDismissAfter() const;

    friend bool operator==(const Notice &, const Notice &) = default;
};

} // namespace ovix
