#pragma once

#include "UI/Settings/SettingsForm.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;

class QPushButton;

namespace ovix {

class SegmentedControl;
class UserDefaults;
class Workspace;

// The "Geral" pane of the settings window: where a new tab opens, what
// closing the last tab does, the size of tab names, whether tab and window
// names and colours are shown, and a reset of those names and colours in
// every window. Each control writes its key the moment it changes and shows
// anew what is written elsewhere; a stored value that is none of the choices
// shows the default and stays stored until the user chooses.
//
// Main thread only; the workspace outlives the pane.
class GeneralSettingsView final : public SettingsForm
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("Geral");

    // The bindings the texts name, in the notation the menus show. The
    // application hands in its own; these are its bindings as built in.
    struct ShortcutTexts {
        QString newTab = QStringLiteral("Ctrl+Shift+T");
        QString duplicateTab = QStringLiteral("Ctrl+Shift+D");
        QString renameTab = QStringLiteral("Ctrl+Alt+Shift+T");
        QString nameWindow = QStringLiteral("Ctrl+Alt+Shift+N");
    };

    explicit GeneralSettingsView(Workspace &workspace, QWidget *parent = nullptr);

    void setShortcutTexts(const ShortcutTexts &texts);
    const ShortcutTexts &shortcutTexts() const { return m_texts; }

    // The note under the names switch for its state.
    static QString labelsNote(bool enabled, const ShortcutTexts &texts);

    QComboBox *newTabPicker() const { return m_newTab; }
    QLabel *newTabNote() const { return m_newTabNote; }
    QComboBox *lastTabPicker() const { return m_lastTab; }
    QLabel *lastTabNote() const { return m_lastTabNote; }
    SegmentedControl *titleSizePicker() const { return m_titleSize; }
    QCheckBox *labelsToggle() const { return m_labels; }
    QLabel *labelsNoteLabel() const { return m_labelsNote; }
    QPushButton *resetButton() const { return m_reset; }
    // The reset's confirmation while it is shown; null otherwise.
    QMessageBox *resetConfirmation() const { return m_confirmation; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    UserDefaults &defaults() const;
    void sync();
    void syncTexts();
    // Follows the names and colours of every window: the workspaces have no
    // signal for "in use anywhere", so the pane listens to each label.
    void watchLabels();
    void updateResetButton();
    void confirmReset();

    Workspace &m_workspace;
    ShortcutTexts m_texts;

    QLabel *m_newTabLabel = nullptr;
    QComboBox *m_newTab = nullptr;
    QLabel *m_newTabNote = nullptr;
    QComboBox *m_lastTab = nullptr;
    QLabel *m_lastTabNote = nullptr;
    SegmentedControl *m_titleSize = nullptr;
    QCheckBox *m_labels = nullptr;
    QLabel *m_labelsNote = nullptr;
    QPushButton *m_reset = nullptr;
    QPointer<QMessageBox> m_confirmation;
    std::vector<QMetaObject::Connection> m_labelConnections;
};

} // namespace ovix
