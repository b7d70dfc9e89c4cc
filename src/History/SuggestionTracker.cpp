/*
 * Keeps a tab's inline suggestion consistent with its draft while history lookups answer late.
 * draftChanged hands out a Ticket with the current generation, and every clear or show raises the
 * generation, so deliver rejects answers to older tickets.
 */
#include "History/SuggestionTracker.h"

#include "History/CanonicalText.h"

namespace ovix {

bool SuggestionTracker::extends(const QString &command, const QString &draft)
{
    return CanonicalText::extends(command, draft);
}

QString SuggestionTracker::remainder(const QString &draft) const
{
    if (!suggestion || !extends(suggestion->command, draft))
        return {};
    // For the suggestion "git status" and the draft "git s", five characters are dropped, leaving
    // "tatus".
    return CanonicalText::dropCharacters(suggestion->command, CanonicalText::characters(draft).size());
}

std::optional<SuggestionTracker::Ticket> SuggestionTracker::draftChanged(const QString &draft)
{
    // Typing further into the shown suggestion keeps it and starts no lookup.
    if (suggestion && extends(suggestion->command, draft))
        return std::nullopt;
    clear();
    return Ticket{generation};
}

bool SuggestionTracker::deliver(const std::optional<QString> &command, const Ticket &ticket, const QString &draft)
{
    if (ticket.generation != generation || !command || !extends(*command, draft))
        return false;
    suggestion = InlineSuggestion{*command};
    return true;
}

void SuggestionTracker::show(const QString &command, const QString &draft)
{
    if (!extends(command, draft))
        return;
    suggestion = InlineSuggestion{command};
    ++generation;
}

void SuggestionTracker::clear()
{
    suggestion.reset();
    ++generation;
}

} // namespace ovix
