// Which provider and model a tab's assistant uses, and the agent switch
// with its sign-in path.
#include "WorkspaceTestSupport.h"

#include "Assistant/AssistantPreferences.h"
#include "support/TestPreferences.h"
#include "Workspace/TerminalTab.h"

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// One user for every signed-in row; only presence of an account matters to the checks.
const AccountUser kUser{QUuid::createUuid(), QStringLiteral("ana@example.com")};

// Three profiles, each with a different provider, and one tab for each; preferences come from a
// test store, and the account is read through a lambda on signedIn, so rows can change it between
// calls.
struct AgentSwitchFixture : ::testing::Test {
    test::TestAssistantPreferences storedPreferences;
    AssistantPreferences &preferences = storedPreferences.preferences;
    TestWorkspace w{{testProfile(QStringLiteral("Anthropic"), {}, AssistantProvider::anthropic),
                     testProfile(QStringLiteral("OpenAI"), {}, AssistantProvider::openAI),
                     testProfile(QStringLiteral("ChatGPT"), {}, AssistantProvider::chatGPT)},
                    {0, 1, 2}};
    std::optional<AccountUser> signedIn;

    void SetUp() override
    {
        w->assistantPreferences = &preferences;
        // Captures this, so later assignments to signedIn are what the workspace sees.
        w->accountUser = [this] { return signedIn; };
    }
    TerminalTab &tabOf(AssistantProvider provider)
    {
        const QList<AssistantProvider> order{AssistantProvider::anthropic, AssistantProvider::openAI,
                                             AssistantProvider::chatGPT};
        // Relies on tab i belonging to profile i, in the provider order listed here.
        return w.tab(int(order.indexOf(provider)));
    }
};

// Own service is used only when the preference is on and an account is signed in, and only then
// does the model come from preferences; otherwise the model is empty. After the tab's profile is
// deleted, the row expects the third profile's provider.
TEST_F(AgentSwitchFixture, ConfigurationFollowsProfileOwnServiceAndAccount)
{
    struct Case {
        const char *name;
        bool profileKept;
        bool useOVIXAI;
        bool account;
        AssistantProvider provider;
    };
    const Case cases[] = {
        {"the profile's", true, false, true, AssistantProvider::openAI},
        {"own service without account", true, true, false, AssistantProvider::openAI},
        {"own service with account", true, true, true, AssistantProvider::ovixAI},
        {"deleted profile", false, true, false, AssistantProvider::chatGPT},
        {"deleted profile, own service", false, true, true, AssistantProvider::ovixAI},
    };
    // Set once; rows expect this model only when own service is chosen.
    preferences.setOvixAIModel(QStringLiteral("claude-sonnet-5-5"));
    const QList<Profile> all = w->profiles();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<Profile> profiles = all;
        // Removes the profile the tested tab was made from.
        if (!c.profileKept)
            profiles.removeAt(1);
        w->setProfiles(profiles);
        preferences.setUseOVIXAI(c.useOVIXAI);
        signedIn = c.account ? std::optional(kUser) : std::nullopt;

        const AssistantConfiguration configuration = w->assistantConfiguration(tabOf(AssistantProvider::openAI));
        EXPECT_EQ(configuration.provider, c.provider);
        EXPECT_EQ(configuration.model, c.provider == AssistantProvider::ovixAI ? QStringLiteral("claude-sonnet-5-5")
                                                                               : QString());
    }
}

// Each row checks availability first, then what turning the agent on does to the tab, the panel
// and the global own-service preference.
TEST_F(AgentSwitchFixture, SwitchingTheAgentOn)
{
    struct Case {
        const char *name;
        AssistantProvider profile;
        bool account;
        AgentSwitchAvailability availability;
        AgentToggleOutcome outcome;
        bool useOVIXAIAfter;
    };
    const Case cases[] = {
        {"a provider with the agent", AssistantProvider::anthropic, false, AgentSwitchAvailability::available,
         AgentToggleOutcome::on, false},
        {"OpenAI without account", AssistantProvider::openAI, false, AgentSwitchAvailability::needsSignIn,
         AgentToggleOutcome::needsSignIn, false},
        {"ChatGPT without account", AssistantProvider::chatGPT, false, AgentSwitchAvailability::needsSignIn,
         AgentToggleOutcome::needsSignIn, false},
        {"OpenAI with an account", AssistantProvider::openAI, true, AgentSwitchAvailability::offerOVIXAI,
         AgentToggleOutcome::on, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset per row, since the account row turns the preference on.
        preferences.setUseOVIXAI(false);
        signedIn = c.account ? std::optional(kUser) : std::nullopt;
        TerminalTab &tab = tabOf(c.profile);
        w->selectTab(tab.id());
        // Panel hidden first, so a successful switch must show it.
        w->setShowAssistant(false);

        EXPECT_EQ(w->agentSwitchAvailability(tab), c.availability);
        const AgentToggleOutcome outcome = w->setAgent(true, tab);
        EXPECT_EQ(outcome, c.outcome);
        const bool on = outcome == AgentToggleOutcome::on;
        EXPECT_EQ(tab.agentEnabled(), on);
        EXPECT_EQ(tab.mode(), on ? ComposerMode::assistant : ComposerMode::terminal);
        EXPECT_EQ(w->showAssistant(), on) << "the agent does not work inline here";
        EXPECT_EQ(preferences.useOVIXAI(), c.useOVIXAIAfter);
        // The effective provider supports the agent exactly when the switch succeeded.
        EXPECT_EQ(supportsAgent(w->assistantConfiguration(tab).provider), on);

        // Turning off always reports off and puts the bar back on the terminal.
        EXPECT_EQ(w->setAgent(false, tab), AgentToggleOutcome::off);
        EXPECT_FALSE(tab.agentEnabled());
        EXPECT_EQ(tab.mode(), ComposerMode::terminal);
    }
}

TEST_F(AgentSwitchFixture, SignInAskedByTheSwitchTurnsOwnServiceAndAgentOn)
{
    preferences.setUseOVIXAI(false);
    TerminalTab &tab = tabOf(AssistantProvider::openAI);
    // Toggling on a provider that needs sign-in and presenting that outcome marks the tab as
    // waiting for sign-in without enabling the agent.
    w->presentAgentOutcome(w->toggleAgent(tab), tab);
    EXPECT_TRUE(tab.agentSignInPending());
    EXPECT_FALSE(tab.agentEnabled());

    // The account is set before agentSignedIn so the configuration resolves to own service.
    signedIn = kUser;
    w->agentSignedIn(kUser, tab);
    EXPECT_TRUE(preferences.useOVIXAI());
    EXPECT_TRUE(tab.agentEnabled());
    EXPECT_EQ(tab.mode(), ComposerMode::assistant);
    EXPECT_EQ(w->assistantConfiguration(tab).provider, AssistantProvider::ovixAI);
    EXPECT_TRUE(w->agentIsActive(tab));
}

TEST_F(AgentSwitchFixture, ToggleAndOutcomes)
{
    TerminalTab &tab = tabOf(AssistantProvider::anthropic);
    // On, but the bar went back to the terminal: the toggle turns it on again.
    EXPECT_EQ(w->setAgent(true, tab), AgentToggleOutcome::on);
    // Choosing the terminal leaves the agent enabled but inactive; the toggle then reactivates it
    // instead of turning it off.
    w->perform(AssistantPanelAction::chooseTerminal);
    EXPECT_TRUE(tab.agentEnabled());
    EXPECT_FALSE(w->agentIsActive(tab));
    EXPECT_EQ(w->toggleAgent(tab), AgentToggleOutcome::on);
    EXPECT_TRUE(w->agentIsActive(tab));
    EXPECT_EQ(w->toggleAgent(tab), AgentToggleOutcome::off);
    EXPECT_FALSE(tab.agentEnabled());

    // Presenting on or off never starts sign-in.
    for (const AgentToggleOutcome outcome : {AgentToggleOutcome::on, AgentToggleOutcome::off}) {
        w->presentAgentOutcome(outcome, tab);
        EXPECT_FALSE(tab.agentSignInPending());
    }
}

TEST_F(AgentSwitchFixture, ATabNotSelectedKeepsTheSelectionAndOpensThePanel)
{
    TerminalTab &selected = tabOf(AssistantProvider::openAI);
    TerminalTab &other = tabOf(AssistantProvider::anthropic);
    w->selectTab(selected.id());
    // Turning the agent on for an unselected tab changes only that tab's bar and keeps the
    // selection.
    EXPECT_EQ(w->setAgent(true, other), AgentToggleOutcome::on);
    EXPECT_EQ(other.mode(), ComposerMode::assistant);
    EXPECT_EQ(selected.mode(), ComposerMode::terminal);
    EXPECT_EQ(w->selectedTab(), &selected);
    EXPECT_TRUE(w->showAssistant()) << "reconciled: a bar on the assistant needs the panel";
}

} // namespace
