// The first message of a tab whose provider cannot send yet: what is missing
// shows at once, first things first, and the consent sheet is asked for only
// once the provider can send. Over a real gnome-keyring and the Codex
// stand-in, through the workspace's own check and the tab's controller.
#include "../SettingsViewFixture.h"

#include "Assistant/AssistantController.h"
#include "Providers/AssistantKeychain.h"
#include "Providers/CodexAssistant.h"
#include "Providers/CodexProgram.h"
#include "Support/OVIXPaths.h"
#include "Workspace/ComposerSession.h"
#include "support/Await.h"
#include "support/EventLoop.h"
#include "support/SecretService.h"
#include "support/TestPreferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace ovix;
using namespace ovix::test;
namespace secrets = ovix::test::secretservice;

namespace {

const QString kSignIn = QStringLiteral("Entre com ChatGPT nas configurações do assistente.");
const QString kKey = QStringLiteral("Salve a API key deste provedor nas configurações do assistente.");
const QString kModel = QStringLiteral("Escolha ou informe um modelo nas configurações do perfil.");

class AssistantSetupOrderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (secrets::rootFolder().isEmpty())
            GTEST_SKIP() << "runs only under with-secret-service.sh";
        ASSERT_TRUE(secrets::isPresent());
        codexHome = OVIXPaths::support() + QStringLiteral("/AssistantCodex");
        QDir(codexHome).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(codexHome));
        UserDefaults::standard().setValue(QString::fromLatin1(CodexProgram::kPathPreference),
                                          QStringLiteral(OVIX_CODEX_STAND_IN));
        scene = std::make_unique<SettingsScene>();
        Workspace &workspace = *scene->workspace;
        workspace.assistantPreferences = &preferences.preferences;
        preferences.preferences.setContextConsent(false);
        preferences.preferences.setContextMode(AssistantContextMode::allVisible);
        // A terminal whose screen would go with the message.
        workspace.assistantContextSource = [](TerminalTab &) {
            AssistantContextSource source;
            source.directory = QStringLiteral("/srv/app");
            source.canReadScreen = true;
            source.readScreen = [] { return std::optional(QStringLiteral("$ make\nok")); };
            source.readSelection = [] { return QString(); };
            return source;
        };
        workspace.assistantSend = [this](AssistantController &, const QString &text, const std::vector<ImageAttachment> &,
                                         const AssistantContext &, const AssistantConfiguration &,
                                         AssistantController::SendDone done) {
            sent.append(text);
            done(AssistantSendOutcome::completed());
        };
    }
    void TearDown() override
    {
        if (codexHome.isEmpty())
            return;
        CodexAssistant::shutdownShared();
        scene.reset();
        UserDefaults::standard().remove(QString::fromLatin1(CodexProgram::kPathPreference));
    }

    // The Codex program, started anew, says whether ChatGPT is signed in.
    void chatGPTSignedIn(bool signedIn)
    {
        CodexAssistant::shutdownShared();
        const QJsonObject account = signedIn ? QJsonObject{{"account", QJsonObject{{"type", "chatgpt"}}}}
                                             : QJsonObject{{"account", QJsonValue::Null}};
        write(QStringLiteral("scenario"), "script");
        write(QStringLiteral("script.json"),
              QJsonDocument(QJsonObject{{"account/read", QJsonArray{QJsonObject{{"result", account}}}}})
                  .toJson(QJsonDocument::Compact));
    }
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(codexHome + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void useProvider(AssistantProvider provider, const QString &model)
    {
        Profile profile = scene->home;
        profile.assistant = AssistantConfiguration{provider, model};
        ASSERT_EQ(scene->workspace->saveProfile(profile), std::nullopt);
    }
    TerminalTab &tab() { return *scene->workspace->selectedTab(); }

    QString codexHome;
    TestAssistantPreferences preferences;
    std::unique_ptr<SettingsScene> scene;
    QStringList sent;
};

TEST_F(AssistantSetupOrderTest, TheFirstMissingStepShowsBeforeAnyConsent)
{
    using P = AssistantProvider;
    struct Case {
        const char *name;
        P provider;
        bool ready; // signed in to ChatGPT, or the provider's key stored
        const char *model;
        std::optional<QString> error; // none: the consent sheet is asked for
    };
    const Case cases[] = {
        {"ChatGPT signed out, no model", P::chatGPT, false, "", kSignIn},
        {"ChatGPT signed out, a model", P::chatGPT, false, "gpt-a", kSignIn},
        {"ChatGPT signed in, no model", P::chatGPT, true, "", kModel},
        {"ChatGPT signed in, a model", P::chatGPT, true, "gpt-a", std::nullopt},
        {"Anthropic without a key, no model", P::anthropic, false, "", kKey},
        {"OpenAI without a key, a model", P::openAI, false, "gpt-x", kKey},
        {"Anthropic with a key, no model", P::anthropic, true, "", kModel},
        {"Anthropic with a key, a model", P::anthropic, true, "claude-a", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.provider == P::chatGPT) {
            chatGPTSignedIn(c.ready);
        } else {
            const QString key = c.ready ? QStringLiteral("sk-test") : QString();
            ASSERT_TRUE(await(AssistantKeychain().save(key, c.provider)));
        }
        useProvider(c.provider, QString::fromUtf8(c.model));
        AssistantController &assistant = tab().assistant();
        assistant.clearError();
        tab().setContextConsentPending(false);

        tab().assistantComposer().replace(QStringLiteral("o que houve?"));
        scene->workspace->submitToAssistant(tab(), false);
        ASSERT_TRUE(waitUntil([&] { return scene->workspace->pendingWork() == 0; }));
        EXPECT_EQ(assistant.error(), c.error);
        EXPECT_EQ(tab().contextConsentPending(), !c.error.has_value());
        EXPECT_EQ(tab().assistantComposer().text(), QStringLiteral("o que houve?")) << "the text waits in the bar";
        if (c.error) {
            EXPECT_EQ(assistant.errorAction(), AssistantErrorAction::openSettings);
        }

        // A send without the check names the same step first.
        if (c.error && QString::fromUtf8(c.model).isEmpty()) {
            assistant.clearError();
            const AssistantSendOutcome outcome = await(assistant.send(
                QStringLiteral("oi"), {}, {}, AssistantConfiguration{c.provider, QString::fromUtf8(c.model)}));
            EXPECT_EQ(outcome, AssistantSendOutcome::failed());
            EXPECT_EQ(assistant.error(), c.error);
            EXPECT_TRUE(assistant.messages().empty());
        }
    }
    EXPECT_TRUE(sent.isEmpty());
}

} // namespace
