#include "Assistant/AssistantController.h"

#include "Support/MainThread.h"

namespace ovix {

AssistantController::AssistantController(QObject *parent)
    : QObject(parent)
{
}

void AssistantController::sendMessage(const QString &, const std::vector<ImageAttachment> &, const AssistantContext &,
                                      const AssistantConfiguration &, SendDone done)
{
    // No engine answers yet: the turn fails, so the text goes back to the bar.
    postTo(this, [done = std::move(done)] { done(AssistantSendOutcome::failed()); });
}

void AssistantController::cancel()
{
    if (m_runningToolUseID && agentInterrupt)
        agentInterrupt();
}

void AssistantController::shutdown() {}

} // namespace ovix
