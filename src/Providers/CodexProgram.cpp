/*
 * Decides which Codex program to run and builds its command line and environment. locate checks
 * only fixed absolute places or the single preferred path. arguments turns a fixed table of
 * configuration overrides into "-c" pairs before the app-server command. environment keeps a short
 * list of inherited variables and builds PATH and CODEX_HOME. The functions keep no state and can
 * be called in any order.
 */
#include "Providers/CodexProgram.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace ovix::CodexProgram {

namespace {

const QString kFixedPath = QStringLiteral("/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");

bool isExecutableFile(const QString &path)
{
    // A relative path is refused before stat, so the result never depends on the current working
    // directory.
    if (!QFileInfo(path).isAbsolute())
        return false;
    const QByteArray native = path.toLocal8Bit();
    struct stat info;
    // stat follows symbolic links, so a link to an executable regular file counts. A directory
    // with its execute bit set fails the S_ISREG test.
    return ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(native.constData(), X_OK) == 0;
}

bool isSet(const std::optional<QString> &preferred)
{
    // An empty preference counts as unset, so the default locations are searched.
    return preferred && !preferred->isEmpty();
}

enum class Kind { Text, Flag, Number };
struct Override {
    const char *key;
    Kind kind;
    const char *value;
};

// Nothing here depends on the user, the profile or the machine.
constexpr Override kOverrides[] = {
    {"cli_auth_credentials_store", Kind::Text, "keyring"},
    {"approval_policy", Kind::Text, "on-request"},
    {"sandbox_mode", Kind::Text, "read-only"},
    {"features.shell_tool", Kind::Flag, "false"},
    {"features.shell_snapshot", Kind::Flag, "false"},
    {"features.apps", Kind::Flag, "false"},
    {"features.hooks", Kind::Flag, "false"},
    {"features.multi_agent", Kind::Flag, "false"},
    {"features.remote_plugin", Kind::Flag, "false"},
    {"features.goals", Kind::Flag, "false"},
    {"features.skill_mcp_dependency_install", Kind::Flag, "false"},
    {"features.skip_host_skill_discovery", Kind::Flag, "true"},
    {"features.plugins", Kind::Flag, "false"},
    {"features.browser_use", Kind::Flag, "false"},
    {"features.computer_use", Kind::Flag, "false"},
    {"features.js_repl", Kind::Flag, "false"},
    {"features.image_generation", Kind::Flag, "false"},
    {"features.memories", Kind::Flag, "false"},
    {"features.request_permissions", Kind::Flag, "false"},
    {"features.code_mode", Kind::Flag, "false"},
    {"features.view_image", Kind::Flag, "false"},
    {"web_search", Kind::Text, "disabled"},
    {"project_doc_max_bytes", Kind::Number, "0"},
    {"history.persistence", Kind::Text, "none"},
    {"analytics.enabled", Kind::Flag, "false"},
    {"forced_login_method", Kind::Text, "chatgpt"},
};

// The user's own variables that reach the child. The session bus and the
// runtime folder stay because the credentials live in the system keyring,
// which is reached over that bus.
constexpr const char *kKept[] = {
    "HOME", "USER", "LOGNAME", "TMPDIR", "LANG", "LC_ALL", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
};

} // namespace

QStringList defaultLocations(const QString &userHome)
{
    return {QStringLiteral("/usr/local/bin/codex"), QStringLiteral("/usr/bin/codex"),
            userHome + QStringLiteral("/.local/bin/codex")};
}

QString setupText(const std::optional<QString> &preferred)
{
    const QString places = isSet(preferred)
                               ? *preferred
                               : QStringLiteral("/usr/local/bin/codex, /usr/bin/codex ou ~/.local/bin/codex");
    return QStringLiteral("Instale o Codex CLI oficial para entrar com ChatGPT. O OVIX procura %1.").arg(places);
}

Expected<QString, AssistantFailure> locate(const std::optional<QString> &preferred, const QString &userHome)
{
    // A set preference is the only candidate. If it is not executable, the result is a failure
    // that names that path, with no fallback to the defaults.
    const QStringList candidates = isSet(preferred) ? QStringList{*preferred} : defaultLocations(userHome);
    for (const QString &candidate : candidates) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    return Unexpected(AssistantFailure::setup(setupText(preferred)));
}

QStringList arguments()
{
    QStringList list;
    for (const Override &entry : kOverrides) {
        const QString value = QString::fromLatin1(entry.value);
        list << QStringLiteral("-c")
             << QStringLiteral("%1=%2").arg(QString::fromLatin1(entry.key),
                                            entry.kind == Kind::Text ? u'"' + value + u'"' : value);
    }
    // The 26 table entries give 52 arguments, and these four follow them.
    list << QStringLiteral("app-server") << QStringLiteral("--listen") << QStringLiteral("stdio://")
         << QStringLiteral("--strict-config");
    return list;
}

QStringList environment(const QString &home, const QString &program, const QMap<QString, QString> &inherited)
{
    QStringList entries;
    for (const char *name : kKept) {
        const QString key = QString::fromLatin1(name);
        const auto found = inherited.constFind(key);
        // A kept variable that is missing from inherited is left out, while a variable with an
        // empty value is passed on as "NAME=". The output order follows kKept, not the map.
        if (found != inherited.constEnd())
            entries << key + u'=' + found.value();
    }
    const QString folder = QFileInfo(program).absolutePath();
    QString path = kFixedPath;
    // The folder must equal an entry exactly. For example, /opt/codex/bin/codex gives
    // PATH=/opt/codex/bin:/usr/local/bin:…, while /usr/bin/codex leaves the fixed PATH unchanged.
    if (!kFixedPath.split(u':').contains(folder))
        path = folder + u':' + path;
    entries << QStringLiteral("PATH=") + path;
    // home is passed as given, without any check that it exists.
    entries << QStringLiteral("CODEX_HOME=") + home;
    return entries;
}

} // namespace ovix::CodexProgram
