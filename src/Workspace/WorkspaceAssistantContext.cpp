// What a tab's assistant learns from the workspace: the context chips of the
// next message, the context build with its redaction limit, whether sending
// needs the user's consent, and the provider and model the tab uses.
//
// Main thread only. The build suspends while the redactor runs on its
// workers; everything else answers at once.

#include "Workspace/Workspace.h"

#include "Assistant/AssistantPreferences.h"
#include "Models/AssistantProvider.h"
#include "Workspace/TerminalTab.h"

namespace ovix {

std::vector<AssistantContextChip> Workspace::assistantContextChips(TerminalTab &tab) const
{
    return AssistantContextBuilder::chips(assistantPreferences->contextMode(), tab.contextDraft(),
                                          assistantContextSource(tab));
}

bool Workspace::offersVisibleContext(TerminalTab &tab) const
{
    if (!assistantContextSource(tab).canReadScreen)
        return false;
    const AssistantContextDraft &draft = tab.contextDraft();
    // A removed screen is offered again.
    const bool screenGoes = (assistantPreferences->contextMode() == AssistantContextMode::allVisible || draft.screenAdded)
        && !draft.removed.contains(AssistantContextKind::screen);
    return !screenGoes;
}

QCoro::Task<AssistantContextBuild> Workspace::buildAssistantContext(TerminalTab &tab,
                                                                    std::optional<AssistantContextDraft> draft)
{
    // Everything is read now; the build holds no reference to the tab.
    return AssistantContextBuilder::build(assistantPreferences->contextMode(), assistantPreferences->redactSecrets(),
                                          draft.value_or(tab.contextDraft()), assistantContextSource(tab),
                                          assistantRedactionTimeout, assistantRedactor);
}

bool Workspace::assistantNeedsContextConsent(TerminalTab &tab) const
{
    // The agent reads the terminal by its nature: switching it on is the
    // user's consent for that tab.
    if (tab.agentEnabled() || assistantPreferences->contextConsent())
        return false;
    return AssistantContextBuilder::sendsTerminalText(assistantContextChips(tab));
}

AssistantConfiguration Workspace::assistantConfiguration(const TerminalTab &tab) const
{
    AssistantConfiguration base{AssistantProvider::chatGPT, QString()};
    for (const Profile &profile : m_profiles) {
        if (profile.id == tab.profileID()) {
            base = profile.assistant;
            break;
        }
    }
    if (assistantPreferences->useOVIXAI() && accountUser && accountUser())
        return AssistantConfiguration{AssistantProvider::ovixAI, assistantPreferences->ovixAIModel()};
    return base;
}

} // namespace ovix
