/*
 * Turns a launch's arguments into a LaunchRequest or a LaunchArgumentError. parseLaunchArguments
 * reads the arguments once, sorting each into options and named paths. It settles help or version
 * first, then picks the instance action. Last, it resolves the named paths against the working
 * directory and filters them through existingFolders with the FolderTest it was given.
 * existingFolders also works on its own, for paths that arrive from elsewhere, and launchUsageText
 * is the help printed after a BadArguments message.
 */
#include "app/LaunchRequest.h"

#include <QDir>
#include <QFileInfo>

namespace ovix::app {

namespace {

// Every usage error gets the "ovix: " prefix and the BadArguments kind, so the caller prints the
// usage text after it.
LaunchArgumentError badLaunchArguments(const QString &message)
{
    return {LaunchArgumentError::Kind::BadArguments, QStringLiteral("ovix: ") + message};
}

} // namespace

bool isExistingFolder(const QString &absolutePath)
{
    return QFileInfo(absolutePath).isDir();
}

QString noFolderMessage()
{
    return QStringLiteral("Nenhuma pasta selecionada.");
}

Expected<LaunchRequest, LaunchArgumentError> parseLaunchArguments(const QStringList &arguments,
                                                          const QString &workingDirectory,
                                                          const FolderTest &isFolder)
{
    LaunchRequest launch;
    std::optional<InstanceAction> action;
    QString actionOption;
    QStringList named;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        // After "--", or when an argument does not start with "-", it is a path. A lone "-"
        // therefore reaches the option checks and fails as an unknown option.
        if (optionsEnded || !argument.startsWith(u'-')) {
            named.append(argument);
            continue;
        }
        if (argument == u"--") {
            optionsEnded = true;
            continue;
        }
        if (argument == u"--help" || argument == u"-h") {
            // Help and version do not stop the scan: an unknown option anywhere still fails, and
            // the later of --help and --version decides the mode.
            launch.mode = LaunchMode::ShowHelp;
            continue;
        }
        if (argument == u"--version") {
            launch.mode = LaunchMode::ShowVersion;
            continue;
        }
        std::optional<InstanceAction> chosen;
        if (argument == u"--new-window")
            chosen = InstanceAction::NewWindow;
        else if (argument == u"--new-tab")
            chosen = InstanceAction::NewTab;
        else if (argument == u"--quit")
            chosen = InstanceAction::Quit;
        if (!chosen)
            return Unexpected(badLaunchArguments(QStringLiteral("opção desconhecida: %1").arg(argument)));
        // The same action option given twice is accepted. Two different ones fail, and the message
        // names the one accepted first and the one that conflicts.
        if (action && *action != *chosen)
            return Unexpected(badLaunchArguments(
                QStringLiteral("%1 e %2 não podem ser usadas juntas").arg(actionOption, argument)));
        action = chosen;
        actionOption = argument;
    }
    // Help and version answer at once, whatever else was given.
    if (launch.mode != LaunchMode::Request)
        return launch;

    // This check comes after the help and version return, so "--quit --help" still prints help.
    if (action == InstanceAction::Quit && !named.isEmpty())
        return Unexpected(badLaunchArguments(QStringLiteral("--quit não recebe pastas")));
    // Examples: no arguments gives Reopen; "docs" alone gives NewTab; "--new-window" with no paths
    // gives NewWindow with an empty folder list.
    launch.request.action = action.value_or(named.isEmpty() ? InstanceAction::Reopen : InstanceAction::NewTab);
    if (named.isEmpty())
        return launch;

    const QDir base(workingDirectory);
    QStringList absolute;
    for (const QString &path : named) {
        // An empty argument would otherwise name the working folder itself.
        if (!path.isEmpty())
            absolute.append(QDir::cleanPath(base.absoluteFilePath(path)));
    }
    launch.request.folders = existingFolders(absolute, isFolder);
    // Reached only when paths were named. That includes a launch whose named paths were all empty
    // strings, since those never reach absolute.
    if (launch.request.folders.isEmpty())
        return Unexpected(LaunchArgumentError{LaunchArgumentError::Kind::NoFolder, noFolderMessage()});
    return launch;
}

QStringList existingFolders(const QStringList &paths, const FolderTest &isFolder)
{
    QStringList folders;
    for (const QString &path : paths) {
        // Relative paths are dropped before isFolder runs, so the test only ever sees absolute
        // paths.
        if (QDir::isAbsolutePath(path) && isFolder(path))
            folders.append(path);
    }
    return folders;
}

QString launchUsageText()
{
    return QStringLiteral(
        "Uso: ovix [--new-window | --new-tab | --quit] [PASTA…]\n"
        "\n"
        "Sem argumentos, traz o OVIX para a frente e abre uma janela quando não há nenhuma.\n"
        "Com pastas, abre cada uma como uma nova aba da janela da frente.\n"
        "\n"
        "  --new-tab      abre as pastas como abas da janela da frente, ou uma nova aba\n"
        "  --new-window   abre uma janela para cada pasta, ou uma nova janela\n"
        "  --quit         encerra o OVIX que está aberto\n"
        "  --help, -h     mostra esta ajuda\n"
        "  --version      mostra a versão\n");
}

} // namespace ovix::app
