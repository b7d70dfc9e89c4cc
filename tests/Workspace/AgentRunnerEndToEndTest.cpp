// The agent end to end in a real bash tab: the tab's controller talks to a
// local server that scripts a run_command turn and then an answer; the
// command is typed at the tab's prompt, its block's output goes back in the
// next request with the secret in it hidden, and the queue goes on with the
// next message.
#include "Assistant/ControllerSupport.h"
#include "Workspace/WorkspaceFixture.h"
#include "support/TestPreferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// The tool results' texts of a request body, in order.
QStringList toolResults(const QByteArray &body)
{
    QStringList texts;
    const QJsonArray messages = QJsonDocument::fromJson(body).object().value(QStringLiteral("messages")).toArray();
    for (const QJsonValue &message : messages) {
        for (const QJsonValue &block : message.toObject().value(QStringLiteral("content")).toArray()) {
            const QJsonObject object = block.toObject();
            if (object.value(QStringLiteral("type")).toString() == QStringLiteral("tool_result"))
                texts.append(object.value(QStringLiteral("content")).toString());
        }
    }
    return texts;
}

} // namespace

TEST_F(WorkspaceEnvironment, TheAgentRunsTheModelsCommandInTheTabAndSendsBackItsRedactedOutput)
{
    auto server = HttpServer::start();
    ASSERT_TRUE(server) << server.error().toStdString();
    const QString command = QStringLiteral("echo $((6*7)) AKIAABCDEFGHIJKLMNOP");
    (*server)->answer(turn({said(QStringLiteral("Vou fazer a conta.")),
                            tool(QStringLiteral("toolu_1"), R"({"command":"echo $((6*7)) AKIAABCDEFGHIJKLMNOP"})")},
                           QStringLiteral("tool_use")));
    (*server)->answer(turn({said(QStringLiteral("Deu 42."))}, QStringLiteral("end_turn")));
    (*server)->answer(turn({said(QStringLiteral("De nada."))}, QStringLiteral("end_turn")));

    TestAssistantPreferences preferences;
    auto workspace = makeWorkspace();
    workspace->assistantPreferences = &preferences.preferences;
    Profile profile = addProfile(*workspace, QStringLiteral("/bin/bash"));
    profile.assistant = AssistantConfiguration{AssistantProvider::ovixAI, QString()};
    ASSERT_EQ(workspace->saveProfile(profile), std::nullopt);
    TerminalTab *tab = openShell(*workspace, profile);
    ASSERT_TRUE(tab);
    const QUrl url = (*server)->url();
    tab->assistant().endpoints = [url] {
        AssistantEndpoints endpoints;
        endpoints.ovixAI = OVIXAIEndpoint{url, QStringLiteral("client-key")};
        return endpoints;
    };
    tab->assistant().ovixAITokenProvider = [] { return giveToken(QStringLiteral("token")); };
    tab->setAgentEnabled(true);

    tab->assistantComposer().replace(QStringLiteral("Quanto é 6 vezes 7?"));
    workspace->submit(*tab, ComposerMode::assistant);
    tab->assistantComposer().replace(QStringLiteral("Obrigado."));
    workspace->submit(*tab, ComposerMode::assistant);
    ASSERT_EQ(tab->outbox().size(), 2u);

    ASSERT_TRUE(drive([&] { return (*server)->requests().size() == 3 && tab->outbox().empty()
                                   && !tab->assistantTurnActive(); }))
        << (*server)->requests().size() << " requests\n" << viewText(tab->session()).toStdString();

    // Typed at the prompt like a command of the user's, framed as its block
    // with the model's note.
    const QList<Block> &blocks = tab->session().blocks();
    const auto block = std::find_if(blocks.cbegin(), blocks.cend(),
                                    [&](const Block &candidate) { return candidate.command == command; });
    ASSERT_NE(block, blocks.cend()) << viewText(tab->session()).toStdString();
    EXPECT_EQ(block->exitStatus(), 0);
    EXPECT_TRUE(tab->session().agentNotes().value(block->id).contains(QStringLiteral("Vou fazer a conta")))
        << tab->session().agentNotes().value(block->id).toStdString();

    const QStringList results = toolResults((*server)->requests().at(1).body);
    ASSERT_EQ(results.size(), 1) << (*server)->requests().at(1).body.toStdString();
    const QJsonObject result = QJsonDocument::fromJson(results.first().toUtf8()).object();
    EXPECT_EQ(result.value(QStringLiteral("exit_code")).toInt(-1), 0);
    EXPECT_EQ(result.value(QStringLiteral("output")).toString().trimmed(), QStringLiteral("42 [segredo oculto]"));
    EXPECT_FALSE(result.value(QStringLiteral("still_running")).toBool(true));
    EXPECT_FALSE(results.first().contains(QStringLiteral("AKIAABCDEFGHIJKLMNOP")));
    // The next message went after the first had its answer.
    EXPECT_TRUE((*server)->requests().at(2).body.contains("Obrigado."));
    EXPECT_EQ(tab->assistant().messages().back().text, QStringLiteral("De nada."));
    workspace->closeSessions();
}
