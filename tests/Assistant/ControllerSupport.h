#pragma once

#include "Assistant/AssistantController.h"

#include "support/Await.h"
#include "support/EventLoop.h"
#include "support/HttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

namespace ovix::test {

// One content block a scripted turn streams.
struct ScriptBlock {
    QString text;    // a text block when `toolName` is empty
    QString toolID;
    QString toolName;
    QByteArray input; // the tool input exactly as streamed
};

inline ScriptBlock said(QString text)
{
    return {std::move(text), {}, {}, {}};
}

inline ScriptBlock tool(QString id, QByteArray input = R"({"command":"echo oi"})",
                        QString name = QStringLiteral("run_command"))
{
    return {{}, std::move(id), std::move(name), std::move(input)};
}

inline QByteArray serverEvent(const QByteArray &name, const QJsonObject &data)
{
    return "event: " + name + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

// The events of one Anthropic-format turn; the blocks' events come as one
// chunk each, so a gate can stand between them.
inline QList<StreamChunk> turnChunks(const QList<ScriptBlock> &blocks, std::optional<QString> stopReason)
{
    QList<StreamChunk> chunks;
    chunks.append({serverEvent("message_start",
                               QJsonObject{{"type", "message_start"},
                                           {"message", QJsonObject{{"usage", QJsonObject{{"input_tokens", 3}}}}}})});
    int index = 0;
    for (const ScriptBlock &block : blocks) {
        QByteArray bytes;
        if (block.toolName.isEmpty()) {
            bytes += serverEvent("content_block_start",
                                 QJsonObject{{"type", "content_block_start"},
                                             {"index", index},
                                             {"content_block", QJsonObject{{"type", "text"}, {"text", ""}}}});
            bytes += serverEvent("content_block_delta",
                                 QJsonObject{{"type", "content_block_delta"},
                                             {"index", index},
                                             {"delta", QJsonObject{{"type", "text_delta"}, {"text", block.text}}}});
        } else {
            bytes += serverEvent("content_block_start",
                                 QJsonObject{{"type", "content_block_start"},
                                             {"index", index},
                                             {"content_block", QJsonObject{{"type", "tool_use"},
                                                                           {"id", block.toolID},
                                                                           {"name", block.toolName},
                                                                           {"input", QJsonObject()}}}});
            bytes += serverEvent("content_block_delta",
                                 QJsonObject{{"type", "content_block_delta"},
                                             {"index", index},
                                             {"delta", QJsonObject{{"type", "input_json_delta"},
                                                                   {"partial_json", QString::fromUtf8(block.input)}}}});
        }
        bytes += serverEvent("content_block_stop", QJsonObject{{"type", "content_block_stop"}, {"index", index}});
        chunks.append({bytes});
        ++index;
    }
    QJsonObject delta;
    if (stopReason)
        delta.insert("stop_reason", *stopReason);
    chunks.append({serverEvent("message_delta", QJsonObject{{"type", "message_delta"}, {"delta", delta}})
                   + serverEvent("message_stop", QJsonObject{{"type", "message_stop"}})});
    return chunks;
}

inline ScriptedAnswer turn(const QList<ScriptBlock> &blocks, std::optional<QString> stopReason)
{
    return ScriptedAnswer::eventStream(turnChunks(blocks, std::move(stopReason)));
}

inline ScriptedAnswer refusedWith(int status)
{
    return ScriptedAnswer(status, {{"Content-Type", "application/json"}}, R"({"error":{"message":"recusado"}})");
}

inline QCoro::Task<Expected<QString, AccountError>> giveToken(QString token)
{
    co_return token;
}

inline QCoro::Task<Expected<QString, AccountError>> refuseToken(AccountError error)
{
    co_return Unexpected(error);
}

inline QCoro::Task<bool> answer(bool renewed)
{
    co_return renewed;
}

// Message kinds in order: u user text, a answer, r tool results,
// c continuation or nudge.
// ChatGPT signed out; its real path is tested against the Codex stand-in.
inline QCoro::Task<Expected<void, CodexError>> chatGPTSignedOut(QString, std::vector<ChatMessage>, AssistantContext,
                                                                ChatGPTLink::TextCallback, CancellationToken,
                                                                ChatGPTLink::StatusCallback)
{
    co_return Unexpected(CodexError(AssistantFailure::setup(QStringLiteral("ChatGPT não conectado"))));
}

// The sign-in check of a program that finds ChatGPT signed in.
inline QCoro::Task<Expected<void, CodexError>> chatGPTSignedIn()
{
    co_return Expected<void, CodexError>();
}

inline std::string shape(const std::vector<ChatMessage> &messages)
{
    std::string out;
    for (const ChatMessage &message : messages) {
        if (message.role == ChatMessage::Role::assistant)
            out += 'a';
        else if (message.kind == ChatMessage::Kind::toolResults)
            out += 'r';
        else if (message.kind == ChatMessage::Kind::continuation)
            out += 'c';
        else
            out += 'u';
    }
    return out;
}

// The tool results of every results message, in order.
inline QStringList resultTexts(const std::vector<ChatMessage> &messages)
{
    QStringList texts;
    for (const ChatMessage &message : messages) {
        for (const AssistantBlock &block : message.blocks) {
            if (const auto *result = block.as<AssistantBlock::ToolResult>())
                texts.append(result->content);
        }
    }
    return texts;
}

// A controller wired to a local server, with a fake account and a fake
// runner that answers at once unless told to hold the command.
class ControllerHarness
{
public:
    ControllerHarness()
    {
        auto started = HttpServer::start();
        if (!started)
            throw std::runtime_error(started.error().toStdString());
        server = std::move(started).value();
        const QUrl url = server->url();
        controller.endpoints = [url] {
            AssistantEndpoints endpoints;
            endpoints.anthropicURL = url;
            endpoints.ovixAI = OVIXAIEndpoint{url, QStringLiteral("client-key")};
            return endpoints;
        };
        controller.ovixAITokenProvider = [this] {
            ++tokensGiven;
            return giveToken(QStringLiteral("token-%1").arg(tokensGiven));
        };
        controller.ovixAIUnauthorized = [this](QString failed) {
            rejectedTokens.append(failed);
            return answer(renewToken);
        };
        controller.chatGPT.stream = chatGPTSignedOut;
        controller.agentEnabled = [this] { return agentOn; };
        controller.agentRunner = [this](const AgentCommandRequest &request, const CancellationToken &,
                                        AssistantController::AgentDone done) {
            commands.append(request.command);
            if (onCommand)
                onCommand();
            if (holdCommands) {
                held = std::move(done);
                return;
            }
            AgentCommandResult result;
            result.exitCode = 0;
            result.output = QStringLiteral("saída");
            done(result);
        };
        controller.agentInterrupt = [this] {
            ++interrupts;
            if (auto done = std::exchange(held, {})) {
                AgentCommandResult result;
                result.exitCode = 130;
                done(result);
            }
        };
    }

    AssistantSendOutcome send(AssistantProvider provider = AssistantProvider::ovixAI,
                              QString text = QStringLiteral("liste os arquivos"))
    {
        const QString model = provider == AssistantProvider::ovixAI ? QString() : QStringLiteral("claude-test");
        const AssistantSendOutcome outcome =
            await(controller.send(text, {}, AssistantContext{}, AssistantConfiguration{provider, model}));
        // The queue starts its next message only when the send left nothing
        // behind.
        EXPECT_FALSE(controller.isLoading());
        EXPECT_FALSE(controller.hasTask());
        EXPECT_EQ(controller.phase(), AssistantController::Phase::idle());
        EXPECT_EQ(controller.runningToolUseID(), std::nullopt);
        return outcome;
    }

    static QCoro::Task<Expected<QList<AIModel>, CodexError>> noModels() { co_return QList<AIModel>(); }

    std::unique_ptr<HttpServer> server;
    AssistantController controller;
    int tokensGiven = 0;
    bool renewToken = true;
    QStringList rejectedTokens;
    bool agentOn = false;
    bool holdCommands = false;
    std::function<void()> onCommand;
    AssistantController::AgentDone held;
    QStringList commands;
    int interrupts = 0;
};

} // namespace ovix::test
