// The assistant's conversation on a real X server, in the dark and the light
// theme, judged by its pixels: the empty state's suggestions on their
// ground, an error line on its ground with the warning sign, and the accent
// line with the switch's ground while the agent works.
#include "app/screens/XServer.h"

#include "Assistant/ControllerSupport.h"
#include "Theme/ThemeStore.h"
#include "UI/Assistant/AssistantConversation.h"
#include "UI/Assistant/AssistantConversationEmptyState.h"
#include "UI/Assistant/AssistantConversationHeader.h"
#include "UI/Assistant/AssistantErrorRemedy.h"
#include "UI/Motion.h"
#include "UI/ThemeScope.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// Each test runs once per theme id: a bare top-level window carries that theme's tokens, holds one
// AssistantConversation, and the X server's picture of the view is checked against those same
// tokens.
class ConversationScreens : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        Motion::setReduceMotionOverride(true);
        // The scope gets the store's tokens only after the fixed theme is chosen, so what is drawn
        // matches what tokens() returns in the checks.
        ThemeStore::shared().useFixed(QString::fromLatin1(GetParam()));
        ThemeScope::install(&m_window)->setTokens(ThemeStore::shared().tokens());
        // The window paints its own ground in the background token, so anything the conversation
        // leaves unpainted reads as the theme's background.
        m_window.setAutoFillBackground(true);
        QPalette palette = m_window.palette();
        palette.setColor(QPalette::Window, toQColor(tokens().background));
        m_window.setPalette(palette);
        // With zero margins and one widget, the view sits at the window's origin, so window
        // coordinates from area() also index the view's picture.
        auto *layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_window.resize(440, 620);
        m_window.move(0, 0);
    }
    void TearDown() override
    {
        // The theme and motion overrides are global, so they are reset here or later tests would
        // inherit them.
        ThemeStore::shared().useAutomatic();
        Motion::setReduceMotionOverride(std::nullopt);
    }

    const ThemeTokens &tokens() const { return ThemeStore::shared().tokens(); }

    // The key labels are fixed and the agent toggle does nothing. The view is a child of m_window,
    // so the window deletes it when the test ends.
    AssistantConversation &show(AssistantConversation::Inputs inputs)
    {
        ComposerKeyLabels keys;
        keys.toggleAssistant = QStringLiteral("Ctrl+Shift+J");
        keys.toggleDestination = QStringLiteral("Ctrl+Shift+A");
        keys.toggleAgent = QStringLiteral("Ctrl+Shift+I");
        inputs.actions.toggleAgent = [] {};
        auto *view = new AssistantConversation(m_harness.controller, inputs, keys, [] {}, [] {}, &m_window);
        m_window.layout()->addWidget(view);
        m_window.show();
        return *view;
    }

    // For example, "conversation-empty" under "ovix-dark" gives "conversation-empty-ovix-dark".
    QString name(const QString &scene) const { return scene + QLatin1Char('-') + QString::fromLatin1(GetParam()); }

    static QRect area(const QWidget &widget)
    {
        return {widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()};
    }

    ControllerHarness m_harness;
    QWidget m_window;
};

TEST_P(ConversationScreens, TheEmptyStateShowsItsSuggestionsOnTheirGround)
{
    AssistantConversation::Inputs inputs;
    inputs.configuration = {AssistantProvider::anthropic, QStringLiteral("claude-test")};
    inputs.actions.suggestions = {QStringLiteral("Por que o comando falhou?"),
                                  QStringLiteral("Como vejo o que ocupa espaço aqui?")};
    AssistantConversation &view = show(inputs);
    const QImage picture = xserver::shoot(view, name(QStringLiteral("conversation-empty")));
    // If the two tokens were near each other, the ground count below could not tell a suggestion's
    // ground from the background.
    ASSERT_FALSE(xserver::near(toQColor(tokens().surfaceSelected), toQColor(tokens().background)));
    const QList<QPushButton *> buttons = view.emptyState()->suggestionButtons();
    ASSERT_EQ(buttons.size(), 2);
    for (QPushButton *button : buttons) {
        const QRect box = area(*button);
        EXPECT_LE(box.width(), AssistantConversationEmptyState::kSuggestionWidth);
        // Mostly its ground, with the text on it.
        EXPECT_GT(xserver::countNear(picture, box, toQColor(tokens().surfaceSelected)), box.width() * box.height() / 2);
    }
    // No agent: the line under the header is the separator.
    const QRect line = area(*view.accentLine());
    EXPECT_TRUE(xserver::near(picture.pixelColor(line.center()), toQColor(tokens().separator)));
}

TEST_P(ConversationScreens, AnErrorStandsOnItsGroundWithTheWarningSign)
{
    AssistantConversation::Inputs inputs;
    // The OVIX provider with an empty model, which the 401 below turns into an error that offers
    // signing in.
    inputs.configuration = {AssistantProvider::ovixAI, QString()};
    AssistantConversation &view = show(inputs);
    // The harness server refuses the request with 401 and the token is not renewed, so the send
    // ends in the controller's error.
    m_harness.server->answer(refusedWith(401));
    m_harness.renewToken = false;
    m_harness.send();
    ASSERT_TRUE(m_harness.controller.error());
    QPushButton *remedy = view.errorRemedy()->button();
    ASSERT_TRUE(remedy && remedy->isVisible()) << "signing in is offered";
    const QImage picture = xserver::shoot(view, name(QStringLiteral("conversation-error")));
    const QRect box = area(*view.errorLine());
    ASSERT_TRUE(box.isValid());
    // The top-right corner, inset by three pixels, lies on the error's ground and away from the
    // warning sign.
    EXPECT_TRUE(xserver::near(picture.pixelColor(box.right() - 3, box.top() + 3), toQColor(tokens().surfaceSelected)));
    EXPECT_GT(xserver::countNear(picture, box, toQColor(tokens().warning), 24), 6) << "the warning sign";
    const QRect button = area(*remedy);
    EXPECT_TRUE(box.contains(button)) << "the remedy stands on the error's ground";
    // If every pixel of the button matched the ground, nothing would be drawn there, so at least
    // one must differ.
    EXPECT_LT(xserver::countNear(picture, button, toQColor(tokens().surfaceSelected)), button.width() * button.height())
        << "the button is drawn there";
}

TEST_P(ConversationScreens, TheAgentAtWorkColoursTheLineAndGroundsTheSwitch)
{
    AssistantConversation::Inputs inputs;
    inputs.configuration = {AssistantProvider::anthropic, QStringLiteral("claude-test")};
    inputs.actions.agentEnabled = true;
    AssistantConversation &view = show(inputs);
    const QImage picture = xserver::shoot(view, name(QStringLiteral("conversation-agent")));
    const QRect line = area(*view.accentLine());
    // The accent line is one pixel high. It is sampled near both ends and at the centre, so a
    // partly coloured line fails.
    EXPECT_EQ(line.height(), 1);
    for (const int x : {line.left() + 2, line.center().x(), line.right() - 2})
        EXPECT_TRUE(xserver::near(picture.pixelColor(x, line.top()), toQColor(tokens().accent))) << x;
    const QRect agent = area(*view.header()->agentSwitch());
    EXPECT_TRUE(xserver::near(picture.pixelColor(agent.left() + 2, agent.center().y()),
                              toQColor(tokens().surfaceSelected)));
    // More than four accent pixels inside the switch, with a tolerance of 24, show that its symbol
    // is filled.
    EXPECT_GT(xserver::countNear(picture, agent, toQColor(tokens().accent), 24), 4) << "the filled terminal";
}

// substr(5) drops the five-character "ovix-" prefix, so the test names end in "dark" and "light".
INSTANTIATE_TEST_SUITE_P(Themes, ConversationScreens, ::testing::Values("ovix-dark", "ovix-light"),
                         [](const auto &info) { return std::string(info.param).substr(5); });

} // namespace
