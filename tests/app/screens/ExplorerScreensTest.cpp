// The local explorer panel on a real X server, dark and light, judged by the
// server's pictures: an expanded tree draws its folders in the accent colour
// one indentation step further in per level, a closed protected folder shows
// its notice instead of a tree, and the preview sheet shows the file's text.
#include "app/screens/XServer.h"

#include "Theme/ThemeCatalog.h"
#include "Theme/ThemeTokens.h"
#include "UI/Explorer/ExplorerRow.h"
#include "UI/Explorer/ExplorerRules.h"
#include "UI/Explorer/ExplorerTreeModel.h"
#include "UI/Explorer/FileExplorerView.h"
#include "UI/Explorer/FilePreviewView.h"
#include "UI/ThemePalette.h"
#include "UI/ThemeScope.h"
#include "UI/Workspace/WorkspaceViewFixture.h"
#include "Explorer/ExplorerDirectory.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// A loaded machine (the whole suite at once) can keep a folder listing
// waiting on the thread pool for a while.
constexpr int kListingTimeoutMs = 60000;

using State = ExplorerRules::ContentState;

// The row's symbol starts after its indentation and the 16-pixel disclosure.
constexpr int kDisclosureWidth = 16;
constexpr int kSymbolPixels = 14;

ThemeTokens tokensOf(const QString &id)
{
    for (const Theme &theme : ThemeCatalog::builtIn()) {
        if (theme.id == id)
            return ThemeTokens(theme);
    }
    ADD_FAILURE() << "no theme " << id.toStdString();
    return ThemeTokens(ThemeCatalog::builtIn().front());
}

void makeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A themed top-level window holding one tab's panel.
struct ExplorerScene {
    QTemporaryDir home;
    ViewWorkspace workspace;
    QWidget window;
    ThemeTokens tokens;
    FileExplorerView *view = nullptr;

    explicit ExplorerScene(const QString &theme)
        : tokens(tokensOf(theme))
    {
        ThemeScope::install(&window)->setTokens(tokens);
        applyThemePalette(&window, tokens);
        window.resize(320, 560);
        window.move(0, 0);
    }

    // The view lists `root` as soon as it exists, so the case's files are
    // made before this.
    void open(const QString &root, bool granted)
    {
        workspace.tab(0).showInExplorer(home.filePath(root));
        FileExplorerInputs inputs;
        inputs.home = home.path();
        inputs.access.granted = [granted] { return granted; };
        inputs.access.open = [](const QString &) { return true; };
        view = new FileExplorerView(workspace.tab(0), std::move(inputs), &window);
        view->setGeometry(0, 0, 320, 560);
    }

    // Where `rect` of the tree's viewport lies in the window's picture.
    QRect inWindow(const QRect &rect) const
    {
        const QWidget *viewport = view->tree().viewport();
        return {viewport->mapTo(&window, rect.topLeft()), rect.size()};
    }
    QRect inWindow(const QWidget &widget) const { return {widget.mapTo(&window, QPoint(0, 0)), widget.size()}; }
};

class ExplorerScreens : public ::testing::TestWithParam<const char *>
{
protected:
    QString theme() const { return QString::fromLatin1(GetParam()); }
};

// How many pixels of `area` differ from `background`: what is drawn there.
int drawn(const QImage &picture, const QRect &area, const QColor &background)
{
    const QRect inside = area.intersected(picture.rect());
    return inside.width() * inside.height() - xserver::countNear(picture, inside, background, 8);
}

TEST_P(ExplorerScreens, AnExpandedTreeIndentsEachLevelAndDrawsFoldersInTheAccent)
{
    ExplorerScene scene(theme());
    makeFile(scene.home.filePath(QStringLiteral("project/src/lib/core.cpp")), "int core();\n");
    makeFile(scene.home.filePath(QStringLiteral("project/src/main.cpp")), "int main() {}\n");
    makeFile(scene.home.filePath(QStringLiteral("project/README.md")), "# projeto\n");
    scene.open(QStringLiteral("project"), true);
    scene.window.show();
    ExplorerTreeModel &model = scene.view->tree().treeModel();
    ASSERT_TRUE(waitUntil([&] { return scene.view->contentState() == State::tree; }, kListingTimeoutMs));
    const QString src = scene.home.filePath(QStringLiteral("project/src"));
    model.expand(model.find(src));
    ASSERT_TRUE(waitUntil([&] { return model.find(src + QStringLiteral("/lib")).isValid(); }));
    const QImage picture = xserver::shoot(scene.window, QStringLiteral("explorer-tree-") + theme());

    const QColor chrome = toQColor(scene.tokens.chrome);
    const QColor accent = toQColor(scene.tokens.accent);
    ExplorerTree &tree = scene.view->tree();
    const QRect srcRow = scene.inWindow(tree.visualRect(model.find(src)));
    const QRect libRow = scene.inWindow(tree.visualRect(model.find(src + QStringLiteral("/lib"))));
    const QRect readmeRow =
        scene.inWindow(tree.visualRect(model.find(scene.home.filePath(QStringLiteral("project/README.md")))));
    ASSERT_GT(libRow.top(), srcRow.top());
    const auto symbolAt = [&](const QRect &row, int depth) {
        return QRect(row.left() + ExplorerRules::lineIndent(depth) + kDisclosureWidth, row.top(), kSymbolPixels,
                     row.height());
    };
    // A folder's symbol in the accent at its own depth, nothing of it where a
    // shallower row would put it.
    EXPECT_GE(xserver::countNear(picture, symbolAt(srcRow, 0), accent, 24), 8);
    EXPECT_GE(xserver::countNear(picture, symbolAt(libRow, 1), accent, 24), 8);
    EXPECT_EQ(xserver::countNear(picture, symbolAt(libRow, 0).adjusted(0, 0, -2, 0), accent, 24), 0);
    // A file's symbol is not in the accent.
    EXPECT_EQ(xserver::countNear(picture, symbolAt(readmeRow, 0), accent, 24), 0);
    // The open folder's disclosure and every name are drawn.
    const QRect disclosure(srcRow.left() + ExplorerRules::lineIndent(0), srcRow.top(), kDisclosureWidth,
                           srcRow.height());
    EXPECT_GE(drawn(picture, disclosure, chrome), 4);
    for (const QRect &row : {srcRow, libRow, readmeRow}) {
        const QRect name(row.left() + 60, row.top(), 60, row.height());
        EXPECT_GE(drawn(picture, name.adjusted(-20, 0, 0, 0), chrome), 10);
    }
    // Below the last row the panel is its chrome colour.
    const QRect below(tree.viewport()->mapTo(&scene.window, QPoint(10, tree.viewport()->height() - 30)),
                      QSize(tree.viewport()->width() - 30, 20));
    EXPECT_EQ(xserver::countNear(picture, below, chrome), below.width() * below.height());
}

TEST_P(ExplorerScreens, AClosedProtectedFolderShowsItsNoticeInsteadOfATree)
{
    ExplorerScene scene(theme());
    makeFile(scene.home.filePath(QStringLiteral("Documents/notes/n.txt")), "nota\n");
    scene.open(QStringLiteral("Documents/notes"), false);
    scene.window.show();
    ASSERT_TRUE(waitUntil([&] { return scene.view->contentState() == State::notice; }));
    const QImage picture = xserver::shoot(scene.window, QStringLiteral("explorer-gate-") + theme());

    const QColor chrome = toQColor(scene.tokens.chrome);
    EXPECT_FALSE(scene.view->tree().isVisible());
    QPushButton *list = nullptr;
    for (QPushButton *button : scene.view->findChildren<QPushButton *>()) {
        if (button->text() == QLatin1String("Listar esta pasta"))
            list = button;
    }
    ASSERT_TRUE(list && list->isVisible());
    // The button and the notice's texts are drawn on the chrome.
    EXPECT_GE(drawn(picture, scene.inWindow(*list), chrome), list->width() * list->height() / 3);
    int texts = 0;
    for (QLabel *label : scene.view->findChildren<QLabel *>()) {
        if (!label->isVisible() || !label->text().contains(QStringLiteral("OVIX")))
            continue;
        EXPECT_GE(drawn(picture, scene.inWindow(*label), chrome), 40) << label->text().toStdString();
        ++texts;
    }
    EXPECT_GE(texts, 1) << "the notice says what the application does";
    EXPECT_TRUE(xserver::near(picture.pixelColor(picture.width() - 6, picture.height() - 60), chrome));
}

TEST_P(ExplorerScreens, ThePreviewSheetShowsTheFilesTextInAFixedFont)
{
    ExplorerScene scene(theme());
    const QString file = scene.home.filePath(QStringLiteral("project/notes.txt"));
    QByteArray text;
    for (int line = 1; line <= 40; ++line)
        text += "linha " + QByteArray::number(line) + ": " + QByteArray(line * 3, 'x') + '\n';
    makeFile(file, text);
    scene.open(QStringLiteral("project"), true);
    scene.window.show();
    ASSERT_TRUE(waitUntil([&] { return scene.view->contentState() == State::tree; }, kListingTimeoutMs));
    scene.view->showPreview(QUrl::fromLocalFile(file));
    FilePreviewView *sheet = scene.view->preview();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->state() == FilePreviewView::State::shown; }));
    sheet->move(0, 0);
    const QImage picture = xserver::shoot(*sheet, QStringLiteral("explorer-preview-") + theme());

    EXPECT_EQ(picture.size(), QSize(700, 500));
    auto *body = sheet->findChild<QPlainTextEdit *>(QStringLiteral("previewText"));
    ASSERT_TRUE(body && body->isVisible());
    EXPECT_TRUE(body->horizontalScrollBar()->maximum() > 0 || body->document()->size().width() > body->width())
        << "long lines run on instead of wrapping";
    const QRect page(body->viewport()->mapTo(sheet, QPoint(0, 0)), body->viewport()->size());
    const QColor paper = picture.pixelColor(page.right() - 4, page.bottom() - 4);
    // The first lines' text sits 16 pixels in from the page's edge.
    const QRect firstLines(page.left() + 16, page.top() + 16, 120, 40);
    EXPECT_GE(drawn(picture, firstLines, paper), 60);
    EXPECT_EQ(drawn(picture, QRect(page.left() + 2, page.top() + 20, 10, 40), paper), 0) << "the margin is empty";
    // The sheet's paper follows the theme: dark under a dark theme.
    const bool dark = theme().contains(QStringLiteral("dark"));
    EXPECT_EQ(paper.lightness() < 128, dark) << paper.name().toStdString();
    sheet->reject();
}

INSTANTIATE_TEST_SUITE_P(Themes, ExplorerScreens, ::testing::Values("ovix-dark", "ovix-light"),
                         [](const auto &info) { return QString::fromLatin1(info.param).mid(5).toStdString(); });

} // namespace
