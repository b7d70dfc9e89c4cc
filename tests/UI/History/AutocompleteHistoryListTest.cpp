/*
 * Tests the history list widget against a real AutocompleteHistoryModel backed by the test store.
 * Each ListScene builds the store, an undo stack, the model, and the list inside a shown window,
 * then fills rows through load. Tests drive the widget through its accessors and check the model
 * and the labels. Loading is asynchronous, so every change is awaited with HistoryScene::run or
 * waitUntil before asserting. Dialogs and menu items are found by their visible Portuguese text.
 */
#include "UI/History/AutocompleteHistoryList.h"

#include "HistoryBrowserFixture.h"
#include "UI/History/HistoryTableModel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QUndoStack>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// Members are built in declaration order, so scene must come before model, whose initializer
// dereferences scene.workspace and scene.completions. Stack, model and window must also exist
// before the list that receives them.
struct ListScene {
    HistoryScene scene;
    QUndoStack stack;
    AutocompleteHistoryModel model{*scene.workspace, *scene.completions};
    QWidget window;
    // Parented to window, which deletes it, so the scene needs no cleanup of its own.
    AutocompleteHistoryList *list;

    // The window is shown so that visibility checks, such as the undo banner's isVisible, can
    // report true.
    explicit ListScene(const QList<Profile> &profiles = {})
        : list(new AutocompleteHistoryList(model, profiles, &stack, &window))
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(list);
        window.resize(700, 600);
        window.show();
    }

    // `commands` newest last; returns nothing, the model is loaded after.
    void load(const QStringList &commands)
    {
        QList<StoredHistoryRow> rows;
        // Timestamps start at 100 and grow by one per command. For {"a", "b"}, "a" gets 100 and
        // "b" 101, which makes the last command the newest.
        for (qsizetype i = 0; i < commands.size(); ++i)
            rows.append(HistoryScene::row(commands.at(i), 100.0 + double(i), scene.profileID()));
        // An empty list skips the store write but still reloads, which is how a test reaches the
        // loaded empty state.
        if (!rows.isEmpty())
            scene.put(rows);
        reload();
    }
    void reload()
    {
        // Blocks until the model calls done, so assertions after reload see the finished page.
        HistoryScene::run([&](auto done) { model.reload(done); });
    }
    // Searches only the entries the model holds now. A command that was never loaded or was
    // already removed yields a null QUuid, which one test uses to prove a removal.
    QUuid id(const QString &command) const
    {
        for (const HistoryEntry &entry : model.entries()) {
            if (entry.command == command)
                return idOf(entry);
        }
        return {};
    }
    // Unknown commands all collapse into the same null QUuid in the set.
    QSet<QUuid> ids(const QStringList &commands) const
    {
        QSet<QUuid> set;
        for (const QString &command : commands)
            set.insert(id(command));
        return set;
    }
    // Goes through id, so a command that is not loaded asks the table model for the row of a null
    // id.
    int row(const QString &command) const { return list->tableModel()->rowOf(id(command)); }
    QAction *menuItem(QMenu *menu, const QString &text) const
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }
    QAbstractButton *dialogButton(QMessageBox *box, const QString &text) const
    {
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }
};

// Without any reload, the list shows its progress page rather than the empty state, and remove,
// pin and clear stay disabled.
TEST(AutocompleteHistoryList, BeforeTheFirstPageNothingCanBeDone)
{
    ListScene s;
    EXPECT_EQ(s.list->listArea()->currentWidget(), s.list->progressState());
    EXPECT_EQ(s.list->countLabel()->text(), QStringLiteral("0 comandos"));
    // The button text is streamed into the failure message so the failing button is named.
    for (QPushButton *button : {s.list->removeButton(), s.list->pinButton(), s.list->clearButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
}

// With 1234 stored commands, the first page holds 500. The table gets one extra row, 501 in all,
// that carries the "Mostrar mais" button and cannot be selected.
TEST(AutocompleteHistoryList, CountLabelAndMoreRowFollowTheLoadedPages)
{
    ListScene s;
    s.scene.seed(1234);
    s.reload();
    EXPECT_EQ(s.list->countLabel()->text(), QStringLiteral("500 de 1234 comandos"));
    ASSERT_NE(s.list->showMoreButton(), nullptr);
    EXPECT_EQ(s.list->showMoreButton()->text(), QStringLiteral("Mostrar mais"));
    EXPECT_EQ(s.list->tableModel()->rowCount(), 501);
    EXPECT_FALSE(s.list->tableModel()->flags(s.list->tableModel()->index(500, 0)) & Qt::ItemIsSelectable);

    s.list->showMoreButton()->click();
    // While the next page loads, the button is either gone or disabled, which blocks a second
    // click.
    EXPECT_FALSE(s.list->showMoreButton() && s.list->showMoreButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !s.model.isLoadingMore(); }));
    EXPECT_EQ(s.list->countLabel()->text(), QStringLiteral("1000 de 1234 comandos"));
    // The third page is loaded on the model directly: 1000 plus the remaining 234 gives 1234. The
    // label then drops the "de" form, and the button disappears along with its extra row.
    HistoryScene::run([&](auto done) { s.model.showMore(done); });
    EXPECT_EQ(s.list->countLabel()->text(), QStringLiteral("1234 comandos"));
    EXPECT_EQ(s.list->showMoreButton(), nullptr);
    EXPECT_EQ(s.list->tableModel()->rowCount(), 1234);

    const struct {
        QStringList commands;
        QString label;
    } small[] = {{{}, "0 comandos"}, {{"ls"}, "1 comando"}, {{"ls", "pwd"}, "2 comandos"}};
    for (const auto &c : small) {
        ListScene fresh;
        fresh.load(c.commands);
        EXPECT_EQ(fresh.list->countLabel()->text(), c.label);
    }
}

TEST(AutocompleteHistoryList, SelectionKeepsOnlyLinesStillShown)
{
    ListScene s;
    s.load({"a", "b", "c", "d"});
    s.list->setSelection(s.ids({"a", "b", "c"}));
    std::optional<bool> removed;
    s.scene.workspace->removeHistory({s.id("b")}, [&](auto rows) { removed = rows.has_value(); });
    ASSERT_TRUE(waitUntil([&] { return removed.has_value(); }));
    // "b" was removed through the workspace, not the list, so only this reload tells the list. The
    // selection then keeps "a" and "c", and remove stays enabled.
    s.reload();
    EXPECT_EQ(s.list->selection(), s.ids({"a", "c"}));
    EXPECT_TRUE(s.list->removeButton()->isEnabled());
}

TEST(AutocompleteHistoryList, OneLineGoesAtOnceSeveralAfterAskingWithTheirNumber)
{
    ListScene s;
    s.load({"a", "b", "c"});
    s.list->setSelection(s.ids({"b"}));
    QAction *deleteKey = nullptr;
    // The Delete action is found among the table's actions by its shortcut. WidgetShortcut limits
    // it to the times the table has focus.
    for (QAction *action : s.list->table()->actions()) {
        if (action->shortcut() == QKeySequence(QKeySequence::Delete))
            deleteKey = action;
    }
    ASSERT_NE(deleteKey, nullptr);
    EXPECT_EQ(deleteKey->shortcutContext(), Qt::WidgetShortcut);
    // With one line selected, removal needs no confirmation: no dialog is created, and the
    // selection is cleared before the store answers.
    deleteKey->trigger();
    EXPECT_EQ(s.list->removalDialog(), nullptr);
    EXPECT_TRUE(s.list->selection().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return s.model.entries().size() == 2; }));
    EXPECT_TRUE(s.list->undoBanner()->isVisible());
    EXPECT_EQ(s.list->undoMessage()->text(), QStringLiteral("1 comando removido."));
    EXPECT_EQ(s.list->undoButton()->toolTip(), QStringLiteral("Põe de volta o que acabou de ser removido (Ctrl+Z)"));

    s.list->setSelection(s.ids({"a", "c"}));
    // Two lines ask first. The dialog is window modal, and its "Remover" button is neither default
    // nor auto-default, so it is not the preselected choice.
    s.list->requestRemoval();
    QMessageBox *box = s.list->removalDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("Remover 2 comandos do histórico?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Eles deixam de ser sugeridos. Depois você pode desfazer com Ctrl+Z."));
    auto *remove = qobject_cast<QPushButton *>(s.dialogButton(box, QStringLiteral("Remover")));
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->autoDefault());
    EXPECT_FALSE(remove->isDefault());
    // Cancelling closes the dialog and leaves the selection as it was.
    s.dialogButton(box, QStringLiteral("Cancelar"))->click();
    EXPECT_TRUE(waitUntil([&] { return !s.list->removalDialog(); }));
    EXPECT_EQ(s.list->selection(), s.ids({"a", "c"}));

    s.list->requestRemoval();
    s.dialogButton(s.list->removalDialog(), QStringLiteral("Remover"))->click();
    ASSERT_TRUE(waitUntil([&] { return s.model.entries().isEmpty(); }));
    EXPECT_EQ(s.list->undoMessage()->text(), QStringLiteral("2 comandos removidos."));

    // The banner's button puts back the last removal; the window's stack
    // still holds both.
    s.list->undoButton()->click();
    ASSERT_TRUE(waitUntil([&] { return s.model.entries().size() == 2; }));
    EXPECT_FALSE(s.list->undoBanner()->isVisible());
    // Undoing moves the stack's index but keeps both commands, so count stays 2.
    EXPECT_EQ(s.stack.count(), 2);
}

TEST(AutocompleteHistoryList, ContextMenuActsOnTheSelectionOrOnItsLineAlone)
{
    ListScene s;
    s.load({"a", "b", "c", "d"});
    s.list->setSelection(s.ids({"a", "b", "c"}));

    // On a line inside the selection, the menu offers pin and remove. Remove acts on all three
    // selected lines, so the dialog counts 3.
    std::unique_ptr<QMenu> onSelected(s.list->contextMenu(s.row("b")));
    QStringList items;
    for (QAction *action : onSelected->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{"Fixar como manual", "Remover do histórico"}));
    s.menuItem(onSelected.get(), QStringLiteral("Remover do histórico"))->trigger();
    ASSERT_NE(s.list->removalDialog(), nullptr);
    EXPECT_EQ(s.list->removalDialog()->text(), QStringLiteral("Remover 3 comandos do histórico?"));
    s.dialogButton(s.list->removalDialog(), QStringLiteral("Cancelar"))->click();
    ASSERT_TRUE(waitUntil([&] { return !s.list->removalDialog(); }));

    // Pinning an unselected line pins that line and keeps the selection.
    std::unique_ptr<QMenu> onOther(s.list->contextMenu(s.row("d")));
    s.menuItem(onOther.get(), QStringLiteral("Fixar como manual"))->trigger();
    // The pin message counts only "d", and the label showing it is visible.
    EXPECT_EQ(s.model.pinMessage(), QStringLiteral("1 comando fixado nos comandos manuais."));
    EXPECT_TRUE(s.list->pinMessageLabel()->isVisible());
    EXPECT_EQ(s.list->selection(), s.ids({"a", "b", "c"}));

    // Removing an unselected line selects it alone and removes it at once.
    s.menuItem(onOther.get(), QStringLiteral("Remover do histórico"))->trigger();
    EXPECT_EQ(s.list->removalDialog(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return s.model.entries().size() == 3; }));
    // "d" is no longer among the entries, so id returns null. The pin message is hidden after the
    // removal.
    EXPECT_EQ(s.id("d"), QUuid());
    EXPECT_TRUE(s.list->selection().isEmpty());
    EXPECT_FALSE(s.list->pinMessageLabel()->isVisible());
}

// The clear button needs a chosen profile. The dialog names the profile from the list's profiles
// and says "este perfil" for one it was not given.
TEST(AutocompleteHistoryList, ClearAsksByTheProfilesName)
{
    Profile personal;
    personal.id = QUuid::createUuid();
    personal.name = QStringLiteral("Pessoal");
    ListScene s({personal});
    s.scene.put({HistoryScene::row(QStringLiteral("ls"), 10, personal.id),
                 HistoryScene::row(QStringLiteral("pwd"), 20, s.scene.profileID())});
    s.reload();
    EXPECT_FALSE(s.list->clearButton()->isEnabled());
    EXPECT_EQ(s.list->clearButton()->toolTip(), QStringLiteral("Escolha um perfil para limpar o histórico dele"));

    // The window's own profile is not among the list's profiles.
    const struct {
        std::optional<QUuid> profile;
        QString title;
    } cases[] = {{s.scene.profileID(), "Limpar o histórico de este perfil?"}, {personal.id, "Limpar o histórico de Pessoal?"}};
    for (const auto &c : cases) {
        // The loop ends with the personal profile chosen, so the confirmed clear below empties
        // only its "ls".
        s.model.setProfileID(c.profile);
        s.reload();
        EXPECT_EQ(s.list->clearButton()->toolTip(), QStringLiteral("Apaga todo o histórico do perfil"));
        ASSERT_TRUE(s.list->clearButton()->isEnabled());
        s.list->clearButton()->click();
        QMessageBox *box = s.list->clearDialog();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), c.title);
        EXPECT_EQ(box->informativeText(), QStringLiteral("Todos os comandos guardados para este perfil serão apagados. "
                                                         "Isso não pode ser desfeito."));
        EXPECT_FALSE(qobject_cast<QPushButton *>(s.dialogButton(box, QStringLiteral("Limpar histórico")))->autoDefault());
        s.dialogButton(box, QStringLiteral("Cancelar"))->click();
        ASSERT_TRUE(waitUntil([&] { return !s.list->clearDialog(); }));
    }
    s.list->clearButton()->click();
    s.dialogButton(s.list->clearDialog(), QStringLiteral("Limpar histórico"))->click();
    // After clearing, a total of 0 keeps the button disabled even though a profile is still
    // chosen, while the tooltip stays the one for a chosen profile.
    ASSERT_TRUE(waitUntil([&] { return s.model.total() == 0; }));
    EXPECT_FALSE(s.list->clearButton()->isEnabled());
    EXPECT_EQ(s.list->clearButton()->toolTip(), QStringLiteral("Apaga todo o histórico do perfil"));
    // Showing every profile again proves that "pwd" of the window's profile survived.
    s.model.setProfileID(std::nullopt);
    s.reload();
    EXPECT_EQ(commandsOf(s.model.entries()), QStringList{QStringLiteral("pwd")});
}

// The empty page's title and text depend on the query. No query means no history, while any
// non-empty query, a lone space included, reports no match and quotes it.
TEST(AutocompleteHistoryList, EmptyStatesNameTheSearch)
{
    ListScene s;
    s.load({});
    const struct {
        QString query;
        QString title;
        QString description;
    } cases[] = {
        {"", "Nenhum comando no histórico", "O histórico é preenchido pelos comandos enviados pela barra."},
        {"git", "Nada encontrado", "Nenhum comando contém \u201Cgit\u201D."},
        {" ", "Nada encontrado", "Nenhum comando contém \u201C \u201D."},
    };
    for (const auto &c : cases) {
        // Typing into the field sets the model's query at once, before any reload.
        s.list->searchField()->setText(c.query);
        EXPECT_EQ(s.model.query(), c.query);
        s.reload();
        EXPECT_EQ(s.list->listArea()->currentWidget(), s.list->emptyState());
        EXPECT_EQ(s.list->emptyTitle()->text(), c.title);
        EXPECT_EQ(s.list->emptyDescription()->text(), c.description);
    }
    // The binding works both ways: a query set on the model shows up in the field.
    s.model.setQuery(QStringLiteral("de fora"));
    EXPECT_EQ(s.list->searchField()->text(), QStringLiteral("de fora"));
}

TEST(AutocompleteHistoryList, TheFindActionFocusesTheSearchEachTime)
{
    ListScene s;
    s.load({"ls"});
    // The window must be active for hasFocus to report true.
    QApplication::setActiveWindow(&s.window);
    s.list->table()->setFocus();
    EXPECT_FALSE(s.list->searchField()->hasFocus());
    // Two rounds, each moving focus away first, check that a repeated request still focuses the
    // field; the model counts both requests.
    for (int round = 0; round < 2; ++round) {
        s.list->focusSearch();
        EXPECT_TRUE(s.list->searchField()->hasFocus());
        s.list->table()->setFocus();
    }
    EXPECT_EQ(s.model.searchFocusRequest(), 2);
}

// The accessible text joins command, context, use count and last use, with "vez" for one use and
// "vezes" otherwise.
TEST(AutocompleteHistoryList, LinesReadAsOneSentence)
{
    const struct {
        std::int64_t uses;
        QString label;
    } cases[] = {{1, "ls, Local, usado 1 vez, último uso agora"}, {2, "ls, Local, usado 2 vezes, último uso agora"}};
    for (const auto &c : cases)
        EXPECT_EQ(HistoryTableModel::accessibleLine("ls", "Local", c.uses, "agora"), c.label);
}

} // namespace
