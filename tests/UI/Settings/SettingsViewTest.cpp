// The settings window: its frame and sidebar, the requests for a pane, the
// unsaved-changes guard, Escape and the close confirmation, over a real
// workspace.
#include "SettingsViewFixture.h"

#include "UI/Account/AccountSettingsView.h"
#include "UI/Assistant/AssistantSettingsView.h"
#include "UI/Assistant/AssistantTabRemedies.h"
#include "UI/History/AutocompleteHistoryList.h"
#include "UI/History/AutocompleteSettingsView.h"
#include "UI/Permissions/PermissionsSettingsView.h"
#include "UI/Settings/ProfileEditorView.h"
#include "UI/Settings/SettingsSidebar.h"
#include "UI/Account/AccountViewScene.h"
#include "SettingsPreferencesScope.h"
#include "support/Await.h"

#include "Permissions/PermissionsModel.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <algorithm>

using namespace ovix;
using namespace ovix::test;

namespace {

using Kind = SettingsSelection::Kind;

// Texts of all sidebar rows from top to bottom, section headers included.
QStringList rows(const SettingsSidebar &sidebar)
{
    QStringList texts;
    for (int i = 0; i < sidebar.list()->count(); ++i)
        texts << sidebar.list()->item(i)->text();
    return texts;
}

// Clicks the middle of a row on the list's viewport, where an item view receives its mouse events.
// A null row fails the test from within this helper.
void click(SettingsSidebar &sidebar, QListWidgetItem *row)
{
    ASSERT_TRUE(row);
    const QRect box = sidebar.list()->visualItemRect(row);
    QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, {}, box.center());
}

TEST(SettingsView, ShowsTheSelectedTabsProfileInAFixedSplitWithTheHostedPanes)
{
    // The scene selects the tab of Casa, so the window opens on that profile.
    SettingsScene s;
    s.open();
    EXPECT_EQ(s->size(), QSize(820, 720));
    EXPECT_EQ(s->selection(), SettingsScene::profile(s.home)) << "the selected tab's profile";
    EXPECT_EQ(s->draft(), s.home);
    // The headers Perfis and Aplicativo are rows too, each followed by its entries.
    EXPECT_EQ(rows(*s->sidebar()),
              (QStringList{"Perfis", "Casa", "Obra", "Aplicativo", "Geral", "Terminal", "Conta", "Assistente", "Temas",
                           "Autocompletar", "Atualizações", "Permissões"}));
    EXPECT_EQ(s->sidebar()->list()->currentItem()->text(), QStringLiteral("Casa"));

    const QList<int> sizes = s->splitter()->sizes();
    EXPECT_GE(sizes.at(0), SettingsView::kSidebarMinimum);
    EXPECT_LE(sizes.at(0), SettingsView::kSidebarMaximum);
    // Dragging the divider far either way keeps both columns in bounds.
    QSplitterHandle *handle = s->splitter()->handle(1);
    // Presses, drags and releases on the first handle by sending mouse events straight to it. An
    // offset of -150 tries to shrink the sidebar past its minimum, and 400 tries to widen it past
    // its maximum.
    for (const int offset : {-150, 400}) {
        const QPoint from = handle->rect().center();
        const QPoint global = handle->mapToGlobal(from);
        QMouseEvent press(QEvent::MouseButtonPress, from, global, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &press);
        const QPoint to = from + QPoint(offset, 0);
        // The move reports no button of its own but the left button held, as during a real drag.
        QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, {}, {});
        QApplication::sendEvent(handle, &release);
        const int wanted = offset;
        const QList<int> after = s->splitter()->sizes();
        // Whichever way it is dragged, the sidebar lands exactly on the bound it was pushed
        // against, and the detail column keeps at least its minimum.
        EXPECT_EQ(after.at(0), offset < 0 ? SettingsView::kSidebarMinimum : SettingsView::kSidebarMaximum)
            << "stopped at the bound";
        EXPECT_GE(after.at(0), SettingsView::kSidebarMinimum) << wanted;
        EXPECT_LE(after.at(0), SettingsView::kSidebarMaximum) << wanted;
        EXPECT_GE(after.at(1), SettingsView::kDetailMinimum) << wanted;
    }

    // An SSH target of blanks reads as local; a target as remote.
    s.edit([](Profile &p) { p.sshTarget = QStringLiteral("   "); });
    // The view saves the home draft, whose target is only blanks.
    s->saveProfile();
    // The work profile gets a real target and is stored through the workspace directly, so its
    // sidebar row must follow a workspace change as well.
    Profile remote = s.work;
    remote.sshTarget = QStringLiteral("ana@servidor");
    ASSERT_FALSE(s.workspace->saveProfile(remote));
    // The row's data at UserRole + 2 holds a name: terminal for the local profile, network for the
    // remote one.
    EXPECT_EQ(s->sidebar()->row(SettingsScene::profile(s.home))->data(Qt::UserRole + 2).toString(), "terminal");
    EXPECT_EQ(s->sidebar()->row(SettingsScene::profile(s.work))->data(Qt::UserRole + 2).toString(), "network");
}

TEST(SettingsView, TheSidebarAsksAndNeverMovesTheSelectionItself)
{
    SettingsScene s;
    s.open();
    SettingsSidebar &sidebar = *s->sidebar();
    // With a profile selected and two profiles present, remove is enabled.
    EXPECT_TRUE(sidebar.removeButton()->isEnabled()) << "a profile, two profiles";
    // Clicking a row asks the view, which moves the selection; the sidebar's current row then
    // follows the view.
    click(sidebar, sidebar.row(SettingsSelection(Kind::autocomplete)));
    EXPECT_EQ(s->selection(), SettingsSelection(Kind::autocomplete));
    ASSERT_TRUE(s->autocompletePane());
    EXPECT_FALSE(sidebar.removeButton()->isEnabled()) << "an application pane";

    // Empty space below the rows changes nothing.
    const QRect last = sidebar.list()->visualItemRect(sidebar.list()->item(sidebar.list()->count() - 1));
    // A click 40 pixels below the last row hits no item.
    QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 40));
    EXPECT_EQ(s->selection(), SettingsSelection(Kind::autocomplete));
    EXPECT_EQ(sidebar.list()->currentItem()->text(), QStringLiteral("Autocompletar"));

    // A section header is not an entry.
    click(sidebar, sidebar.list()->item(0));
    EXPECT_EQ(s->selection(), SettingsSelection(Kind::autocomplete));

    click(sidebar, sidebar.row(SettingsScene::profile(s.work)));
    EXPECT_EQ(s->draft(), s.work);
    // A profile shows in the editor, so there is no hosted pane.
    EXPECT_EQ(s->pane(), nullptr) << "the editor shows";

    // With unsaved edits the list keeps showing the profile while it asks.
    s.edit([](Profile &p) { p.name = QStringLiteral("Obra nova"); });
    // The click only asks. While the guard is open, the current row stays on Obra rather than
    // Conta.
    click(sidebar, sidebar.row(SettingsSelection(Kind::account)));
    ASSERT_TRUE(s->guardDialog());
    EXPECT_EQ(sidebar.list()->currentItem()->text(), QStringLiteral("Obra"));
    // Continuar editando closes the question and keeps the edits.
    ASSERT_TRUE(answer(s->guardDialog(), QStringLiteral("Continuar editando")));
}

// The guard's stories, one after another on the same window.
TEST(SettingsView, TheGuardAsksBeforeLeavingUnsavedEdits)
{
    SettingsScene s;
    s.open();
    const SettingsSelection autocomplete(Kind::autocomplete);
    // An edited name makes the draft unsaved, so any move away goes through the guard.
    s.edit([](Profile &p) { p.name = QStringLiteral("Casa nova"); });

    // "Continuar editando" keeps the edits; asking again asks again.
    s->requestSelection(autocomplete);
    // The guard opens without blocking the test, and the selection does not move until it is
    // answered.
    QMessageBox *guard = s->guardDialog();
    ASSERT_TRUE(guard);
    EXPECT_EQ(guard->text(), QStringLiteral("Salvar as alterações antes de sair deste perfil?"));
    EXPECT_TRUE(guard->informativeText().isEmpty());
    EXPECT_EQ(answers(guard), (QStringList{"Salvar e continuar", "Descartar alterações", "Continuar editando"}));
    EXPECT_EQ(guard->defaultButton()->text(), QStringLiteral("Continuar editando")) << "Return never discards";
    EXPECT_EQ(guard->escapeButton()->text(), QStringLiteral("Continuar editando"));
    EXPECT_EQ(s->selection(), SettingsScene::profile(s.home));
    // Keeping the edits drops the waiting request, so a later request must ask again.
    ASSERT_TRUE(answer(guard, QStringLiteral("Continuar editando")));
    EXPECT_EQ(s->draft().name, QStringLiteral("Casa nova"));
    EXPECT_FALSE(s->pendingSelection());
    s->requestSelection(autocomplete);
    ASSERT_TRUE(s->guardDialog()) << "asks again";

    // A request while it asks replaces the waiting one; the same question
    // stays.
    QMessageBox *asking = s->guardDialog();
    // A second request while the question is open only replaces the waiting target, here Conta,
    // under the same dialog.
    s->requestSelection(SettingsSelection(Kind::account));
    EXPECT_EQ(s->guardDialog(), asking);
    EXPECT_EQ(s->pendingSelection(), SettingsSelection(Kind::account));

    // "Salvar e continuar" refused: the profile stays, with the reason.
    s.edit([](Profile &p) { p.name = QStringLiteral("   "); });
    // The name was blanked after the question opened. The save is refused, so the window stays on
    // Casa and shows the reason as an error.
    ASSERT_TRUE(answer(asking, QStringLiteral("Salvar e continuar")));
    EXPECT_EQ(s->selection(), SettingsScene::profile(s.home));
    EXPECT_EQ(s->status(), QStringLiteral("Dê um nome ao perfil."));
    EXPECT_TRUE(s->isError());

    // Fixed, asked again, accepted: stored and moved on.
    s.edit([](Profile &p) { p.name = QStringLiteral(" Casa nova "); });
    // Leading and trailing blanks are trimmed on save: " Casa nova " is stored as "Casa nova".
    s->requestSelection(autocomplete);
    ASSERT_TRUE(s->guardDialog());
    ASSERT_TRUE(answer(s->guardDialog(), QStringLiteral("Salvar e continuar")));
    EXPECT_EQ(s->selection(), autocomplete);
    EXPECT_EQ(s.workspace->profiles().first().name, QStringLiteral("Casa nova"));

    // "Descartar alterações" moves on; coming back shows the stored values.
    s->requestSelection(SettingsScene::profile(s.work));
    // The work profile's folder is edited here and then discarded on the way out.
    s.edit([](Profile &p) { p.directory = QStringLiteral("/nada"); });
    s->requestSelection(autocomplete);
    ASSERT_TRUE(answer(s->guardDialog(), QStringLiteral("Descartar alterações")));
    EXPECT_EQ(s->selection(), autocomplete);
    // Coming back loads the stored profile again, so the draft equals it and nothing is unsaved.
    s->requestSelection(SettingsScene::profile(s.work));
    EXPECT_EQ(s->draft(), s.work);
    EXPECT_FALSE(s->hasUnsavedChanges());
}

TEST(SettingsView, ARequestedPaneIsTakenOnceWhenTheWindowShowsOrAtOnce)
{
    SettingsScene s;
    SettingsNavigation &navigation = SettingsNavigation::shared();
    // Asked twice while closed: acted on once, after the profile loaded.
    navigation.setRequestedPane(SettingsSelection(Kind::account));
    // The second equal request changes nothing, so only one request waits.
    navigation.setRequestedPane(SettingsSelection(Kind::account));
    QList<std::optional<SettingsSelection>> seen;
    // Records each selection the window reports, in order.
    QObject::connect(s.view.get(), &SettingsView::selectionChanged, [&] { seen.append(s->selection()); });
    s.open();
    // On opening, the window first loads the selected tab's profile and only then takes the
    // waiting request for Conta.
    EXPECT_EQ(seen, (QList<std::optional<SettingsSelection>>{SettingsScene::profile(s.home),
                                                              SettingsSelection(Kind::account)}));
    EXPECT_TRUE(qobject_cast<AccountSettingsView *>(s->pane()));
    EXPECT_FALSE(navigation.requestedPane()) << "taken";

    // While showing, at once; the pane already selected changes nothing.
    navigation.setRequestedPane(SettingsSelection(Kind::assistant));
    // The window is showing, so the request is acted on and consumed before the call returns.
    EXPECT_EQ(s->selection(), SettingsSelection(Kind::assistant));
    EXPECT_FALSE(navigation.requestedPane());
    QWidget *pane = s->pane();
    // Asking for the pane already shown consumes the request without building a new pane, so the
    // pointer stays the same.
    navigation.setRequestedPane(SettingsSelection(Kind::assistant));
    EXPECT_EQ(s->pane(), pane);
    EXPECT_FALSE(navigation.requestedPane()) << "no request left behind";

    // With edits, a request goes through the guard first.
    s->requestSelection(SettingsScene::profile(s.work));
    s.edit([](Profile &p) { p.saveHistory = false; });
    // This request waits on the guard; only after Descartar does the window move to Conta.
    navigation.setRequestedPane(SettingsSelection(Kind::account));
    ASSERT_TRUE(s->guardDialog());
    EXPECT_EQ(s->selection(), SettingsScene::profile(s.work));
    ASSERT_TRUE(answer(s->guardDialog(), QStringLiteral("Descartar alterações")));
    EXPECT_EQ(s->selection(), SettingsSelection(Kind::account));

    // Reopening starts again at the selected tab's profile.
    s->close();
    // Closing and opening again starts from the selected tab's profile, not from the last pane
    // shown.
    s.open();
    EXPECT_EQ(s->selection(), SettingsScene::profile(s.home));
}

// An error about the tab's provider opens the settings where that provider
// is set: its profile's "Assistente" section, in view and with the keyboard;
// an error about our own service opens the application's assistant pane.
TEST(SettingsView, AnErrorsSettingsOpenWhereItsProviderIsSet)
{
    SettingsScene s;
    // The selected tab belongs to Casa, so its provider is set in Casa's profile.
    TerminalTab &tab = *s.workspace->selectedTab();
    ASSERT_EQ(tab.profileID(), s.home.id);
    ProfileEditorView &editor = *s->editor();
    // Shorter than the form, as on a small screen or with a large font.
    editor.scrollArea()->setFixedHeight(300);
    // Counts calls of the callback that opens the window; it must run once and shows the window
    // itself.
    int opened = 0;
    AssistantTabRemedies::openProviderSettings(tab, [&] {
        ++opened;
        s.open();
    });
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(s->selection(), SettingsScene::profile(s.home));
    // Both the request and its section are taken once the window has opened.
    EXPECT_FALSE(SettingsNavigation::shared().requestedPane());
    EXPECT_FALSE(SettingsNavigation::shared().requestedSection());
    // Scrolled as far as the form goes towards the section's top.
    const auto revealed = [&] {
        // Revealed means three things: the bar has moved off the top, it sits at the section's
        // offset in the form capped at the bar's maximum, and the section's top is inside the
        // viewport. For example, a section at 700 in a form whose bar maximum is 500 must give
        // 500.
        const QScrollBar &bar = *editor.scrollArea()->verticalScrollBar();
        const int inForm = editor.assistantSectionView()->mapTo(editor.scrollArea()->widget(), QPoint(0, 0)).y();
        const int top = editor.assistantSectionView()->mapTo(editor.scrollArea()->viewport(), QPoint(0, 0)).y();
        return bar.value() > 0 && bar.value() == std::min(inForm, bar.maximum()) && top >= 0
            && top < editor.scrollArea()->viewport()->height();
    };
    ASSERT_TRUE(waitUntil(revealed)) << editor.scrollArea()->verticalScrollBar()->value() << " of "
                                     << editor.scrollArea()->verticalScrollBar()->maximum() << ", section at "
                                     << editor.assistantSectionView()->y() << ", viewport "
                                     << editor.scrollArea()->viewport()->height();
    // The provider picker takes keyboard focus once the section is in view.
    EXPECT_TRUE(editor.providerPicker()->hasFocus());

    // Already open on another pane: the request is taken at once.
    s->requestSelection(SettingsSelection(Kind::general));
    // Scrolled back to the top, so the second reveal has to scroll again.
    editor.scrollArea()->verticalScrollBar()->setValue(0);
    // With an empty callback and the window already open, the request is taken at once and the
    // selection moves back to Casa.
    AssistantTabRemedies::openProviderSettings(tab, {});
    EXPECT_EQ(s->selection(), SettingsScene::profile(s.home));
    EXPECT_TRUE(waitUntil(revealed));

    // Our own service is set in the application's pane.
    await(tab.assistant().refreshModels({AssistantProvider::ovixAI, {}}));
    ASSERT_EQ(tab.assistant().selectedProvider(), AssistantProvider::ovixAI);
    AssistantTabRemedies::openProviderSettings(tab, {});
    EXPECT_EQ(s->selection(), SettingsSelection(Kind::assistant));
}

TEST(SettingsView, EscapeEmptiesASearchFieldThenClosesTheWindow)
{
    SettingsScene s;
    // The pane is requested before activation, so showing the window takes it.
    SettingsNavigation::shared().setRequestedPane(SettingsSelection(Kind::autocomplete));
    ASSERT_TRUE(activate(*s.view));
    AutocompleteSettingsView *pane = s->autocompletePane();
    ASSERT_TRUE(pane);
    QLineEdit *search = pane->historyList()->searchField();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("git"));
    // Waits until the window reports the search field as its focus widget, so that Escape goes to
    // the field.
    ASSERT_TRUE(waitUntil([&] { return s->focusWidget() == search; }));
    // The first Escape only clears the text, and the history query follows it; the window stays
    // open.
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_TRUE(s->isVisible());
    EXPECT_TRUE(pane->history().query().isEmpty()) << "the search follows the field";
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_FALSE(s->isVisible()) << "an empty field lets Escape close the window";
}

TEST(SettingsView, ClosingWithUnsavedEditsAsksInTwoForms)
{
    SettingsScene s;
    ASSERT_TRUE(activate(*s.view));
    // Without edits it closes at once, a status shown or not.
    s->saveProfile();
    ASSERT_EQ(s->status(), QStringLiteral("Perfil salvo."));
    EXPECT_TRUE(s->close());
    EXPECT_FALSE(s->isVisible());

    ASSERT_TRUE(activate(*s.view));
    s.edit([](Profile &p) { p.name.clear(); });
    // A blank name makes saving impossible. Close is refused, and the question offers only discard
    // or keep editing, with the reason in its informative text.
    EXPECT_FALSE(s->close());
    QMessageBox *question = s->closeDialog();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), QStringLiteral("Salvar as alterações antes de fechar?"));
    EXPECT_EQ(question->informativeText(), QStringLiteral("Para salvar, corrija antes: Dê um nome ao perfil."));
    EXPECT_EQ(answers(question), (QStringList{"Descartar alterações", "Continuar editando"}));
    EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Continuar editando"));
    ASSERT_TRUE(answer(question, QStringLiteral("Continuar editando")));
    EXPECT_TRUE(s->isVisible());

    // The close keys the application hands in ask the same way; Escape too.
    s->setCloseKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)});
    // With a valid name, the question adds Salvar e fechar as a first answer.
    s.edit([](Profile &p) { p.name = QStringLiteral("Casa 2"); });
    ASSERT_TRUE(activate(*s.view));
    // The key handed in through setCloseKeys leads to the same question as close().
    QTest::keyClick(s.view.get(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    question = s->closeDialog();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->informativeText(), QStringLiteral("As alterações deste perfil ainda não foram salvas."));
    EXPECT_EQ(answers(question), (QStringList{"Salvar e fechar", "Descartar alterações", "Continuar editando"}));
    // Saving closes the window and stores the edited name.
    ASSERT_TRUE(answer(question, QStringLiteral("Salvar e fechar")));
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(s.workspace->profiles().first().name, QStringLiteral("Casa 2"));

    ASSERT_TRUE(activate(*s.view));
    s.edit([](Profile &p) { p.fontSize = 20; });
    // escapePressed asks the same question. Discarding closes without writing, so the stored size
    // stays at 14.
    s->escapePressed();
    ASSERT_TRUE(s->closeDialog());
    ASSERT_TRUE(answer(s->closeDialog(), QStringLiteral("Descartar alterações")));
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(s.workspace->profiles().first().fontSize, 14) << "nothing written back";
}

TEST(SettingsView, HidingCancelsTheAssistantWork)
{
    SettingsScene s;
    s.open();
    // Two cancellation sources stand for running login and key work. Closing cancels both and
    // leaves the task slots empty.
    CancellationSource login;
    CancellationSource key;
    s->loginTask = login;
    s->keyTask = key;
    s->close();
    EXPECT_TRUE(login.isCancelled());
    EXPECT_TRUE(key.isCancelled());
    EXPECT_FALSE(s->loginTask);
    EXPECT_FALSE(s->modelTask);
}

// Moved here from the window that stood in for this one: the window's own
// undo and find keys, and the window going with its workspace.
TEST(SettingsView, UndoesAndFindsWithItsKeysAndGoesWithItsWorkspace)
{
    SettingsScene s;
    QStringList keys;
    // Shortcuts are read in the order of the window's actions: undo, redo, find.
    for (QAction *action : s->actions())
        keys << action->shortcut().toString(QKeySequence::PortableText);
    EXPECT_EQ(keys, (QStringList{"Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+F"}));

    std::optional<bool> recorded;
    // Records one command in the real history store and waits for its callback, so the
    // autocomplete pane has an entry to load.
    s.workspace->historyStore()->record(CommandRecord{QUuid::createUuid(), s.home.id, QStringLiteral("ls"),
                                                      s.home.directory, QStringLiteral("box"),
                                                      HistoryContext::local(), Timestamp{10}, 0},
                                        [&](auto result) { recorded = bool(result); });
    ASSERT_TRUE(waitUntil([&] { return recorded.has_value(); }));
    SettingsNavigation::shared().setRequestedPane(SettingsSelection(Kind::autocomplete));
    s.open();
    AutocompleteHistoryModel &model = s->autocompletePane()->history();
    ASSERT_TRUE(waitUntil([&] { return model.entries().size() == 1; }));
    bool removed = false;
    // Removing the entry pushes a step on the window's undo stack. The first action, Ctrl+Z,
    // undoes it, and the entry comes back.
    model.remove({model.entries().first().ids.value(0)}, s->undoStack(), [&] { removed = true; });
    ASSERT_TRUE(waitUntil([&] { return removed; }));
    EXPECT_TRUE(model.entries().isEmpty());
    s->actions().at(0)->trigger();
    ASSERT_TRUE(waitUntil([&] { return model.entries().size() == 1; }));

    // Leaving the pane drops its undo steps: they belonged to its model.
    s->requestSelection(SettingsSelection(Kind::account));
    // After leaving the autocomplete pane, the undo stack has neither undo nor redo steps.
    EXPECT_FALSE(s->undoStack()->canRedo() || s->undoStack()->canUndo());

    // The scene gives up the window. The QPointer turns null only if deleting the workspace
    // deletes the window too.
    QPointer<SettingsView> watched(s.view.release());
    s.workspace.reset();
    EXPECT_TRUE(watched.isNull());
}

TEST(SettingsView, EachPaneIsBuiltAnewWhenChosen)
{
    SettingsScene s;
    s.open();
    s->requestSelection(SettingsSelection(Kind::assistant));
    // Held in a QPointer so the test can see this pane deleted later.
    QPointer<QWidget> first = s->pane();
    ASSERT_TRUE(qobject_cast<AssistantSettingsView *>(first));
    EXPECT_TRUE(waitUntil([&] { return first && first->isVisible(); }));
    EXPECT_FALSE(s->editor()->isVisible());
    // Going away and back builds a second assistant pane, and the first one is deleted.
    s->requestSelection(SettingsSelection(Kind::autocomplete));
    s->requestSelection(SettingsSelection(Kind::assistant));
    EXPECT_TRUE(first.isNull()) << "the earlier one went";
    EXPECT_TRUE(qobject_cast<AssistantSettingsView *>(s->pane()));
}

TEST(SettingsView, TabStopsOnlyAtControlsThatShowTheyHoldIt)
{
    SettingsScene s;
    s.open();
    // Every stop Tab makes after "+", once round the window; a frame that
    // scrolls would be a stop that shows nothing.
    const auto stops = [&] {
        // Walks the focus chain from the create button until it comes back round. It keeps only
        // widgets that are visible in the window, enabled and taking Tab focus, and lists any
        // scroll area among them.
        QStringList frames;
        QWidget *start = s->sidebar()->createButton();
        for (QWidget *w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
            if (!w->isVisibleTo(s.view.get()) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
                continue;
            if (w->inherits("QScrollArea"))
                frames << QString::fromLatin1(w->metaObject()->className());
        }
        return frames;
    };
    // An empty list means no scroll frame is a Tab stop in the profile editor.
    EXPECT_EQ(stops().join(QStringLiteral(", ")).toStdString(), "") << "the profile editor";
    // The same check runs for the themes, general and permissions panes, each waited on until
    // visible.
    for (const Kind pane : {Kind::themes, Kind::general, Kind::permissions}) {
        s->requestSelection(SettingsSelection(pane));
        ASSERT_TRUE(waitUntil([&] { return s->pane() && s->pane()->isVisible(); }));
        EXPECT_EQ(stops().join(QStringLiteral(", ")).toStdString(), "") << int(pane);
    }
}

TEST(SettingsView, HostsThePermissionsPaneWhichWatchesOnlyWhileOnScreen)
{
    SettingsScene s;
    s.open();
    // The window is open, so the request is taken at once and the pane is built.
    SettingsNavigation::shared().setRequestedPane(SettingsSelection(Kind::permissions));
    QPointer<PermissionsSettingsView> pane = qobject_cast<PermissionsSettingsView *>(s->pane());
    ASSERT_TRUE(pane);
    EXPECT_EQ(s->sidebar()->list()->currentItem()->text(), QStringLiteral("Permissões"));
    // The pane watches only while it is visible.
    EXPECT_TRUE(waitUntil([&] { return pane->isVisible() && pane->isMonitoring(); }));

    // The pane brings the first steps back through the application's model.
    PermissionsModel &model = PermissionsModel::shared();
    // The shared model starts with no onboarding request, and the pane's button sets one.
    ASSERT_FALSE(model.onboardingRequested());
    pane->showOnboardingButton().click();
    EXPECT_TRUE(model.onboardingRequested());
    // Finishing onboarding and removing its completed-version key puts the shared model and the
    // standard preferences back for later tests.
    model.finishOnboarding();
    UserDefaults::standard().remove(PermissionsModel::onboardingCompletedVersionKey);

    // Closing hides the pane but leaves it alive, and it stops watching.
    s->close();
    ASSERT_TRUE(pane);
    EXPECT_FALSE(pane->isMonitoring()) << "a closed window watches nothing";
}

// A preferences file that is not JSON stays as it is, so no change made in
// Ajustes reaches it: the window says so once, naming the file.
TEST(SettingsView, SaysOnceThatPreferencesCannotBeSavedUntilTheirFileIsFixed)
{
    // Points the standard preferences at a temporary folder for the whole test, and back
    // afterwards.
    StandardPreferencesScope preferences;
    {
        // A first window over the still readable file shows no warning.
        SettingsScene s;
        s.open();
        EXPECT_FALSE(s->preferencesWarning()->isVisible()) << "a readable file says nothing";
    }
    // Overwrites the standard preferences file with text that is not JSON and reopens it, which
    // records a read failure.
    const QString path = UserDefaults::standardPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("isto não é JSON");
    file.close();
    UserDefaults::reopenStandard();
    ASSERT_TRUE(UserDefaults::standard().readFailure());

    // A new window reads the failure and shows the warning band naming the file.
    SettingsScene s;
    s.open();
    QLabel *warning = s->preferencesWarning();
    ASSERT_TRUE(warning->isVisible());
    EXPECT_TRUE(warning->text().startsWith(
        QStringLiteral("As preferências não podem ser salvas até que o arquivo %1 seja corrigido (").arg(path)))
        << warning->text().toStdString();
    EXPECT_TRUE(warning->text().endsWith(QStringLiteral("As mudanças feitas em Ajustes valem só até fechar o OVIX.")));
    // The band is as tall as its wrapped lines, and the rest is the window's.
    EXPECT_LE(warning->height(), warning->heightForWidth(warning->width()));
    // The band sits at the top: the sidebar's parent starts one pixel below it and reaches the
    // window's bottom edge.
    EXPECT_EQ(s->sidebar()->parentWidget()->geometry().top(), warning->geometry().bottom() + 1);
    EXPECT_EQ(s->sidebar()->parentWidget()->geometry().bottom(), s->height() - 1);
    // A write and sync afterwards leave the unreadable file exactly as it was.
    UserDefaults::standard().setValue(QStringLiteral("ovix.test.key"), true);
    UserDefaults::standard().sync();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("isto não é JSON"));
}

} // namespace
