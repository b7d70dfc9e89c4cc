#pragma once

#include "UI/Composer/ComposerDestination.h"
#include "UI/Composer/ComposerKeyLabels.h"
#include "UI/Composer/TabHistoryPopover.h"
#include "UI/Composer/ThemedView.h"

#include <QPointer>

#include <functional>

class QButtonGroup;
class QToolButton;

namespace ovix {

class AnswerMenu;
class FolderChip;
class TerminalTab;
class ToolsMenu;
class Workspace;
class AssistantPreferences;

// The bar right above the input bar: the folder chip, then the destination
// controls: the history button at the prompt (or, while a program runs, the
// button that hands it the keyboard), the picker of where the text goes
// (terminal, assistant, agent), the answer menu in assistant mode and the
// tools menu. When the full controls do not fit they show icons only and
// the answer menu its short label. Main thread.
class DestinationBar final : public ThemedView
{
    Q_OBJECT

public:
    static constexpr int kHeight = 44;
    static constexpr int kPickerWidth = 320;

    enum class ContextButton : std::uint8_t { none, history, keyboard };

    DestinationBar(Workspace &workspace, TerminalTab &tab, AssistantPreferences &preferences,
                   const ComposerKeyLabels &keys, QWidget *parent = nullptr);
    ~DestinationBar() override;

    // Which context button the tab's state asks for.
    static ContextButton contextButton(const TerminalTab &tab);
    ContextButton shownContextButton() const { return m_context; }
    bool isCompact() const { return m_compact; }
    ComposerDestination pickedDestination() const;
    // Grows each time the picker is set back to what the tab really has.
    int destinationPickerRevision() const { return m_pickerRevision; }
    // Chooses in the picker as a click does.
    void choose(ComposerDestination destination);

    bool showingHistory() const { return m_showingHistory; }
    void setShowingHistory(bool showing);
    TabHistoryPopover *historyPopover() const { return m_popover; }

    FolderChip *folderChip() const { return m_chip; }
    QToolButton *historyButton() const { return m_history; }
    QToolButton *keyboardButton() const { return m_keyboard; }
    QToolButton *pickerButton(ComposerDestination destination) const;
    AnswerMenu *answerMenu() const { return m_answer; }
    ToolsMenu *toolsMenu() const { return m_tools; }

    // Hand the keyboard to the running program.
    std::function<void()> focusTerminal;
    // Switch the tab's agent on and present the outcome; whether it is on.
    std::function<bool()> turnAgentOn;
    // After a pick in the history: the keyboard to the tab's owner.
    std::function<void()> requestFocus;

signals:
    void showingHistoryChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void restyle() override;

private:
    void refresh();
    void syncPicker();
    void fit();
    int controlsWidth(bool compact) const;

    // What the controls would take, measured on stand-in buttons; kept per
    // form (full, compact) for the fonts and answer label it was measured
    // with, since the bar fits itself at every change of the session.
    struct ControlsMeasure {
        QString key;
        int history = 0;
        int answer = 0;
        int tools = 0;
    };
    mutable ControlsMeasure m_measures[2];

    Workspace &m_workspace;
    QPointer<TerminalTab> m_tab;
    AssistantPreferences &m_preferences;
    FolderChip *m_chip;
    QWidget *m_controls;
    QToolButton *m_history;
    QToolButton *m_keyboard;
    QWidget *m_picker;
    QButtonGroup *m_pickerGroup;
    AnswerMenu *m_answer;
    ToolsMenu *m_tools;
    QPointer<TabHistoryPopover> m_popover;
    ContextButton m_context = ContextButton::none;
    bool m_compact = false;
    bool m_showingHistory = false;
    int m_pickerRevision = 0;
};

} // namespace ovix
