#pragma once

#include <QString>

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

    friend bool operator==(const AssistantContext &, const AssistantContext &) = default;
};

} // namespace ovix
