/*
 * Decides what the terminal view does with requests a running program makes: window titles,
 * clipboard writes, and printed links or paths. linkAction parses the text into a URL or a local
 * path and hands file cases to fileAction. fileAction asks a FileInspector (inspectFile by
 * default) for the canonical path, the kind and the content type, then lets canOpen compare the
 * extension and MIME type with the blocked tables before the openable list. Every MIME lookup goes
 * through one shared freedesktop database, and conformance follows its inheritance tree, so a
 * sub-type of a blocked type is blocked as well. Clipboard text is decoded, stripped of control
 * and format characters, and stored as a fresh QMimeData.
 */
#include "Terminal/TerminalDelegatePolicies.h"

#include "Platform/UserDefaults.h"
#include "Shell/ShellText.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMimeType>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <iterator>

namespace ovix {

namespace {

// Compared against the lowercased scheme in linkAction, so "HTTPS:" matches as well.
constexpr QStringView kAllowedSchemes[] = {u"http", u"https", u"mailto"};

// Launchers, installers, executables, scripts and disk images: whatever the
// desktop would run or mount instead of showing.
constexpr QStringView kBlockedTypes[] = {
    u"application/x-plist",
    u"application/x-executable",
    u"application/x-pie-executable",
    u"application/x-sharedlib",
    u"application/x-desktop",
    u"application/x-shellscript",
    u"application/x-csh",
    u"application/x-perl",
    u"text/x-python",
    u"application/x-ruby",
    u"application/x-php",
    u"application/x-ms-dos-batch",
    u"application/x-msdownload",
    u"application/x-ms-dos-executable",
    u"application/x-msi",
    u"application/vnd.debian.binary-package",
    u"application/x-rpm",
    u"application/x-java-archive",
    u"application/x-java-jnlp-file",
    u"application/vnd.appimage",
    u"application/x-iso9660-appimage",
    u"application/vnd.flatpak",
    u"application/vnd.flatpak.ref",
    u"application/vnd.snap",
    u"application/x-cd-image",
    u"application/x-raw-disk-image",
    u"application/x-apple-diskimage",
    u"application/x-mswinurl",
};

// Compared against the lowercased suffix in isBlockedExtension, so a name such as "run.SH" is
// blocked whatever its content looks like.
constexpr QStringView kBlockedExtensions[] = {
    // Those of the macOS design.
    u"app", u"command", u"terminal", u"tool", u"workflow", u"action", u"pkg", u"mpkg", u"dmg", u"scpt",
    u"scptd", u"jar", u"prefpane", u"webloc", u"inetloc", u"fileloc", u"plist",
    // Their Linux counterparts.
    u"desktop", u"appimage", u"deb", u"rpm", u"run", u"sh", u"bash", u"zsh", u"ksh", u"csh", u"fish",
    u"bin", u"exe", u"msi", u"bat", u"flatpak", u"flatpakref", u"snap", u"iso", u"img",
};

// An exact, case-sensitive search of one of the constant tables. isBlockedExtension lowercases
// before calling; isBlockedType passes the MIME name as given.
template<std::size_t N>
bool listed(const QStringView (&list)[N], QStringView name)
{
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

const QMimeDatabase &mimeDatabase()
{
    // Built on first use and shared by every lookup in this file; the initialization of a
    // function-local static is thread-safe in C++11.
    static const QMimeDatabase database;
    return database;
}

bool conformsTo(const QMimeType &type, QStringView name)
{
    // An invalid type, meaning an unknown name or a failed lookup, conforms to nothing, so it can
    // never count as blocked or openable through this check.
    return type.isValid() && (type.name() == name || type.inherits(name.toString()));
}

bool isImage(const QMimeType &type)
{
    if (type.name().startsWith(u"image/"))
        return true;
    // The ancestors are checked as well, so a vendor type declared as a sub-class of an image/
    // type counts as an image.
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString &a) { return a.startsWith(u"image/"); });
}

// Plain text as a document: the freedesktop database also files markup
// (HTML, XML) under text/plain, which a browser would render instead.
bool isPlainText(const QMimeType &type)
{
    return conformsTo(type, u"text/plain") && !conformsTo(type, u"text/html")
        && !conformsTo(type, u"application/xml");
}

bool isOpenable(const QMimeType &type)
{
    // The whitelist. A valid type outside these families is revealed rather than opened.
    return isPlainText(type) || isImage(type) || conformsTo(type, u"application/pdf")
        || conformsTo(type, u"application/json") || conformsTo(type, u"application/yaml")
        || conformsTo(type, u"application/x-yaml") || conformsTo(type, u"text/x-log");
}

QMimeType typeForExtension(const QString &extension)
{
    // An empty suffix gives an invalid type, which canOpen takes as "no evidence from the name"
    // and not as blocked.
    if (extension.isEmpty())
        return {};
    // Matches on the made-up name alone, so no file is read; for example, "py" gives the Python
    // script type.
    return mimeDatabase().mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
}

bool keepsInClipboard(char32_t c)
{
    // Tab and line feed are control characters but are kept on purpose.
    if (c == U'\t' || c == U'\n')
        return true;
    // The line and paragraph separators are not control or format characters, so the category test
    // below would keep them; they are dropped here instead.
    if (c == 0x2028 || c == 0x2029)
        return false;
    const QChar::Category category = QChar::category(c);
    // Drops every other Cc and Cf character. For example, ESC and carriage return go, so "a\r\nb"
    // is stored as "a\nb".
    return category != QChar::Other_Control && category != QChar::Other_Format;
}

QString firstGraphemes(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // Moves forward one grapheme boundary per count. If the text runs out first, toNextBoundary
    // answers -1 and the whole text is returned.
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    // A count of 0 leaves end at 0 and gives an empty string. An "e" followed by a combining
    // accent counts as one grapheme, so both code units are kept together.
    return text.first(end);
}

QString expandedHome(const QString &text)
{
    // Only "~" alone or a leading "~/" is expanded; "~user/x" is returned unchanged.
    if (text == u"~")
        return QDir::homePath();
    if (text.startsWith(u"~/"))
        return QDir::homePath() + text.mid(1);
    return text;
}

} // namespace

std::optional<FileFacts> inspectFile(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    // Empty when the target of a link is gone.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    const QFileInfo target(canonical);
    FileFacts facts;
    facts.canonicalPath = canonical;
    // The order matters. A folder normally has its execute bit set, so it must be classed as a
    // Folder before the executable test can catch it.
    if (target.isDir())
        facts.kind = FileFacts::Kind::Folder;
    else if (target.isExecutable())
        facts.kind = FileFacts::Kind::Executable;
    else
        facts.contentType = mimeDatabase().mimeTypeForFile(target).name();
    return facts;
}

QString TerminalPolicies::title(const QString &requested, const QString &profileName)
{
    // A request of only spaces also falls back to the profile name, but a non-blank request keeps
    // its own surrounding spaces.
    const QString &chosen = requested.trimmed().isEmpty() ? profileName : requested;
    // The limit counts graphemes, not UTF-16 units, so a title is never cut through the middle of
    // a character.
    return firstGraphemes(chosen, kTitleLimit);
}

bool TerminalPolicies::clipboardWriteAllowed(const UserDefaults &defaults)
{
    const QVariant value = defaults.value(QStringLiteral("allowTerminalClipboardWrite"));
    // Only a stored bool decides. A missing key, or a value of another type such as the string
    // "false", allows the write.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return true;
}

std::optional<QString> TerminalPolicies::cleanedClipboardText(QByteArrayView bytes)
{
    // The limit of 1048576 applies to the raw bytes and is checked before any decoding.
    if (bytes.isEmpty() || bytes.size() > kClipboardByteLimit)
        return std::nullopt;
    // Invalid sequences become U+FFFD here.
    const QString decoded = QString::fromUtf8(bytes);
    QString cleaned;
    cleaned.reserve(decoded.size());
    // Works on code points, so a surrogate pair is judged as one character and never split by the
    // filter.
    for (const char32_t c : decoded.toUcs4()) {
        if (!keepsInClipboard(c))
            continue;
        // A QChar holds a single UTF-16 unit, so a character above U+FFFF, such as U+1F600, is
        // appended again as its two surrogates.
        if (QChar::requiresSurrogates(c)) {
            cleaned.append(QChar(QChar::highSurrogate(c)));
            cleaned.append(QChar(QChar::lowSurrogate(c)));
        } else {
            cleaned.append(QChar(c));
        }
    }
    // Input made only of removed characters gives none, and the clipboard is then left alone.
    if (cleaned.isEmpty())
        return std::nullopt;
    return cleaned;
}

std::optional<qsizetype> TerminalPolicies::writeClipboard(QByteArrayView bytes, QClipboard &clipboard)
{
    const std::optional<QString> text = cleanedClipboardText(bytes);
    if (!text)
        return std::nullopt;
    // A fresh QMimeData replaces every format the clipboard held.
    auto *data = new QMimeData;
    data->setText(*text);
    clipboard.setMimeData(data, QClipboard::Clipboard);
    // The answer is the grapheme count of the cleaned text as shelltext::graphemeCount gives it;
    // copiedNotice shows this number.
    return shelltext::graphemeCount(*text);
}

std::optional<LinkAction> TerminalPolicies::linkAction(const QString &text, const FileInspector &inspector)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    // A colon may start a scheme or belong to a path with a line suffix, such as "main.c:12"; the
    // URL reading is tried first, and the path reading follows when it does not return.
    const qsizetype colon = trimmed.indexOf(u':');
    if (colon >= 0) {
        // The scheme syntax: a letter, then letters, digits, "+", "." or "-". Text such as "a b:c"
        // fails it and is handled as a path.
        static const QRegularExpression schemePattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
        const QString scheme = trimmed.first(colon);
        const QUrl url(trimmed, QUrl::StrictMode);
        // Strict parsing: a malformed URL is not opened and is tried as a path instead.
        if (schemePattern.match(scheme).hasMatch() && url.isValid()) {
            const QString lower = scheme.toLower();
            if (listed(kAllowedSchemes, lower))
                return LinkAction::open(url);
            // Only file URLs without a host or with localhost are followed, using the decoded
            // path. Any other scheme, such as "ftp:", drops through to path handling.
            if (lower == u"file" && (url.host().isEmpty() || url.host() == u"localhost"))
                return fileAction(url.path(QUrl::FullyDecoded), inspector);
        }
    }

    // Paths are taken as printed: a relative one is not resolved against the
    // shell's folder, which the view cannot know for sure.
    const QString path = expandedHome(trimmed);
    // The whole text is tried first, so an existing file that is really named "notes:3" wins over
    // stripping the suffix.
    if (auto action = fileAction(path, inspector))
        return action;
    // Only digits are stripped. For example, "src/main.cpp:42:7" matches ":42:7" and is retried as
    // "src/main.cpp", while "a:b" is left as it is.
    static const QRegularExpression lineSuffix(QStringLiteral(":[0-9]+(?::[0-9]+)?$"));
    const QRegularExpressionMatch match = lineSuffix.match(path);
    if (match.hasMatch())
        return fileAction(path.first(match.capturedStart()), inspector);
    return std::nullopt;
}

std::optional<LinkAction> TerminalPolicies::fileAction(const QString &path, const FileInspector &inspector)
{
    if (path.isEmpty())
        return std::nullopt;
    // The inspector alone decides whether anything is there; none means no action at all.
    const std::optional<FileFacts> facts = inspector(path);
    if (!facts)
        return std::nullopt;
    const QUrl url = QUrl::fromLocalFile(facts->canonicalPath);
    // Anything with an execute bit is never handed to a handler, whatever
    // its name or content says (a script is also plain text).
    if (facts->kind != FileFacts::Kind::File)
        return LinkAction::reveal(url);
    // The suffix is taken after links are resolved, so a link named "x.txt" that points to "y.sh"
    // is judged by "sh".
    const QString extension = QFileInfo(facts->canonicalPath).suffix();
    return canOpen(facts->contentType, extension) ? LinkAction::open(url) : LinkAction::reveal(url);
}

bool TerminalPolicies::isBlockedType(const QString &mimeType)
{
    const QMimeType type = mimeDatabase().mimeTypeForName(mimeType);
    if (!type.isValid()) {
        // An unknown name can only match a table entry letter for letter.
        return listed(kBlockedTypes, mimeType);
    }
    // The freedesktop database files JSON under JavaScript, and that under
    // executables; JSON is data and never runs.
    if (conformsTo(type, u"application/json"))
        return false;
    // True when the type is a table entry or inherits from one, so a type declared as a sub-class
    // of application/x-shellscript is also blocked.
    return std::any_of(std::begin(kBlockedTypes), std::end(kBlockedTypes),
                       [&](QStringView blocked) { return conformsTo(type, blocked); });
}

bool TerminalPolicies::isBlockedExtension(const QString &extension)
{
    return listed(kBlockedExtensions, extension.toLower());
}

bool TerminalPolicies::canOpen(const QString &mimeType, const QString &extension)
{
    // The file's name is checked first, so "x.run" is never opened whatever its content says.
    if (isBlockedExtension(extension))
        return false;
    // The blocked check runs before the openable one: a shell script or a
    // launcher is also a sub-class of plain text.
    const QMimeType fromExtension = typeForExtension(extension.toLower());
    // The type the extension implies is also tested. For example, "tool.py" whose content reads as
    // plain text is still refused here, because "py" maps to the Python script type.
    if (fromExtension.isValid() && isBlockedType(fromExtension.name()))
        return false;
    // An unknown content type never opens.
    if (mimeType.isEmpty())
        return false;
    if (isBlockedType(mimeType))
        return false;
    const QMimeType given = mimeDatabase().mimeTypeForName(mimeType);
    if (!given.isValid())
        return false;
    if (isOpenable(given))
        return true;
    // Generic XML opens only under the "xml" extension; application/xml content under any other
    // name stays revealed.
    return extension.toLower() == u"xml" && conformsTo(given, u"application/xml");
}

QString TerminalPolicies::copiedNotice(qsizetype characters)
{
    return QStringLiteral("Programa copiou %1 caracteres para o clipboard").arg(characters);
}

QString TerminalPolicies::blockedLinkNotice()
{
    return QStringLiteral("Link bloqueado: só http, https, mailto e arquivos existentes abrem");
}

QString TerminalPolicies::revealedNotice()
{
    return QStringLiteral("Tipo de arquivo não aberto automaticamente: mostrado no gerenciador de arquivos");
}

} // namespace ovix
