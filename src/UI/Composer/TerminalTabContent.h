#pragma once

#include "Models/Profile.h"
#include "Support/DelayedTask.h"
#include "UI/Assistant/AssistantConversationActions.h"
#include "UI/Composer/ComposerKeyLabels.h"
#include "UI/Composer/ThemedView.h"

#include <QPointer>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ovix {

class AccountStore;
class AgentLineView;
class AssistantErrorRemedy;
class AssistantLoadingLine;
class AssistantContextChips;
class AssistantPanelColumns;
class AttachmentStrip;
class ComposerResizeHandle;
class ComposerSession;
class ComposerSizing;
class ComposerTransition;
class DestinationBar;
class ElidedLabel;
class InputCoordinator;
class NativeComposer;
class ProgramBar;
class StatusLine;
class TerminalContainerView;
class TerminalTab;
class ThemeStore;
class Workspace;

// The view of one tab: the terminal on top, the bottom bar (the input bar
// with its destination bar, or the program bar while a program holds the
// keyboard) and the status line. The main window makes one for its selected
// tab and a new one for every other tab, so the view's own state (the paste
// notice, the tab's height) starts afresh with each.
//
// It keeps the window's keyboard owner in step with the tab's session and
// mode, and hands the input bar the actions that reach the workspace. Main
// thread only; the tab and workspace outlive it.
class TerminalTabContent final : public ThemedView
{
    Q_OBJECT

public:
    // Where the assistant's own views plug in. Each is optional: without it
    // the panel column stays empty and the sheets are not shown.
    struct AssistantSeams {
        std::function<QWidget *(TerminalTab &tab, QWidget *parent)> makePanel;
        // Shown while the tab asks to share the terminal with the assistant,
        // or to sign in for the agent; each closes by clearing the tab's flag.
        std::function<void(TerminalTab &tab, QWidget *parent)> askContextConsent;
        std::function<void(TerminalTab &tab, QWidget *parent)> signInForAgent;
        // The agent line's "ver conversa": the whole conversation.
        std::function<void(TerminalTab &tab)> showConversation;
    };

    struct Environment {
        InputCoordinator *input = nullptr;
        ComposerSizing *sizing = nullptr; // absent outside a main window
        ThemeStore *themes = nullptr;
        ComposerKeyLabels keys;
        std::function<void()> openSettings;
        AssistantSeams assistant;
        // The account the workspace reads: signing in or out anywhere
        // brings the assistant's provider and actions up to date.
        AccountStore *account = nullptr;
    };

    TerminalTabContent(Workspace &workspace, TerminalTab &tab, const std::optional<Profile> &profile,
                       const Environment &environment, QWidget *parent = nullptr);
    ~TerminalTabContent() override;

    TerminalTab &tab() const { return m_tab; }
    void setProfile(const std::optional<Profile> &profile);

    // The height the input bar takes now, in pixels.
    double composerHeight() const;
    const std::optional<QString> &pasteNotice() const { return m_pasteNotice; }
    // Shows `text` in the status line for two seconds and announces it.
    void showPasteNotice(const QString &text);
    // Asks before integrating the shell by hand; true when the user agreed.
    // A seam: tests answer without a dialog.
    std::function<bool(QWidget *parent)> confirmShellIntegration;

    TerminalContainerView *terminal() const { return m_terminal; }
    AssistantPanelColumns *centralArea() const { return m_columns; }
    ComposerTransition *bottomBar() const { return m_bottom; }
    DestinationBar *destinationBar() const { return m_destination; }
    ProgramBar *programBar() const { return m_program; }
    StatusLine *statusLine() const { return m_status; }
    NativeComposer *composer() const { return m_composer; }
    QLabel *placeholderLabel() const { return m_placeholder; }
    ElidedLabel *hintLabel() const { return m_hint; }
    QPushButton *sendButton() const { return m_send; }
    // The assistant's pieces around the bar: the images waiting to go, the
    // progress in the hint row's place and the agent line's remedy.
    AttachmentStrip *attachmentStrip() const { return m_strip; }
    AssistantLoadingLine *loadingLine() const { return m_loadingLine; }
    AssistantErrorRemedy *errorRemedy() const { return m_remedy; }
    // The context chips, present while the bar writes to the assistant.
    AssistantContextChips *contextChips() const { return m_contextChips; }

    // The tab's values and callbacks for its conversation, made afresh on
    // every call; assistantActionsChanged() says when they read otherwise.
    AssistantConversationActions assistantActions();

signals:
    void assistantActionsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void restyle() override;

private:
    ComposerSession &currentDocument() const;
    bool isSelected() const;
    void build();
    void wire();
    void sessionStateChanged();
    void modeChanged();
    void refresh();
    void configureComposer();
    void follow(ComposerSession &document);
    void submit(bool now);
    void attachImage(const struct ImageAttachment &image);
    void integrateShell();
    void announcePhase();
    void presentSheets();
    void wireAssistantActions();
    // Keeps the panel's conversation on this tab's current actions.
    void followPanel(QWidget *panel);
    // The assistant's pieces around the bar (TerminalTabContentAssistant.cpp).
    void addAttachmentStrip(QVBoxLayout *input);
    void addLoadingLine(class QHBoxLayout *hintRow);
    void addErrorRemedy();
    void refreshAssistantPieces(bool showsAgentLine, bool showsConnectionState);
    void placeContextChips();

    Workspace &m_workspace;
    TerminalTab &m_tab;
    QPointer<TerminalTab> m_tabAlive; // the tab may go first when both are deleted later
    std::optional<Profile> m_profile;
    Environment m_environment;

    double m_tabHeight = 0;
    std::optional<QString> m_pasteNotice;
    DelayedTask m_pasteNoticeTask;
    QMetaObject::Connection m_documentConnection;
    bool m_appeared = false;
    bool m_consentAsked = false;
    bool m_signInAsked = false;

    TerminalContainerView *m_terminal = nullptr;
    AssistantPanelColumns *m_columns = nullptr;
    ComposerTransition *m_bottom = nullptr;
    QVBoxLayout *m_typingLayout = nullptr;
    ComposerResizeHandle *m_handle = nullptr;
    QWidget *m_handleDivider = nullptr;
    DestinationBar *m_destination = nullptr;
    QWidget *m_inputArea = nullptr;
    QWidget *m_accentEdge = nullptr;
    AgentLineView *m_agentLine = nullptr;
    QWidget *m_contextChipsPlace = nullptr;
    AssistantContextChips *m_contextChips = nullptr;
    NativeComposer *m_composer = nullptr;
    QLabel *m_placeholder = nullptr;
    ElidedLabel *m_hint = nullptr;
    QPushButton *m_send = nullptr;
    ProgramBar *m_program = nullptr;
    StatusLine *m_status = nullptr;
    QWidget *m_stripBox = nullptr;
    AttachmentStrip *m_strip = nullptr;
    AssistantLoadingLine *m_loadingLine = nullptr;
    AssistantErrorRemedy *m_remedy = nullptr;
};

} // namespace ovix
