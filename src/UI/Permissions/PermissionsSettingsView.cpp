#include "UI/Permissions/PermissionsSettingsView.h"

#include "Permissions/PermissionsModel.h"
#include "UI/Permissions/PermissionStatusRow.h"
#include "UI/Permissions/PermissionsMonitor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ovix {

namespace {

// A row holding `button` at the trailing edge, after `leading` when given.
QWidget *trailingButtonRow(QWidget *button, QWidget *leading = nullptr)
{
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    if (leading)
        layout->addWidget(leading);
    layout->addStretch(1);
    layout->addWidget(button);
    return line;
}

} // namespace

PermissionsSettingsView::PermissionsSettingsView(PermissionsModel &model, QWidget *parent)
    : SettingsForm(parent)
    , m_model(model)
    , m_monitor(new PermissionsMonitor(model, this))
    , m_showOnboarding(new QPushButton(QStringLiteral("Mostrar os primeiros passos de novo")))
{
    setAccessibleName(QStringLiteral("Permissões"));
    for (const PermissionItem item : allCases<PermissionItem>()) {
        Section &section = m_sections[item];
        section.section = addSection(QString());
        section.row = new PermissionStatusRow(item, model.status(item), model.grantCount(item), false);
        section.section->addRow(section.row);
        section.note = section.section->addNote(QString());
        section.button = new QPushButton;
        section.button->setAutoDefault(false);
        section.section->addRow(trailingButtonRow(section.button));
        connect(section.button, &QPushButton::clicked, this, [this, item] { press(item); });
        follow(item);
    }
    for (const auto signal : {&PermissionsModel::fullDiskAccessChanged, &PermissionsModel::localNetworkChanged})
        connect(&model, signal, this, [this] {
            for (const PermissionItem item : allCases<PermissionItem>())
                follow(item);
        });
    connect(&model, &PermissionsModel::grantCountsChanged, this, [this] {
        for (const PermissionItem item : allCases<PermissionItem>())
            follow(item);
    });
    connect(&model, &PermissionsModel::isRequestingLocalNetworkChanged, this,
            [this] { follow(PermissionItem::localNetwork); });

    // Programs in a tab run with the user's own rights and nothing asks the
    // system in OVIX's name, so this pane has no section about them.
    SettingsSection *firstSteps = addSection(QString());
    firstSteps->addNote(QStringLiteral("Com o Acesso total ao disco, o explorador de arquivos lista Mesa, Documentos e "
                                       "Downloads sem pedir \"Listar esta pasta\". Sem ele, o OVIX pergunta pasta por "
                                       "pasta."));
    m_showOnboarding->setAutoDefault(false);
    firstSteps->addRow(trailingButtonRow(m_showOnboarding, new QLabel(QStringLiteral("Primeiros passos"))));
    connect(m_showOnboarding, &QPushButton::clicked, this, [this] { m_model.showOnboardingAgain(); });
}

bool PermissionsSettingsView::isMonitoring() const
{
    return m_monitor->isRunning();
}

QString PermissionsSettingsView::note(PermissionItem item) const
{
    const Section &section = m_sections.at(item);
    return section.section->isRowVisible(section.note) ? section.note->text() : QString();
}

void PermissionsSettingsView::follow(PermissionItem item)
{
    Section &section = m_sections.at(item);
    const PermissionStatus status = m_model.status(item);
    section.row->set(status, m_model.grantCount(item));
    const QString note = permissionHint(item, status);
    section.note->setText(note);
    section.section->setRowVisible(section.note, !note.isEmpty());
    section.state = settingsActionButton(item, status, m_model.isRequestingLocalNetwork(),
                                         m_model.canOpenSystemSettings(item));
    section.button->setText(section.state.title);
    section.button->setEnabled(section.state.enabled);
    section.button->setVisible(section.state.visible);
}

void PermissionsSettingsView::press(PermissionItem item)
{
    const PermissionButton &state = m_sections.at(item).state;
    if (!state.enabled || !state.visible)
        return;
    if (state.action == PermissionAction::openSystemSettings) {
        // Opening is immediate; when nothing took it, the note says why.
        if (!m_model.openSystemSettings(item)) {
            Section &section = m_sections.at(item);
            section.note->setText(item == PermissionItem::fullDiskAccess
                                      ? QStringLiteral("Não foi possível abrir a pasta: nenhum gerenciador de "
                                                       "arquivos desta sessão respondeu.")
                                      : QStringLiteral("Não foi possível abrir as configurações de rede do sistema."));
            section.section->setRowVisible(section.note, true);
        }
        return;
    }
    // The request is the model's: it runs to its end even when the pane goes.
    m_model.perform(state.action, item);
}

} // namespace ovix
