/*
 * Exercises the autocomplete settings pane against a real history workspace and manual completion
 * store. It covers debounced search reloads, adding, editing and removing manual commands, the
 * error line for an unreadable store file, and a saved picture of the pane. Each test builds a
 * PaneScene, whose first member installs a manual clock, so the pane's timers only move when a
 * test calls advance. The scene then waits for the history list's first load, so every check
 * starts from a loaded list.
 */
#include "UI/History/AutocompleteSettingsView.h"

#include "HistoryBrowserFixture.h"
#include "UI/Account/AccountSettingsView.h"
#include "UI/History/AutocompleteHistoryList.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;
using namespace std::chrono_literals;

namespace {

// Installs its clock through Clock::install for as long as it lives and clears it with nullptr on
// destruction, so time in a test moves only through clock.advance.
struct ManualTime {
    ManualClock clock;
    ManualTime() { Clock::install(&clock); }
    ~ManualTime() { Clock::install(nullptr); }
};

// Members are built in declaration order: the clock first, so the pane reads manual time from the
// start, then the scene and the undo stack, and last the pane, which refers to both.
struct PaneScene {
    ManualTime time;
    HistoryScene scene;
    QUndoStack stack;
    std::unique_ptr<AutocompleteSettingsView> pane;

    // A null store means the scene's own completion store; a store passed in must outlive the
    // scene.
    explicit PaneScene(CustomCompletionStore *store = nullptr)
        : pane(std::make_unique<AutocompleteSettingsView>(*scene.workspace, store ? *store : *scene.completions,
                                                            &stack))
    {
        pane->resize(760, 900);
        pane->show();
        // Tests start only after the history model's first page has arrived, so counts of later
        // reloads begin from zero.
        EXPECT_TRUE(waitUntil([&] { return pane->history().hasLoaded(); }));
    }
    ~PaneScene() { pane.reset(); }
};

// The wrapped loadPage counts only requests at offset 0, since those are fresh reloads and later
// pages of the same search also pass through it.
TEST(AutocompleteSettingsView, SearchReloadsOnceAfterTypingAndAtOnceWhenEmptied)
{
    PaneScene s;
    int reloads = 0;
    auto real = s.pane->history().loadPage;
    s.pane->history().loadPage = [&reloads, real](const std::optional<QUuid> &profileID, const QString &query,
                                                  int limit, int offset,
                                                  std::function<void(std::optional<HistoryPage>)> answer) {
        reloads += offset == 0 ? 1 : 0;
        real(profileID, query, limit, offset, std::move(answer));
    };
    QLineEdit *search = s.pane->historyList()->searchField();
    // Three edits 150 ms apart each restart the wait, so nothing reloads during them; 50 ms after
    // the last edit (200 ms of quiet) exactly one reload runs, which puts the delay above 150 ms
    // and at most 200 ms.
    for (const char *text : {"g", "gi", "git"}) {
        search->setText(QString::fromLatin1(text));
        s.time.clock.advance(150ms);
    }
    EXPECT_EQ(reloads, 0);
    s.time.clock.advance(50ms);
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(s.pane->reloadPending());

    // Emptying the field reloads at once without waiting for the timer and leaves no reload
    // pending.
    search->setText(QStringLiteral("gi"));
    search->clear();
    EXPECT_EQ(reloads, 2);
    EXPECT_FALSE(s.pane->reloadPending());

    // A profile change reloads immediately as well, making the third first-page request.
    s.pane->history().setProfileID(s.scene.profileID());
    EXPECT_EQ(reloads, 3);
}

TEST(AutocompleteSettingsView, ManualCommandsAddSelectCountAndRemove)
{
    PaneScene s;
    // The empty pane shows its empty state, a zero count, a disabled Remove and no error line.
    EXPECT_EQ(s.pane->commandEmptyState()->isVisible(), true);
    EXPECT_EQ(s.pane->countLabel()->text(), QStringLiteral("0 comandos"));
    EXPECT_FALSE(s.pane->removeButton()->isEnabled());
    EXPECT_FALSE(s.pane->errorLine()->isVisible());

    // Each click appends a row, updates the pluralised count and selects just the new row, which
    // enables Remove.
    const struct {
        QString count;
        int selectedRow;
    } adds[] = {{"1 comando", 0}, {"2 comandos", 1}};
    for (const auto &add : adds) {
        s.pane->addButton()->click();
        EXPECT_EQ(s.pane->countLabel()->text(), add.count);
        const QModelIndexList rows = s.pane->commandTable()->selectionModel()->selectedRows();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().row(), add.selectedRow);
        EXPECT_TRUE(s.pane->removeButton()->isEnabled());
    }
    EXPECT_TRUE(s.pane->commandTable()->isVisible());

    // The new row's command is being edited; each key reaches the store.
    QAbstractItemModel *model = s.pane->commandTable()->model();
    // The second, newest row has its command cell open in a line edit.
    auto *editor = qobject_cast<QLineEdit *>(s.pane->commandTable()->indexWidget(model->index(1, 0)));
    ASSERT_NE(editor, nullptr);
    // Key codes come from the letter's offset from Key_A, e.g. 'm' gives Key_A + 12, which is
    // Key_M.
    for (const char key : {'m', 'k'}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (key - 'a'), Qt::NoModifier, QString(QChar(key)));
        QApplication::sendEvent(editor, &press);
    }
    EXPECT_EQ(editor->text(), QStringLiteral("mk"));
    EXPECT_EQ(editor->placeholderText(), QStringLiteral("claude --dangerously-skip-permissions"));
    // The store already holds the typed text while the editor is still open, with no separate
    // commit.
    EXPECT_EQ(s.scene.completions->entries().last().command, QStringLiteral("mk"));
    // An edit through the model's setData also reaches the store, and bestMatch then completes the
    // "make" prefix to the full command.
    ASSERT_TRUE(model->setData(model->index(0, 0), QStringLiteral("make test"), Qt::EditRole));
    EXPECT_EQ(s.scene.completions->entries().first().command, QStringLiteral("make test"));
    EXPECT_EQ(s.scene.completions->bestMatch(QStringLiteral("make")), QStringLiteral("make test"));

    // Removing every selected row empties the store and returns selection, Remove and the empty
    // state to their starting values.
    s.pane->commandTable()->selectAll();
    s.pane->removeButton()->click();
    EXPECT_TRUE(s.scene.completions->entries().isEmpty());
    EXPECT_FALSE(s.pane->commandTable()->selectionModel()->hasSelection());
    EXPECT_FALSE(s.pane->removeButton()->isEnabled());
    EXPECT_TRUE(s.pane->commandEmptyState()->isVisible());
}

TEST(AutocompleteSettingsView, AnUnreadableFileShowsTheStoresError)
{
    // The file's "entries" field is a number rather than a list, so the store cannot read it; the
    // pane must show the store's own error, whose text says the file was kept as it was.
    QTemporaryDir folder;
    const QString path = folder.filePath(CustomCompletionStore::kFileName);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"entries\": 3}");
    file.close();
    CustomCompletionStore store(path);
    PaneScene s(&store);
    EXPECT_TRUE(s.pane->errorLine()->isVisible());
    EXPECT_EQ(s.pane->errorLabel()->text(),
              QStringLiteral("Não foi possível ler as sugestões manuais; o arquivo foi mantido como está."));
}

// Seeds five history rows of different ages, use counts and contexts plus two manual commands,
// selects the second history entry and saves a picture beside the test binary; only the grab and
// the save are checked.
TEST(AutocompleteSettingsView, PictureOfThePane)
{
    HistoryScene scene;
    const double now = Timestamp::now().secondsSinceReferenceDate;
    const QUuid profile = scene.profileID();
    StoredHistoryRow often = HistoryScene::row(QStringLiteral("git status"), now - 20, profile);
    often.uses = 42;
    scene.put({often,
               HistoryScene::row(QStringLiteral("make -j8 && ctest --output-on-failure"), now - 300, profile),
               HistoryScene::row(QStringLiteral("ssh deploy@build.example.com"), now - 7200, profile),
               HistoryScene::row(QStringLiteral("journalctl -u nginx --since today"), now - 90000, profile,
                                 HistoryContext::remote(QStringLiteral("web-01"))),
               HistoryScene::row(QStringLiteral("ls -la /var/log"), now - 5 * 86400, profile,
                                 HistoryContext::legacy(QStringLiteral("servidor")))});
    scene.completions->add(QStringLiteral("claude --dangerously-skip-permissions"), QStringLiteral("Assistente"));
    scene.completions->add(QStringLiteral("docker compose up -d"), QString());

    QUndoStack stack;
    AutocompleteSettingsView pane(*scene.workspace, *scene.completions, &stack);
    pane.resize(760, 980);
    pane.show();
    // History loads asynchronously, so selection waits until all five rows are present.
    ASSERT_TRUE(waitUntil([&] { return pane.history().entries().size() == 5; }));
    pane.historyList()->setSelection({idOf(pane.history().entries().at(1))});
    // Lets the selection repaint before the pane is grabbed.
    QCoreApplication::processEvents();

    const QImage image = pane.grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("history-settings-pane.png"));
    EXPECT_TRUE(image.save(path)) << path.toStdString();
}

} // namespace
