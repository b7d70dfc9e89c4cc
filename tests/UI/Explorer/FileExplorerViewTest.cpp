/*
 * Exercises FileExplorerView on a TerminalTab from a test workspace, with a temporary home folder
 * and access hooks answered from fixture fields. Preferences point at an empty temporary config
 * folder for each test, so shared settings such as showing hidden files start off. Tests steer the
 * panel through tab().showInExplorer and through widgets found by text or tooltip, then wait on
 * contentState or on model rows. The tests cover gated protected folders, the hidden-files switch,
 * collapse and expand, empty and failed folder lines, copying paths, history and ancestor menus,
 * re-reading when shown again, previews, and desktop actions served by DesktopStandIn.
 */
#include "UI/Explorer/FileExplorerView.h"

#include "Explorer/ExplorerDirectory.h"
#include "Platform/Desktop.h"
#include "Platform/UserDefaults.h"
#include "UI/Explorer/ExplorerHiddenFiles.h"
#include "UI/Explorer/ExplorerRow.h"
#include "UI/Explorer/ExplorerTreeModel.h"
#include "UI/Explorer/FilePreviewView.h"
#include "Workspace/TerminalTab.h"
#include "support/DesktopStandIn.h"
#include "support/EventLoop.h"
#include "../Workspace/WorkspaceViewFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace ovix {
namespace {

using test::waitUntil;
using State = ExplorerRules::ContentState;

// Fresh preferences for each test, so the hidden-files switch starts off.
struct FreshPreferences {
    QTemporaryDir folder;
    // Member initializers run before the constructor body, so this captures the variable before it
    // is overridden.
    QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    FreshPreferences()
    {
        qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
        // Preferences are opened again under the empty folder, so nothing saved elsewhere leaks
        // into the test.
        UserDefaults::reopenStandard();
    }
    ~FreshPreferences()
    {
        qputenv("XDG_CONFIG_HOME", previous);
        // Opened again under the restored variable once the test's folder is gone.
        UserDefaults::reopenStandard();
    }
};

// Creates any missing parent folders first. A failed open ends only this helper, as gtest ASSERTs
// do, and the calling test goes on.
void makeFile(const QString &path, const QByteArray &bytes = "text\n")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class FileExplorerViewTest : public ::testing::Test
{
protected:
    // Declared first, so the redirected preferences outlive the workspace and the view.
    FreshPreferences preferences;
    test::ViewWorkspace workspace;
    QTemporaryDir home;
    // Answer of the `granted` hook. While false, protected folders under home are shown as a
    // notice instead of being read.
    bool fullDiskAccess = false;
    QStringList opened;
    // What the `open` hook returns after recording the folder in `opened`.
    bool folderOpens = true;
    // Answer of the `canOpen` hook, which decides whether the notice's open button is offered.
    bool canOpenFolders = true;
    std::unique_ptr<FileExplorerView> view;

    TerminalTab &tab() { return workspace.tab(0); }
    QString at(const QString &relative) const { return home.filePath(relative); }

    // Tests call tab().showInExplorer before this, so the view starts on that folder.
    FileExplorerView &make()
    {
        FileExplorerInputs inputs;
        inputs.home = home.path();
        inputs.access.granted = [this] { return fullDiskAccess; };
        inputs.access.open = [this](const QString &folder) {
            opened << folder;
            return folderOpens;
        };
        inputs.access.canOpen = [this] { return canOpenFolders; };
        view = std::make_unique<FileExplorerView>(tab(), std::move(inputs));
        view->resize(320, 600);
        view->show();
        return *view;
    }

    ExplorerTreeModel &model() { return view->tree().treeModel(); }

    QStringList names(const QModelIndex &parent = {})
    {
        QStringList result;
        for (int row = 0; row < model().rowCount(parent); ++row)
            result << model().index(row, 0, parent).data().toString();
        return result;
    }

    bool settled() { return !view->directory().loading() && view->contentState() != State::loading; }

    // Returns the first child of type T whose text or tooltip matches exactly, or null if none
    // does. Icon-only buttons are found by tooltip.
    template <class T>
    T *child(const QString &text)
    {
        for (T *widget : view->findChildren<T *>()) {
            if (widget->text() == text || widget->toolTip() == text)
                return widget;
        }
        return nullptr;
    }

    // The hidden-files setting is shared beyond this view, so it is switched off here to keep it
    // from reaching the next test.
    void TearDown() override
    {
        view.reset();
        ExplorerHiddenFiles::shared().setShown(false);
    }
};

// Without full access, Documents under home is gated, and so is any folder below it.
TEST_F(FileExplorerViewTest, ProtectedFolderStaysClosedUntilListedThenOpensEverythingInside)
{
    makeFile(at("Documents/notes/n.txt"));
    makeFile(at("Documents/other/o.txt"));
    makeFile(at("DocumentsOld/d.txt"));
    tab().showInExplorer(at("Documents/notes"));
    make();
    test::ViewWorkspace::settle();
    EXPECT_EQ(view->contentState(), State::notice);
    EXPECT_EQ(view->gatedFolder(), at("Documents"));
    // The directory has no path, so nothing was read while the notice was up.
    EXPECT_FALSE(view->directory().path()) << "a closed folder is never read";
    EXPECT_FALSE(child<QToolButton>(QStringLiteral("Atualizar pasta"))->isEnabled());
    ASSERT_NE(child<QLabel>(QStringLiteral("O OVIX só lista Documents quando você pedir.")), nullptr);

    auto *openButton = view->findChild<QPushButton *>(QStringLiteral("explorerNoticeOpen"));
    EXPECT_EQ(openButton->text(), QStringLiteral("Abrir no gerenciador de arquivos"));
    // The open button hands the gated folder, not the requested subfolder, to the `open` hook.
    openButton->click();
    EXPECT_EQ(opened, QStringList{at("Documents")});

    child<QPushButton>(QStringLiteral("Listar esta pasta"))->click();
    // Approval is stored on the tab, which is why a sibling below Documents opens at once
    // afterwards.
    EXPECT_TRUE(tab().approvedProtectedFolders.contains(at("Documents")));
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == State::tree; }));
    EXPECT_EQ(names(), QStringList{QStringLiteral("n.txt")});

    tab().showInExplorer(at("Documents/other"));
    EXPECT_NE(view->contentState(), State::notice);
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == State::tree; }));
    EXPECT_EQ(names(), QStringList{QStringLiteral("o.txt")});

    // A look-alike name next to a protected folder is not inside it.
    tab().showInExplorer(at("DocumentsOld"));
    EXPECT_NE(view->contentState(), State::notice);
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == State::tree; }));
    EXPECT_EQ(names(), QStringList{QStringLiteral("d.txt")});
}

TEST_F(FileExplorerViewTest, TheAccessOpenerShowsOnlyWhenSomethingTakesItAndSaysWhenNothingDid)
{
    makeFile(at("Documents/n.txt"));
    tab().showInExplorer(at("Documents"));
    canOpenFolders = false;
    make();
    test::ViewWorkspace::settle();
    ASSERT_EQ(view->contentState(), State::notice);
    auto *openButton = view->findChild<QPushButton *>(QStringLiteral("explorerNoticeOpen"));
    // With canOpen false, the button is hidden rather than disabled.
    EXPECT_FALSE(openButton->isVisibleTo(view.get())) << "nothing could open the folder";

    canOpenFolders = true;
    // Asks the hooks again, so the button shows once something can open folders.
    view->accessChanged();
    ASSERT_TRUE(openButton->isVisibleTo(view.get()));
    folderOpens = false;
    openButton->click();
    EXPECT_EQ(opened, QStringList{at("Documents")});
    // With the hook returning false, the failure is written in the footer note. A later success
    // clears it.
    EXPECT_EQ(view->desktopNote(), QStringLiteral("Não foi possível mostrar “Documents”: nenhum gerenciador de arquivos nesta sessão."));
    folderOpens = true;
    openButton->click();
    EXPECT_TRUE(view->desktopNote().isEmpty());
}

TEST_F(FileExplorerViewTest, WithFullAccessNothingIsGated)
{
    fullDiskAccess = true;
    makeFile(at("Documents/notes/n.txt"));
    tab().showInExplorer(at("Documents/notes"));
    make();
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == State::tree; }));
    EXPECT_EQ(names(), QStringList{QStringLiteral("n.txt")});
}

// Toggling the disclosure of a gated folder moves the root there and shows the notice. It never
// expands the row, so no children are read.
TEST_F(FileExplorerViewTest, DisclosureOfAClosedFolderNavigatesAndStaysCollapsed)
{
    makeFile(at("Documents/n.txt"));
    makeFile(at("work/w.txt"));
    tab().showInExplorer(home.path());
    make();
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == State::tree; }));
    ASSERT_EQ(names(), (QStringList{QStringLiteral("Documents"), QStringLiteral("work")}));

    const QModelIndex documents = model().find(at("Documents"));
    view->tree().toggle(documents);
    EXPECT_EQ(tab().explorerRoot(), at("Documents"));
    EXPECT_FALSE(model().isExpanded(documents));
    EXPECT_EQ(model().rowCount(documents), 0);
    EXPECT_EQ(view->contentState(), State::notice);
}

TEST_F(FileExplorerViewTest, HiddenFilesSwitchRereadsExpandedFoldersKeepingTheirRows)
{
    makeFile(at("a/x.txt"));
    makeFile(at("a/.secret"));
    makeFile(at("a/b/y.txt"));
    tab().showInExplorer(home.path());
    make();
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == State::tree; }));
    view->tree().toggle(model().find(at("a")));
    ASSERT_TRUE(waitUntil([&] { return names(model().find(at("a"))).size() == 2; }));
    EXPECT_EQ(names(model().find(at("a"))), (QStringList{QStringLiteral("b"), QStringLiteral("x.txt")}));
    view->tree().toggle(model().find(at("a/b")));
    ASSERT_TRUE(waitUntil([&] { return names(model().find(at("a/b"))) == QStringList{QStringLiteral("y.txt")}; }));

    auto *checkbox = child<QCheckBox>(QStringLiteral("Mostrar arquivos ocultos"));
    ASSERT_NE(checkbox, nullptr);
    const QPersistentModelIndex b = model().find(at("a/b"));
    checkbox->click();
    EXPECT_TRUE(ExplorerHiddenFiles::shared().shown());
    // Being read again, the folders keep their rows and the open one below.
    const ExplorerDirectory *aLoader = model().loader(model().find(at("a")));
    ASSERT_NE(aLoader, nullptr);
    EXPECT_TRUE(aLoader->loading());
    EXPECT_TRUE(b.isValid());
    EXPECT_TRUE(model().isExpanded(b));
    EXPECT_EQ(names(model().find(at("a"))), (QStringList{QStringLiteral("b"), QStringLiteral("x.txt")}));
    ASSERT_TRUE(waitUntil([&] { return names(model().find(at("a"))).contains(QStringLiteral(".secret")); }));
    EXPECT_TRUE(b.isValid());
    EXPECT_TRUE(model().isExpanded(b));
    EXPECT_EQ(names(b), QStringList{QStringLiteral("y.txt")});

    // The other way round: the switch (as the window menu sets it) moves the
    // checkbox and hides the file again.
    ExplorerHiddenFiles::shared().setShown(false);
    EXPECT_FALSE(checkbox->isChecked());
    ASSERT_TRUE(waitUntil([&] { return !names(model().find(at("a"))).contains(QStringLiteral(".secret")); }));
}

TEST_F(FileExplorerViewTest, CollapseThenExpandReadsAgainWithEverythingBelowClosed)
{
    makeFile(at("a/b/y.txt"));
    tab().showInExplorer(home.path());
    make();
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == State::tree; }));
    const QPersistentModelIndex a = model().find(at("a"));
    view->tree().toggle(a);
    ASSERT_TRUE(waitUntil([&] { return model().find(at("a/b")).isValid(); }));
    view->tree().toggle(model().find(at("a/b")));
    ASSERT_TRUE(waitUntil([&] { return model().find(at("a/b/y.txt")).isValid(); }));

    // Collapsing drops the folder's rows and its loader.
    view->tree().toggle(a);
    EXPECT_FALSE(model().isExpanded(a));
    EXPECT_EQ(model().rowCount(a), 0);
    EXPECT_EQ(model().loader(a), nullptr);
    view->tree().toggle(a);
    ASSERT_EQ(model().rowCount(a), 1);
    // On expanding again, a single busy row stands in until the new listing arrives. The subfolder
    // that was open before comes back closed.
    EXPECT_EQ(model().kind(model().index(0, 0, a)), ExplorerTreeModel::NodeKind::busy);
    ASSERT_TRUE(waitUntil([&] { return model().find(at("a/b")).isValid(); }));
    EXPECT_FALSE(model().isExpanded(model().find(at("a/b"))));
}

TEST_F(FileExplorerViewTest, EmptyFolderAndFailedSubfolderLines)
{
    QDir().mkpath(at("empty"));
    QDir().mkpath(at("locked"));
    makeFile(at("locked/inside.txt"));
    tab().showInExplorer(home.path());
    make();
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == State::tree; }));
    view->tree().toggle(model().find(at("empty")));
    // An empty folder shows one placeholder row of kind empty rather than no rows.
    ASSERT_TRUE(waitUntil([&] { return names(model().find(at("empty"))) == QStringList{QStringLiteral("Pasta vazia")}; }));
    EXPECT_EQ(model().kind(model().index(0, 0, model().find(at("empty")))), ExplorerTreeModel::NodeKind::empty);

    // A folder that vanished after it was listed fails in its own block.
    QDir(at("locked")).removeRecursively();
    const QModelIndex locked = model().find(at("locked"));
    view->tree().toggle(locked);
    ASSERT_TRUE(waitUntil([&] {
        return model().rowCount(locked) == 1 && model().kind(model().index(0, 0, locked)) == ExplorerTreeModel::NodeKind::error;
    }));
    // The error row carries a widget set on its index, and the retry button lives inside that
    // widget.
    QWidget *line = view->tree().indexWidget(model().index(0, 0, locked));
    ASSERT_NE(line, nullptr);
    QPushButton *retry = nullptr;
    for (QPushButton *button : line->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Tentar novamente"))
            retry = button;
    ASSERT_NE(retry, nullptr);
    makeFile(at("locked/back.txt"));
    // Retrying re-reads the folder, which now exists again with back.txt.
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return model().find(at("locked/back.txt")).isValid(); }));
}

TEST_F(FileExplorerViewTest, CopyPathLeavesExactlyThePath)
{
    makeFile(at("some file.txt"));
    tab().showInExplorer(home.path());
    make();
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == State::tree; }));
    // The clipboard is seeded first, so a copy that did nothing would leave "before".
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    std::unique_ptr<QMenu> menu(view->tree().menuFor(model().find(at("some file.txt")), nullptr));
    ASSERT_TRUE(menu);
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Copiar caminho"))
            action->trigger();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // Only plain text, with no URL or other format alongside.
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(data->text(), at("some file.txt"));

    // The folder menu is filled on demand, so it must be filled before its actions are read.
    view->fillFolderMenu();
    for (QAction *action : view->folderMenu()->actions())
        if (action->text() == QStringLiteral("Copiar caminho"))
            action->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->text(), home.path());
}

TEST_F(FileExplorerViewTest, BackForwardUpAndAncestors)
{
    // A succeeding opener keeps the "show in file manager" entry in the folder menu, which the
    // count at "/" relies on.
    const test::DesktopStandIn desktop(test::DesktopStandIn::Opener::succeeds);
    QDir().mkpath(at("a/b"));
    tab().showInExplorer(at("a/b"));
    make();
    auto *back = child<QToolButton>(QStringLiteral("Voltar"));
    auto *forward = child<QToolButton>(QStringLiteral("Avançar"));
    auto *up = child<QToolButton>(QStringLiteral("Pasta acima"));
    EXPECT_FALSE(forward->isEnabled());
    up->click();
    EXPECT_EQ(tab().explorerRoot(), at("a"));
    EXPECT_TRUE(back->isEnabled());
    back->click();
    EXPECT_EQ(tab().explorerRoot(), at("a/b"));
    EXPECT_TRUE(forward->isEnabled());
    forward->click();
    EXPECT_EQ(tab().explorerRoot(), at("a"));
    EXPECT_FALSE(forward->isEnabled());

    view->fillFolderMenu();
    QStringList items;
    for (QAction *action : view->folderMenu()->actions())
        items << (action->isSeparator() ? QStringLiteral("—") : action->text());
    // After forward, the root is home/a, so the menu starts with its parent, home, and goes up to
    // "/".
    EXPECT_EQ(items.first(), QFileInfo(home.path()).fileName());
    EXPECT_EQ(items.mid(items.size() - 4), (QStringList{QStringLiteral("/"), QStringLiteral("—"), QStringLiteral("Copiar caminho"),
                                                         QStringLiteral("Mostrar no gerenciador de arquivos")}));
    // Choosing an ancestor makes it the root.
    view->folderMenu()->actions().first()->trigger();
    EXPECT_EQ(tab().explorerRoot(), home.path());

    tab().showInExplorer(QStringLiteral("/"));
    EXPECT_FALSE(up->isEnabled());
    view->fillFolderMenu();
    // At "/" there are no ancestors, leaving the separator, copy path and show in file manager.
    EXPECT_EQ(view->folderMenu()->actions().size(), 3);
}

TEST_F(FileExplorerViewTest, VanishedRootOffersTheFolderAbove)
{
    tab().showInExplorer(at("gone"));
    make();
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == State::error; }));
    auto *upButton = child<QPushButton>(QStringLiteral("Voltar para a pasta acima"));
    ASSERT_NE(upButton, nullptr);
    EXPECT_TRUE(upButton->isVisibleTo(view.get()));
    // The folder is missing rather than refused, so the permission message stays hidden.
    EXPECT_FALSE(child<QLabel>(QStringLiteral("O sistema não permitiu abrir esta pasta"))->isVisibleTo(view.get()));
    upButton->click();
    EXPECT_EQ(tab().explorerRoot(), home.path());
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    // Home has no files, so the panel is empty and says hidden files are not shown.
    EXPECT_EQ(view->contentState(), State::empty);
    EXPECT_NE(child<QLabel>(QStringLiteral("Arquivos ocultos não são exibidos.")), nullptr);
}

// Shown again, the panel lists its folder as it is now, and nothing read
// before it went out of sight shows meanwhile: not a file made or removed
// while hidden, not the rows of a folder deleted while hidden.
TEST_F(FileExplorerViewTest, ShownAgainItListsTheFolderAsItIsNow)
{
    makeFile(at("shown/a.txt"));
    makeFile(at("shown/sub/inside.txt"));
    tab().showInExplorer(at("shown"));
    make();
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == State::tree; }));
    ASSERT_EQ(names(), (QStringList{QStringLiteral("sub"), QStringLiteral("a.txt")}));
    view->tree().toggle(model().find(at("shown/sub")));
    ASSERT_TRUE(waitUntil([&] { return model().find(at("shown/sub/inside.txt")).isValid(); }));

    view->hide();
    makeFile(at("shown/x"));
    QFile::remove(at("shown/a.txt"));
    view->show();
    // On being shown, the old rows are dropped at once and the panel is loading, so nothing from
    // before the hide appears.
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_EQ(view->contentState(), State::loading);
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == State::tree; }));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("sub"), QStringLiteral("x")}));

    // Changed while hidden, then deleted.
    view->hide();
    makeFile(at("shown/y"));
    ASSERT_TRUE(QDir(at("shown")).removeRecursively());
    view->show();
    EXPECT_EQ(model().rowCount(), 0);
    // The folder was deleted while hidden, so the panel must not show rows. It ends in the error
    // state.
    EXPECT_NE(view->contentState(), State::tree);
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == State::error; }));
    EXPECT_EQ(model().rowCount(), 0);
}

TEST_F(FileExplorerViewTest, RowClickOpensThePreviewOnceAndClosingClearsIt)
{
    makeFile(at("notes.txt"), "hello\n");
    tab().showInExplorer(home.path());
    make();
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == State::tree; }));
    // Activating a file opens the preview and selects it.
    view->tree().activate(model().find(at("notes.txt")));
    ASSERT_NE(view->preview(), nullptr);
    FilePreviewView *sheet = view->preview();
    EXPECT_EQ(view->selectedFile()->toLocalFile(), at("notes.txt"));
    view->showPreview(QUrl::fromLocalFile(at("notes.txt")));
    // Asking again for the file already shown keeps the same preview rather than making a new one.
    EXPECT_EQ(view->preview(), sheet) << "the same file keeps its sheet";
    sheet->reject();
    test::ViewWorkspace::settle();
    // Closing the preview clears the selection, and activating the row afterwards opens a preview
    // again.
    EXPECT_FALSE(view->selectedFile());
    view->tree().activate(model().find(at("notes.txt")));
    EXPECT_NE(view->preview(), nullptr);
}

// First action of the menu whose text matches exactly, or null if none does.
QAction *titled(const QMenu &menu, const QString &title)
{
    for (QAction *action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

TEST_F(FileExplorerViewTest, DesktopActionsShowOnlyWhenSomethingTakesThemAndSayWhyTheyFail)
{
    using Opener = test::DesktopStandIn::Opener;
    makeFile(at("notes.txt"), "hello\n");
    QDir().mkpath(at("other"));
    tab().showInExplorer(home.path());
    make();
    ASSERT_TRUE(waitUntil([&] { return view->contentState() == State::tree; }));
    const QString reveal = QStringLiteral("Mostrar no gerenciador de arquivos");
    const QString open = QStringLiteral("Abrir no app padrão");
    const QUrl notes = QUrl::fromLocalFile(at("notes.txt"));
    const struct {
        const char *name;
        Opener opener;
        bool offered;
        QString revealNote;
        QString openNote;
    } cases[] = {
        {"an opener that succeeds", Opener::succeeds, true, {}, {}},
        {"an opener that fails", Opener::fails, true,
         QStringLiteral("Não foi possível mostrar “notes.txt”: o gerenciador de arquivos informou uma falha."),
         QStringLiteral("Não foi possível abrir “notes.txt”: nenhum app padrão aceitou o arquivo.")},
        // Last: a file manager on this session's bus would offer it anyway.
        {"nothing that opens", Opener::none, false, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::DesktopStandIn desktop(c.opener);
        // A real file manager on the session would still be found, so this case cannot be checked
        // there.
        if (c.opener == Opener::none && Desktop::canOpenFolders())
            GTEST_SKIP() << "a file manager answers on this session's bus";
        std::unique_ptr<QMenu> menu(view->tree().menuFor(model().find(at("notes.txt")), nullptr));
        ASSERT_TRUE(menu);
        EXPECT_EQ(titled(*menu, reveal) != nullptr, c.offered);
        EXPECT_EQ(titled(*menu, open) != nullptr, c.offered);
        view->fillFolderMenu();
        EXPECT_EQ(titled(*view->folderMenu(), reveal) != nullptr, c.offered);
        view->showPreview(notes);
        FilePreviewView *sheet = view->preview();
        ASSERT_NE(sheet, nullptr);
        QPushButton *sheetOpen = nullptr;
        for (QPushButton *button : sheet->findChildren<QPushButton *>())
            if (button->text() == open)
                sheetOpen = button;
        EXPECT_EQ(sheetOpen != nullptr, c.offered);
        if (c.offered) {
            // A file is shown in its folder; the failure reads in the footer.
            titled(*menu, reveal)->trigger();
            ASSERT_TRUE(waitUntil([&] { return desktop.opened().size() == 1 && test::DesktopStandIn::settled(); }));
            EXPECT_EQ(desktop.opened().last(), home.path());
            EXPECT_EQ(view->desktopNote(), c.revealNote);
            titled(*menu, open)->trigger();
            ASSERT_TRUE(waitUntil([&] { return desktop.opened().size() == 2 && test::DesktopStandIn::settled(); }));
            EXPECT_EQ(desktop.opened().last(), at("notes.txt"));
            EXPECT_EQ(view->desktopNote(), c.openNote);
            titled(*view->folderMenu(), reveal)->trigger();
            ASSERT_TRUE(waitUntil([&] { return desktop.opened().size() == 3 && test::DesktopStandIn::settled(); }));
            // The folder menu's entry shows the panel's folder inside its parent, so the opener
            // gets home's parent.
            EXPECT_EQ(desktop.opened().last(), QFileInfo(home.path()).path()) << "the folder shown, in its own";
            sheetOpen->click();
            ASSERT_TRUE(waitUntil([&] { return desktop.opened().size() == 4 && test::DesktopStandIn::settled(); }));
            EXPECT_EQ(desktop.opened().last(), at("notes.txt"));
            EXPECT_EQ(sheet->openNote(), c.openNote);
            // A failure from the preview's button is written in the preview itself, and the
            // preview stays open.
            EXPECT_TRUE(sheet->isVisible());
        }
        sheet->reject();
        test::ViewWorkspace::settle();
    }
    // The failing case's note is still there, because the last case triggers nothing.
    ASSERT_FALSE(view->desktopNote().isEmpty());
    // The note goes with the folder it was written in.
    tab().showInExplorer(at("other"));
    EXPECT_TRUE(view->desktopNote().isEmpty());

    // An opener gone between the menu and the click: said at once.
    std::optional<test::DesktopStandIn> desktop(std::in_place, Opener::succeeds);
    view->fillFolderMenu();
    desktop.reset();
    // With no opener left, the click reports that nothing in the session shows folders.
    const test::DesktopStandIn nothing(Opener::none);
    titled(*view->folderMenu(), reveal)->trigger();
    EXPECT_EQ(view->desktopNote(), QStringLiteral("Não foi possível mostrar “other”: nenhum gerenciador de arquivos nesta sessão."));
}

} // namespace
} // namespace ovix
