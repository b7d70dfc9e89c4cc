// The assistant's pieces around the input bar: the strip of images waiting
// to go with the next message, the loading line in the hint row's place
// while the agent works inline, and the agent line's error remedy.
#include "UI/Composer/TerminalTabContent.h"

#include "Assistant/AssistantController.h"
#include "UI/Assistant/AssistantErrorRemedy.h"
#include "UI/Assistant/AssistantLoadingLine.h"
#include "UI/Assistant/AssistantTabRemedies.h"
#include "UI/Assistant/AttachmentStrip.h"
#include "UI/Composer/AgentLineView.h"
#include "UI/Composer/ComposerHints.h"
#include "UI/Composer/ElidedLabel.h"
#include "UI/Composer/InputCoordinator.h"
#include "UI/Composer/TabContentRules.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace ovix {

void TerminalTabContent::addAttachmentStrip(QVBoxLayout *input)
{
    m_stripBox = new QWidget(m_inputArea);
    auto *box = new QVBoxLayout(m_stripBox);
    box->setContentsMargins(14, 8, 14, 0);
    m_strip = new AttachmentStrip(m_stripBox);
    box->addWidget(m_strip);
    m_stripBox->hide();
    input->addWidget(m_stripBox);
}

void TerminalTabContent::addLoadingLine(QHBoxLayout *hintRow)
{
    m_loadingLine = new AssistantLoadingLine(m_tab.assistant(), m_environment.keys.interrupt, m_hint->parentWidget());
    m_loadingLine->setTextPixelSize(12);
    m_loadingLine->setFlatButton(true);
    m_loadingLine->hide();
    hintRow->insertWidget(hintRow->indexOf(m_hint) + 1, m_loadingLine, 1);
}

void TerminalTabContent::addErrorRemedy()
{
    m_remedy = new AssistantErrorRemedy(m_agentLine->remedySlot());
    m_agentLine->remedySlot()->layout()->addWidget(m_remedy);
    AssistantErrorRemedy::Actions actions =
        AssistantTabRemedies::actions(m_workspace, m_tab, m_environment.openSettings, this);
    // As in the panel: the pressed button goes with the error, and the
    // keyboard goes back to the bar that holds the question.
    actions.retry = [retry = std::move(actions.retry), input = QPointer<InputCoordinator>(m_environment.input),
                     tab = QPointer<TerminalTab>(&m_tab)] {
        retry();
        if (input && tab)
            input->reconcile(tab, true, false);
    };
    m_remedy->actions = std::move(actions);
    connect(&m_tab.assistant(), &AssistantController::errorActionChanged, this, &TerminalTabContent::refresh);
}

void TerminalTabContent::refreshAssistantPieces(bool showsAgentLine, bool showsConnectionState)
{
    TerminalTab &tab = m_tab;
    const AssistantController &assistant = tab.assistant();

    const std::vector<ImageAttachment> &images = tab.images();
    m_stripBox->setVisible(!images.empty());
    if (!images.empty() || !m_strip->images().empty()) {
        QPointer<TerminalTab> alive(&tab);
        m_strip->set(images, [alive](const QUuid &id) {
            if (!alive)
                return;
            std::vector<ImageAttachment> kept = alive->images();
            std::erase_if(kept, [&id](const ImageAttachment &image) { return image.id == id; });
            alive->setImages(std::move(kept));
        });
    }

    const bool progress = ComposerHints::showsAgentProgress(showsAgentLine, assistant.isLoading(), showsConnectionState,
                                                            TabContentRules::agentCommandRunning(tab));
    m_loadingLine->setQueued(qsizetype(tab.queuedAssistantMessages().size()));
    m_loadingLine->setVisible(progress);
    m_hint->setVisible(!progress);

    m_remedy->set(assistant.errorAction(), AssistantTabRemedies::canRetry(tab));
}

} // namespace ovix
