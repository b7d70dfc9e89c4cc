/*
 * Turns a conversation's messages into AgentStep values for display. results gathers tool results
 * from user messages by call id. ranOnID finds whether the newest successful result is an
 * interrupted command still running. steps walks one assistant message's tool calls and picks each
 * call's state from these inputs. Result text is parsed as JSON, and text that does not parse is
 * kept whole as output.
 */
#include "UI/Assistant/AgentStep.h"

#include "Assistant/AssistantCommand.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace ovix {

namespace {

QJsonObject resultObject(const QString &content)
{
    // Malformed JSON or a non-object document gives an empty object, which callers treat as having
    // no fields.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

bool ranOnAfterInterrupt(const QJsonObject &result)
{
    // Both flags must be true booleans. Missing or non-boolean values count as false.
    return result.value(QStringLiteral("interrupted")).toBool(false)
        && result.value(QStringLiteral("still_running")).toBool(false);
}

// The result text the agent's runner writes, read back: output and state.
void readResult(const QString &content, AgentStep &step, bool runsOn)
{
    const QJsonObject object = resultObject(content);
    // Defaults come first: the raw content as output and stillRunning as state. Each early return
    // below keeps whatever has been set so far.
    step.output = content;
    step.state = AgentStep::State::stillRunning();
    if (object.isEmpty())
        return;
    const QJsonValue output = object.value(QStringLiteral("output"));
    if (output.isString())
        step.output = output.toString();
    // Interruption is tested before the still_running check, because an interrupted command that
    // ran on also has still_running true. runsOn then chooses between running and ended.
    if (ranOnAfterInterrupt(object)) {
        step.state = AgentStep::State::interrupted(runsOn);
        return;
    }
    const QJsonValue still = object.value(QStringLiteral("still_running"));
    if (still.isBool() && still.toBool())
        return;
    const QJsonValue code = object.value(QStringLiteral("exit_code"));
    if (!code.isDouble())
        return;
    // A code outside the signed 32-bit range is no exit code.
    const double whole = std::trunc(code.toDouble());
    if (whole < double(std::numeric_limits<std::int32_t>::min()) || whole > double(std::numeric_limits<std::int32_t>::max()))
        return;
    step.state = AgentStep::State::finished(std::int32_t(whole));
}

} // namespace

AgentStep::Results AgentStep::results(const std::vector<ChatMessage> &messages)
{
    Results results;
    for (const ChatMessage &message : messages) {
        if (message.role != ChatMessage::Role::user)
            continue;
        for (const AssistantBlock &block : message.blocks) {
            if (const auto *result = block.as<AssistantBlock::ToolResult>())
                results.insert(result->toolUseID, Result{result->content, result->isError});
        }
    }
    return results;
}

std::optional<QString> AgentStep::ranOnID(const std::vector<ChatMessage> &messages)
{
    // Walks messages, and the blocks within each, from newest to oldest, and decides at the first
    // successful tool result.
    for (auto message = messages.crbegin(); message != messages.crend(); ++message) {
        if (message->role != ChatMessage::Role::user)
            continue;
        for (auto block = message->blocks.crbegin(); block != message->blocks.crend(); ++block) {
            // A refusal ran nothing: the shell may still run the one before.
            const auto *result = block->as<AssistantBlock::ToolResult>();
            if (!result || result->isError)
                continue;
            if (ranOnAfterInterrupt(resultObject(result->content)))
                return result->toolUseID;
            // The newest successful result is not a command that ran on, so no older one can still
            // be running.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::vector<AgentStep> AgentStep::steps(const ChatMessage &message, const Results &results,
                                        const std::optional<QString> &runningID, bool isLoading,
                                        const std::optional<QString> &runsOnID)
{
    std::vector<AgentStep> steps;
    if (message.role != ChatMessage::Role::assistant)
        return steps;
    for (const AssistantBlock &block : message.blocks) {
        const auto *call = block.as<AssistantBlock::ToolUse>();
        if (!call)
            continue;
        AgentStep step;
        step.id = call->id;
        // A run-command block shows its runnable text, and any other tool call shows the tool's
        // name.
        const std::optional<QString> command = block.runCommand();
        step.command = command ? AssistantCommand::runnableText(*command) : call->name;
        // State precedence is a recorded result first, then the call that is running, then waiting
        // while the answer loads. A call with none of these gets the agent-off failure.
        if (const auto found = results.constFind(call->id); found != results.cend()) {
            if (found->isError)
                step.state = State::failed(found->content);
            else
                readResult(found->content, step, runsOnID && *runsOnID == call->id);
        } else if (runningID && *runningID == call->id) {
            step.state = State::running();
        } else if (isLoading) {
            step.state = State::waiting();
        } else {
            step.state = State::failed(kAgentOffMessage);
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

qsizetype AgentStep::lineCount() const
{
    // Line feeds plus one, so an empty command counts as one line and "a\nb" counts as two.
    return command.count(u'\n') + 1;
}

QString AgentStep::firstLine() const
{
    const qsizetype end = command.indexOf(u'\n');
    return end < 0 ? command : command.left(end);
}

QString AgentStep::extraLinesText() const
{
    const qsizetype lines = lineCount();
    // Three lines give "(+2 linhas)" and two give "(+1 linha)". For one line, the max keeps the
    // count at 0.
    return QStringLiteral("(+%1 %2)").arg(std::max<qsizetype>(lines - 1, 0)).arg(lines == 2 ? u"linha" : u"linhas");
}

QString AgentStep::summary() const
{
    // A one-line command shows as is, while "cd x\nmake" becomes "cd x (+1 linha)".
    return lineCount() < 2 ? command : firstLine() + u' ' + extraLinesText();
}

QString AgentStep::accessibilityText() const
{
    QString text = QStringLiteral("Comando ") + summary();
    // Each state adds its own Portuguese phrase after the summary. The finished case appends the
    // exit code.
    switch (state.kind) {
    case State::Kind::finished: return text + QStringLiteral(", terminou com código %1").arg(state.exitCode);
    case State::Kind::failed: return text + QStringLiteral(", não rodou: ") + state.message;
    case State::Kind::running: return text + QStringLiteral(", rodando");
    case State::Kind::waiting: return text + QStringLiteral(", aguardando");
    case State::Kind::stillRunning: return text + QStringLiteral(", ainda rodando");
    case State::Kind::interruptedRunning: return text + QStringLiteral(", interrompido, mas ainda rodando no terminal");
    case State::Kind::interruptedEnded: return text + QStringLiteral(", interrompido, terminou depois");
    }
    return text;
}

} // namespace ovix
