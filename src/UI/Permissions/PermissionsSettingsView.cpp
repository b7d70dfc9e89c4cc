/*
 * Builds one settings section per PermissionItem and keeps it in step with the model: follow()
 * re-reads status, grant count, request state and opener availability and rewrites row, note and
 * action button, and the model's signals call it. press() routes the button to open() or to the
 * model; open() numbers each attempt, so failed(), whether called at once or later, shows only the
 * latest attempt's failure for the current status. A closing section's button asks the model to
 * show the first steps again.
 */
#include "UI/Permissions/PermissionsSettingsView.h"

#include "Permissions/PermissionsModel.h"
#include "UI/Permissions/PermissionStatusRow.h"
#include "UI/Permissions/PermissionsMonitor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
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
        // Rows on this pane are never animated.
        section.row = new PermissionStatusRow(item, model.status(item), model.grantCount(item), false);
        section.section->addRow(section.row);
        section.note = section.section->addNote(QString());
        section.button = new QPushButton;
        // Without auto-default, focusing a section's button never makes it the one Return presses.
        section.button->setAutoDefault(false);
        section.section->addRow(trailingButtonRow(section.button));
        section.failure = new SettingsErrorLine;
        section.section->addRow(section.failure);
        // The failure line stays hidden until an opening fails.
        section.section->setRowVisible(section.failure, false);
        connect(section.button, &QPushButton::clicked, this, [this, item] { press(item); });
        // The first follow() moves `shown` from empty to the status, so attempt becomes 1 before
        // any opening.
        follow(item);
    }
    // A change of either permission, or of the grant counts, refreshes every section; the request
    // state concerns local network only.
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

QString PermissionsSettingsView::openFailure(PermissionItem item) const
{
    const Section &section = m_sections.at(item);
    return section.section->isRowVisible(section.failure) ? section.failure->text() : QString();
}

void PermissionsSettingsView::follow(PermissionItem item)
{
    Section &section = m_sections.at(item);
    const PermissionStatus status = m_model.status(item);
    // Why an opening failed speaks of the state it was tried in.
    if (section.shown != status) {
        section.shown = status;
        ++section.attempt;
        setFailure(section, QString());
    }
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
    // Nothing happens for a disabled or hidden button, such as during a running request.
    if (!state.enabled || !state.visible)
        return;
    if (state.action == PermissionAction::openSystemSettings) {
        open(item);
        return;
    }
    // The request is the model's: it runs to its end even when the pane goes.
    m_model.perform(state.action, item);
}

void PermissionsSettingsView::open(PermissionItem item)
{
    // Each attempt speaks for itself: a new one clears the last one's
    // failure and silences what that one reports later. The opener's own end
    // comes later, through the event loop; nothing waits for it here.
    Section &section = m_sections.at(item);
    const quint64 attempt = ++section.attempt;
    setFailure(section, QString());
    // A late report arriving after the pane is gone finds the pointer null and does nothing.
    QPointer<PermissionsSettingsView> self(this);
    const auto gaveUp = [self, item, attempt] {
        if (self)
            self->failed(item, attempt, false);
    };
    // False means nothing took the request, so it fails at once with nothingTook; otherwise gaveUp
    // may report a later failure.
    if (!m_model.openSystemSettings(item, gaveUp))
        failed(item, attempt, true);
}

void PermissionsSettingsView::failed(PermissionItem item, quint64 attempt, bool nothingTook)
{
    Section &section = m_sections.at(item);
    // Example: attempt 3 reporting after attempt 4 has started finds 3 ≠ 4 and is ignored.
    if (section.attempt == attempt)
        setFailure(section, openFailureText(item, nothingTook));
}

void PermissionsSettingsView::setFailure(Section &section, const QString &text)
{
    section.failure->setText(text);
    // Empty text hides the line.
    section.section->setRowVisible(section.failure, !text.isEmpty());
}

} // namespace ovix
