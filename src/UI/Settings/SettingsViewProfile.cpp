// The profile editor's state and operations: the draft beside the stored
// baseline, saving, following the terminal's zoom, the folder chooser,
// clearing the history, deleting, and the question before the window closes.

#include "UI/Settings/SettingsView.h"

#include "UI/PortugueseFileColumns.h"
#include "UI/Settings/SettingsQuestion.h"
#include "Workspace/Workspace.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace ovix {

namespace {

std::optional<Profile> profileWithID(const QList<Profile> &profiles, const std::optional<QUuid> &id)
{
    if (!id)
        return std::nullopt;
    for (const Profile &profile : profiles) {
        if (profile.id == *id)
            return profile;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> SettingsView::profilesNotStoredReason(const QString &change) const
{
    if (m_workspace->mayOverwriteState())
        return std::nullopt;
    return QStringLiteral("Os perfis não podem ser guardados nesta execução: o arquivo %1 não pôde ser lido e é "
                          "preservado como está. %2 vale só até fechar o OVIX.")
        .arg(m_workspace->persistence().filePath(), change);
}

std::optional<QUuid> SettingsView::selectedProfileID() const
{
    if (!m_selection || m_selection->kind() != SettingsSelection::Kind::profile)
        return std::nullopt;
    return m_selection->profileID();
}

std::optional<double> SettingsView::storedFontSize() const
{
    const std::optional<Profile> stored = profileWithID(m_workspace->profiles(), selectedProfileID());
    return stored ? std::optional(stored->fontSize) : std::nullopt;
}

bool SettingsView::hasUnsavedChanges() const
{
    return m_baseline && *m_baseline != m_draft;
}

std::optional<QString> SettingsView::closeValidationError() const
{
    if (!hasUnsavedChanges())
        return std::nullopt;
    return m_workspace->profileValidationError(m_draft);
}

void SettingsView::setDraft(const Profile &draft)
{
    if (m_draft == draft)
        return;
    m_draft = draft;
    emit draftChanged();
}

void SettingsView::setStatus(const std::optional<QString> &status, bool isError)
{
    if (m_status == status && m_isError == isError)
        return;
    m_status = status;
    m_isError = isError;
    emit statusChanged();
}

void SettingsView::loadProfile()
{
    if (const std::optional<Profile> stored = profileWithID(m_workspace->profiles(), selectedProfileID())) {
        m_draft = *stored;
        m_baseline = stored;
    } else {
        m_baseline.reset();
    }
    m_status.reset();
    emit draftChanged();
    emit baselineChanged();
    emit statusChanged();
    emit profileLoaded();
}

void SettingsView::saveProfile()
{
    if (m_draft.name.trimmed().isEmpty()) {
        setStatus(QStringLiteral("Dê um nome ao perfil."), true);
        return;
    }
    // No other path check here, and a leading "~" is not expanded.
    if (!m_draft.directory.startsWith(QLatin1Char('/')) || !m_draft.shell.startsWith(QLatin1Char('/'))) {
        setStatus(QStringLiteral("Use caminhos absolutos para a pasta e o shell."), true);
        return;
    }
    if (const std::optional<QString> error = m_workspace->saveProfile(m_draft)) {
        setStatus(error, true);
        return;
    }
    // The stored form: name and target trimmed, the size clamped.
    if (const std::optional<Profile> stored = profileWithID(m_workspace->profiles(), m_draft.id)) {
        m_draft = *stored;
        m_baseline = stored;
        emit draftChanged();
        emit baselineChanged();
    }
    // Applied for this run, but a saved state that could not be read is
    // never overwritten: saying "saved" would lose the edit at the next start.
    if (const std::optional<QString> notStored = profilesNotStoredReason(QStringLiteral("A alteração"))) {
        setStatus(notStored, true);
        return;
    }
    setStatus(QStringLiteral("Perfil salvo."), false);
}

void SettingsView::followZoom(const std::optional<double> &size)
{
    if (!size || !m_baseline || m_baseline->id != selectedProfileID())
        return;
    // An untouched size follows the terminal; an edited one stays the user's.
    if (m_draft.fontSize == m_baseline->fontSize)
        m_draft.fontSize = *size;
    m_baseline->fontSize = *size;
    emit draftChanged();
    emit baselineChanged();
}

void SettingsView::chooseDirectory()
{
    if (m_chooser) {
        m_chooser->raise();
        m_chooser->activateWindow();
        return;
    }
    // A free-standing chooser: the editor stays usable while it is open.
    auto *chooser = new QFileDialog(this);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setWindowModality(Qt::NonModal);
    chooser->setOption(QFileDialog::DontUseNativeDialog);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setLabelText(QFileDialog::Accept, QStringLiteral("Usar pasta"));
    PortugueseFileColumns::install(*chooser);
    if (m_draft.directory.startsWith(QLatin1Char('/')))
        chooser->setDirectory(m_draft.directory);
    connect(chooser, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (path.isEmpty())
            return;
        Profile draft = m_draft;
        draft.directory = path;
        setDraft(draft);
    });
    m_chooser = chooser;
    chooser->show();
}

void SettingsView::clearHistory()
{
    m_workspace->clearHistory(m_draft.id);
    setStatus(QStringLiteral("Limpeza do histórico solicitada."), false);
}

void SettingsView::deleteProfile()
{
    const std::optional<QUuid> id = selectedProfileID();
    if (!id)
        return;
    if (const std::optional<QString> error = m_workspace->deleteProfile(*id)) {
        setStatus(error, true);
        return;
    }
    // Directly, without the guard: the deleted profile's edits go with it.
    const QList<Profile> &profiles = m_workspace->profiles();
    setSelection(profiles.isEmpty() ? std::nullopt
                                    : std::optional(SettingsSelection::profile(profiles.first().id)));
    if (const std::optional<QString> notStored = profilesNotStoredReason(QStringLiteral("A exclusão")))
        setStatus(notStored, true);
}

void SettingsView::confirmDeleteProfile()
{
    if (shown(m_deleteDialog))
        return;
    // Asks only when the deletion can happen; a refusal is said at once.
    const std::optional<QUuid> id = selectedProfileID();
    if (!id)
        return;
    if (const std::optional<QString> error = m_workspace->profileDeletionError(*id)) {
        setStatus(error, true);
        return;
    }
    QMessageBox *question =
        settingsQuestion(this, QStringLiteral("Excluir este perfil?"),
                         QStringLiteral("As abas abertas com este perfil podem precisar ser fechadas antes da exclusão."));
    addSettingsAnswer(question, QStringLiteral("Cancelar"), SettingsAnswer::safe);
    QPushButton *remove = addSettingsAnswer(question, QStringLiteral("Excluir perfil"), SettingsAnswer::destructive);
    connect(remove, &QPushButton::clicked, this, &SettingsView::deleteProfile);
    m_deleteDialog = question;
    question->open();
}

void SettingsView::confirmClearHistory()
{
    if (shown(m_clearDialog))
        return;
    QMessageBox *question = settingsQuestion(
        this, QStringLiteral("Limpar o histórico deste perfil?"),
        QStringLiteral("Esta ação apaga apenas o histórico salvo no OVIX e não pode ser desfeita."));
    addSettingsAnswer(question, QStringLiteral("Cancelar"), SettingsAnswer::safe);
    QPushButton *clear = addSettingsAnswer(question, QStringLiteral("Limpar histórico"), SettingsAnswer::destructive);
    connect(clear, &QPushButton::clicked, this, &SettingsView::clearHistory);
    m_clearDialog = question;
    question->open();
}

void SettingsView::askBeforeClosing()
{
    if (QMessageBox *showing = shown(m_closeDialog)) {
        showing->raise();
        showing->activateWindow();
        return;
    }
    // Asked on the way out (a quit) while the question about leaving the
    // profile shows: that one gives way, staying on the profile.
    if (QMessageBox *leaving = shown(m_guardDialog)) {
        m_pendingSelection.reset();
        m_pendingSection.reset();
        leaving->done(QDialog::Rejected);
    }
    const std::optional<QString> invalid = closeValidationError();
    QMessageBox *question =
        settingsQuestion(this, QStringLiteral("Salvar as alterações antes de fechar?"),
                         invalid ? QStringLiteral("Para salvar, corrija antes: ") + *invalid
                                 : QStringLiteral("As alterações deste perfil ainda não foram salvas."));
    // Saving is offered only when the workspace would take the draft.
    QPushButton *save = invalid ? nullptr
                                : addSettingsAnswer(question, QStringLiteral("Salvar e fechar"), SettingsAnswer::plain);
    QPushButton *discard = addSettingsAnswer(question, QStringLiteral("Descartar alterações"), SettingsAnswer::destructive);
    addSettingsAnswer(question, QStringLiteral("Continuar editando"), SettingsAnswer::safe);
    // Every way the question goes away ends here; one closed without an
    // answer keeps the window, as "Continuar editando" does.
    connect(question, &QDialog::finished, this, [this, question, save, discard] {
        const QAbstractButton *answer = question->clickedButton();
        bool closes = false;
        if (answer && answer == save) {
            saveProfile();
            // A refused save stays open, its reason in the footer.
            closes = !m_isError;
        } else if (answer && answer == discard) {
            closes = true;
        }
        if (closes) {
            m_closeConfirmed = true;
            close();
        }
        for (const auto &answered : std::exchange(m_closeAnswers, {}))
            answered(closes);
    });
    m_closeDialog = question;
    question->open();
}

} // namespace ovix
