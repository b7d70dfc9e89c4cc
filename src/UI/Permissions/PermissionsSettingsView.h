#pragma once

#include "Permissions/PermissionItem.h"
#include "UI/Permissions/PermissionTexts.h"
#include "UI/Settings/SettingsForm.h"

#include <QtGlobal>

#include <map>
#include <optional>

class QLabel;
class QPushButton;

namespace ovix {

class PermissionsModel;
class PermissionsMonitor;
class PermissionStatusRow;

// The "Permissões" pane: one section per permission with its row (never
// animated), a note while it is not granted and its action at the trailing
// edge; then the first steps, which the pane can bring back. It keeps no
// state of its own but why its last opening failed, and runs the model's
// monitor while it is on screen. Main thread.
class PermissionsSettingsView final : public SettingsForm
{
    Q_OBJECT

public:
    explicit PermissionsSettingsView(PermissionsModel &model, QWidget *parent = nullptr);

    PermissionStatusRow &row(PermissionItem item) const { return *m_sections.at(item).row; }
    // Empty while hidden.
    QString note(PermissionItem item) const;
    // Why the last opening for the item failed, at once or later; empty
    // while it did not, and once the item's status changes.
    QString openFailure(PermissionItem item) const;
    QPushButton &actionButton(PermissionItem item) const { return *m_sections.at(item).button; }
    const PermissionButton &actionState(PermissionItem item) const { return m_sections.at(item).state; }
    QPushButton &showOnboardingButton() const { return *m_showOnboarding; }
    bool isMonitoring() const;

private:
    struct Section {
        SettingsSection *section = nullptr;
        PermissionStatusRow *row = nullptr;
        QLabel *note = nullptr;
        QPushButton *button = nullptr;
        SettingsErrorLine *failure = nullptr;
        PermissionButton state;
        // The status the section shows, and the opening whose failure it
        // may still show: a later one, or a new status, silences it.
        std::optional<PermissionStatus> shown;
        quint64 attempt = 0;
    };

    void follow(PermissionItem item);
    void press(PermissionItem item);
    void open(PermissionItem item);
    void failed(PermissionItem item, quint64 attempt, bool nothingTook);
    void setFailure(Section &section, const QString &text);

    PermissionsModel &m_model;
    PermissionsMonitor *m_monitor;
    std::map<PermissionItem, Section> m_sections;
    QPushButton *m_showOnboarding;
};

} // namespace ovix
