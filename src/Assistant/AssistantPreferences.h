#pragma once

#include <QString>

namespace ovix {

// The assistant settings the workspace reads. They keep their defaults until
// the assistant's settings pane writes them.
struct AssistantPreferences {
    bool agentInline = false;  // the agent works in the terminal without the panel
    bool contextConsent = false; // terminal text may go with messages
    QString ovixAIModel = QStringLiteral("claude-haiku-5-5");
    QString ovixAIEffort = QStringLiteral("high");
    QString assistantStyle = QStringLiteral("standard");

    static AssistantPreferences &shared();
};

} // namespace ovix
