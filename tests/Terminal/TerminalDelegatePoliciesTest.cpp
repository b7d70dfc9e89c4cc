/*
 * Checks the terminal's policy functions without a running terminal: which printed links and paths
 * open, are revealed in a folder or are ignored, which types and extensions may open, how
 * program-written clipboard text is cleaned and limited, and how window titles fall back and are
 * cut. Each test calls TerminalPolicies directly and compares against a table of expected results.
 * Link results pass through describe, so a failing case prints the kind and URL. File tests build
 * real files in a temporary folder, because the decisions depend on content, permissions and links
 * as well as on names.
 */
#include "Platform/UserDefaults.h"
#include "Terminal/TerminalDelegatePolicies.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include <optional>

using namespace ovix;

namespace {

// Inspector for linkAction that reports no file for any path, so only the scheme rules can produce
// an action; this is why file: and bare text end as none in the scheme table.
std::optional<FileFacts> nothingExists(const QString &)
{
    return std::nullopt;
}

// Flattens an optional action to "none", "open <url>" or "reveal <url>", so failed comparisons
// print readably and no equality operator on LinkAction is needed.
std::string describe(const std::optional<LinkAction> &action)
{
    if (!action)
        return "none";
    // Any kind other than Open prints as reveal.
    const char *kind = action->kind == LinkAction::Kind::Open ? "open " : "reveal ";
    return kind + action->url.toString().toStdString();
}

// ---- Links without any file behind them -------------------------------------

TEST(TerminalPoliciesLinks, SchemesDecideWithoutFiles)
{
    struct Case {
        const char *text;
        std::optional<LinkAction> expected;
    };
    // Only http, https and mailto open, with the scheme matched in any case and surrounding
    // whitespace trimmed: the padded mailto text opens the URL without the spaces and newline.
    // Every other scheme, empty or blank text, and a bare host give none.
    const Case cases[] = {
        {"https://example.com/a?b=1", LinkAction::open(QUrl("https://example.com/a?b=1"))},
        {"http://example.com", LinkAction::open(QUrl("http://example.com"))},
        {"HTTPS://EXAMPLE.COM/x", LinkAction::open(QUrl("HTTPS://EXAMPLE.COM/x"))},
        {"  mailto:ana@example.com\n", LinkAction::open(QUrl("mailto:ana@example.com"))},
        {"MailTo:ana@example.com", LinkAction::open(QUrl("MailTo:ana@example.com"))},
        {"javascript:alert(1)", std::nullopt},
        {"ssh://root@example.com", std::nullopt},
        {"ftp://example.com/file", std::nullopt},
        {"vscode://file/etc/passwd", std::nullopt},
        {"x-custom+app://open?cmd=rm", std::nullopt},
        {"file:///etc/passwd", std::nullopt},     // nothing exists for this inspector
        {"data:text/html,<b>x</b>", std::nullopt},
        {"http://exa mple.com", std::nullopt},    // not an address, not a file
        {"", std::nullopt},
        {" \t\n ", std::nullopt},
        {"example.com", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Both sides go through describe, so the expected actions are compared as text.
        EXPECT_EQ(describe(TerminalPolicies::linkAction(QString::fromUtf8(c.text), nothingExists)),
                  describe(c.expected));
    }
}

// ---- Links and paths to real files -------------------------------------------

class TerminalPoliciesFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Canonical path: if the temporary folder is reached through a symlink, the URLs built
        // from m_root still equal the resolved paths the policy reports, as the link-to-notes case
        // needs.
        m_root = QFileInfo(m_dir.path()).canonicalFilePath();
    }

    QString path(const QString &name) const { return m_root + u'/' + name; }

    // Permissions are set explicitly after writing, so the executable bits are present only when
    // asked for. An ASSERT failing here returns only from this helper, and the calling test then
    // continues.
    void write(const QString &name, const QByteArray &bytes, bool executable = false)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        ASSERT_TRUE(file.setPermissions(permissions));
    }

    // Copies the contents of /bin/true, a real program, under any name and with or without execute
    // bits, so the policy is tested on program content behind harmless-looking names.
    void copyTrue(const QString &name, bool executable)
    {
        QFile source(QStringLiteral("/bin/true"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        write(name, source.readAll(), executable);
    }

    // Expected action that opens the named file in the test folder.
    std::optional<LinkAction> open(const QString &name) const
    {
        return LinkAction::open(QUrl::fromLocalFile(path(name)));
    }
    // Expected action that reveals the named file in the test folder.
    std::optional<LinkAction> reveal(const QString &name) const
    {
        return LinkAction::reveal(QUrl::fromLocalFile(path(name)));
    }

    QTemporaryDir m_dir;
    QString m_root;
};

TEST_F(TerminalPoliciesFiles, KindsOfFilesOpenOrAreRevealed)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    // Saved through QImage so the file holds real PNG data, not just a .png name.
    ASSERT_TRUE(image.save(path("picture.png")));
    write("notes.txt", "hello\n");
    write("main.c", "int main(void) { return 0; }\n");
    write("server.log", "started\n");
    write("data.json", "{\"a\": 1}\n");
    write("config.yaml", "a: 1\n");
    write("manual.pdf", "%PDF-1.4\n%%EOF\n");
    write("layout.xml", "<?xml version=\"1.0\"?><a/>\n");
    write("page.html", "<html><body>x</body></html>\n");
    write("settings.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>\n");
    write("script.sh", "#!/bin/sh\necho hi\n");
    write("runnable.sh", "#!/bin/sh\necho hi\n", true);
    // Script content with no extension and no execute bit, so only the content can mark it.
    write("noext-script", "#!/bin/sh\necho hi\n");
    write("helper.py", "print('x')\n");
    write("launcher.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
    write("tool.AppImage", "not really an image\n");
    write("package.deb", "!<arch>\n");
    write("package.rpm", "x");
    write("archive.jar", "PK\x03\x04");
    write("setup.run", "#!/bin/sh\n");
    write("open-me.command", "echo\n");
    // Mixed-case, double extension: the last extension decides, whatever its case.
    write("readme.TXT.Desktop", "[Desktop Entry]\n");
    copyTrue("true-copy", true);
    copyTrue("true-no-x", false);
    // Program content named .txt and made executable; it is expected to be revealed, not opened.
    copyTrue("looks-harmless.txt", true);
    ASSERT_TRUE(QDir(m_root).mkdir("folder"));
    // The link's expected action opens notes.txt, so the URL names the link's target rather than
    // the link.
    ASSERT_TRUE(QFile::link(path("notes.txt"), path("link-to-notes")));
    // Link to gone.txt, which is never created; a link with no file behind it gives none.
    ASSERT_TRUE(QFile::link(path("gone.txt"), path("dangling")));

    struct Case {
        const char *name;
        std::optional<LinkAction> expected;
    };
    // Text, source, log, JSON, YAML, PDF, PNG and XML open. HTML, plists, scripts with or without
    // execute bits, packages, programs and folders are revealed. Missing files give none.
    const Case cases[] = {
        {"notes.txt", open("notes.txt")},
        {"main.c", open("main.c")},
        {"server.log", open("server.log")},
        {"data.json", open("data.json")},
        {"config.yaml", open("config.yaml")},
        {"manual.pdf", open("manual.pdf")},
        {"picture.png", open("picture.png")},
        {"layout.xml", open("layout.xml")},
        {"link-to-notes", open("notes.txt")},
        {"page.html", reveal("page.html")},
        {"settings.plist", reveal("settings.plist")},
        {"script.sh", reveal("script.sh")},
        {"runnable.sh", reveal("runnable.sh")},
        {"noext-script", reveal("noext-script")},
        {"helper.py", reveal("helper.py")},
        {"launcher.desktop", reveal("launcher.desktop")},
        {"tool.AppImage", reveal("tool.AppImage")},
        {"package.deb", reveal("package.deb")},
        {"package.rpm", reveal("package.rpm")},
        {"archive.jar", reveal("archive.jar")},
        {"setup.run", reveal("setup.run")},
        {"open-me.command", reveal("open-me.command")},
        {"readme.TXT.Desktop", reveal("readme.TXT.Desktop")},
        {"true-copy", reveal("true-copy")},
        {"true-no-x", reveal("true-no-x")},
        {"looks-harmless.txt", reveal("looks-harmless.txt")},
        {"folder", reveal("folder")},
        {"missing.txt", std::nullopt},
        {"dangling", std::nullopt},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        const std::string expected = describe(c.expected);
        // The same decision through every way a program can print it.
        EXPECT_EQ(describe(TerminalPolicies::fileAction(path(name))), expected);
        EXPECT_EQ(describe(TerminalPolicies::linkAction(path(name))), expected);
        EXPECT_EQ(describe(TerminalPolicies::linkAction(QUrl::fromLocalFile(path(name)).toString())), expected);
        EXPECT_EQ(describe(TerminalPolicies::linkAction("file://localhost" + path(name))), expected);
        EXPECT_EQ(describe(TerminalPolicies::linkAction(path(name) + ":12:3")), expected);
        EXPECT_EQ(describe(TerminalPolicies::linkAction(path(name) + ":7")), expected);
    }
}

TEST_F(TerminalPoliciesFiles, AddressFormsAndSuffixes)
{
    // The space forces percent escapes in a file URL.
    write("a b.txt", "x\n");
    // A real name that looks like a path followed by a line suffix.
    write("odd:12", "x\n");
    // A real name that looks like a scheme followed by an address.
    write("ftp:thing", "x\n");

    struct Case {
        QString text;
        std::optional<LinkAction> expected;
    };
    // Only a lone number or a number:number pair counts as a line suffix. A bare colon, a
    // non-number or three parts leave a path that matches no file, so these give none. Blank
    // padding and a trailing newline are trimmed before the suffix is cut.
    const Case cases[] = {
        // Percent escapes of a file address are decoded.
        {"file://" + QString::fromLatin1(QUrl::toPercentEncoding(path("a b.txt"), "/")), open("a b.txt")},
        // Another host is not this computer: the text is taken as a path.
        {"file://example.com" + path("a b.txt"), std::nullopt},
        // A name that itself ends like a line suffix is found before cutting.
        {path("odd:12"), open("odd:12")},
        {path("a b.txt") + ":", std::nullopt},
        {path("a b.txt") + ":x", std::nullopt},
        {path("a b.txt") + ":1:2:3", std::nullopt},
        {"  " + path("a b.txt") + ":40\n", open("a b.txt")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Same text comparison of actions as in the other tables.
        EXPECT_EQ(describe(TerminalPolicies::linkAction(c.text)), describe(c.expected));
    }

    // A relative path is taken as it stands, against the process's folder.
    const QString previous = QDir::currentPath();
    // Relative paths resolve against the current folder, so it is pointed at the test folder and
    // restored afterwards.
    ASSERT_TRUE(QDir::setCurrent(m_root));
    // An existing relative file wins over the scheme-like look of its name, while ftp:other
    // neither exists nor has an allowed scheme.
    EXPECT_EQ(describe(TerminalPolicies::linkAction("ftp:thing")), describe(open("ftp:thing")));
    EXPECT_EQ(describe(TerminalPolicies::linkAction("ftp:other")), "none");
    // A relative name with a space and a line suffix still resolves to the file.
    EXPECT_EQ(describe(TerminalPolicies::linkAction("a b.txt:3")), describe(open("a b.txt")));
    QDir::setCurrent(previous);

    // "~" stands for the home folder.
    const QByteArray home = qgetenv("HOME");
    // HOME is replaced for the tilde cases and put back afterwards. A tilde alone names a folder,
    // so it is revealed.
    qputenv("HOME", m_root.toUtf8());
    EXPECT_EQ(describe(TerminalPolicies::linkAction("~/a b.txt")), describe(open("a b.txt")));
    EXPECT_EQ(describe(TerminalPolicies::linkAction("~")), describe(LinkAction::reveal(QUrl::fromLocalFile(m_root))));
    qputenv("HOME", home);
}

// ---- Types and extensions ------------------------------------------------------

TEST(TerminalPoliciesTypes, BlockedExtensionsWinOverAnOpenableType)
{
    // The mixed-case entries show that blocked extensions match whatever their case, and canOpen
    // refuses them even when the type is plain text.
    const char *blocked[] = {
        "app", "command", "terminal", "tool", "workflow", "action", "pkg", "mpkg", "dmg", "scpt", "scptd", "jar",
        "prefpane", "webloc", "inetloc", "fileloc", "plist", "desktop", "appimage", "deb", "rpm", "run", "sh",
        "bash", "zsh", "bin", "exe", "PLIST", "Desktop", "AppImage", "SH", "Command",
    };
    for (const char *extension : blocked) {
        SCOPED_TRACE(extension);
        EXPECT_TRUE(TerminalPolicies::isBlockedExtension(extension));
        EXPECT_FALSE(TerminalPolicies::canOpen("text/plain", extension));
    }
    // Near misses such as shx and desktopx, and an empty extension, are not blocked, so matching
    // is on the whole extension rather than a prefix.
    for (const char *extension : {"txt", "md", "c", "log", "", "shx", "desktopx"}) {
        SCOPED_TRACE(extension);
        EXPECT_FALSE(TerminalPolicies::isBlockedExtension(extension));
        EXPECT_TRUE(TerminalPolicies::canOpen("text/plain", extension));
    }
}

TEST(TerminalPoliciesTypes, TypeTable)
{
    struct Case {
        const char *type;
        const char *extension;
        bool opens;
    };
    // The type and the extension must both pass. Types that run code are refused before the
    // plain-text rule, XML opens only as .xml, and an empty type never opens. JSON opens even with
    // an empty extension, while .py and .ksh refuse plain text.
    const Case cases[] = {
        {"text/plain", "txt", true},
        {"text/x-csrc", "c", true},
        {"text/x-log", "log", true},
        {"image/png", "png", true},
        {"image/svg+xml", "svg", true},
        {"application/pdf", "pdf", true},
        {"application/json", "json", true},
        {"application/x-yaml", "yml", true},
        {"application/xml", "xml", true},
        {"text/xml", "xml", true},                 // an alias of application/xml
        {"application/xml", "xsd", false},         // XML opens only as .xml
        {"text/html", "html", false},
        {"application/zip", "zip", false},
        {"application/octet-stream", "", false},
        {"", "txt", false},                        // no type: never opened
        // What runs code, even when the name looks harmless (checked before
        // the plain-text rule: these are sub-classes of text/plain).
        {"application/x-shellscript", "txt", false},
        {"text/x-sh", "", false},
        {"application/x-desktop", "", false},
        {"application/x-executable", "", false},
        {"application/x-pie-executable", "", false},
        {"application/x-sharedlib", "", false},
        {"application/vnd.debian.binary-package", "", false},
        {"application/x-rpm", "", false},
        {"application/x-java-archive", "", false},
        {"application/vnd.appimage", "", false},
        {"application/x-iso9660-appimage", "", false},
        {"text/x-python3", "", false},
        {"application/x-perl", "", false},
        {"application/x-cd-image", "", false},
        {"application/javascript", "js", false},
        {"application/json", "", true},
        // The extension's own type also counts.
        {"text/plain", "py", false},
        {"text/plain", "ksh", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " ." + c.extension);
        EXPECT_EQ(TerminalPolicies::canOpen(c.type, c.extension), c.opens);
    }
}

// ---- Clipboard -----------------------------------------------------------------

TEST(TerminalPoliciesClipboard, CleaningTable)
{
    struct Case {
        QByteArray bytes;
        std::optional<QString> text;
        qsizetype characters;
    };
    // Each case gives the input bytes, the cleaned text or nullopt when nothing remains, and the
    // character count reported. The first case keeps tab and newline and drops ESC and CR, leaving
    // 4. Counts are per visible character: e plus a combining accent and é make 2, and two
    // regional indicators forming one flag make 1.
    const Case cases[] = {
        {"\t\n\x1b\rab", QString("\t\nab"), 4},
        {"plain", QString("plain"), 5},
        {"", std::nullopt, 0},
        {"\x1b\r\x07\x7f", std::nullopt, 0},
        {"a\xff" "b", QStringLiteral("a\uFFFDb"), 3},                           // invalid UTF-8
        {"a\u2028b\u2029c", QString("abc"), 3},                          // line/paragraph separators
        {"\xef\xbb\xbfx\u200by", QString("xy"), 2},                      // BOM, zero-width space (Cf)
        {"a\xc2\x85\xc2\x9b" "b", QString("ab"), 2},                     // C1 controls
        {"e\u0301\u00e9", QStringLiteral("e\u0301\u00e9"), 2},                 // combining mark stays
        {"\U0001F469\u200d\U0001F4BB", QStringLiteral("\U0001F469\U0001F4BB"), 2}, // joiner is a format char
        {"\U0001F1E7\U0001F1F7", QStringLiteral("\U0001F1E7\U0001F1F7"), 1},   // one flag
    };
    QClipboard *clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        // Before each case the clipboard holds HTML and text and takes ownership of this data. A
        // rejected write must leave it untouched, HTML included, while an accepted write replaces
        // it with plain text only.
        auto *previous = new QMimeData;
        previous->setHtml("<b>before</b>");
        previous->setText("before");
        clipboard->setMimeData(previous);

        EXPECT_EQ(TerminalPolicies::cleanedClipboardText(c.bytes), c.text);
        const std::optional<qsizetype> written = TerminalPolicies::writeClipboard(c.bytes, *clipboard);
        if (c.text) {
            EXPECT_EQ(written, c.characters);
            EXPECT_EQ(clipboard->text(), *c.text);
            EXPECT_FALSE(clipboard->mimeData()->hasHtml());
            // The notice shows the count that writeClipboard returned.
            EXPECT_EQ(TerminalPolicies::copiedNotice(*written),
                      QString("Programa copiou %1 caracteres para o clipboard").arg(c.characters));
        } else {
            EXPECT_EQ(written, std::nullopt);
            EXPECT_EQ(clipboard->text(), "before");
            EXPECT_TRUE(clipboard->mimeData()->hasHtml());
        }
    }
}

TEST(TerminalPoliciesClipboard, ByteLimit)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText("before");
    // One byte over the limit is refused and the earlier text stays.
    const QByteArray tooLong(TerminalPolicies::kClipboardByteLimit + 1, 'a');
    EXPECT_EQ(TerminalPolicies::writeClipboard(tooLong, *clipboard), std::nullopt);
    EXPECT_EQ(clipboard->text(), "before");

    // The limit counts bytes: 1 MiB of two-byte letters is half as many characters.
    const QByteArray atLimit = QString(TerminalPolicies::kClipboardByteLimit / 2, QChar(0xE9)).toUtf8();
    ASSERT_EQ(atLimit.size(), TerminalPolicies::kClipboardByteLimit);
    EXPECT_EQ(TerminalPolicies::writeClipboard(atLimit, *clipboard), TerminalPolicies::kClipboardByteLimit / 2);
    EXPECT_EQ(clipboard->text().size(), TerminalPolicies::kClipboardByteLimit / 2);

    const QByteArray exactly(TerminalPolicies::kClipboardByteLimit, 'a');
    // ASCII of exactly the limit is accepted, so the limit includes its own value.
    EXPECT_EQ(TerminalPolicies::writeClipboard(exactly, *clipboard), TerminalPolicies::kClipboardByteLimit);
}

TEST(TerminalPoliciesClipboard, WritePreferenceFromTheFile)
{
    struct Case {
        const char *json;
        bool allowed;
    };
    // Only the JSON boolean false disables writes. A false string, 0, null, other keys and an
    // empty object all allow them.
    const Case cases[] = {
        {"{}", true},
        {"{\"allowTerminalClipboardWrite\": true}", true},
        {"{\"allowTerminalClipboardWrite\": false}", false},
        {"{\"allowTerminalClipboardWrite\": \"false\"}", true},
        {"{\"allowTerminalClipboardWrite\": 0}", true},
        {"{\"allowTerminalClipboardWrite\": null}", true},
        {"{\"other\": false}", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        // A fresh folder and preferences file for each case, so no value carries over between
        // cases.
        QTemporaryDir dir;
        const QString file = dir.path() + "/preferences.json";
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.json);
        out.close();
        const UserDefaults defaults(file);
        EXPECT_EQ(TerminalPolicies::clipboardWriteAllowed(defaults), c.allowed);
    }
}

// ---- Titles --------------------------------------------------------------------

TEST(TerminalPoliciesTitle, BlankAndLongTitles)
{
    // 250 pairs of e and a combining accent make 500 UTF-16 units. The expected first 400 units
    // are 200 visible characters, so the cut never splits a pair.
    const QString combining = QStringLiteral("e\u0301").repeated(250);
    // 250 emoji are 500 UTF-16 units as surrogate pairs. Cutting at 400 keeps 200 whole emoji.
    const QString emoji = QStringLiteral("\U0001F600").repeated(250);
    // 5 spaces plus 295 x. The cut keeps the first 200 characters, spaces included, because titles
    // are not trimmed.
    const QString padded = QString(5, u' ') + QString(295, u'x');
    struct Case {
        QString requested;
        QString profile;
        QString expected;
    };
    // Empty or whitespace-only requests fall back to the profile name. Any other request is kept
    // exactly as sent, surrounding whitespace included. The result, fallback included, is cut to
    // 200 visible characters: a 260-character profile name becomes 200.
    const Case cases[] = {
        {"vim notes.txt", "Padrão", "vim notes.txt"},
        {"   ", "Padrão", "Padrão"},
        {" \t\n\r ", "Padrão", "Padrão"},
        {"", "Padrão", "Padrão"},
        {"  kept as sent \n", "Padrão", "  kept as sent \n"},
        {padded, "Padrão", padded.first(200)},
        {QString(u'\u00e9').repeated(250), "p", QString(u'\u00e9').repeated(200)},
        {combining, "p", combining.first(400)},
        {emoji, "p", emoji.first(400)},
        {" ", QString(260, u'n'), QString(200, u'n')},
        {QString(200, u'z'), "p", QString(200, u'z')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested.left(20).toStdString());
        EXPECT_EQ(TerminalPolicies::title(c.requested, c.profile), c.expected);
    }
}

} // namespace
