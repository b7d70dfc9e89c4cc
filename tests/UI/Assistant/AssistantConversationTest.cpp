// The conversation view offscreen, over a controller that talks to a local
// server and an account store whose backend answers when the test says so.
#include "UI/Assistant/AssistantConversation.h"

#include "Assistant/ControllerSupport.h"
#include "Providers/CodexProgram.h"
#include "UI/Account/AccountSignInForm.h"
#include "UI/Account/AccountSignInSheet.h"
#include "UI/Account/AccountViewScene.h"
#include "UI/Assistant/AssistantConversationEmptyState.h"
#include "UI/Assistant/AssistantConversationHeader.h"
#include "UI/Assistant/AssistantCodeCard.h"
#include "UI/Assistant/AssistantConversationList.h"
#include "UI/Assistant/AssistantErrorRemedy.h"
#include "UI/Assistant/AssistantExecutionSheet.h"
#include "UI/Assistant/AssistantLoadingLine.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Composer/ElidedLabel.h"
#include "UI/Motion.h"
#include "UI/ThemeScope.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// Tests AssistantConversation, the assistant panel, offscreen. ConversationScene puts one view in
// a 480×640 window over a ControllerHarness, whose controller talks to a scripted local server,
// and inherits from AccountViewScene an account store whose API calls finish only when
// completeLast is called. The scene's callbacks only count or record, so a test changes the view
// through apply, which copies the current inputs, edits them and sets them back, and then checks
// widgets and counters. Reduced motion is forced on while a scene lives. chat, queuedMessage and
// accessibleText build messages and read accessibility text.
ChatMessage chat(ChatMessage::Role role, const QString &text, ChatMessage::Kind kind = ChatMessage::Kind::text)
{
    // Each message gets a fresh random id, which the list uses to find that message's row.
    ChatMessage message;
    message.id = QUuid::createUuid();
    message.role = role;
    message.text = text;
    message.kind = kind;
    return message;
}

OutgoingAssistantMessage queuedMessage(const QString &text)
{
    OutgoingAssistantMessage message;
    message.id = QUuid::createUuid();
    message.text = text;
    return message;
}

QString accessibleText(QWidget *widget, QAccessible::Text kind)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
    return interface ? interface->text(kind) : QStringLiteral("<none>");
}

// One conversation in a window, with the calls its callbacks received.
struct ConversationScene : AccountViewScene {
    // controller refers into harness, so harness must be declared first; members are built in
    // declaration order.
    ControllerHarness harness;
    AssistantController &controller = harness.controller;
    QWidget window;
    // A QPointer, because the view is a child of window and is destroyed with it.
    QPointer<AssistantConversation> view;
    int toggles = 0;
    int closes = 0;
    int settingsOpened = 0;
    QStringList used;
    QList<AccountUser> agentUsers;
    // keys hold the shortcut texts the view shows in tooltips and explanations, such as the " ·
    // Ctrl+Shift+I" that ends the agent switch's tooltip.
    ComposerKeyLabels keys;

    explicit ConversationScene(bool withClose = true)
    {
        keys.toggleAssistant = QStringLiteral("Ctrl+Shift+J");
        keys.toggleDestination = QStringLiteral("Ctrl+Shift+A");
        keys.toggleAgent = QStringLiteral("Ctrl+Shift+I");
        // Reduced motion is forced on here and the override removed in the destructor, so one
        // scene's setting does not outlast it.
        Motion::setReduceMotionOverride(true);
        window.resize(480, 640);
        // With withClose false the close callback is null, which the header answers by hiding its
        // close button.
        view = new AssistantConversation(controller, inputs(), keys, [this] { ++settingsOpened; },
                                         withClose ? std::function<void()>([this] { ++closes; }) : nullptr, &window);
        // The account store given here backs the sign-in sheets the view opens.
        view->setAccountStore(account);
        view->resize(window.size());
        window.show();
    }
    ~ConversationScene() { Motion::setReduceMotionOverride(std::nullopt); }

    AssistantConversation::Inputs inputs()
    {
        AssistantConversation::Inputs made;
        // Defaults are anthropic with a test model; tests needing another provider replace them
        // through apply.
        made.configuration = {AssistantProvider::anthropic, QStringLiteral("claude-test")};
        made.ovixAIEffort = QStringLiteral("high");
        made.style = QStringLiteral("standard");
        // A non-null toggleAgent is what makes the agent switch show.
        made.actions.toggleAgent = [this] { ++toggles; };
        made.actions.useSuggestion = [this](const QString &text) { used << text; };
        made.actions.agentSignedIn = [this](const AccountUser &user) { agentUsers << user; };
        return made;
    }
    void apply(const std::function<void(AssistantConversation::Inputs &)> &change)
    {
        // apply starts from the view's current inputs, so earlier changes stay and only the fields
        // the lambda touches differ.
        AssistantConversation::Inputs next = view->inputs();
        change(next);
        view->setInputs(next);
    }
    AssistantConversationHeader &header() { return *view->header(); }
};

TEST(AssistantConversation, TheSwitchAsksToSignInInsteadOfSwitchingWhenTheAgentNeedsAnAccount)
{
    ConversationScene s;
    // openAI with needsSignIn: the switch shows as unavailable and a click must ask to sign in
    // rather than toggle.
    s.apply([](auto &inputs) {
        inputs.configuration = {AssistantProvider::openAI, QStringLiteral("gpt-5")};
        inputs.actions.agentAvailability = AgentSwitchAvailability::needsSignIn;
    });
    AgentSwitchButton *agent = s.header().agentSwitch();
    ASSERT_TRUE(agent->isVisible());
    EXPECT_EQ(agent->toolTip(), QStringLiteral("Trabalhar no terminal: entre na sua conta para usar o OVIX AI"));
    EXPECT_EQ(accessibleText(agent, QAccessible::Name), QStringLiteral("Trabalhar no terminal"));
    EXPECT_EQ(accessibleText(agent, QAccessible::Value), QStringLiteral("indisponível"));
    EXPECT_EQ(accessibleText(agent, QAccessible::Description), agent->toolTip());

    // The click leaves toggles at 0 and instead opens a window-modal sign-in sheet carrying the
    // agent request's reason.
    QTest::mouseClick(agent, Qt::LeftButton);
    EXPECT_EQ(s.toggles, 0);
    QPointer<AccountSignInSheet> sheet = s.view->signInSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->reasonLabel()->text(), AccountSignInRequest::agent().reason);
    EXPECT_EQ(s.view->signInRequest(), AccountSignInRequest::agent());

    sheet->form()->emailField()->setText(QStringLiteral("ana@example.com"));
    sheet->form()->passwordField()->setText(QStringLiteral("x"));
    // Return in the password field submits the form, making exactly one call to the scripted
    // account API.
    QTest::keyClick(sheet->form()->passwordField(), Qt::Key_Return);
    ASSERT_EQ(s.api->calls.size(), 1u);
    // Completing that call with a session signs in; the view then reports the user through
    // agentSignedIn and still does not toggle.
    s.api->completeLast(AccountViewScene::session());
    ASSERT_TRUE(waitUntil([&] { return !s.agentUsers.isEmpty(); }));
    EXPECT_EQ(s.agentUsers.front(), AccountViewScene::user());
    EXPECT_EQ(s.toggles, 0);
    // The request is cleared on success, while the sheet closes later, hence the wait on its
    // QPointer.
    EXPECT_FALSE(s.view->signInRequest());
    EXPECT_TRUE(waitUntil([&] { return !sheet; })) << "the sheet goes with its request";
}

TEST(AssistantConversation, TheSwitchTogglesWhereTheAgentCanRun)
{
    struct Case {
        AssistantProvider provider;
        bool enabled;
        AgentSwitchAvailability availability;
        QString value;
        bool accent;
    };
    // accent means the agent runs: anthropic enabled is on, ovixAI disabled is off, and openAI or
    // chatGPT stay off even when enabled, offering OVIX AI instead.
    const Case cases[] = {
        {AssistantProvider::anthropic, true, AgentSwitchAvailability::available, QStringLiteral("ligado"), true},
        {AssistantProvider::ovixAI, false, AgentSwitchAvailability::available, QStringLiteral("desligado"), false},
        // Enabled in the tab, but neither OpenAI nor ChatGPT runs it.
        {AssistantProvider::openAI, true, AgentSwitchAvailability::offerOVIXAI, QStringLiteral("desligado"), false},
        {AssistantProvider::chatGPT, true, AgentSwitchAvailability::offerOVIXAI, QStringLiteral("desligado"), false},
    };
    for (const Case &c : cases) {
        // A new scene per case, so counters start at zero.
        ConversationScene s;
        s.apply([&](auto &inputs) {
            inputs.configuration = {c.provider, QStringLiteral("m")};
            inputs.actions.agentEnabled = c.enabled;
            inputs.actions.agentAvailability = c.availability;
        });
        const std::string name = rawValue(c.provider).toStdString();
        AgentSwitchButton *agent = s.header().agentSwitch();
        EXPECT_EQ(agent->isActive(), c.accent) << name;
        EXPECT_EQ(accessibleText(agent, QAccessible::Value), c.value) << name;
        EXPECT_EQ(accessibleText(agent, QAccessible::Description),
                  QStringLiteral("O Assistente roda comandos nesta aba até terminar a tarefa"))
            << name;
        EXPECT_TRUE(agent->toolTip().endsWith(QStringLiteral(" · Ctrl+Shift+I"))) << name;
        EXPECT_EQ(s.view->accentLine()->isAccent(), c.accent) << name;
        const ThemeTokens theme = s.view->accentLine()->tokens();
        // The accent line may animate between colours; waiting for it to stop lets its final
        // colour be compared.
        EXPECT_TRUE(waitUntil([&] { return !s.view->accentLine()->isAnimating(); }));
        EXPECT_EQ(s.view->accentLine()->color(), toQColor(c.accent ? theme.accent : theme.separator)) << name;
        EXPECT_EQ(s.header().title()->symbol()->color(), toQColor(c.accent ? theme.accent : theme.textPrimary))
            << name;
        // In every case here a click calls toggleAgent once and opens no sign-in sheet.
        QTest::mouseClick(agent, Qt::LeftButton);
        EXPECT_EQ(s.toggles, 1) << name;
        EXPECT_FALSE(s.view->signInSheet()) << name;
    }
}

TEST(AssistantConversation, TheSwitchAndTheCloseButtonShowOnlyWithTheirCallbacks)
{
    {
        // No close callback and no toggleAgent: both controls hide, while the settings button
        // stays.
        ConversationScene s(false);
        s.apply([](auto &inputs) { inputs.actions.toggleAgent = nullptr; });
        EXPECT_FALSE(s.header().agentSwitch()->isVisible());
        EXPECT_FALSE(s.header().closeButton()->isVisible());
        EXPECT_TRUE(s.header().settingsButton()->isVisible());
    }
    ConversationScene s;
    EXPECT_TRUE(s.header().agentSwitch()->isVisible());
    QToolButton *close = s.header().closeButton();
    ASSERT_TRUE(close->isVisible());
    // The tooltip joins the action with the toggle-assistant shortcut from keys.
    EXPECT_EQ(close->toolTip(), QStringLiteral("Ocultar o Assistente · Ctrl+Shift+J"));
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Ocultar o Assistente"));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(s.closes, 1);
    QTest::mouseClick(s.header().settingsButton(), Qt::LeftButton);
    EXPECT_EQ(s.settingsOpened, 1);
    EXPECT_EQ(s.header().settingsButton()->toolTip(), QStringLiteral("Ajustes do Assistente"));
}

TEST(AssistantConversation, TheHeaderNamesTheProviderAndTheBarsDestination)
{
    ConversationScene s;
    s.apply([](auto &inputs) {
        // The header turns the model id into "Sonnet 5.5" and the effort and style values into
        // their shown words, joined by " · ".
        inputs.configuration = {AssistantProvider::ovixAI, QStringLiteral("claude-sonnet-5-5")};
        inputs.ovixAIEffort = QStringLiteral("xhigh");
        inputs.style = QStringLiteral("detailed");
    });
    EXPECT_EQ(s.header().providerLabel()->fullText(), QStringLiteral("OVIX AI · Sonnet 5.5 · muito alto · detalhado"));
    AssistantTitle *title = s.header().title();
    EXPECT_EQ(accessibleText(title, QAccessible::Name), QStringLiteral("Assistente"));
    EXPECT_EQ(accessibleText(title, QAccessible::Value), QString());
    const ThemeTokens theme = s.view->tokens();
    EXPECT_EQ(title->symbol()->color(), toQColor(theme.textPrimary));
    // As the bar's destination, the title gains a value for screen readers and its symbol takes
    // the accent colour.
    s.apply([](auto &inputs) { inputs.isDestination = true; });
    EXPECT_EQ(accessibleText(title, QAccessible::Value), QStringLiteral("destino da barra"));
    EXPECT_EQ(title->symbol()->color(), toQColor(theme.accent));

    // A narrow panel cuts the line at its end.
    s.view->resize(340, 400);
    // At 340 pixels wide the provider line no longer fits, so after layout catches up the label
    // ends in an ellipsis (U+2026).
    EXPECT_TRUE(waitUntil([&] { return s.header().providerLabel()->isElided(); }));
    EXPECT_TRUE(s.header().providerLabel()->text().endsWith(QChar(0x2026)))
        << s.header().providerLabel()->text().toStdString() << " " << s.header().providerLabel()->width();
}

TEST(AssistantConversation, TheEmptyStateOffersSuggestionsAndTheSettingsWhileNoModelIsChosen)
{
    ConversationScene s;
    AssistantConversationEmptyState *empty = s.view->emptyState();
    // With no messages and nothing queued the view shows the empty state, not the list.
    EXPECT_FALSE(s.view->showsList());
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->explanation()->text(), QStringLiteral("A barra está no terminal. Para perguntar ao Assistente, "
                                                           "passe a barra para ele com Ctrl+Shift+A."));
    EXPECT_TRUE(empty->example()->isVisible());
    // The settings button stays hidden while a model is chosen.
    EXPECT_FALSE(empty->settingsButton()->isVisible());

    s.apply([](auto &inputs) {
        inputs.isDestination = true;
        inputs.actions.suggestions = {QStringLiteral("Por que o comando falhou?"), QStringLiteral("O que faz ls?")};
        // A model of only whitespace counts as none chosen, which brings up the settings button
        // checked below.
        inputs.configuration = {AssistantProvider::openAI, QStringLiteral(" \n ")};
    });
    // As the destination, the explanation tells the user to type below and the example line hides.
    EXPECT_TRUE(empty->explanation()->text().startsWith(QStringLiteral("Escreva na barra abaixo.")));
    EXPECT_FALSE(empty->example()->isVisible());
    const QList<QPushButton *> buttons = empty->suggestionButtons();
    ASSERT_EQ(buttons.size(), 2);
    for (QPushButton *button : buttons) {
        // Each button is at most kSuggestionWidth wide and says it only writes the question into
        // the bar.
        EXPECT_LE(button->width(), AssistantConversationEmptyState::kSuggestionWidth);
        EXPECT_EQ(button->accessibleDescription(), QStringLiteral("Escreve a pergunta na barra, sem enviar"));
    }
    // Clicking the second suggestion passes its text to useSuggestion.
    QTest::mouseClick(buttons.at(1), Qt::LeftButton);
    EXPECT_EQ(s.used, QStringList{QStringLiteral("O que faz ls?")});

    // A question wider than the button ends in an ellipsis and is still used,
    // and read, whole.
    const QString longQuestion =
        QStringLiteral("Como repetir isso com menos saída e sem perder as linhas de erro que importam?");
    s.apply([&](auto &inputs) { inputs.actions.suggestions = {longQuestion}; });
    ASSERT_EQ(empty->suggestionButtons().size(), 1);
    QPushButton *longButton = empty->suggestionButtons().front();
    // Eliding runs from a posted event, so posted events are sent before the text is read.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(longButton->text().endsWith(QChar(0x2026))) << longButton->text().toStdString();
    // Only the shown text is cut; the accessible name, the tooltip and the text passed on stay
    // whole.
    EXPECT_EQ(longButton->accessibleName(), longQuestion);
    EXPECT_EQ(longButton->toolTip(), longQuestion);
    QTest::mouseClick(longButton, Qt::LeftButton);
    EXPECT_EQ(s.used.back(), longQuestion);

    ASSERT_TRUE(empty->settingsButton()->isVisible());
    EXPECT_EQ(empty->settingsButton()->accessibleDescription(), QStringLiteral("Falta escolher um modelo"));
    QTest::mouseClick(empty->settingsButton(), Qt::LeftButton);
    EXPECT_EQ(s.settingsOpened, 1);
    // With the own service and an empty model the settings button hides, unlike openAI with a
    // blank model above.
    s.apply([](auto &inputs) { inputs.configuration = {AssistantProvider::ovixAI, QString()}; });
    EXPECT_FALSE(empty->settingsButton()->isVisible()) << "our own service always has a model";
}

// A connect hook that fails at once with the setup text for a missing program, so the controller
// ends up holding that notice as its error.
QCoro::Task<Expected<void, CodexError>> codexMissing(CancellationToken)
{
    co_return Unexpected(CodexError(AssistantFailure::setup(CodexProgram::setupText(std::nullopt))));
}

TEST(AssistantConversation, ASmallPanelWithTheCodexNoticeScrollsTheEmptyStateInsteadOfSqueezingIt)
{
    struct Case {
        QSize panel;
        bool scrolls;
    };
    // A 280×640 panel fits everything; a 200-pixel-high panel, narrow or wide, must scroll.
    const Case cases[] = {{{280, 640}, false}, {{480, 200}, true}, {{280, 200}, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 × %2").arg(c.panel.width()).arg(c.panel.height()).toStdString());
        ConversationScene s;
        // Replacing the connect hook and awaiting connectChatGPT puts the setup notice into the
        // controller's error before layout is checked.
        s.controller.chatGPT.connect = codexMissing;
        await(s.controller.connectChatGPT());
        ASSERT_EQ(s.controller.error(), CodexProgram::setupText(std::nullopt));
        s.apply([](auto &inputs) {
            inputs.actions.suggestions = {QStringLiteral("Explique a saída do último comando"),
                                          QStringLiteral("Por que este comando falhou?"),
                                          QStringLiteral("Como faço isso mais rápido?")};
        });
        s.window.resize(c.panel);
        s.view->resize(c.panel);
        QScrollArea &area = *s.view->emptyStateScroll();
        AssistantConversationEmptyState &empty = *s.view->emptyState();
        const QList<QPushButton *> buttons = empty.suggestionButtons();
        ASSERT_EQ(buttons.size(), 3);
        // Laid out and shown, scroll bars included.
        QTRY_VERIFY(buttons.back()->isVisible() && buttons.back()->height() == buttons.back()->sizeHint().height()
                    && (area.verticalScrollBar()->maximum() > 0) == c.scrolls);
        ASSERT_TRUE(s.view->errorLine()->isVisible());
        // heightForWidth no greater than the label's height means the wrapped notice is not
        // clipped.
        EXPECT_LE(s.view->errorLabel()->heightForWidth(s.view->errorLabel()->width()),
                  s.view->errorLabel()->height())
            << "the notice reads whole";

        // Every part keeps its height and none lies over another, top to
        // bottom.
        QList<QWidget *> parts{empty.heading(), empty.explanation()};
        for (QPushButton *button : buttons)
            parts << button;
        // parts run top to bottom, heading, explanation, then each suggestion, and bottom tracks
        // the lowest row the previous part used, starting at 0.
        int bottom = 0;
        for (QWidget *part : parts) {
            SCOPED_TRACE(part->objectName().toStdString() + " " + part->accessibleName().toStdString());
            // A part that wraps is held to heightForWidth at its width, any other to its sizeHint,
            // so nothing is squeezed below what it needs.
            const int wanted = part->hasHeightForWidth() ? part->heightForWidth(part->width()) : part->sizeHint().height();
            EXPECT_EQ(part->height(), wanted);
            const QRect rect(part->mapTo(&empty, QPoint(0, 0)), part->size());
            // Each top must be at or below the previous part's bottom plus one, so no part
            // overlaps the one above.
            EXPECT_GE(rect.top(), bottom);
            bottom = rect.bottom() + 1;
        }
        // The whole column fits inside the empty-state widget, whose extra height the scroll area
        // carries.
        EXPECT_LE(bottom, empty.height());

        // What does not fit is a scroll away: at the end, the last
        // suggestion ends inside the view.
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        // After scrolling to the maximum, processing events lets the viewport move so the last
        // suggestion's position can be read.
        QCoreApplication::processEvents();
        const QRect shown(buttons.back()->mapTo(area.viewport(), QPoint(0, 0)), buttons.back()->size());
        EXPECT_GT(shown.bottom(), 0);
        EXPECT_LE(shown.bottom(), area.viewport()->height());

        // The picture: the last suggestion's ground is painted down to its
        // bottom edge, every row of it in view.
        const QImage picture = s.view->grab().toImage();
        // The grabbed picture and this viewport rect are both in the view's coordinates.
        const QRect view(area.viewport()->mapTo(s.view.data(), QPoint(0, 0)), area.viewport()->size());
        // Intersecting with the viewport keeps only the visible part of the last button.
        const QRect last = QRect(buttons.back()->mapTo(s.view.data(), QPoint(0, 0)), buttons.back()->size()) & view;
        const QColor ground = toQColor(ThemeScope::tokensFor(s.view).surfaceSelected);
        // Rows two pixels in from the top and bottom, sampled 8 pixels in from the right, avoid
        // rounded corners and edges; each must be within a summed channel difference of 24 of
        // surfaceSelected.
        for (int y = last.top() + 2; y <= last.bottom() - 2; ++y) {
            const QColor seen = picture.pixelColor(last.right() - 8, y);
            EXPECT_LE(std::abs(seen.red() - ground.red()) + std::abs(seen.green() - ground.green())
                          + std::abs(seen.blue() - ground.blue()),
                      24)
                << "row " << y << " of " << last.top() << "–" << last.bottom();
        }
    }
}

TEST(AssistantConversation, TheListShowsForAnyMessageOrQueuedOneAndKeepsUnchangedRows)
{
    ConversationScene s;
    const OutgoingAssistantMessage waiting = queuedMessage(QStringLiteral("depois"));
    // A queued message alone makes the list show, with one row found by its id.
    s.apply([&](auto &inputs) { inputs.actions.queued = {waiting}; });
    ASSERT_TRUE(s.view->showsList());
    EXPECT_EQ(s.view->list()->rows().size(), 1);
    ASSERT_TRUE(s.view->list()->rowFor(waiting.id));

    s.apply([](auto &inputs) { inputs.actions.queued = {}; });
    EXPECT_FALSE(s.view->showsList());
    // A toolResults message is a hidden kind: the list shows but builds no row for it.
    s.controller.setMessages({chat(ChatMessage::Role::user, QStringLiteral("r"), ChatMessage::Kind::toolResults)});
    EXPECT_TRUE(s.view->showsList()) << "hidden kinds make an empty list, not the empty state";
    EXPECT_TRUE(s.view->list()->rows().isEmpty());

    const ChatMessage question = chat(ChatMessage::Role::user, QStringLiteral("oi"));
    ChatMessage reply = chat(ChatMessage::Role::assistant, QStringLiteral("olá"));
    s.controller.setMessages({question, reply});
    QWidget *questionRow = s.view->list()->rowFor(question.id);
    ASSERT_TRUE(questionRow);
    // rowBuilds counts built rows; changing only the reply must build one row and reuse the
    // question's widget.
    const int builds = s.view->list()->rowBuilds();
    reply.text += QStringLiteral(", tudo bem?");
    s.controller.setMessages({question, reply});
    EXPECT_EQ(s.view->list()->rowBuilds(), builds + 1) << "only the changed row is built again";
    EXPECT_EQ(s.view->list()->rowFor(question.id), questionRow);
}

TEST(AssistantConversation, ClearingAsksFirstAndReturnAnswersCancel)
{
    ConversationScene s;
    QToolButton *clear = s.header().clearButton();
    // With no messages there is nothing to clear, so the button is disabled.
    EXPECT_FALSE(clear->isEnabled()) << "nothing to clear";
    EXPECT_EQ(clear->accessibleName(), QStringLiteral("Limpar conversa"));
    s.controller.setMessages({chat(ChatMessage::Role::user, QStringLiteral("oi")),
                              chat(ChatMessage::Role::assistant, QStringLiteral("olá"))});
    ASSERT_TRUE(clear->isEnabled());

    QTest::mouseClick(clear, Qt::LeftButton);
    QPointer<QMessageBox> question = s.view->clearQuestion();
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(question->windowModality(), Qt::WindowModal);
    EXPECT_EQ(question->text(), QStringLiteral("Limpar esta conversa?"));
    EXPECT_EQ(question->informativeText(),
              QStringLiteral("As mensagens desta conversa serão removidas. Esta ação não pode ser desfeita."));
    // Cancel is the default button, so Return cancels rather than clears.
    EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Cancelar"));
    QTest::keyClick(question, Qt::Key_Return);
    // The question is deleted later, so its QPointer is polled until null; both messages remain.
    ASSERT_TRUE(waitUntil([&] { return !question; }));
    EXPECT_EQ(s.controller.messages().size(), 2u);

    QTest::mouseClick(clear, Qt::LeftButton);
    question = s.view->clearQuestion();
    ASSERT_TRUE(question);
    QTest::keyClick(question, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !question; }));
    EXPECT_EQ(s.controller.messages().size(), 2u);

    QTest::mouseClick(clear, Qt::LeftButton);
    question = s.view->clearQuestion();
    ASSERT_TRUE(question);
    // The confirming button is found by its DestructiveRole, not by its position.
    QAbstractButton *destructive = nullptr;
    for (QAbstractButton *button : question->buttons()) {
        if (question->buttonRole(button) == QMessageBox::DestructiveRole)
            destructive = button;
    }
    ASSERT_TRUE(destructive);
    EXPECT_EQ(destructive->text(), QStringLiteral("Limpar conversa"));
    // Confirming empties the controller, which brings back the empty state and disables clearing.
    QTest::mouseClick(destructive, Qt::LeftButton);
    EXPECT_TRUE(s.controller.messages().empty());
    EXPECT_FALSE(s.view->showsList());
    EXPECT_FALSE(clear->isEnabled());
}

TEST(AssistantConversation, ClearingIsRefusedWhileASendRuns)
{
    ConversationScene s;
    // A held answer keeps the send in flight until it is cancelled, so loading stays true.
    s.harness.server->answer(ScriptedAnswer::held());
    std::optional<AssistantSendOutcome> outcome;
    s.controller.sendMessage(QStringLiteral("oi"), {}, AssistantContext{},
                             AssistantConfiguration{AssistantProvider::ovixAI, QString()},
                             [&](AssistantSendOutcome sent) { outcome = sent; });
    // Waiting for a message too ensures the user's message is in place, so only the running send
    // can be what disables clearing.
    ASSERT_TRUE(waitUntil([&] { return s.controller.isLoading() && !s.controller.messages().empty(); }));
    EXPECT_FALSE(s.header().clearButton()->isEnabled());
    s.controller.cancel();
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    // After the cancel finishes, clearing is enabled exactly when messages remain.
    EXPECT_EQ(s.header().clearButton()->isEnabled(), !s.controller.messages().empty());
}

TEST(AssistantConversation, EachNewErrorTextIsAnnouncedOnce)
{
    ConversationScene s;
    EXPECT_FALSE(s.view->errorLine()->isVisibleTo(s.view));
    // A 500 refusal leaves an error in the controller, shown by the error line as selectable text.
    s.harness.server->answer(refusedWith(500));
    s.harness.send();
    ASSERT_TRUE(s.controller.error());
    EXPECT_TRUE(s.view->errorLine()->isVisibleTo(s.view));
    EXPECT_EQ(s.view->errorLabel()->text(), *s.controller.error());
    EXPECT_TRUE(s.view->errorLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // announced records each text the view announced; this first error appears once.
    EXPECT_EQ(s.announced, QStringList{*s.controller.error()});

    // Rendering again with only a new font size keeps one announcement and gives the error label
    // the new pixel size.
    s.apply([](auto &inputs) { inputs.fontSize = 16; });
    EXPECT_EQ(s.announced.size(), 1) << "a render with the same error says nothing";
    EXPECT_EQ(s.view->errorLabel()->font().pixelSize(), 16);

    // A 429 produces a different error text, announced as a second, distinct entry.
    s.harness.server->answer(refusedWith(429));
    s.harness.send();
    ASSERT_TRUE(s.controller.error());
    ASSERT_EQ(s.announced.size(), 2);
    EXPECT_EQ(s.announced.at(1), *s.controller.error());
    EXPECT_NE(s.announced.at(0), s.announced.at(1));
}

TEST(AssistantConversation, StreamingStaysWhereTheUserScrolledAndANewMessageBringsTheListBack)
{
    ConversationScene s;
    // Thirty three-line messages, alternating user and assistant, make a list far taller than the
    // panel.
    std::vector<ChatMessage> messages;
    for (int i = 0; i < 30; ++i)
        messages.push_back(chat(i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user,
                                QStringLiteral("mensagem %1\nlinha dois\nlinha três").arg(i)));
    s.controller.setMessages(messages);
    QScrollBar *bar = s.view->list()->verticalScrollBar();
    // The list starts at the bottom with more than 300 pixels of scroll range.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 300 && bar->value() == bar->maximum(); }))
        << bar->value() << " of " << bar->maximum();

    // stream grows the last message by some lines and waits until the scroll range grows, as a
    // streaming reply would.
    const auto stream = [&](int lines) {
        const int before = bar->maximum();
        for (int i = 0; i < lines; ++i)
            messages.back().text += QStringLiteral("\nmais uma linha");
        s.controller.setMessages(messages);
        return waitUntil([&] { return bar->maximum() > before; });
    };
    ASSERT_TRUE(stream(5));
    // While following, the list keeps to the bottom as content grows.
    EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); })) << "the list follows";

    // Scrolling 100 pixels up stops following.
    bar->setValue(bar->maximum() - 100);
    EXPECT_FALSE(s.view->list()->follower().following);
    const int scrolled = bar->value();
    ASSERT_TRUE(stream(5));
    // A short wait gives any late scroll a chance to move the bar before checking it stayed.
    QTest::qWait(50);
    EXPECT_EQ(bar->value(), scrolled) << "streaming leaves a user who scrolled up where they are";

    // A new message, unlike a growing one, brings the list back to the bottom and resumes
    // following.
    messages.push_back(chat(ChatMessage::Role::user, QStringLiteral("e agora?")));
    s.controller.setMessages(messages);
    EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum() && s.view->list()->follower().following; }));
}

TEST(AssistantConversation, ALongConversationMakesRowsNearTheViewOnlyAndKeepsTheReadersLine)
{
    ConversationScene s;
    std::vector<ChatMessage> messages;
    // 200 messages with 0 to 6 extra long lines each (i % 7) give rows of many heights.
    for (int i = 0; i < 200; ++i) {
        QString text = QStringLiteral("mensagem %1").arg(i);
        for (int line = 0; line < i % 7; ++line)
            text += QStringLiteral("\numa linha a mais, longa o bastante para quebrar em duas na largura do painel");
        messages.push_back(chat(i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user, text));
    }
    s.controller.setMessages(messages);
    AssistantConversationList &list = *s.view->list();
    QScrollBar *bar = list.verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    // rowCount counts every message while rows() holds only built widgets; fewer than 60 built
    // means only rows near the view exist.
    EXPECT_EQ(list.rowCount(), messages.size());
    EXPECT_LT(list.rows().size(), 60) << "rows far from the view are not made";
    EXPECT_TRUE(list.rowFor(messages.back().id));
    EXPECT_FALSE(list.rowFor(messages.front().id));

    // Rows made on the way up take their real heights; the row that was at
    // the top of the view stays at the same place on screen.
    const auto firstInSight = [&](int top) {
        // firstInSight returns the first message whose bottom, the next row's top minus kSpacing,
        // lies below top, or the last message if none does.
        for (std::size_t i = 0; i + 1 < messages.size(); ++i) {
            const int bottom = list.rowTop(messages[i + 1].id) - AssistantConversationList::kSpacing;
            if (bottom > top)
                return messages[i].id;
        }
        return messages.back().id;
    };
    // Jumps to half, a fifth, then the top of the range, each far from the place before.
    for (const int target : {bar->maximum() / 2, bar->maximum() / 5, 0}) {
        const int madeBefore = list.rowBuilds();
        const QUuid seen = firstInSight(target);
        // offset is where that row's top sits relative to the scroll value; after the jump it must
        // sit at the same place on screen even though rows above it took their real heights.
        const int offset = list.rowTop(seen) - target;
        bar->setValue(target);
        QCoreApplication::processEvents();
        // Each jump must build new rows.
        EXPECT_GT(list.rowBuilds(), madeBefore);
        EXPECT_EQ(list.rowTop(seen) - bar->value(), offset) << "at " << target;
        QWidget *row = list.rowFor(seen);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->mapTo(list.viewport(), QPoint()).y(), offset);
    }
    EXPECT_TRUE(list.rowFor(messages.front().id));
    // At the top the newest rows are dropped and following is off.
    EXPECT_FALSE(list.rowFor(messages.back().id)) << "rows far behind go";
    EXPECT_FALSE(list.follower().following);

    messages.push_back(chat(ChatMessage::Role::user, QStringLiteral("e agora?")));
    s.controller.setMessages(messages);
    // A new message returns the list to the bottom and builds the newest row again.
    EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum() && list.rowFor(messages.back().id); }));
}

TEST(AssistantConversation, TheExecutionSheetMirrorsThePendingCommand)
{
    ConversationScene s;
    int confirmed = 0;
    int cancelled = 0;
    s.apply([&](auto &inputs) {
        // A pending execution opens the execution sheet with the command text and the place.
        inputs.actions.pendingExecution = QStringLiteral("ls -la");
        inputs.actions.executionPlace = QStringLiteral("host · /tmp");
        inputs.actions.confirmExecution = [&] { ++confirmed; };
        inputs.actions.cancelExecution = [&] { ++cancelled; };
    });
    QPointer<AssistantExecutionSheet> sheet = s.view->executionSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->commandBox()->toPlainText(), QStringLiteral("ls -la"));
    EXPECT_TRUE(sheet->placeLabel()->text().contains(QStringLiteral("host · /tmp")));
    // The window manager cannot close it; a render with the same command keeps it.
    QCloseEvent close;
    // The sheet ignores the close event, so only its buttons dismiss it.
    QCoreApplication::sendEvent(sheet, &close);
    EXPECT_FALSE(close.isAccepted());
    // Rendering the same command with a new font size keeps the same sheet.
    s.apply([](auto &inputs) { inputs.fontSize = 15; });
    EXPECT_EQ(s.view->executionSheet(), sheet.data());

    // Cancel calls cancelExecution and hides the sheet, but the view keeps it until
    // pendingExecution is reset.
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(sheet->isVisible());
    s.apply([](auto &inputs) { inputs.actions.pendingExecution.reset(); });
    EXPECT_FALSE(s.view->executionSheet());
    // After the reset the sheet is deleted later; flushing deferred deletes makes the QPointer
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet);

    // Setting the same command again makes a new sheet, whose execute button calls
    // confirmExecution.
    s.apply([](auto &inputs) { inputs.actions.pendingExecution = QStringLiteral("ls -la"); });
    sheet = s.view->executionSheet();
    ASSERT_TRUE(sheet) << "asked again, a new sheet";
    QTest::mouseClick(sheet->executeButton(), Qt::LeftButton);
    EXPECT_EQ(confirmed, 1);
}

TEST(AssistantConversation, TheRunSheetComingAndGoingKeepsTheReadersPlace)
{
    ConversationScene s;
    int requested = 0;
    // ready switches between a pending run, with insert and execute disabled and pendingExecution
    // set, and no pending run.
    const auto ready = [&](bool pending) {
        s.apply([&](auto &inputs) {
            inputs.actions.canInsert = !pending;
            inputs.actions.canExecute = !pending;
            inputs.actions.requestExecute = [&](const QString &) { ++requested; };
            inputs.actions.cancelExecution = [] {};
            if (pending)
                inputs.actions.pendingExecution = QStringLiteral("ls -la");
            else
                inputs.actions.pendingExecution.reset();
        });
    };
    ready(false);
    std::vector<ChatMessage> messages;
    // Even indexes are user questions; odd ones are replies with a bash block of 1 to 5 lines (i %
    // 5 + 1), and reply 11 holds just "ls -la".
    for (int i = 0; i < 24; ++i) {
        if (i % 2 == 0) {
            messages.push_back(chat(ChatMessage::Role::user, QStringLiteral("pergunta %1").arg(i)));
            continue;
        }
        QString code;
        for (int line = 0; line < i % 5 + 1; ++line)
            code += QStringLiteral("ls -la /tmp/%1\n").arg(line);
        messages.push_back(chat(ChatMessage::Role::assistant,
                                QStringLiteral("Veja:\n\n```bash\n%1```\n\nPronto.").arg(i == 11 ? QStringLiteral("ls -la\n") : code)));
    }
    s.controller.setMessages(messages);
    AssistantConversationList &list = *s.view->list();
    QScrollBar *bar = list.verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 600 && bar->value() == bar->maximum(); }));

    // The reader scrolls to a card in the middle and asks to run it.
    const QUuid asked = messages[11].id;
    // Scrolling to 120 pixels above the row's top stops following and puts the card in view.
    bar->setValue(list.rowTop(asked) - 120);
    QCoreApplication::processEvents();
    ASSERT_FALSE(list.follower().following);
    QWidget *row = list.rowFor(asked);
    ASSERT_TRUE(row);
    auto *card = row->findChild<AssistantCodeCard *>();
    ASSERT_TRUE(card && card->executeButton() && card->executeButton()->isVisible());
    QPointer<QPushButton> execute = card->executeButton();
    // Where the card's run button shows, whichever button it is.
    const auto placeOnScreen = [&] {
        // The row is looked up again on each call, since it may be rebuilt; the result is the
        // first visible card's run button in viewport coordinates, or (-1, -1) if none.
        QWidget *now = list.rowFor(asked);
        for (auto *shown : now ? now->findChildren<AssistantCodeCard *>() : QList<AssistantCodeCard *>()) {
            if (shown->isVisible() && shown->executeButton())
                return shown->executeButton()->mapTo(list.viewport(), QPoint());
        }
        return QPoint(-1, -1);
    };
    const QPoint before = placeOnScreen();
    const int value = bar->value();

    // The click calls requestExecute; ready(true) then renders with the run pending.
    QTest::mouseClick(execute, Qt::LeftButton);
    EXPECT_EQ(requested, 1);
    ready(true);
    ASSERT_TRUE(s.view->executionSheet());
    ASSERT_TRUE(waitUntil([&] { return s.view->executionSheet()->isVisible(); }));
    QCoreApplication::processEvents();
    // Opening the sheet must leave the scroll value and the button's position unchanged, with the
    // same button kept but disabled.
    EXPECT_EQ(bar->value(), value);
    EXPECT_EQ(placeOnScreen(), before) << "opening the sheet moves nothing";
    ASSERT_TRUE(execute && execute->isVisible()) << "the card stays: only its actions are disabled";
    EXPECT_FALSE(execute->isEnabled());

    QTest::mouseClick(s.view->executionSheet()->cancelButton(), Qt::LeftButton);
    // Cancelling and rendering without a pending run restores the same place and enables the
    // button again.
    ready(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), value);
    EXPECT_EQ(placeOnScreen(), before) << "closing it moves nothing either";
    ASSERT_TRUE(execute && execute->isVisible());
    EXPECT_TRUE(execute->isEnabled());
}

TEST(AssistantConversation, SigningInFromTheErrorClearsTheError)
{
    ConversationScene s;
    // A 401 with token renewal off leaves an error whose action is signIn, shown as a remedy
    // button.
    s.harness.server->answer(refusedWith(401));
    s.harness.renewToken = false;
    s.harness.send();
    ASSERT_TRUE(s.controller.error());
    ASSERT_EQ(s.controller.errorAction(), AssistantErrorAction::signIn);
    QPushButton *remedy = s.view->errorRemedy()->button();
    ASSERT_TRUE(remedy && remedy->isVisible());
    QTest::mouseClick(remedy, Qt::LeftButton);
    QPointer<AccountSignInSheet> sheet = s.view->signInSheet();
    ASSERT_TRUE(sheet);
    // This sheet carries the text about continuing with the own service, not the agent request's
    // reason.
    EXPECT_EQ(sheet->reasonLabel()->text(), QStringLiteral("Entre na sua conta para continuar usando o OVIX AI."));
    sheet->form()->emailField()->setText(QStringLiteral("ana@example.com"));
    sheet->form()->passwordField()->setText(QStringLiteral("x"));
    QTest::keyClick(sheet->form()->passwordField(), Qt::Key_Return);
    ASSERT_EQ(s.api->calls.size(), 1u);
    s.api->completeLast(AccountViewScene::session());
    // Signing in clears the error and its action and hides the error line, without calling
    // agentSignedIn.
    ASSERT_TRUE(waitUntil([&] { return !s.controller.error(); }));
    EXPECT_FALSE(s.controller.errorAction());
    EXPECT_FALSE(s.view->errorLine()->isVisibleTo(s.view));
    EXPECT_TRUE(s.agentUsers.isEmpty()) << "not a sign-in for the agent";
}

TEST(AssistantConversation, TheLoadingLineShowsWhileASendRuns)
{
    ConversationScene s;
    EXPECT_FALSE(s.view->loadingLine()->isVisibleTo(s.view));
    // A held answer keeps the send loading until it is cancelled.
    s.harness.server->answer(ScriptedAnswer::held());
    std::optional<AssistantSendOutcome> outcome;
    s.controller.sendMessage(QStringLiteral("oi"), {}, AssistantContext{},
                             AssistantConfiguration{AssistantProvider::ovixAI, QString()},
                             [&](AssistantSendOutcome sent) { outcome = sent; });
    ASSERT_TRUE(waitUntil([&] { return s.controller.isLoading(); }));
    EXPECT_TRUE(s.view->loadingLine()->isVisibleTo(s.view));
    s.controller.cancel();
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    // The loading line hides once the cancelled send's outcome arrives.
    EXPECT_FALSE(s.view->loadingLine()->isVisibleTo(s.view));
}

} // namespace
