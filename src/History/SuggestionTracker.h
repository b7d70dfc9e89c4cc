#pragma once

#include "Models/HistoryContext.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace ovix {

// One suggested command, the draft included; the bar draws what follows it.
struct InlineSuggestion {
    QString command;
    friend bool operator==(const InlineSuggestion &, const InlineSuggestion &) = default;
};

// One history lookup for a tab's suggestion.
struct SuggestionQuery {
    QString prefix;
    QUuid profileID;
    HistoryContext context = HistoryContext::local();
    QString directory;
    friend bool operator==(const SuggestionQuery &, const SuggestionQuery &) = default;
};

// The suggestion a tab shows and the generation that makes late lookups
// stale. A plain value on the main thread.
struct SuggestionTracker {
    struct Ticket {
        std::uint64_t generation = 0;
        friend bool operator==(const Ticket &, const Ticket &) = default;
    };

    std::optional<InlineSuggestion> suggestion;
    std::uint64_t generation = 0;

    // True when `command` is longer than a non-empty `draft` and starts with
    // it (whole characters, canonically equivalent, case-sensitive).
    static bool extends(const QString &command, const QString &draft);
    // What follows the draft in the shown suggestion; empty when none fits.
    QString remainder(const QString &draft) const;

    // None while the shown suggestion still extends `draft`; otherwise the
    // suggestion goes and a ticket for a new lookup comes back.
    std::optional<Ticket> draftChanged(const QString &draft);
    // Takes a lookup's answer only while its ticket is current and it
    // extends the draft of now.
    bool deliver(const std::optional<QString> &command, const Ticket &ticket, const QString &draft);
    // Shows `command` at once when it extends the draft; older tickets go stale.
    void show(const QString &command, const QString &draft);
    void clear();

    friend bool operator==(const SuggestionTracker &, const SuggestionTracker &) = default;
};

} // namespace ovix
