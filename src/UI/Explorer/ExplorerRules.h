#pragma once

#include "Explorer/ExplorerEntry.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace ovix {

// The local explorer's view decisions, apart from any widget: which content
// the panel shows, when its buttons work, how a row looks and what it
// offers.
namespace ExplorerRules {

// --- the panel ---

enum class ContentState : std::uint8_t { notice, loading, error, empty, tree };

// What the panel reads of its folder loader.
struct LoaderView {
    std::optional<QString> path;
    std::optional<QString> error;
    bool hasEntries = false;
    bool loaded = false;
    bool loading = false;
};

// `protectedFolder` is the closed folder holding the root, given only while
// the root is gated.
ContentState contentState(const QString &root, const std::optional<QString> &protectedFolder,
                          const LoaderView &loader);

// The shell is local and its folder is another one than the root.
bool awayFromShell(bool localContext, const QString &workingDirectory, const QString &root);

struct ButtonState {
    bool enabled = false;
    QString help;
    friend bool operator==(const ButtonState &, const ButtonState &) = default;
};
ButtonState changeDirectoryButton(bool atPrompt, bool awayFromShell);

// The empty folder's description.
QString emptyDescription(bool showHidden);

// --- the rows ---

enum class RowKind : std::uint8_t { folder, folderLink, otherLink, file };
RowKind rowKind(const ExplorerEntry &entry);
QString symbolName(RowKind kind);
// The accent colour, else the secondary one.
bool accentSymbol(RowKind kind);
bool isFolderLike(RowKind kind);

enum class RowClick : std::uint8_t { navigate, preview };
RowClick clickAction(RowKind kind);
// The item button's help: "Abrir <path>" for folders, the path otherwise,
// the path shown escaped; for a name that does not reach its item, the path
// and `lossyNameNote()`, as nothing opens it here.
QString itemHelp(const ExplorerEntry &entry);
// What the user can do with an item whose name is not UTF-8.
QString lossyNameNote();

enum class MenuAction : std::uint8_t { openHere, changeDirectory, preview, insertPath, copyPath, reveal, openDefault };
struct MenuItem {
    MenuAction action;
    QString title;
    bool enabled = true;
};
// What the desktop can do with an item; an action nothing can do is left
// out rather than offered to do nothing.
struct DesktopHandlers {
    bool canReveal = false; // a file manager
    bool canOpen = false;   // a default application
};
QList<MenuItem> rowMenu(RowKind kind, bool canChangeDirectory, DesktopHandlers desktop);

// Why handing `name` to the desktop did not work: `nothingThere` when no
// program could take it, else the program that took it gave up.
enum class DesktopRequest : std::uint8_t { reveal, openDefault };
QString desktopFailure(DesktopRequest request, bool nothingThere, const QString &name);

// Where a row's line starts, and where the busy, empty and error lines
// below an expanded folder start.
constexpr int lineIndent(int depth) { return 15 * depth + 2; }
constexpr int blockIndent(int depth) { return 15 * depth + 28; }

} // namespace ExplorerRules

} // namespace ovix
