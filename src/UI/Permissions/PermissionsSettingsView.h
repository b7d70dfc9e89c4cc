#pragma once

#include "Permissions/PermissionItem.h"
#include "UI/Permissions/PermissionTexts.h"
#include "UI/Settings/SettingsForm.h"

#include <map>

class QLabel;
class QPushButton;

namespace ovix {

class PermissionsModel;
class PermissionsMonitor;
class PermissionStatusRow;

// The "Permissões" pane: one section per permission with its row (never
// animated), a note while it is not granted and its action at the trailing
// edge; then the first steps, which the pane can bring back. It keeps no
// state of its own and runs the model's monitor while it is on screen.
// Main thread.
class PermissionsSettingsView final : public SettingsForm
{
    Q_OBJECT

public:
    explicit PermissionsSettingsView(PermissionsModel &model, QWidget *parent = nullptr);

    PermissionStatusRow &row(PermissionItem item) const { return *m_sections.at(item).row; }
    // Empty while hidden.
    QString note(PermissionItem item) const;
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
        PermissionButton state;
    };

    void follow(PermissionItem item);
    void press(PermissionItem item);

    PermissionsModel &m_model;
    PermissionsMonitor *m_monitor;
    std::map<PermissionItem, Section> m_sections;
    QPushButton *m_showOnboarding;
};

} // namespace ovix
