// The profile editor over a real workspace: saving and its refusals,
// reverting, creating, deleting, clearing the history, following the zoom.
#include "SettingsViewFixture.h"

#include "UI/Settings/SettingsQuestion.h"

#include "UI/Settings/FontSizeStepper.h"
#include "UI/Settings/ProfileEditorView.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Settings/SettingsSidebar.h"
#include "Workspace/WorkspaceRegistry.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

using namespace ovix;
using namespace ovix::test;

namespace {

// Each case edits one field of a freshly loaded draft and saves it; the save must fail with that
// case's message, keep the draft as edited and leave the first stored profile equal to s.home.
// Then a valid edit with a padded name is saved in its trimmed form.
TEST(ProfileEditor, SavingRefusesWhatTheWorkspaceWouldAndStoresTheTrimmedForm)
{
    SettingsScene s;
    s.open();
    // runnable becomes the valid shell below and plain is used by the case that expects the
    // not-executable message, so the boolean argument is what sets the two files apart.
    const QString runnable = s.file(QStringLiteral("meu-shell"), true);
    const QString plain = s.file(QStringLiteral("texto"), false);
    struct Case {
        const char *name;
        std::function<void(Profile &)> change;
        QString status;
    } cases[] = {
        {"spaces as name", [](Profile &p) { p.name = QStringLiteral("  \n "); }, "Dê um nome ao perfil."},
        {"tilde folder", [](Profile &p) { p.directory = QStringLiteral("~/x"); },
         "Use caminhos absolutos para a pasta e o shell."},
        {"relative shell", [](Profile &p) { p.shell = QStringLiteral("bash"); },
         "Use caminhos absolutos para a pasta e o shell."},
        {"missing folder", [&](Profile &p) { p.directory = s.folder.filePath(QStringLiteral("falta")); },
         "A pasta local desse perfil não está disponível."},
        {"shell without the bit", [&](Profile &p) { p.shell = plain; }, "O shell não é um executável acessível."},
        {"malformed target", [](Profile &p) { p.sshTarget = QStringLiteral("-oProxyCommand=x host"); },
         "Destino SSH inválido. Informe um alias SSH ou usuário@host, sem opções ou espaços."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Loading at the start of each case drops the previous case's draft, so each case checks a
        // single refusal.
        s->loadProfile();
        s.edit(c.change);
        // Copied before saving, to show that a refused save leaves the draft as the user left it.
        const Profile edited = s->draft();
        s->saveProfile();
        EXPECT_EQ(s->status(), c.status);
        EXPECT_TRUE(s->isError());
        EXPECT_EQ(s->draft(), edited) << "the draft stays for the user to correct";
        // The whole stored profile is compared, so any partial write would fail the check.
        EXPECT_EQ(s.workspace->profiles().first(), s.home) << "nothing stored";
        EXPECT_EQ(s->editor()->statusLabel()->text(), c.status);
    }

    s->loadProfile();
    s.edit([&](Profile &p) {
        p.name = QStringLiteral("  Casa clara  ");
        p.shell = runnable;
    });
    // Before saving, the status line marks the draft as unsaved.
    EXPECT_EQ(s->editor()->statusLabel()->text(), QStringLiteral("Alterações não salvas"));
    s->saveProfile();
    EXPECT_EQ(s->status(), QStringLiteral("Perfil salvo."));
    EXPECT_FALSE(s->isError());
    // The surrounding spaces are trimmed on save, and both the draft and the name field take the
    // stored form.
    EXPECT_EQ(s->draft().name, QStringLiteral("Casa clara"));
    EXPECT_EQ(s->editor()->nameField()->text(), QStringLiteral("Casa clara")) << "the field shows the stored name";
    EXPECT_EQ(s.workspace->profiles().first().shell, runnable);
    EXPECT_FALSE(s->hasUnsavedChanges());
    // Saving again without changes stores again.
    s->saveProfile();
    // A save with no changes still reports success instead of being skipped.
    EXPECT_EQ(s->status(), QStringLiteral("Perfil salvo."));
}

TEST(ProfileEditor, TheControlsEditTheDraftAndRevertBringsTheStoredBack)
{
    SettingsScene s;
    s.open();
    ProfileEditorView &editor = *s->editor();
    // "a b" contains a space, so the SSH error shows while typing, before any save.
    QTest::keyClicks(editor.sshField(), QStringLiteral("a b"));
    EXPECT_EQ(s->draft().sshTarget, QStringLiteral("a b"));
    EXPECT_TRUE(editor.sshError()->isVisibleTo(&editor)) << "shown as the user types";
    EXPECT_EQ(editor.sshError()->text(),
              QStringLiteral("Destino SSH inválido. Informe um alias SSH ou usuário@host, sem opções ou espaços."));
    editor.sshField()->clear();
    QTest::keyClicks(editor.sshField(), QStringLiteral("ana@servidor"));
    EXPECT_FALSE(editor.sshError()->isVisibleTo(&editor));
    editor.historyToggle()->click();
    EXPECT_FALSE(s->draft().saveHistory);
    // One step up takes the home profile's 14 to 15, and the size label follows.
    editor.sizeStepper()->upButton()->click();
    EXPECT_EQ(s->draft().fontSize, 15);
    EXPECT_EQ(editor.sizeLabel()->text(), QStringLiteral("15 pt"));
    // The shell field uses the system's fixed-width font.
    EXPECT_EQ(editor.shellField()->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());

    // A folder from the chooser is an edit like any other.
    editor.chooseButton()->click();
    // qobject_cast yields null unless the chooser is a QFileDialog, and the ASSERT stops the test
    // there.
    auto *chooser = qobject_cast<QFileDialog *>(s->directoryChooser());
    ASSERT_TRUE(chooser);
    EXPECT_FALSE(chooser->isModal()) << "the editor stays usable";
    EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(chooser->labelText(QFileDialog::Accept), QStringLiteral("Usar pasta"));
    // Emitting fileSelected directly gives the chooser's result without any interaction with the
    // dialog.
    emit chooser->fileSelected(s.work.directory);
    chooser->close();
    EXPECT_EQ(s->draft().directory, s.work.directory);
    EXPECT_TRUE(s->hasUnsavedChanges());

    // Revert puts the stored profile back into the draft and every field, and clears the status.
    editor.revertButton()->click();
    EXPECT_EQ(s->draft(), s.home);
    EXPECT_EQ(editor.directoryField()->text(), s.home.directory);
    EXPECT_TRUE(editor.statusLabel()->text().isEmpty());

    // A stored size of 13.5 shows as 13 and steps to 14.5.
    Profile half = s.home;
    half.fontSize = 13.5;
    // The profile is saved straight through the workspace, where an empty result means success.
    ASSERT_FALSE(s.workspace->saveProfile(half));
    s->loadProfile();
    // The label shows 13, not 14, while the stepper adds a whole point to the stored value: 13.5 +
    // 1 = 14.5.
    EXPECT_EQ(editor.sizeLabel()->text(), QStringLiteral("13 pt"));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(editor.sizeStepper());
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("13 pontos"));
    editor.sizeStepper()->upButton()->click();
    EXPECT_EQ(s->draft().fontSize, 14.5);

    // An id that names no profile keeps the draft, with nothing unsaved.
    s->loadProfile();
    const Profile shown = s->draft();
    // A random id matches no profile, so there is no baseline to compare with and the draft on
    // screen stays as it was.
    s->requestSelection(SettingsSelection::profile(QUuid::createUuid()));
    EXPECT_FALSE(s->baseline());
    EXPECT_EQ(s->draft(), shown);
    EXPECT_FALSE(s->hasUnsavedChanges());

    // With nothing selected the form shows the draft and cannot save.
    SettingsView closed(*s.workspace, s.updater);
    // A new view over the same workspace opens with no selection; the name field still shows the
    // draft's name, and save and revert are disabled.
    EXPECT_FALSE(closed.selection());
    EXPECT_EQ(closed.editor()->nameField()->text(), QStringLiteral("Pessoal"));
    EXPECT_FALSE(closed.editor()->saveButton()->isEnabled());
    EXPECT_FALSE(closed.editor()->revertButton()->isEnabled());
}

// Each case builds a fresh scene. Untouched, the size 14 follows the zoom to 15 with nothing
// unsaved; edited to 20, it stays 20 and unsaved; with the work profile selected, a size of 18
// saved for the home profile leaves the draft at 14.
TEST(ProfileEditor, FollowsTheZoomOnlyWhileTheSizeIsUntouched)
{
    struct Case {
        const char *name;
        std::optional<double> edited; // the user's own size
        bool zoomOtherProfile;
        double draftAfter;
        bool unsavedAfter;
    } cases[] = {
        {"untouched follows", std::nullopt, false, 15, false},
        {"edited stays", 20, false, 20, true},
        {"another profile's zoom", std::nullopt, true, 14, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsScene s;
        s.open();
        if (c.zoomOtherProfile) {
            // Selects the work profile, so the size saved next belongs to a profile that is not
            // being edited.
            s->requestSelection(SettingsScene::profile(s.work));
            Profile other = s.home;
            other.fontSize = 18;
            ASSERT_FALSE(s.workspace->saveProfile(other));
        } else {
            // After this edit the draft's size differs from the stored one before the zoom comes,
            // so the zoom must not overwrite it.
            if (c.edited)
                s.edit([&](Profile &p) { p.fontSize = *c.edited; });
            // The terminal's zoom in the selected tab of that profile.
            s.workspace->adjustFontSize(1, false);
        }
        EXPECT_EQ(s->draft().fontSize, c.draftAfter);
        EXPECT_EQ(s->hasUnsavedChanges(), c.unsavedAfter);
    }
}

TEST(ProfileEditor, CreatingAddsNovoPerfilAndSelectsItThroughTheGuard)
{
    SettingsScene s;
    s.open();
    s->sidebar()->createButton()->click();
    // Starting from two profiles, the button adds a third at the end of the list.
    ASSERT_EQ(s.workspace->profiles().size(), 3);
    const Profile made = s.workspace->profiles().last();
    EXPECT_EQ(made.name, QStringLiteral("Novo perfil"));
    EXPECT_EQ(made.directory, QDir::homePath());
    EXPECT_EQ(made.shell, Workspace::defaultShell()) << "the login shell when zsh or bash, else bash";
    EXPECT_EQ(made.assistant, (AssistantConfiguration{AssistantProvider::chatGPT, QString()}));
    EXPECT_TRUE(made.saveHistory);
    // New profiles start at 16 points, while the home profile has 14.
    EXPECT_EQ(made.fontSize, 16);
    EXPECT_EQ(s->selection(), SettingsSelection::profile(made.id));

    // With edits, the profile is added first and the guard asks about the
    // one being left.
    s.edit([](Profile &p) { p.name = QStringLiteral("Outro"); });
    // The second new profile is added before the guard opens, so the count is 4 even though the
    // user goes on editing.
    s->sidebar()->createButton()->click();
    ASSERT_EQ(s.workspace->profiles().size(), 4);
    ASSERT_TRUE(s->guardDialog());
    // Choosing to keep editing leaves the selection on the profile being edited.
    ASSERT_TRUE(answer(s->guardDialog(), QStringLiteral("Continuar editando")));
    EXPECT_EQ(s->selection(), SettingsSelection::profile(made.id));
    // The sidebar list grows with the fourth profile to 14 rows.
    EXPECT_EQ(s->sidebar()->list()->count(), 4 + 2 + 8);
}

TEST(ProfileEditor, DeletingAsksAndSaysWhyItIsRefused)
{
    WorkspaceRegistry *registry = nullptr;
    SettingsScene s;
    // The other window is the registry's: its tab uses "Obra".
    QTemporaryDir otherData;
    // This workspace becomes the registry's primary, and the settings window is rebuilt over it
    // below.
    auto primary = std::make_unique<Workspace>(s.folder.path(), false, true);
    Workspace &settingsWorkspace = *primary;
    settingsWorkspace.customCompletions = s.completions.get();
    // The first factory wraps a moved tab in a new workspace and the second makes an empty one;
    // both keep their data in otherData, apart from the scene's folder.
    auto owned = std::make_unique<WorkspaceRegistry>(
        std::move(primary),
        [&](std::unique_ptr<TerminalTab> tab) {
            return std::make_unique<Workspace>(otherData.path(), false, false, std::move(tab));
        },
        [&] { return std::make_unique<Workspace>(otherData.path(), false, false); });
    registry = owned.get();
    const QUuid mine = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    // Claiming the first id returns the primary workspace, so the settings window and the registry
    // share it.
    ASSERT_EQ(&registry->claim(mine), &settingsWorkspace);
    Workspace &second = registry->claim(other);
    // The other window opens a tab of the work profile, which is what blocks the deletion below.
    second.newTab(s.work.id);
    s.view.reset();
    auto window = std::make_unique<SettingsView>(settingsWorkspace, s.updater);
    // s.view and window now hold the same pointer; the guard releases s.view so that only window
    // deletes the view.
    s.view.reset(window.get());
    s.open();
    // The window goes before the registry's workspaces, whatever fails.
    const auto cleanup = qScopeGuard([&] {
        s.view.release();
        window.reset();
    });

    s->requestSelection(SettingsScene::profile(s.work));
    EXPECT_TRUE(s->sidebar()->removeButton()->isEnabled());
    EXPECT_EQ(s->sidebar()->removeButton()->toolTip(), QStringLiteral("Excluir perfil"));
    // Used by a tab of another window: refused before any question.
    s->sidebar()->removeButton()->click();
    // The check runs before any question opens, so deleteDialog stays null.
    EXPECT_FALSE(s->deleteDialog()) << "no question for a deletion that cannot happen";
    EXPECT_EQ(s->status(), QStringLiteral("Feche as abas desse perfil antes de removê-lo."));
    EXPECT_TRUE(s->isError());
    EXPECT_EQ(settingsWorkspace.profiles().size(), 2);

    // Closed there, the question comes; dismissed, nothing happens.
    for (TerminalTab *tab : second.tabs()) {
        // Only the other window's tabs of the work profile are closed.
        if (tab->profileID() == s.work.id)
            second.closeTab(tab->id());
    }
    s->sidebar()->removeButton()->click();
    QMessageBox *question = s->deleteDialog();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), QStringLiteral("Excluir este perfil?"));
    EXPECT_EQ(question->informativeText(),
              QStringLiteral("As abas abertas com este perfil podem precisar ser fechadas antes da exclusão."));
    EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Cancelar"));
    // Wide enough to read in a few lines, with the application's own symbol.
    EXPECT_GE(question->width(), kSettingsQuestionTextWidth);
    // qt_msgbox_informativelabel is the object name QMessageBox gives its informative text label.
    const auto *message = question->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(message);
    // At most three lines plus a few pixels of margin, so the box must be wide enough to wrap the
    // text in fewer lines.
    EXPECT_LE(message->height(), 3 * message->fontMetrics().lineSpacing() + 4) << "no longer four lines or more";
    EXPECT_EQ(question->icon(), QMessageBox::NoIcon) << "not the desktop's stock icon";
    EXPECT_FALSE(question->iconPixmap().isNull());
    ASSERT_TRUE(answer(question, QStringLiteral("Cancelar")));
    EXPECT_EQ(settingsWorkspace.profiles().size(), 2) << "dismissed: nothing happens";

    // Confirmed, it goes, and the first remaining profile is loaded.
    s.edit([](Profile &p) { p.name = QStringLiteral("sem salvar"); });
    // Called directly, with an unsaved edit pending; the deletion discards the edit and the draft
    // becomes the remaining home profile.
    s->confirmDeleteProfile();
    ASSERT_TRUE(answer(s->deleteDialog(), QStringLiteral("Excluir perfil")));
    ASSERT_EQ(settingsWorkspace.profiles().size(), 1) << s->status().value_or("-").toStdString();
    EXPECT_EQ(s->selection(), SettingsScene::profile(s.home));
    EXPECT_EQ(s->draft(), s.home);
    EXPECT_FALSE(s->status());
    // With one profile left, the button disables and its tooltip adds the reason.
    EXPECT_FALSE(s->sidebar()->removeButton()->isEnabled()) << "one profile left";
    // A disabled button says why it is.
    EXPECT_EQ(s->sidebar()->removeButton()->toolTip(),
              QStringLiteral("Excluir perfil\nO único perfil não pode ser excluído: mantenha pelo menos um perfil."));

    // The last one stays.
    s->deleteProfile();
    // Called without the disabled button, the deletion is still refused by the view, and the
    // selection stays on the home profile.
    EXPECT_EQ(s->status(), QStringLiteral("Mantenha pelo menos um perfil."));
    EXPECT_EQ(s->selection(), SettingsScene::profile(s.home));
}

TEST(ProfileEditor, ClearingTheHistoryEmptiesTheProfilesStoredCommands)
{
    SettingsScene s;
    s.open();
    // One command for each profile, each waited for, so both are stored before the clearing.
    for (const auto &[profile, command] : {std::pair{s.home.id, QStringLiteral("ls")},
                                           std::pair{s.work.id, QStringLiteral("make")}}) {
        std::optional<bool> done;
        s.workspace->historyStore()->record(CommandRecord{QUuid::createUuid(), profile, command, QStringLiteral("/"),
                                                          QStringLiteral("box"), HistoryContext::local(),
                                                          Timestamp{10}, 0},
                                            [&](auto result) { done = bool(result); });
        // record reports through a callback, so the test polls until the callback has run.
        ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    }
    // An unsaved edit, to show that clearing the history does not touch the draft.
    s.edit([](Profile &p) { p.name = QStringLiteral("editada"); });
    s->editor()->clearHistoryButton()->click();
    QMessageBox *question = s->clearHistoryDialog();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), QStringLiteral("Limpar o histórico deste perfil?"));
    EXPECT_EQ(question->informativeText(),
              QStringLiteral("Esta ação apaga apenas o histórico salvo no OVIX e não pode ser desfeita."));
    ASSERT_TRUE(answer(question, QStringLiteral("Limpar histórico")));
    // The status only says the clearing was requested; the counts below poll until it takes
    // effect.
    EXPECT_EQ(s->status(), QStringLiteral("Limpeza do histórico solicitada."));
    EXPECT_FALSE(s->isError());
    EXPECT_EQ(s->draft().name, QStringLiteral("editada")) << "the draft is not touched";

    // Returns the number of entries on a first page of up to 10 for a profile, or -1 when no page
    // comes back or the wait gives up.
    const auto count = [&](const QUuid &profile) {
        std::optional<qsizetype> rows;
        s.workspace->historyEntries(profile, QString(), 10, 0, [&](std::optional<HistoryPage> page) {
            rows = page ? page->entries.size() : -1;
        });
        EXPECT_TRUE(waitUntil([&] { return rows.has_value(); }));
        return rows.value_or(-1);
    };
    // Polled, since the clearing may finish after the status is set; the work profile's single
    // command must remain.
    EXPECT_TRUE(waitUntil([&] { return count(s.home.id) == 0; }));
    EXPECT_EQ(count(s.work.id), 1) << "only this profile's";
}

TEST(ProfileEditor, ErrorsUseTheSettingsErrorStyle)
{
    QWidget parent;
    QLabel *label = settingsError(new QLabel(QStringLiteral("erro"), &parent));
    EXPECT_EQ(label->font().pixelSize(), 12);
    EXPECT_EQ(label->foregroundRole(), QPalette::BrightText);
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    // SettingsErrorLine shows itself when it has text and hides itself when the text is empty.
    SettingsErrorLine line(&parent);
    line.setText(QStringLiteral("x"));
    EXPECT_TRUE(line.isVisibleTo(&parent));
    line.setText(QString());
    EXPECT_FALSE(line.isVisibleTo(&parent));
}

} // namespace

namespace {

// A saved window state that could not be read is kept as it is for the whole
// run: a save applies the profile, and the footer says it lasts only until
// OVIX closes, and why, instead of "Perfil salvo.".
TEST(ProfileEditor, ASaveWithAnUnreadableSavedStateSaysItIsNotStored)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(WorkspacePersistence::kFileName);
    // The file stops in the middle of an object, so it cannot be parsed as JSON.
    const QByteArray truncated = R"({"version": 2, "profiles": [{"id": )";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(truncated);
    }
    UserDefaults defaults(folder.filePath(QStringLiteral("preferences.json")));
    AppUpdater updater(AppVersion{}, nullptr, defaults);
    // A workspace that saves its state, as the application's does.
    Workspace workspace(folder.path(), false, true);
    // A state file that could not be read must not be overwritten during this run.
    ASSERT_FALSE(workspace.mayOverwriteState());
    SettingsView view(workspace, updater);
    view.show();
    // Lets pending events run so the view has loaded the profiles before the first edit.
    SettingsScene::settle();

    // Each call sets a name on the current draft and saves it through the view.
    const auto edit = [&](const QString &name) {
        Profile draft = view.draft();
        draft.name = name;
        view.setDraft(draft);
        view.saveProfile();
    };
    edit(QStringLiteral("Renomeado"));
    // %1 is the full path of the state file, so the message names the file that is kept as it is.
    const QString expected =
        QStringLiteral("Os perfis não podem ser guardados nesta execução: o arquivo %1 não pôde ser lido e é "
                       "preservado como está. A alteração vale só até fechar o OVIX.")
            .arg(path);
    EXPECT_EQ(view.status(), expected);
    EXPECT_TRUE(view.isError());
    EXPECT_EQ(view.editor()->statusLabel()->text(), expected);
    // Applied for this run, with nothing left unsaved to ask about.
    EXPECT_EQ(workspace.profiles().first().name, QStringLiteral("Renomeado"));
    EXPECT_FALSE(view.hasUnsavedChanges());
    // A refusal of the editor's own still says what is wrong.
    edit(QStringLiteral("  "));
    // An empty name is still refused with its own message rather than the storage warning.
    EXPECT_EQ(view.status(), QStringLiteral("Dê um nome ao perfil."));

    // Closing the sessions ends the workspace's run; the file must still hold exactly the
    // truncated bytes.
    workspace.closeSessions();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), truncated) << "the file the user may still want is untouched";
}

} // namespace
