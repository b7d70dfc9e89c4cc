#pragma once

#include "Assistant/AssistantController.h"
#include "Models/AssistantConfiguration.h"
#include "UI/Assistant/AssistantConversation.h"
#include "UI/Composer/ComposerKeyLabels.h"
#include "UI/Composer/ThemedView.h"

#include <QPointer>

#include <functional>

namespace ovix {


class TerminalTab;
class Workspace;

// The frame of the assistant side panel: a one-pixel separator line on its
// leading edge, the conversation filling the rest, on the theme's chrome.
// It takes the keyboard (without a focus frame); Escape while the keyboard
// is inside calls `close`. Assistive technology sees one container,
// "Assistente". It holds no state: what it is given goes on to the
// conversation. Main thread only; the controller outlives it.
class AssistantPanel final : public ThemedView
{
    Q_OBJECT

public:
    static const QString kAccessibleName;

    struct Inputs {
        AssistantConfiguration configuration;
        QString ovixAIEffort;
        QString style;
        double fontSize = 0;
        bool isDestination = false;
        std::function<void()> openSettings;
        std::function<void()> close;
        ComposerKeyLabels keys;
    };

    AssistantPanel(AssistantController &controller, Inputs inputs, QWidget *parent = nullptr);

    // The panel for `tab`, its inputs kept current from the tab, its session,
    // the workspace and the assistant preferences; `close` toggles the
    // window's panel, `openSettings` asks for the settings window. The tab's
    // view hands in the tab's actions (setActions).
    static AssistantPanel *forTab(Workspace &workspace, TerminalTab &tab, std::function<void()> openSettings,
                                  const ComposerKeyLabels &keys, QWidget *parent = nullptr);

    AssistantController *controller() const { return m_controller; }
    const Inputs &inputs() const { return m_inputs; }
    void setConfiguration(const AssistantConfiguration &configuration);
    void setOvixAIEffort(const QString &effort);
    void setStyle(const QString &style);
    void setFontSize(double size);
    void setIsDestination(bool destination);
    void setActions(const AssistantConversationActions &actions);

    AssistantConversation *conversation() const { return m_conversation; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void restyle() override;

private:
    void forward();
    AssistantConversation::Inputs conversationInputs() const;

    QPointer<AssistantController> m_controller;
    Inputs m_inputs;
    AssistantConversationActions m_actions;
    AssistantConversation *m_conversation = nullptr;
};

} // namespace ovix
