// The profile editor's "Assistente" section over a real gnome-keyring, a
// local server speaking Anthropic's model list, and the Codex stand-in.
#include "../SettingsViewFixture.h"

#include "Assistant/AssistantController.h"
#include "Platform/UserDefaults.h"
#include "Providers/AnthropicWorkspaceStore.h"
#include "Providers/CodexAssistant.h"
#include "Providers/CodexProgram.h"
#include "Support/OVIXPaths.h"
#include "UI/Settings/ProfileAssistantSection.h"
#include "UI/Settings/ProfileEditorView.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/ThemeScope.h"
#include "support/Await.h"
#include "support/EventLoop.h"
#include "support/HttpServer.h"
#include "support/SecretService.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace ovix;
using namespace ovix::test;
namespace secrets = ovix::test::secretservice;

namespace {

const QString kWorkspaceFormat =
    QStringLiteral("O ID do workspace começa com wrkspc_ e tem só letras e números.");

TEST(ProfileAssistantRules, SaveKeyIsEnabledOnlyWithSomethingTheStoresWouldTake)
{
    using P = AssistantProvider;
    struct Case {
        P provider;
        const char *key;
        const char *field;
        const char *stored;
        bool enabled;
    } cases[] = {
        {P::openAI, "", "", "", false},
        {P::openAI, " \n\t", "", "", false},
        {P::openAI, " sk-1 ", "", "", true},
        // The workspace field counts only for Anthropic.
        {P::openAI, "", "wrkspc_new", "", false},
        {P::openAI, "sk-1", "bad id", "", true},
        {P::ovixAI, "sk-1", "", "", true},
        {P::anthropic, "", "", "", false},
        {P::anthropic, "  ", " wrkspc_a ", "wrkspc_a", false},
        {P::anthropic, "", "wrkspc_b", "wrkspc_a", true},
        {P::anthropic, "", "", "wrkspc_a", true},
        {P::anthropic, "", "wrkspc-b", "wrkspc_a", false},
        {P::anthropic, "sk-ant", "bad id", "", false},
        {P::anthropic, "sk-ant", "", "", true},
        {P::anthropic, "sk-ant", "wrkspc_a", "wrkspc_a", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.provider) << " key=" << c.key << " field=" << c.field);
        EXPECT_EQ(ProfileAssistantRules::saveKeyEnabled(c.provider, QString::fromUtf8(c.key),
                                                        QString::fromUtf8(c.field), QString::fromUtf8(c.stored)),
                  c.enabled);
    }
}

class ProfileAssistantTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (secrets::rootFolder().isEmpty())
            GTEST_SKIP() << "runs only under with-secret-service.sh";
        ASSERT_TRUE(secrets::isPresent());
        UserDefaults::standard().remove(QString::fromLatin1(AnthropicWorkspaceStore::kKey));
        scene = std::make_unique<SettingsScene>();
    }
    void TearDown() override
    {
        scene.reset();
        UserDefaults::standard().remove(QString::fromLatin1(AnthropicWorkspaceStore::kKey));
    }

    SettingsView &view() { return **scene; }
    ProfileAssistantSection &section() { return *view().editor()->assistantSection(); }
    // The draft on `provider`, as the picker sets it, with the lookup answered.
    void choose(AssistantProvider provider)
    {
        QComboBox *picker = section().providerPicker();
        const int index = picker->findData(int(provider));
        ASSERT_GE(index, 0);
        picker->setCurrentIndex(index);
        emit picker->activated(index);
        settleLookup();
    }
    void settleLookup()
    {
        ASSERT_TRUE(waitUntil([&] { return section().keyLookupsOut() == 0; }));
    }
    void open(AssistantProvider provider)
    {
        scene->open();
        choose(provider);
    }
    void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->clear();
        field->insert(text);
    }
    // A local server that both providers' model lists are asked of.
    std::unique_ptr<HttpServer> serveModels()
    {
        auto started = HttpServer::start();
        EXPECT_TRUE(started) << qPrintable(started.error());
        if (!started)
            return nullptr;
        std::unique_ptr<HttpServer> server = std::move(started).value();
        view().controller().endpoints = [url = server->url()] {
            AssistantEndpoints endpoints;
            endpoints.anthropicURL = url;
            endpoints.openAIURL = url;
            return endpoints;
        };
        return server;
    }

    std::unique_ptr<SettingsScene> scene;
};

TEST_F(ProfileAssistantTest, RowsFollowTheProvider)
{
    open(AssistantProvider::chatGPT);
    ProfileAssistantSection &s = section();
    EXPECT_EQ(s.providerPicker()->count(), 3);
    EXPECT_TRUE(s.rowShown(s.signInButton()->parentWidget()));
    EXPECT_FALSE(s.rowShown(s.keyField()));
    EXPECT_FALSE(s.rowShown(s.workspaceField()));
    EXPECT_TRUE(s.rowShown(s.modelField()));
    EXPECT_FALSE(s.cancelSignInButton()->isVisibleTo(view().editor()));

    choose(AssistantProvider::openAI);
    EXPECT_FALSE(s.rowShown(s.signInButton()->parentWidget()));
    EXPECT_TRUE(s.rowShown(s.keyField()));
    EXPECT_FALSE(s.rowShown(s.workspaceField()));
    EXPECT_EQ(s.keyField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(s.keyField()->completer(), nullptr);
    EXPECT_EQ(s.keyField()->placeholderText(), QStringLiteral("Cole sua chave"));
    EXPECT_EQ(s.keyNote()->text(), QStringLiteral("Nenhuma chave salva para este provedor"));

    choose(AssistantProvider::anthropic);
    EXPECT_TRUE(s.rowShown(s.workspaceField()));
    EXPECT_EQ(s.workspaceField()->placeholderText(), QStringLiteral("wrkspc_…"));
    EXPECT_TRUE(s.workspaceNote()->text().contains(ProfileAssistantRules::kOrganizationKeyPrefix.toString()));

    // Only stored data holds our own service: shown, never offered.
    scene->edit([](Profile &p) { p.assistant.provider = AssistantProvider::ovixAI; });
    ASSERT_EQ(s.providerPicker()->count(), 4);
    EXPECT_EQ(s.providerPicker()->currentText(), QStringLiteral("OVIX AI"));
    EXPECT_FALSE(s.providerPicker()->model()->flags(s.providerPicker()->model()->index(3, 0)) & Qt::ItemIsEnabled);
    EXPECT_TRUE(s.rowShown(s.keyField()));
    type(s.keyField(), QStringLiteral("sk-own"));
    s.saveKeyButton()->click();
    EXPECT_TRUE(waitUntil([&] { return view().status().has_value(); }));
    EXPECT_EQ(view().status(), QStringLiteral("O OVIX AI usa a sua conta, sem API key."));
    EXPECT_TRUE(view().isError());
    EXPECT_EQ(s.apiKey(), QStringLiteral("sk-own"));
    scene->edit([](Profile &p) { p.assistant.provider = AssistantProvider::openAI; });
    EXPECT_EQ(s.providerPicker()->count(), 3);
    EXPECT_TRUE(s.apiKey().isEmpty()) << "a provider change empties the key field";
}

TEST_F(ProfileAssistantTest, AKeyIsSavedTrimmedAndRemovedThroughTheQuestion)
{
    open(AssistantProvider::anthropic);
    ProfileAssistantSection &s = section();

    // A line break inside: refused, kept in the field.
    type(s.keyField(), QStringLiteral("sk-ant\nrest"));
    s.saveKeyButton()->click();
    ASSERT_TRUE(waitUntil([&] { return view().status().has_value(); }));
    EXPECT_EQ(view().status(), QStringLiteral("A chave não pode conter quebras de linha."));
    EXPECT_TRUE(view().isError());
    EXPECT_EQ(s.apiKey(), QStringLiteral("sk-ant\nrest"));

    type(s.keyField(), QStringLiteral("  sk-ant-api03-secret  "));
    ASSERT_TRUE(s.saveKeyButton()->isEnabled());
    s.saveKeyButton()->click();
    ASSERT_TRUE(waitUntil([&] { return s.keyStored(); }));
    EXPECT_EQ(view().status(), QStringLiteral("Chave salva no chaveiro do sistema."));
    EXPECT_FALSE(view().isError());
    EXPECT_TRUE(s.apiKey().isEmpty());
    EXPECT_EQ(s.keyField()->placeholderText(), QStringLiteral("Chave salva no chaveiro do sistema"));
    EXPECT_EQ(s.keyNote()->text(), QStringLiteral("Chave salva neste computador"));
    EXPECT_TRUE(s.removeKeyButton()->isVisibleTo(view().editor()));
    EXPECT_EQ(view().controller().connectionStatus(),
              QStringLiteral("API key salva no chaveiro do sistema; conexão ainda não verificada"));
    // Stored trimmed, and nowhere in the preferences or the window's files.
    const auto stored = await(AssistantKeychain().read(AssistantProvider::anthropic));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, QStringLiteral("sk-ant-api03-secret"));
    EXPECT_TRUE(secrets::filesContaining(scene->folder.path(), "sk-ant-api03-secret").isEmpty());
    EXPECT_TRUE(secrets::filesContaining(secrets::rootFolder() + QStringLiteral("/config"), "sk-ant-api03-secret")
                    .isEmpty());

    s.removeKeyButton()->click();
    QMessageBox *question = s.removeKeyDialog();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("Remover a chave de API deste computador?"));
    EXPECT_EQ(question->informativeText(),
              QStringLiteral("A chave de Anthropic · API key salva no chaveiro do sistema será removida. Os perfis que "
                             "usam esse provedor precisarão de uma nova chave."));
    EXPECT_EQ(answers(question), (QStringList{QStringLiteral("Remover chave"), QStringLiteral("Cancelar")}));
    EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Cancelar"));
    EXPECT_EQ(question->escapeButton()->text(), QStringLiteral("Cancelar"));
    ASSERT_TRUE(answer(question, QStringLiteral("Cancelar")));
    EXPECT_EQ(s.keyToRemove(), std::nullopt);
    EXPECT_TRUE(s.keyStored());

    s.removeKeyButton()->click();
    EXPECT_EQ(s.keyToRemove(), AssistantProvider::anthropic);
    ASSERT_TRUE(answer(s.removeKeyDialog(), QStringLiteral("Remover chave")));
    ASSERT_TRUE(waitUntil([&] { return !s.keyStored(); }));
    EXPECT_EQ(view().status(), QStringLiteral("Chave removida do chaveiro do sistema."));
    EXPECT_EQ(s.keyToRemove(), std::nullopt);
    const auto gone = await(AssistantKeychain().read(AssistantProvider::anthropic));
    ASSERT_TRUE(gone);
    EXPECT_EQ(*gone, std::nullopt);
}

TEST_F(ProfileAssistantTest, TheWorkspaceIdentifierIsCheckedAsTypedAndStoredOnReturn)
{
    open(AssistantProvider::anthropic);
    ProfileAssistantSection &s = section();
    type(s.workspaceField(), QStringLiteral("wrkspc-01"));
    EXPECT_EQ(s.workspaceError()->text(), kWorkspaceFormat);
    EXPECT_TRUE(s.rowShown(s.workspaceError()));
    type(s.keyField(), QStringLiteral("sk-ant-x"));
    EXPECT_FALSE(s.saveKeyButton()->isEnabled());
    s.workspaceField()->setFocus();
    QTest::keyClick(s.workspaceField(), Qt::Key_Return);
    EXPECT_EQ(view().status(), kWorkspaceFormat);
    EXPECT_TRUE(view().isError());
    EXPECT_EQ(view().controller().workspaceID(), std::nullopt);
    EXPECT_FALSE(s.keyStored()) << "Return saves no key";

    s.keyField()->clear();
    type(s.workspaceField(), QStringLiteral("  wrkspc_01AbC  "));
    EXPECT_FALSE(s.rowShown(s.workspaceError()));
    ASSERT_TRUE(s.saveKeyButton()->isEnabled());
    s.saveKeyButton()->click();
    EXPECT_EQ(view().status(), QStringLiteral("ID do workspace salvo."));
    EXPECT_EQ(view().controller().workspaceID(), QStringLiteral("wrkspc_01AbC"));
    EXPECT_EQ(s.workspaceField()->text(), QStringLiteral("wrkspc_01AbC"));
    EXPECT_FALSE(s.saveKeyButton()->isEnabled());

    s.workspaceField()->clear();
    QTest::keyClick(s.workspaceField(), Qt::Key_Return);
    EXPECT_EQ(view().status(), QStringLiteral("ID do workspace salvo."));
    EXPECT_EQ(view().controller().workspaceID(), std::nullopt);
    EXPECT_FALSE(s.keyStored());
}

TEST_F(ProfileAssistantTest, ALockedCollectionAnswersItsErrorAndNoKey)
{
    ASSERT_TRUE(await(AssistantKeychain().save(QStringLiteral("sk-1"), AssistantProvider::openAI)));
    open(AssistantProvider::openAI);
    ASSERT_TRUE(waitUntil([&] { return section().keyStored(); }));
    view().saveProfile();
    ASSERT_EQ(view().status(), QStringLiteral("Perfil salvo."));
    ASSERT_TRUE(secrets::lockDefaultCollection());
    view().loadProfile();
    ASSERT_TRUE(waitUntil([&] { return !section().keyStored(); }));
    ASSERT_TRUE(view().status().has_value());
    EXPECT_TRUE(view().status()->startsWith(QStringLiteral("Não foi possível acessar o chaveiro do sistema (")))
        << view().status()->toStdString();
    EXPECT_TRUE(view().isError());

    // A ChatGPT profile keeps no key: it loads without asking the locked store.
    scene->edit([](Profile &p) { p.assistant.provider = AssistantProvider::chatGPT; });
    view().saveProfile();
    ASSERT_EQ(view().status(), QStringLiteral("Perfil salvo."));
    view().loadProfile();
    settleLookup();
    EXPECT_EQ(view().status(), std::nullopt);
    EXPECT_FALSE(section().keyStored());
}

TEST_F(ProfileAssistantTest, AProviderChangeDuringALookupDropsItsAnswer)
{
    ASSERT_TRUE(await(AssistantKeychain().save(QStringLiteral("sk-ant-1"), AssistantProvider::anthropic)));
    open(AssistantProvider::openAI);
    ASSERT_FALSE(section().keyStored());
    QList<bool> seen;
    QObject::connect(&section(), &ProfileAssistantSection::keyStoredChanged,
                     [&] { seen.append(section().keyStored()); });
    // Anthropic's lookup (a key) is still out when OpenAI's (none) starts:
    // the store answers neither until both were asked.
    ASSERT_TRUE(secrets::pause());
    scene->edit([](Profile &p) { p.assistant.provider = AssistantProvider::anthropic; });
    scene->edit([](Profile &p) { p.assistant.provider = AssistantProvider::openAI; });
    EXPECT_EQ(section().keyLookupsOut(), 2);
    ASSERT_TRUE(secrets::resume());
    settleLookup();
    EXPECT_TRUE(seen.isEmpty()) << "the stale answer showed";
    EXPECT_FALSE(section().keyStored());
}

QByteArray modelPage(const QJsonArray &models, bool more)
{
    QJsonObject page{{"data", models}, {"has_more", more}};
    if (more)
        page.insert("last_id", models.last().toObject().value("id"));
    return QJsonDocument(page).toJson(QJsonDocument::Compact);
}

TEST_F(ProfileAssistantTest, ModelsOfTheListedProviderArePickedByID)
{
    std::unique_ptr<HttpServer> server = serveModels();
    ASSERT_TRUE(server);
    const ScriptedAnswer::Headers json{{"Content-Type", "application/json"}};
    server->answer(ScriptedAnswer(
        200, json, modelPage({QJsonObject{{"id", "claude-a-1"}, {"display_name", "Claude A"}, {"type", "model"}}}, true)));
    server->answer(ScriptedAnswer(
        200, json, modelPage({QJsonObject{{"id", "claude-b-2"}, {"display_name", "Claude B"}, {"type", "model"}}}, false)));

    open(AssistantProvider::openAI);
    ProfileAssistantSection &s = section();
    // Without a key nothing is asked.
    s.refreshModelsButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !s.isRefreshingModels(); }));
    EXPECT_EQ(view().editor()->assistantError()->text(), QStringLiteral("Salve a API key antes de carregar os modelos."));
    EXPECT_TRUE(server->requests().isEmpty());
    EXPECT_TRUE(s.modelNote()->isVisibleTo(view().editor()));

    ASSERT_TRUE(await(AssistantKeychain().save(QStringLiteral("sk-ant-1"), AssistantProvider::anthropic)));
    choose(AssistantProvider::anthropic);
    s.refreshModelsButton()->click();
    EXPECT_FALSE(s.refreshModelsButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !s.isRefreshingModels(); }));
    EXPECT_EQ(server->requests().size(), 2);
    EXPECT_EQ(view().editor()->assistantError()->text(), QString());
    ASSERT_TRUE(s.modelMenuButton()->isVisibleTo(view().editor()));
    EXPECT_FALSE(s.modelNote()->isVisibleTo(view().editor()));
    QStringList names;
    for (QAction *item : s.modelMenu()->actions())
        names << item->text();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Claude A"), QStringLiteral("Claude B")}));

    s.modelMenu()->actions().at(1)->trigger();
    EXPECT_EQ(view().draft().assistant.model, QStringLiteral("claude-b-2"));
    EXPECT_EQ(s.modelField()->text(), QStringLiteral("claude-b-2"));
    EXPECT_TRUE(view().hasUnsavedChanges());

    choose(AssistantProvider::openAI);
    EXPECT_FALSE(s.modelMenuButton()->isVisibleTo(view().editor()));
    EXPECT_EQ(s.modelNote()->text(), QStringLiteral("Informe o modelo ou busque os disponíveis."));
    EXPECT_TRUE(s.modelNote()->isVisibleTo(view().editor()));
    choose(AssistantProvider::anthropic);
    ASSERT_TRUE(s.modelMenuButton()->isVisibleTo(view().editor()));
    EXPECT_EQ(s.modelMenu()->actions().size(), 2);
    EXPECT_EQ(view().draft().assistant.model, QStringLiteral("claude-b-2")) << "the model text stays";
}

// Pixels of `image` within a small distance of `colour`.
int pixelsNear(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                    + std::abs(pixel.blue() - colour.blue())
                < 40;
        }
    }
    return count;
}

// Drawn as a user sees it, on Anthropic with a stored key and a malformed
// workspace identifier: the removal and the format error in the theme's
// red, the notes in its secondary text colour and never in the primary one.
TEST_F(ProfileAssistantTest, TheSectionDrawsRemovalAndErrorsInRedAndNotesSecondary)
{
    ASSERT_TRUE(await(AssistantKeychain().save(QStringLiteral("sk-ant-1"), AssistantProvider::anthropic)));
    open(AssistantProvider::anthropic);
    ProfileAssistantSection &s = section();
    ASSERT_TRUE(waitUntil([&] { return s.keyStored(); }));
    type(s.workspaceField(), QStringLiteral("org-1"));
    ASSERT_TRUE(s.workspaceError()->isVisibleTo(view().editor()));
    QCoreApplication::processEvents();

    const ThemeTokens tokens = ThemeScope::tokensFor(s.removeKeyButton());
    const QColor danger = toQColor(tokens.danger);
    const QColor secondary = toQColor(tokens.textSecondary);
    const QColor primary = toQColor(tokens.textPrimary);
    ASSERT_NE(secondary, primary);
    EXPECT_GT(pixelsNear(s.removeKeyButton()->grab().toImage(), danger), 10);
    EXPECT_GT(pixelsNear(s.workspaceError()->grab().toImage(), danger), 10);
    const QImage note = s.modelNote()->grab().toImage();
    EXPECT_GT(pixelsNear(note, secondary), 10);
    EXPECT_EQ(pixelsNear(note, primary), 0);
    const QImage whole = view().editor()->grab().toImage();
    EXPECT_TRUE(whole.save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("profile-assistant-section.png"))));
}

// Closing the window during a listing cancels it: the answer that comes
// afterwards fills no menu.
TEST_F(ProfileAssistantTest, ClosingTheWindowCancelsARunningListing)
{
    std::unique_ptr<HttpServer> server = serveModels();
    ASSERT_TRUE(server);
    ScriptedAnswer late(200, {{"Content-Type", "application/json"}});
    late.streamed = true;
    late.chunks = {StreamChunk{
        modelPage({QJsonObject{{"id", "claude-a-1"}, {"display_name", "Claude A"}, {"type", "model"}}}, false), true}};
    server->answer(late);
    ASSERT_TRUE(await(AssistantKeychain().save(QStringLiteral("sk-ant-1"), AssistantProvider::anthropic)));

    open(AssistantProvider::anthropic);
    ProfileAssistantSection &s = section();
    s.refreshModelsButton()->click();
    ASSERT_TRUE(waitUntil([&] { return server->requests().size() == 1; }));
    // The provider change is unsaved, so closing would ask first: the window
    // goes away as it does after the answer.
    view().hide();
    EXPECT_FALSE(view().modelTask.has_value());
    server->release();
    ASSERT_TRUE(waitUntil([&] { return !s.isRefreshingModels(); }));
    EXPECT_TRUE(view().controller().models().isEmpty());
    EXPECT_FALSE(s.listedModelProvider());
    EXPECT_TRUE(s.modelMenu()->actions().isEmpty());
}

// The shared Codex connection runs the stand-in in its script scenario.
class ProfileAssistantChatGPTTest : public ProfileAssistantTest
{
protected:
    void SetUp() override
    {
        ProfileAssistantTest::SetUp();
        if (IsSkipped())
            return;
        home = OVIXPaths::support() + QStringLiteral("/AssistantCodex");
        QDir(home).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(home));
        write(QStringLiteral("scenario"), "script");
        const QJsonObject signedOut{{"account", QJsonValue::Null}};
        const QJsonObject signedIn{{"account", QJsonObject{{"type", "chatgpt"}}}};
        write(QStringLiteral("script.json"),
              QJsonDocument(QJsonObject{
                                {"account/read", QJsonArray{QJsonObject{{"result", signedOut}}}},
                                {"account/login/start",
                                 QJsonArray{QJsonObject{{"result", QJsonObject{{"loginId", "L1"},
                                                                               {"authUrl",
                                                                                "https://auth.openai.com/oauth/authorize"}}}}}},
                            })
                  .toJson(QJsonDocument::Compact));
        UserDefaults::standard().setValue(QString::fromLatin1(CodexProgram::kPathPreference),
                                          QStringLiteral(OVIX_CODEX_STAND_IN));
        CodexAssistant::shared().openURL = [this](const QUrl &url, std::function<void()> failed) {
            opened.append(url);
            gaveUp = std::move(failed);
            return browserOpens;
        };
    }
    void TearDown() override
    {
        if (!home.isEmpty()) {
            CodexAssistant::shutdownShared();
            settleLookup();
            UserDefaults::standard().remove(QString::fromLatin1(CodexProgram::kPathPreference));
        }
        ProfileAssistantTest::TearDown();
    }
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(home + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Has the program announce the account's sign-in mode.
    void sayAccount(const QString &mode)
    {
        const QJsonObject update{{"method", "account/updated"}, {"params", QJsonObject{{"authMode", mode}}}};
        const auto said = await(CodexAssistant::shared().call(QStringLiteral("stand-in/say"),
                                                              QJsonObject{{"messages", QJsonArray{update}}}, 30));
        ASSERT_TRUE(said.hasValue());
    }
    QStringList received() const
    {
        QStringList methods;
        QFile file(home + QStringLiteral("/stand-in.log"));
        if (!file.open(QIODevice::ReadOnly))
            return methods;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            if (entry.value("event").toString() != QStringLiteral("received"))
                continue;
            methods << QJsonDocument::fromJson(entry.value("line").toString().toUtf8())
                           .object()
                           .value("method")
                           .toString();
        }
        return methods;
    }

    QString home;
    QList<QUrl> opened;
    bool browserOpens = true;
    // The last opening's report that the browser gave up afterwards.
    std::function<void()> gaveUp;
};

TEST_F(ProfileAssistantChatGPTTest, CancellingTheSignInEndsItAtTheProgram)
{
    open(AssistantProvider::chatGPT);
    ProfileAssistantSection &s = section();
    s.signInButton()->click();
    EXPECT_TRUE(s.isAuthenticating());
    EXPECT_FALSE(s.signInButton()->isEnabled());
    EXPECT_FALSE(s.signOutButton()->isEnabled());
    EXPECT_FALSE(s.refreshModelsButton()->isEnabled());
    EXPECT_TRUE(s.signInBusy()->isVisibleTo(view().editor()));
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.first().host(), QStringLiteral("auth.openai.com"));
    EXPECT_EQ(s.connectionNote()->text(), QStringLiteral("Conclua a entrada no navegador…"));
    ASSERT_TRUE(s.cancelSignInButton()->isVisibleTo(view().editor()));

    s.cancelSignInButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !s.isAuthenticating(); }));
    EXPECT_TRUE(waitUntil([&] { return received().contains(QStringLiteral("account/login/cancel")); }));
    EXPECT_EQ(view().editor()->assistantError()->text(), QStringLiteral("Entrada cancelada ou expirada. Tente novamente."));
    EXPECT_EQ(s.connectionNote()->text(), QStringLiteral("ChatGPT não conectado"));
    EXPECT_FALSE(s.cancelSignInButton()->isVisibleTo(view().editor()));
    EXPECT_TRUE(s.signInButton()->isEnabled());
    EXPECT_FALSE(s.signOutButton()->isEnabled()) << "nobody to sign out";

    // Signed in elsewhere, as the program then says: signing out shows no
    // cancel button and clears the error line.
    sayAccount(QStringLiteral("chatgpt"));
    ASSERT_TRUE(waitUntil([&] { return s.signOutButton()->isEnabled(); }));
    EXPECT_EQ(s.connectionNote()->text(), QStringLiteral("ChatGPT conectado"));
    s.signOutButton()->click();
    EXPECT_TRUE(s.isAuthenticating());
    EXPECT_FALSE(s.cancelSignInButton()->isVisibleTo(view().editor()));
    ASSERT_TRUE(waitUntil([&] { return !s.isAuthenticating(); }));
    EXPECT_TRUE(received().contains(QStringLiteral("account/logout")));
    EXPECT_EQ(view().editor()->assistantError()->text(), QString());
    EXPECT_EQ(s.connectionNote()->text(), QStringLiteral("ChatGPT não conectado"));
}

TEST_F(ProfileAssistantChatGPTTest, ClosingTheWindowCancelsARunningSignIn)
{
    open(AssistantProvider::chatGPT);
    ProfileAssistantSection &s = section();
    s.signInButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    ASSERT_TRUE(view().loginTask.has_value());
    view().close();
    ASSERT_FALSE(view().isVisible());
    EXPECT_TRUE(waitUntil([&] { return received().contains(QStringLiteral("account/login/cancel")); }));
    ASSERT_TRUE(waitUntil([&] { return !s.isAuthenticating(); }));
    EXPECT_EQ(view().controller().error(), QStringLiteral("Entrada cancelada ou expirada. Tente novamente."));
}

// Without a browser the section shows the sign-in page to copy, and the
// sign-in keeps waiting for it.
TEST_F(ProfileAssistantChatGPTTest, WithoutABrowserTheAddressShowsToCopy)
{
    browserOpens = false;
    open(AssistantProvider::chatGPT);
    ProfileAssistantSection &s = section();
    EXPECT_FALSE(s.rowShown(s.signInAddressField()->parentWidget()));
    s.signInButton()->click();
    ASSERT_TRUE(waitUntil([&] { return s.rowShown(s.signInAddressField()->parentWidget()); }));
    const QString address = QStringLiteral("https://auth.openai.com/oauth/authorize");
    EXPECT_EQ(s.signInAddressField()->text(), address);
    EXPECT_TRUE(s.signInAddressField()->isReadOnly());
    EXPECT_TRUE(s.signInAddressField()->isVisibleTo(view().editor()));
    EXPECT_EQ(view().editor()->assistantError()->text(), QString());
    EXPECT_TRUE(s.isAuthenticating()) << "the sign-in still waits";
    EXPECT_EQ(s.connectionNote()->text(), QStringLiteral("Conclua a entrada no navegador…"));
    EXPECT_TRUE(s.cancelSignInButton()->isVisibleTo(view().editor()));

    QGuiApplication::clipboard()->clear();
    s.copyAddressButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    EXPECT_EQ(view().status(), ProfileAssistantSection::addressCopiedText());
    EXPECT_FALSE(view().isError());

    // The advice to open the copied address ends with its sign-in.
    s.cancelSignInButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !s.isAuthenticating(); }));
    EXPECT_FALSE(s.rowShown(s.signInAddressField()->parentWidget()));
    EXPECT_EQ(view().editor()->assistantError()->text(), QStringLiteral("Entrada cancelada ou expirada. Tente novamente."));
    EXPECT_EQ(view().status(), std::nullopt);
}

// The ChatGPT row shows ChatGPT's own status, even after the window's
// controller last worked for another provider's key.
TEST_F(ProfileAssistantChatGPTTest, TheChatGPTRowSpeaksForChatGPTAfterAnotherProvidersKey)
{
    open(AssistantProvider::anthropic);
    ProfileAssistantSection &s = section();
    type(s.keyField(), QStringLiteral("sk-ant-api03-other"));
    s.saveKeyButton()->click();
    ASSERT_TRUE(waitUntil([&] { return s.keyStored(); }));
    ASSERT_EQ(view().controller().selectedProvider(), AssistantProvider::anthropic);

    choose(AssistantProvider::chatGPT);
    EXPECT_EQ(s.connectionNote()->text(), QStringLiteral("ChatGPT não conectado"));
    sayAccount(QStringLiteral("chatgpt"));
    EXPECT_TRUE(waitUntil([&] { return s.connectionNote()->text() == QStringLiteral("ChatGPT conectado"); }));
    EXPECT_TRUE(s.signOutButton()->isEnabled());

    ASSERT_TRUE(await(AssistantKeychain().save(QString(), AssistantProvider::anthropic)));
}

// A browser that gives up after it started shows the page to copy as well,
// while the sign-in waits; its report once the sign-in is over says nothing.
TEST_F(ProfileAssistantChatGPTTest, ABrowserThatGivesUpLaterShowsTheAddressToo)
{
    open(AssistantProvider::chatGPT);
    ProfileAssistantSection &s = section();
    QWidget *addressRow = s.signInAddressField()->parentWidget();
    s.signInButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty() && bool(gaveUp); }));
    EXPECT_FALSE(s.rowShown(addressRow)) << "the browser took it, so far";
    gaveUp();
    ASSERT_TRUE(waitUntil([&] { return s.rowShown(addressRow); }));
    EXPECT_EQ(s.signInAddressField()->text(), QStringLiteral("https://auth.openai.com/oauth/authorize"));
    EXPECT_TRUE(s.isAuthenticating()) << "the sign-in still waits";
    EXPECT_EQ(view().editor()->assistantError()->text(), QString());

    s.cancelSignInButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !s.isAuthenticating(); }));
    EXPECT_FALSE(s.rowShown(addressRow));
    gaveUp();
    SettingsScene::settle();
    EXPECT_FALSE(s.rowShown(addressRow));
}

// A failed sign-in leaves its error on the pane only until the provider
// or the pane changes.
TEST_F(ProfileAssistantChatGPTTest, AnErrorGoesWithTheProviderOrThePane)
{
    open(AssistantProvider::chatGPT);
    ProfileAssistantSection &s = section();
    SettingsErrorLine *error = view().editor()->assistantError();
    const QString cancelled = QStringLiteral("Entrada cancelada ou expirada. Tente novamente.");
    const auto failSignIn = [&] {
        s.signInButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
        opened.clear();
        s.cancelSignInButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !s.isAuthenticating(); }));
        ASSERT_EQ(error->text(), cancelled);
    };

    failSignIn();
    choose(AssistantProvider::openAI);
    EXPECT_EQ(error->text(), QString()) << "a provider change";

    choose(AssistantProvider::chatGPT);
    failSignIn();
    view().hide();
    view().show();
    EXPECT_EQ(error->text(), QString()) << "the pane shown again";
}

} // namespace
