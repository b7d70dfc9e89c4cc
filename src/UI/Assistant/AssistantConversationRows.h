#pragma once

#include "Models/ChatMessage.h"
#include "UI/Assistant/AgentStep.h"
#include "Workspace/TerminalTab.h"

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace ovix {

// What one message row shows. Two rows with equal inputs look the same, so
// the list rebuilds a row only when its inputs change.
struct MessageRowInputs {
    ChatMessage message;
    double fontSize = 13;
    bool showsAuthor = true;
    bool isStreaming = false;
    std::vector<AgentStep> steps; // an answer's run_command calls
    bool canInsert = false;
    bool canExecute = false;
    bool offersExecute = true;
    // The controller's text epoch (0: unknown): under one epoch a text only
    // grows at its end. It shows nothing, so it takes no part in equality.
    std::uint64_t textEpoch = 0;

    friend bool operator==(const MessageRowInputs &a, const MessageRowInputs &b)
    {
        return a.message == b.message && a.fontSize == b.fontSize && a.showsAuthor == b.showsAuthor
            && a.isStreaming == b.isStreaming && a.steps == b.steps && a.canInsert == b.canInsert
            && a.canExecute == b.canExecute && a.offersExecute == b.offersExecute;
    }
};

struct QueuedRowInputs {
    OutgoingAssistantMessage message;
    double fontSize = 13;

    friend bool operator==(const QueuedRowInputs &, const QueuedRowInputs &) = default;
};

// What a row may ask of its conversation. The conversation routes them to
// the tab's current actions, so a row kept across renders never calls a
// stale bundle.
struct MessageRowCallbacks {
    std::function<void(const QString &command)> insert;
    std::function<void(const QString &command)> requestExecute;
};
struct QueuedRowCallbacks {
    std::function<void()> remove;
    std::function<void()> sendNow;
};

// The conversation's one way to make rows: `current` is the row shown for
// the same message so far (or none); the result is that row brought up to
// date or a new one, in which case the caller deletes `current`.
QWidget *messageRow(QWidget *current, const MessageRowInputs &inputs, const MessageRowCallbacks &callbacks,
                    QWidget *parent);
QWidget *queuedRow(QWidget *current, const QueuedRowInputs &inputs, const QueuedRowCallbacks &callbacks,
                   QWidget *parent);

} // namespace ovix
