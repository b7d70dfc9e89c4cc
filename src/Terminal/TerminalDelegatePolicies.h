#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QClipboard;

namespace ovix {

class UserDefaults;

// What to do with a link or a file a program printed: hand it to the
// system's default handler, or only show it in the file manager.
struct LinkAction {
    enum class Kind { Open, Reveal };
    Kind kind = Kind::Reveal;
    QUrl url;

    static LinkAction open(const QUrl &url) { return {Kind::Open, url}; }
    static LinkAction reveal(const QUrl &url) { return {Kind::Reveal, url}; }
    friend bool operator==(const LinkAction &, const LinkAction &) = default;
};

// What the policies need to know about an existing file, after symbolic
// links are resolved.
struct FileFacts {
    enum class Kind { Folder, Executable, File };
    QString canonicalPath;
    Kind kind = Kind::File;
    // MIME type read from the file (name and content); empty when unknown.
    QString contentType;
};

// Looks a path up; none when nothing exists there. The seam tests and the
// session share: the session passes `inspectFile`.
using FileInspector = std::function<std::optional<FileFacts>(const QString &path)>;
std::optional<FileFacts> inspectFile(const QString &path);

// The terminal session's answers to what a running program asks of the view
// that need no session state: titles, clipboard writes, links and files.
struct TerminalPolicies {
    static constexpr qsizetype kTitleLimit = 200;               // characters
    static constexpr qsizetype kClipboardByteLimit = 1048576;   // bytes

    // The title to show: the profile's name for a blank request, otherwise
    // the request as sent; either cut to its first 200 characters.
    static QString title(const QString &requested, const QString &profileName);

    // "allowTerminalClipboardWrite": anything but a stored false allows.
    static bool clipboardWriteAllowed(const UserDefaults &defaults);

    // The text a program's clipboard write stores: decoded, without control
    // and format characters (tab and line feed stay). None when the bytes
    // are empty, over the limit, or nothing is left.
    static std::optional<QString> cleanedClipboardText(QByteArrayView bytes);

    // Replaces the clipboard's contents with the cleaned text; answers the
    // number of characters written, or none when the clipboard was left alone.
    static std::optional<qsizetype> writeClipboard(QByteArrayView bytes, QClipboard &clipboard);

    // http, https and mailto addresses open; local file addresses and paths
    // (with "~" and a ":line[:column]" suffix understood) go to fileAction.
    static std::optional<LinkAction> linkAction(const QString &text,
                                                const FileInspector &inspector = inspectFile);

    // Folders, executables and files that could run code or are not plain
    // documents are only revealed; the rest opens.
    static std::optional<LinkAction> fileAction(const QString &path,
                                                const FileInspector &inspector = inspectFile);

    // Whether a file of this MIME type (empty: unknown) and extension may be
    // opened by its default handler.
    static bool canOpen(const QString &mimeType, const QString &extension);

    // Whether a MIME type is one that runs code, installs or is a launcher.
    static bool isBlockedType(const QString &mimeType);
    static bool isBlockedExtension(const QString &extension);

    // Notices shown over the terminal.
    static QString copiedNotice(qsizetype characters);
    static QString blockedLinkNotice();
    static QString revealedNotice();
};

} // namespace ovix
