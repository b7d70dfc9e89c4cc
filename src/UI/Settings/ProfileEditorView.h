#pragma once

#include "UI/Settings/SettingsNavigation.h"
#include "UI/ThemedProminentButton.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace ovix {

class AssistantSymbolView;
class FontSizeStepper;
class ProfileAssistantSection;
class SettingsErrorLine;
class SettingsView;

// The detail column of the settings window while a profile (or nothing) is
// selected: the form over the window's draft ("Perfil", "Assistente",
// "Histórico"), the assistant's error line, and the footer with the status
// line, "Reverter" and "Salvar perfil". Every control writes the draft
// through the window and shows it again whenever it changes.
//
// Main thread only; a child of its window.
class ProfileEditorView final : public QWidget
{
    Q_OBJECT

public:
    explicit ProfileEditorView(SettingsView &view, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *directoryField() const { return m_directory; }
    QPushButton *chooseButton() const { return m_choose; }
    QLineEdit *shellField() const { return m_shell; }
    QLineEdit *sshField() const { return m_ssh; }
    SettingsErrorLine *sshError() const { return m_sshError; }
    QCheckBox *historyToggle() const { return m_history; }
    QLabel *sizeLabel() const { return m_sizeLabel; }
    FontSizeStepper *sizeStepper() const { return m_stepper; }
    ProfileAssistantSection *assistantSection() const { return m_assistant; }
    QComboBox *providerPicker() const;
    QLineEdit *modelField() const;
    QPushButton *clearHistoryButton() const { return m_clear; }
    SettingsErrorLine *assistantError() const { return m_assistantError; }
    QLabel *statusLabel() const { return m_status; }
    AssistantSymbolView *statusSymbol() const { return m_statusSymbol; }
    QPushButton *revertButton() const { return m_revert; }
    QPushButton *saveButton() const { return m_save; }
    // Scrolls `section` to the top and gives the keyboard to its first control.
    void reveal(ProfileSettingsSection section);
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *assistantSectionView() const { return m_assistantView; }

private:
    void showDraft();
    void showStatus();
    void showAssistantError();

    SettingsView &m_view;
    QScrollArea *m_scroll;
    QWidget *m_assistantView;
    QLineEdit *m_name;
    QLineEdit *m_directory;
    QPushButton *m_choose;
    QLineEdit *m_shell;
    QLineEdit *m_ssh;
    SettingsErrorLine *m_sshError;
    QCheckBox *m_history;
    QLabel *m_sizeLabel;
    FontSizeStepper *m_stepper;
    ProfileAssistantSection *m_assistant;
    QPushButton *m_clear;
    SettingsErrorLine *m_assistantError;
    QWidget *m_assistantErrorBox;
    AssistantSymbolView *m_statusSymbol;
    QLabel *m_status;
    QPushButton *m_revert;
    ThemedProminentButton *m_save;
};

} // namespace ovix
