// What the section's buttons and fields do: keys, the workspace
// identifier, the key lookup, the model listing, the ChatGPT sign-in and
// sign-out.

#include "UI/Settings/ProfileAssistantSection.h"

#include "Assistant/AssistantController.h"
#include "Support/Cancellation.h"
#include "UI/Settings/SettingsQuestion.h"
#include "UI/Settings/SettingsView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace ovix {

// The section's waits. Each runs free of the section, which may go while it
// waits, and reaches it only through the guarded pointer.
struct ProfileAssistantTasks {
    // Awaits the keychain write, then reaches the section only through the guarded pointer. On
    // failure the error goes to the status line and the typed key stays in the field. On success
    // the field is emptied, the stored state is asked again and a confirmation is shown.
    static QCoro::Task<> saveKey(QPointer<ProfileAssistantSection> section, AssistantController *controller,
                                 QString key, AssistantProvider provider)
    {
        auto saved = co_await controller->saveAPIKey(std::move(key), provider);
        // The section can be destroyed during the await. The guarded pointer is then null and
        // nothing else is touched.
        if (!section)
            co_return;
        if (!saved) {
            // The typed text stays in the field for the user to correct.
            section->setStatus(saved.error().errorDescription(), true);
            co_return;
        }
        // The field is emptied before refreshKeyStatus, so the secret no longer sits in the
        // widget. The lookup that follows updates m_keyStored from the store's own answer.
        section->m_key->clear();
        section->refreshKeyStatus();
        section->setStatus(QStringLiteral("Chave salva no chaveiro do sistema."), false);
    }

    // Removal goes through saveAPIKey with an empty QString. The provider is the one confirmed in
    // the dialog, not whatever the draft shows now.
    static QCoro::Task<> removeKey(QPointer<ProfileAssistantSection> section, AssistantController *controller,
                                   AssistantProvider provider)
    {
        auto removed = co_await controller->saveAPIKey(QString(), provider);
        if (!section)
            co_return;
        if (removed) {
            section->m_key->clear();
            section->refreshKeyStatus();
            section->setStatus(QStringLiteral("Chave removida do chaveiro do sistema."), false);
        } else {
            section->setStatus(removed.error().errorDescription(), true);
        }
        // Reset here on success and failure alike, once the store has answered. The dialog's
        // finished handler leaves m_keyToRemove set while this wait runs.
        section->m_keyToRemove.reset();
        section->show();
    }

    static QCoro::Task<> lookUp(QPointer<ProfileAssistantSection> section, AssistantController *controller,
                                AssistantProvider provider, CancellationToken cancel)
    {
        auto answer = co_await controller->hasAPIKey(provider);
        if (!section)
            co_return;
        // Counted down before the cancellation check. refreshKeyStatus counts every lookup up, so
        // a lookup that was superseded must still leave the count.
        --section->m_keyLookupsOut;
        if (cancel.isCancelled())
            co_return;
        // Only the latest lookup's token is uncancelled, because refreshKeyStatus cancels the
        // previous one. Only that answer reaches keyAnswered.
        section->keyAnswered(provider, answer);
    }

    static QCoro::Task<> list(QPointer<ProfileAssistantSection> section, AssistantController *controller,
                              AssistantConfiguration configuration, CancellationToken cancel)
    {
        // Read before configuration is moved into refreshModels below.
        const AssistantProvider provider = configuration.provider;
        co_await controller->refreshModels(std::move(configuration), cancel);
        // A cancelled token passes nullopt, so modelsListed keeps the earlier provider but still
        // clears its busy state.
        if (section)
            section->modelsListed(cancel.isCancelled() ? std::nullopt : std::optional(provider));
    }

    static QCoro::Task<> signIn(QPointer<ProfileAssistantSection> section, AssistantController *controller,
                                CancellationToken cancel)
    {
        // The token lets cancelSignIn stop this wait. signInEnded runs however it ends, provided
        // the section still exists.
        co_await controller->connectChatGPT(std::move(cancel));
        if (section)
            section->signInEnded();
    }

    static QCoro::Task<> signOut(QPointer<ProfileAssistantSection> section, AssistantController *controller)
    {
        co_await controller->disconnectChatGPT();
        if (section)
            section->signOutEnded();
    }
};

// Returns the controller's failure unchanged and leaves the field as typed. On success it rereads
// the stored value, falling back to an empty string when the controller holds none.
Expected<void, AssistantFailure> ProfileAssistantSection::storeWorkspaceID()
{
    auto stored = controller().saveWorkspaceID(m_workspace->text());
    if (!stored)
        return stored;
    m_storedWorkspaceID = controller().workspaceID().value_or(QString());
    // The field shows the stored, trimmed form.
    m_workspace->setText(m_storedWorkspaceID);
    return stored;
}

void ProfileAssistantSection::saveWorkspaceID()
{
    const auto stored = storeWorkspaceID();
    if (stored)
        setStatus(QStringLiteral("ID do workspace salvo."), false);
    else
        setStatus(stored.error().errorDescription(), true);
    show();
}

// For anthropic the workspace ID is saved first, and a failure there stops before the key is
// touched. An empty key field ends without a keychain call, so an existing key is kept.
void ProfileAssistantSection::saveKey()
{
    const AssistantProvider current = provider();
    if (current == AssistantProvider::anthropic) {
        const auto stored = storeWorkspaceID();
        if (!stored) {
            setStatus(stored.error().errorDescription(), true);
            show();
            return;
        }
    }
    // Trimming makes a field of only spaces count as empty.
    const QString key = m_key->text().trimmed();
    if (key.isEmpty()) {
        setStatus(QStringLiteral("ID do workspace salvo."), false);
        show();
        return;
    }
    // Started and not awaited; the result arrives through the guarded pointer.
    ProfileAssistantTasks::saveKey(QPointer<ProfileAssistantSection>(this), &controller(), key, current);
}

void ProfileAssistantSection::refreshKeyStatus()
{
    const AssistantProvider noted = provider();
    // Cancelling the previous token makes that lookup drop its answer, so out-of-order replies
    // cannot overwrite a newer state.
    if (m_view.keyTask)
        m_view.keyTask->cancel();
    m_view.keyTask.emplace();
    // The store never takes a key for ChatGPT or our own service: nothing to
    // ask, and no keychain error for a provider that does not use it.
    if (noted == AssistantProvider::chatGPT || noted == AssistantProvider::ovixAI) {
        // Answered synchronously with absent: these providers get no keychain call and so never
        // show a keychain error.
        keyAnswered(noted, AssistantKeychain::Presence::absent);
        return;
    }
    // Lookups in flight. lookUp counts this down when the wait ends, provided the section still
    // exists.
    ++m_keyLookupsOut;
    ProfileAssistantTasks::lookUp(QPointer<ProfileAssistantSection>(this), &controller(), noted, m_view.keyTask->token());
}

void ProfileAssistantSection::keyAnswered(AssistantProvider noted,
                                          const Expected<AssistantKeychain::Presence, AssistantFailure> &answer)
{
    // Asked for a provider the draft no longer has: the next lookup decides.
    if (provider() != noted)
        return;
    // A failed lookup counts as not stored and also puts its error in the status line.
    // keyStoredChanged fires only on a flip: false to true emits, true to true does not.
    const bool stored = answer && *answer == AssistantKeychain::Presence::stored;
    if (!answer)
        setStatus(answer.error().errorDescription(), true);
    if (std::exchange(m_keyStored, stored) != stored)
        emit keyStoredChanged();
    show();
}

void ProfileAssistantSection::confirmRemoveKey()
{
    // Only one removal dialog at a time; while one is open, a second request does nothing.
    if (removeKeyDialog())
        return;
    const AssistantProvider target = provider();
    // Recorded so the remove handler acts only while the request still names this provider; a
    // request dropped in the meantime makes the click do nothing.
    m_keyToRemove = target;
    QMessageBox *question = settingsQuestion(
        &m_view, QStringLiteral("Remover a chave de API deste computador?"),
        QStringLiteral("A chave de ") + title(target)
            + QStringLiteral(" salva no chaveiro do sistema será removida. Os perfis que usam esse provedor precisarão "
                             "de uma nova chave."));
    QPushButton *remove = addSettingsAnswer(question, QStringLiteral("Remover chave"), SettingsAnswer::destructive);
    addSettingsAnswer(question, QStringLiteral("Cancelar"), SettingsAnswer::safe);
    connect(remove, &QPushButton::clicked, this, [this, target] {
        if (m_keyToRemove == target)
            removeKey(target);
    });
    // Any other way out drops the request; a removal under way keeps it
    // until the secret store answers.
    connect(question, &QMessageBox::finished, this, [this, remove, question] {
        if (question->clickedButton() != remove)
            m_keyToRemove.reset();
    });
    // Kept so removeKeyDialog can report this dialog as open.
    m_removeDialog = question;
    question->open();
}

void ProfileAssistantSection::removeKey(AssistantProvider target)
{
    ProfileAssistantTasks::removeKey(QPointer<ProfileAssistantSection>(this), &controller(), target);
}

void ProfileAssistantSection::refreshModels()
{
    // Only one listing runs at a time; further requests are ignored until modelsListed clears the
    // flag.
    if (m_isRefreshingModels)
        return;
    m_isRefreshingModels = true;
    m_view.modelTask.emplace();
    show();
    // The draft's assistant configuration is copied at this moment, so later edits do not change
    // the listing under way.
    ProfileAssistantTasks::list(QPointer<ProfileAssistantSection>(this), &controller(), m_view.draft().assistant,
                                m_view.modelTask->token());
}

void ProfileAssistantSection::modelsListed(std::optional<AssistantProvider> listed)
{
    // A listing cancelled by the window's closing names no provider: the
    // menu keeps what it showed before.
    if (listed)
        m_listedModelProvider = *listed;
    // Cleared on both a finished and a cancelled listing, so the refresh can be started again.
    m_isRefreshingModels = false;
    m_view.modelTask.reset();
    show();
}

void ProfileAssistantSection::chooseModel(const QString &id)
{
    // Copy, change, write back: setDraft receives a whole profile, which lets the window compare
    // and announce the change.
    Profile draft = m_view.draft();
    draft.assistant.model = id;
    m_view.setDraft(draft);
}

void ProfileAssistantSection::signIn()
{
    // Shared with signOut, so a sign-in and a sign-out never run together.
    if (m_isAuthenticating)
        return;
    m_isAuthenticating = true;
    m_view.loginTask.emplace();
    // The token comes from the fresh loginTask, which cancelSignIn cancels.
    const CancellationToken cancel = m_view.loginTask->token();
    show();
    ProfileAssistantTasks::signIn(QPointer<ProfileAssistantSection>(this), &controller(), cancel);
}

void ProfileAssistantSection::cancelSignIn()
{
    // Does nothing when no sign-in is under way. A cancelled sign-in still ends through
    // signInEnded.
    if (m_view.loginTask)
        m_view.loginTask->cancel();
}

void ProfileAssistantSection::signInEnded()
{
    m_isAuthenticating = false;
    m_view.loginTask.reset();
    // The copied address belonged to this sign-in: its advice ends with it.
    if (m_view.status() == addressCopiedText())
        m_view.setStatus(std::nullopt, false);
    show();
}

// One source for the text that copySignInAddress sets and signInEnded compares against.
QString ProfileAssistantSection::addressCopiedText()
{
    return QStringLiteral("Endereço copiado. Abra-o em um navegador para entrar no ChatGPT.");
}

void ProfileAssistantSection::copySignInAddress()
{
    // No address yet means nothing is copied and the status is left as it is.
    if (m_address->text().isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m_address->text());
    setStatus(addressCopiedText(), false);
}

void ProfileAssistantSection::signOut()
{
    if (m_isAuthenticating)
        return;
    // No loginTask is made here, so cancelSignIn has nothing to stop during a sign-out.
    m_isAuthenticating = true;
    show();
    ProfileAssistantTasks::signOut(QPointer<ProfileAssistantSection>(this), &controller());
}

void ProfileAssistantSection::signOutEnded()
{
    m_isAuthenticating = false;
    show();
}

} // namespace ovix
