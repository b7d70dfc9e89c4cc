#pragma once

#include "Assistant/AssistantController.h"

#include <QPointer>

namespace ovix {

// One send while it runs: what it was given and how far its turn loop has
// come. Lives in the send's coroutine frame; the parts of the loop borrow it.
struct AssistantController::Send {
    QPointer<AssistantController> owner;
    QUuid id;            // the send's identity, compared with requestID
    QUuid userMessageID; // the user message this send added
    QUuid answerID;      // the current answer
    AssistantProvider provider = AssistantProvider::ovixAI;
    QString model;
    AssistantContext context;
    std::vector<ChatMessage> conversation; // the send's conversation, without the placeholder
    std::vector<ChatMessage> earlier;      // the messages before the send put its own in
    std::optional<AssistantRequest> request;
    AssistantStyle style = AssistantStyle::standard;
    std::optional<QString> effort;
    bool agentAtStart = false;
    CancellationToken cancel;

    int continuations = 0;
    int steps = 0;
    int stepLimit = 50;
    bool nudged = false;
    bool toolStepRan = false;
};

} // namespace ovix
