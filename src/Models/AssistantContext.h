#pragma once

#include "Models/AssistantContextKind.h"

#include <QString>

#include <optional>

namespace ovix {

// The terminal context texts that go with one request to the assistant.
struct AssistantContext {
    QString directory;
    QString host;
    QString selectedText;
    QString commandsText; // recent commands with their output
    QString screenText;   // the visible screen
    QString summary;      // what the context holds, kept by the message

    // True when the five context texts are empty; the summary alone is no
    // context.
    bool isEmpty() const;

    // The section of one kind as it goes into a message, its label included;
    // empty when that kind's text is empty.
    QString sectionText(AssistantContextKind kind) const;
    // The whole context as the one text that precedes the user's message at
    // the provider: a fixed first line, then the non-empty sections (host,
    // folder, commands, screen, selection). None when every section is
    // empty, so that the message goes without a context part at all.
    std::optional<QString> messageText() const;

    friend bool operator==(const AssistantContext &, const AssistantContext &) = default;
};

} // namespace ovix
