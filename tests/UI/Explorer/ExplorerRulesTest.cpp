/*
 * Checks the pure rules behind the file explorer. contentState picks notice, loading, error, tree
 * or empty from the protected folder and the loader's view; awayFromShell and
 * changeDirectoryButton decide the "cd" button; rowKind feeds symbolName, accentSymbol,
 * clickAction and rowMenu; and itemHelp, description and the indent functions supply texts and
 * geometry. Only the cd test touches the file system, in a temporary folder with a symbolic link.
 */
#include "UI/Explorer/ExplorerRules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ovix {
namespace {

using ExplorerRules::ContentState;

// The case names read the LoaderView as the folder the loader is on, its error, then three flags:
// rows present, a read finished and a re-read under way. The order checked: a protected folder
// gives the notice; a loader on no folder or another folder gives loading; an error for this root
// wins even over old rows; rows give the tree, even during a re-read; with no rows, a finished
// read gives empty, except while re-reading, which gives loading.
TEST(ExplorerRules, ContentStateFollowsTheFirstRuleThatHolds)
{
    const QString root = QStringLiteral("/data/root");
    const std::optional<QString> closed = QStringLiteral("/home/ana/Documents");
    struct Case {
        const char *name;
        std::optional<QString> protectedFolder;
        ExplorerRules::LoaderView loader;
        ContentState expected;
    };
    const Case cases[] = {
        {"gated wins over a listing", closed, {root, std::nullopt, true, true, false}, ContentState::notice},
        {"nothing asked yet", std::nullopt, {std::nullopt, std::nullopt, false, false, false}, ContentState::loading},
        {"another folder's listing", std::nullopt, {QStringLiteral("/data"), std::nullopt, true, true, false},
         ContentState::loading},
        {"another folder's error", std::nullopt, {QStringLiteral("/data"), QStringLiteral("x"), false, false, false},
         ContentState::loading},
        {"error", std::nullopt, {root, QStringLiteral("Permissão negada"), false, false, false}, ContentState::error},
        {"error over old rows", std::nullopt, {root, QStringLiteral("x"), true, true, false}, ContentState::error},
        {"listing", std::nullopt, {root, std::nullopt, true, true, false}, ContentState::tree},
        {"re-read keeps the rows", std::nullopt, {root, std::nullopt, true, true, true}, ContentState::tree},
        {"empty once read", std::nullopt, {root, std::nullopt, false, true, false}, ContentState::empty},
        {"empty while re-read", std::nullopt, {root, std::nullopt, false, true, true}, ContentState::loading},
        {"first read", std::nullopt, {root, std::nullopt, false, false, true}, ContentState::loading},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExplorerRules::contentState(root, c.protectedFolder, c.loader), c.expected) << c.name;
}

TEST(ExplorerRules, ChangeDirectoryButtonAndAwayFromShell)
{
    // The temporary folder and its link are removed when the test ends.
    QTemporaryDir folder;
    const QString shown = folder.filePath(QStringLiteral("shown"));
    const QString other = folder.filePath(QStringLiteral("other"));
    const QString link = folder.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QDir().mkpath(shown));
    ASSERT_TRUE(QDir().mkpath(other));
    // The link points at the shown folder, to check that the comparison goes through the link.
    ASSERT_TRUE(QFile::link(shown, link));
    struct Case {
        const char *name;
        bool atPrompt;
        bool local;
        QString shell;
        bool enabled;
        const char *help;
    };
    const Case cases[] = {
        {"busy, elsewhere", false, true, other, false, "Disponível quando o terminal estiver no prompt"},
        {"busy, same folder", false, true, shown, false, "Disponível quando o terminal estiver no prompt"},
        {"prompt, elsewhere", true, true, other, true, "Ir para esta pasta no terminal (cd)"},
        {"prompt, same folder", true, true, shown, false, "O terminal já está nesta pasta"},
        {"prompt, through a link", true, true, link, false, "O terminal já está nesta pasta"},
        {"prompt, remote shell", true, false, other, false, "O terminal já está nesta pasta"},
    };
    for (const Case &c : cases) {
        // A link to the shown folder counts as the same folder, and a remote shell is never taken
        // as away, so its button stays off with the "already here" text.
        const bool away = ExplorerRules::awayFromShell(c.local, c.shell, shown);
        // Away from the prompt the button is off with the prompt text whatever the folder; at the
        // prompt it is on only when the shell is somewhere else.
        const ExplorerRules::ButtonState state = ExplorerRules::changeDirectoryButton(c.atPrompt, away);
        EXPECT_EQ(state.enabled, c.enabled) << c.name;
        EXPECT_EQ(state.help, QString::fromUtf8(c.help)) << c.name;
    }
}

TEST(ExplorerRules, RowKindsClicksAndMenus)
{
    const auto entry = [](bool directory, bool link, bool toDirectory) {
        ExplorerEntry e;
        e.url = QUrl::fromLocalFile(QStringLiteral("/a/b"));
        e.isDirectory = directory;
        e.isSymbolicLink = link;
        e.linksToDirectory = toDirectory;
        return e;
    };
    struct Case {
        ExplorerEntry entry;
        ExplorerRules::RowKind kind;
        const char *symbol;
        bool accent;
        ExplorerRules::RowClick click;
        QStringList menu;
    };
    const QStringList tail{QStringLiteral("Inserir caminho no editor"), QStringLiteral("Copiar caminho"),
                           QStringLiteral("Mostrar no gerenciador de arquivos"), QStringLiteral("Abrir no app padrão")};
    const QStringList folderMenu = QStringList{QStringLiteral("Abrir no explorador"),
                                               QStringLiteral("Ir para esta pasta no terminal (cd)")} + tail;
    const QStringList fileMenu = QStringList{QStringLiteral("Prévia somente leitura")} + tail;
    // A folder and a link to a folder both navigate, with an accented symbol and the folder menu;
    // a link to anything else previews like a file and takes the file menu, yet keeps the link
    // symbol.
    const Case cases[] = {
        {entry(true, false, false), ExplorerRules::RowKind::folder, "folder", true, ExplorerRules::RowClick::navigate, folderMenu},
        {entry(false, true, true), ExplorerRules::RowKind::folderLink, "link", true, ExplorerRules::RowClick::navigate, folderMenu},
        {entry(false, true, false), ExplorerRules::RowKind::otherLink, "link", false, ExplorerRules::RowClick::preview, fileMenu},
        {entry(false, false, false), ExplorerRules::RowKind::file, "doc.text", false, ExplorerRules::RowClick::preview, fileMenu},
    };
    for (const Case &c : cases) {
        const ExplorerRules::RowKind kind = ExplorerRules::rowKind(c.entry);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(ExplorerRules::symbolName(kind), QString::fromLatin1(c.symbol));
        EXPECT_EQ(ExplorerRules::accentSymbol(kind), c.accent);
        EXPECT_EQ(ExplorerRules::clickAction(kind), c.click);
        // Rows that navigate get "Abrir " before the path; rows that preview show the bare path.
        EXPECT_EQ(ExplorerRules::itemHelp(c.entry),
                  c.click == ExplorerRules::RowClick::navigate ? QStringLiteral("Abrir /a/b") : QStringLiteral("/a/b"));
        // With canChange false only the cd item is disabled; every other item stays on.
        for (const bool canChange : {false, true}) {
            QStringList titles;
            for (const ExplorerRules::MenuItem &item : ExplorerRules::rowMenu(kind, canChange, {true, true})) {
                titles << item.title;
                // Only the change of folder waits for the prompt.
                EXPECT_EQ(item.enabled, item.action != ExplorerRules::MenuAction::changeDirectory || canChange);
            }
            EXPECT_EQ(titles, c.menu);
        }
        // What the desktop cannot do is not offered.
        const struct {
            ExplorerRules::DesktopHandlers desktop;
            QStringList missing;
        } handlers[] = {
            {{false, false}, {QStringLiteral("Mostrar no gerenciador de arquivos"), QStringLiteral("Abrir no app padrão")}},
            {{true, false}, {QStringLiteral("Abrir no app padrão")}},
            {{false, true}, {QStringLiteral("Mostrar no gerenciador de arquivos")}},
        };
        // The two handler flags, as the missing titles show, decide whether "show in file manager"
        // and "open in default app" are offered; a missing handler drops its item and leaves the
        // rest in order.
        for (const auto &h : handlers) {
            QStringList titles;
            for (const ExplorerRules::MenuItem &item : ExplorerRules::rowMenu(kind, true, h.desktop))
                titles << item.title;
            QStringList expected = c.menu;
            for (const QString &title : h.missing)
                expected.removeAll(title);
            EXPECT_EQ(titles, expected);
        }
    }
}

// Each text names only what the user can do here: no button that does not
// show, no "Abrir" for an item whose name does not reach it.
TEST(ExplorerRules, TextsNameOnlyWhatCanBeDone)
{
    // hasLossyName marks a name that did not decode, as the note's text says.
    const auto item = [](const QString &path, bool folder, bool lossy) {
        ExplorerEntry e;
        e.url = QUrl::fromLocalFile(path);
        e.isDirectory = folder;
        e.hasLossyName = lossy;
        return e;
    };
    // The note starts with a line feed, so it sits on its own line under the path.
    const QString unreadable = QStringLiteral("\nO nome deste item não é UTF-8 válido; use o terminal para abri-lo.");
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {description(ExplorerError::unsupported, DefaultAppButton::shown),
         QStringLiteral("A prévia aceita arquivos de texto UTF-8. Use Abrir no app padrão para outros formatos.")},
        {description(ExplorerError::unsupported, DefaultAppButton::absent), QStringLiteral("A prévia aceita arquivos de texto UTF-8.")},
        {description(ExplorerError::tooLarge, DefaultAppButton::shown),
         QStringLiteral("A prévia é limitada a arquivos de até 1 MB. Abra este arquivo no app padrão.")},
        {description(ExplorerError::tooLarge, DefaultAppButton::absent), QStringLiteral("A prévia é limitada a arquivos de até 1 MB.")},
        {ExplorerRules::itemHelp(item(QStringLiteral("/a/pasta-ruim-") + QChar(0xFFFD), true, true)),
         QStringLiteral("/a/pasta-ruim-") + QChar(0xFFFD) + unreadable},
        {ExplorerRules::itemHelp(item(QStringLiteral("/a/nota-ruim-") + QChar(0xFFFD), false, true)),
         QStringLiteral("/a/nota-ruim-") + QChar(0xFFFD) + unreadable},
        {ExplorerRules::itemHelp(item(QStringLiteral("/a/x\ny"), true, false)), QStringLiteral("Abrir $'/a/x\\ny'")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.text, c.expected);
}

// The two depths shown give 15 pixels per level, from 2 at depth 0 to 32 at depth 2, and
// blockIndent stays 26 beyond lineIndent at both depths.
TEST(ExplorerRules, IndentationByDepth)
{
    EXPECT_EQ(ExplorerRules::lineIndent(0), 2);
    EXPECT_EQ(ExplorerRules::lineIndent(2), 32);
    EXPECT_EQ(ExplorerRules::blockIndent(0), 28);
    EXPECT_EQ(ExplorerRules::blockIndent(2), 58);
}

} // namespace
} // namespace ovix
