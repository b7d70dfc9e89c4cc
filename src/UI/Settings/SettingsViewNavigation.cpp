// The settings window's selection: requests, the unsaved-changes guard and
// the sidebar's create button.

#include "UI/Settings/SettingsView.h"

#include "UI/Settings/SettingsQuestion.h"
#include "UI/Settings/SettingsSidebar.h"
#include "Workspace/Workspace.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>

namespace ovix {

void SettingsView::setSelection(const std::optional<SettingsSelection> &selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    m_lastStoredFontSize = storedFontSize();
    showDetail();
    m_sidebar->sync();
    emit selectionChanged();
    loadProfile();
    revealPendingSection();
}

void SettingsView::requestSelection(const std::optional<SettingsSelection> &wanted)
{
    if (!wanted || !hosts(*wanted) || wanted == m_selection)
        return;
    if (hasUnsavedChanges()) {
        // A request while the question shows replaces the waiting one.
        m_pendingSelection = wanted;
        askBeforeLeaving();
        return;
    }
    setSelection(wanted);
}

void SettingsView::openRequestedPane()
{
    const std::optional<ProfileSettingsSection> section = m_navigation.requestedSection();
    const std::optional<SettingsSelection> pane = m_navigation.takeRequestedPane();
    if (!pane)
        return;
    m_pendingSection.reset();
    if (section && pane->kind() == SettingsSelection::Kind::profile)
        m_pendingSection = PendingSection{pane->profileID(), *section};
    requestSelection(pane);
    revealPendingSection();
}

void SettingsView::revealPendingSection()
{
    // Only once the requested profile shows: the guard's answer may come later.
    if (!m_pendingSection || m_selection != SettingsSelection::profile(m_pendingSection->profileID))
        return;
    const ProfileSettingsSection section = std::exchange(m_pendingSection, std::nullopt)->section;
    m_editor->reveal(section);
}

void SettingsView::askBeforeLeaving()
{
    if (shown(m_guardDialog))
        return;
    QMessageBox *question = settingsQuestion(this, QStringLiteral("Salvar as alterações antes de sair deste perfil?"));
    QPushButton *save = addSettingsAnswer(question, QStringLiteral("Salvar e continuar"), SettingsAnswer::plain);
    QPushButton *discard = addSettingsAnswer(question, QStringLiteral("Descartar alterações"), SettingsAnswer::destructive);
    QPushButton *keep = addSettingsAnswer(question, QStringLiteral("Continuar editando"), SettingsAnswer::safe);
    connect(save, &QPushButton::clicked, this, [this] {
        saveProfile();
        // A refused save stays on the profile, its reason in the footer.
        if (!m_isError)
            setSelection(m_pendingSelection);
    });
    connect(discard, &QPushButton::clicked, this, [this] { setSelection(m_pendingSelection); });
    connect(keep, &QPushButton::clicked, this, [this] {
        m_pendingSelection.reset();
        m_pendingSection.reset();
    });
    m_guardDialog = question;
    question->open();
}

void SettingsView::createProfile()
{
    Profile profile;
    profile.id = QUuid::createUuid();
    profile.name = QStringLiteral("Novo perfil");
    profile.directory = QDir::homePath();
    profile.shell = Workspace::defaultShell();
    profile.assistant = AssistantConfiguration{AssistantProvider::chatGPT, QString()};
    profile.saveHistory = true;
    profile.fontSize = Profile::kDefaultFontSize;
    if (const std::optional<QString> error = m_workspace->saveProfile(profile)) {
        setStatus(error, true);
        return;
    }
    // The new profile stays stored whatever the guard then answers.
    requestSelection(SettingsSelection::profile(profile.id));
}

} // namespace ovix
