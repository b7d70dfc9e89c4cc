/*
 * Turns the explorer's state into view decisions without touching any widget: which content the
 * panel shows, the cd button's state and help, the empty folder's text, and a row's kind, symbol,
 * click action, help, context menu and desktop failure message. Every function is pure. `rowKind`
 * is the common starting point, and `isFolderLike` carries its answer into the symbol colour, the
 * click action, the help text and the menu.
 */
#include "UI/Explorer/ExplorerRules.h"

#include "Explorer/ExplorerNames.h"
#include "Explorer/ExplorerNavigation.h"

namespace ovix::ExplorerRules {

// The order of checks decides the result. A gated root outranks everything, then a loader still on
// another folder, then an error, then existing rows. For example, with the path equal to root, no
// entries and `loaded` true, it returns `empty` while `loading` is false and `loading` while it is
// true.
ContentState contentState(const QString &root, const std::optional<QString> &protectedFolder,
                          const LoaderView &loader)
{
    if (protectedFolder)
        return ContentState::notice;
    // Until the loader has taken the root, what it holds is another folder's.
    if (!loader.path || *loader.path != root)
        return ContentState::loading;
    if (loader.error)
        return ContentState::error;
    // A folder read again keeps its rows until the new listing comes.
    if (loader.hasEntries)
        return ContentState::tree;
    if (loader.loaded && !loader.loading)
        return ContentState::empty;
    return ContentState::loading;
}

// Only a local shell counts, so a remote shell is never away, whatever its folder.
bool awayFromShell(bool localContext, const QString &workingDirectory, const QString &root)
{
    return localContext && !ExplorerNavigation::sameFolder(workingDirectory, root);
}

// The prompt is checked first, so a terminal that is busy keeps the button off even when it sits
// in another folder.
ButtonState changeDirectoryButton(bool atPrompt, bool awayFromShell)
{
    if (!atPrompt)
        return {false, QStringLiteral("Disponível quando o terminal estiver no prompt")};
    if (awayFromShell)
        return {true, QStringLiteral("Ir para esta pasta no terminal (cd)")};
    return {false, QStringLiteral("O terminal já está nesta pasta")};
}

QString emptyDescription(bool showHidden)
{
    return showHidden ? QStringLiteral("Esta pasta não tem arquivos.") : QStringLiteral("Arquivos ocultos não são exibidos.");
}

// A real directory wins over any link flag. A link to a directory counts as folder-like, and any
// other link does not.
RowKind rowKind(const ExplorerEntry &entry)
{
    if (entry.isDirectory)
        return RowKind::folder;
    if (entry.linksToDirectory)
        return RowKind::folderLink;
    if (entry.isSymbolicLink)
        return RowKind::otherLink;
    return RowKind::file;
}

// Both link kinds share one symbol. `file` breaks out of the switch to the document symbol, which
// is also what any unlisted value gets.
QString symbolName(RowKind kind)
{
    switch (kind) {
    case RowKind::folder:
        return QStringLiteral("folder");
    case RowKind::folderLink:
    case RowKind::otherLink:
        return QStringLiteral("link");
    case RowKind::file:
        break;
    }
    return QStringLiteral("doc.text");
}

bool accentSymbol(RowKind kind)
{
    return isFolderLike(kind);
}

bool isFolderLike(RowKind kind)
{
    return kind == RowKind::folder || kind == RowKind::folderLink;
}

RowClick clickAction(RowKind kind)
{
    return isFolderLike(kind) ? RowClick::navigate : RowClick::preview;
}

// A lossy name takes precedence, so such a folder gets no "Abrir" prefix.
QString itemHelp(const ExplorerEntry &entry)
{
    const QString path = ExplorerNames::shown(entry.path());
    if (entry.hasLossyName)
        return path + u'\n' + lossyNameNote();
    return isFolderLike(rowKind(entry)) ? QStringLiteral("Abrir ") + path : path;
}

QString lossyNameNote()
{
    return QStringLiteral("O nome deste item não é UTF-8 válido; use o terminal para abri-lo.");
}

// For example, a folder with `canChangeDirectory` false and only `canReveal` gives five items,
// with cd disabled. A file with neither handler gives three: preview, insert and copy.
QList<MenuItem> rowMenu(RowKind kind, bool canChangeDirectory, DesktopHandlers desktop)
{
    QList<MenuItem> items;
    if (isFolderLike(kind)) {
        items.append({MenuAction::openHere, QStringLiteral("Abrir no explorador")});
        items.append({MenuAction::changeDirectory, QStringLiteral("Ir para esta pasta no terminal (cd)"), canChangeDirectory});
    } else {
        items.append({MenuAction::preview, QStringLiteral("Prévia somente leitura")});
    }
    items.append({MenuAction::insertPath, QStringLiteral("Inserir caminho no editor")});
    items.append({MenuAction::copyPath, QStringLiteral("Copiar caminho")});
    if (desktop.canReveal)
        items.append({MenuAction::reveal, QStringLiteral("Mostrar no gerenciador de arquivos")});
    if (desktop.canOpen)
        items.append({MenuAction::openDefault, QStringLiteral("Abrir no app padrão")});
    return items;
}

// `nothingThere` picks the "no program in this session" wording; otherwise the program that was
// reached reported a failure.
QString desktopFailure(DesktopRequest request, bool nothingThere, const QString &name)
{
    const QString quoted = QStringLiteral("“") + name + QStringLiteral("”");
    if (request == DesktopRequest::reveal) {
        return QStringLiteral("Não foi possível mostrar ") + quoted
               + (nothingThere ? QStringLiteral(": nenhum gerenciador de arquivos nesta sessão.")
                               : QStringLiteral(": o gerenciador de arquivos informou uma falha."));
    }
    return QStringLiteral("Não foi possível abrir ") + quoted
           + (nothingThere ? QStringLiteral(": nenhum app padrão nesta sessão (xdg-open não encontrado).")
                           : QStringLiteral(": nenhum app padrão aceitou o arquivo."));
}

} // namespace ovix::ExplorerRules
