#pragma once

#include "Assistant/AgentCommand.h"
#include "Models/AssistantConfiguration.h"
#include "Models/AssistantContext.h"
#include "Models/ChatMessage.h"
#include "Models/ImageAttachment.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ovix {

// How one send to the assistant ended.
struct AssistantSendOutcome {
    enum class Kind : std::uint8_t { interrupted, completed, failed };
    Kind kind = Kind::completed;
    bool keptMessage = false; // interrupted: the conversation holds the user's message

    static AssistantSendOutcome interrupted(bool keptMessage) { return {Kind::interrupted, keptMessage}; }
    static AssistantSendOutcome completed() { return {Kind::completed, false}; }
    static AssistantSendOutcome failed() { return {Kind::failed, false}; }
    friend bool operator==(const AssistantSendOutcome &, const AssistantSendOutcome &) = default;
};

// The conversation of one tab. Until the assistant engine is in place it
// holds no messages and every send fails at once; the tab and the workspace
// fill its slots already, so nothing changes for them when the engine comes.
// Main thread only.
class AssistantController final : public QObject
{
    Q_OBJECT

public:
    using SendDone = std::function<void(AssistantSendOutcome)>;
    using AgentDone = std::function<void(AgentCommandResult)>;

    explicit AssistantController(QObject *parent = nullptr);

    const std::vector<ChatMessage> &messages() const { return m_messages; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &runningToolUseID() const { return m_runningToolUseID; }
    const std::optional<QString> &agentLine() const { return m_agentLine; }
    const std::optional<QString> &error() const { return m_error; }

    // Runs one user message through a turn; `done` hears how it ended, on the
    // main thread and never before this returns.
    void sendMessage(const QString &text, const std::vector<ImageAttachment> &images,
                     const AssistantContext &context, const AssistantConfiguration &configuration, SendDone done);
    // Stops the current send: the agent's command first, then the turn.
    void cancel();
    // At quit: the shared connections of every controller go.
    static void shutdown();

    // Filled by the tab and the workspace.
    std::function<bool()> agentEnabled;
    std::function<void()> agentInterrupt;
    std::function<void(const AgentCommandRequest &, AgentDone)> agentRunner;
    std::function<QString()> ovixAIEffort;
    std::function<QString()> responseStyle;

signals:
    void messagesChanged();
    void isLoadingChanged();
    void runningToolUseIDChanged();
    void agentLineChanged();
    void errorChanged();

private:
    std::vector<ChatMessage> m_messages;
    bool m_isLoading = false;
    std::optional<QString> m_runningToolUseID;
    std::optional<QString> m_agentLine;
    std::optional<QString> m_error;
};

} // namespace ovix
