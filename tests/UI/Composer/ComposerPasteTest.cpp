/*
 * Checks how the editor turns clipboard contents into draft text, image attachments, terminal
 * image pastes or error reports. Each case builds a QMimeData through mimeWith and pastes it into
 * a fresh session whose draft is "$ ". It then compares the draft with the images, errors and
 * calls the ComposerRecorder collected. pngOfSize builds real PNGs of an exact byte count, using
 * crc32 for the padding chunk, to probe the per-attachment size limit at its edge. Further tests
 * cover an unchanged attachment at the limit, a read-only editor,
 * PasteboardContent::carriesOnlyImage, and Ctrl+Shift+C and Ctrl+Shift+V with the terminal's
 * selection.
 */
#include "UI/Composer/ComposerTextView.h"

#include "ComposerTestSupport.h"
#include "Workspace/ComposerSession.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

using namespace ovix;
using namespace ovix::test;

namespace {

// The CRC-32 every PNG chunk carries, computed a byte at a time with a 256-entry table built once
// on the first call. The register starts all ones and is inverted at the end, as the PNG format
// requires.
std::uint32_t crc32(const QByteArray &bytes)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ std::uint8_t(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Encodes the image in the named format into memory. The result is empty when Qt has no writer for
// that format, which the TIFF assertion relies on.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A small solid-colour picture; every attached image must decode back to its 8×6 size.
QImage picture()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    return image;
}

// A valid PNG of exactly `size` bytes: a private ancillary chunk, which
// decoders skip, pads it before its end.
QByteArray pngOfSize(qsizetype size)
{
    QByteArray png = encoded(picture(), "PNG");
    // The new chunk adds a 4-byte length, a 4-byte type, the padding and a 4-byte CRC, padding +
    // 12 bytes in all. An N-byte PNG therefore grows to exactly size, which needs size of at least
    // N + 12.
    const qsizetype padding = size - png.size() - 12;
    // IEND is the final chunk and, having no data, exactly 12 bytes. It is taken off so the
    // padding chunk goes before it, then put back last.
    const QByteArray end = png.right(12); // IEND
    png.chop(12);
    QByteArray chunk = QByteArrayLiteral("prVt") + QByteArray(padding, 'x');
    char word[4];
    qToBigEndian<std::uint32_t>(std::uint32_t(padding), word);
    png += QByteArray(word, 4) + chunk;
    // The CRC covers the chunk type and data but not the length, which is why chunk holds "prVt"
    // followed by the padding.
    qToBigEndian<std::uint32_t>(crc32(chunk), word);
    png += QByteArray(word, 4) + end;
    return png;
}

// Lets each table row describe its clipboard as a lambda, and gives the caller sole ownership of a
// new QMimeData so nothing carries over between cases.
std::unique_ptr<QMimeData> mimeWith(const std::function<void(QMimeData &)> &fill)
{
    auto mime = std::make_unique<QMimeData>();
    fill(*mime);
    return mime;
}

TEST(ComposerPaste, PasteOrderTable)
{
    // 5'242'880 bytes is 5 × 1024 × 1024, the 5 MB named in the over-limit error. The assertions
    // check the padded PNG before any case relies on it.
    const QByteArray exactLimit = pngOfSize(5'242'880);
    ASSERT_EQ(exactLimit.size(), 5'242'880);
    ASSERT_FALSE(QImage::fromData(exactLimit).isNull()) << "the padded PNG still decodes";
    const QByteArray tooLarge = pngOfSize(6'000'000);
    const QByteArray tiff = encoded(picture(), "TIFF");
    ASSERT_FALSE(tiff.isEmpty()) << "the TIFF image plugin is installed";

    struct Case {
        const char *name;
        std::function<void(QMimeData &)> fill;
        unsigned present;
        QString textAfter; // the draft starts as "$ "
        int attached;
        QString error;
        QStringList calls = {};
    };
    // Expected when there is no usable text, path or image. The undecodable TIFF, unknown data and
    // empty rows share it, while an undecodable PNG has its own message.
    const QString unusable = QStringLiteral(
        "A área de transferência não contém texto, caminho de arquivo ou imagem compatível.");
    const Case cases[] = {
        {"twoFilesQuotedForTheShell",
         [](QMimeData &m) {
             // Each local path is single-quoted for the shell and joined by a space. A quote
             // inside a path becomes '\'', so it's.txt reads 'it'\''s.txt'.
             m.setUrls({QUrl::fromLocalFile("/tmp/meu arquivo.txt"), QUrl::fromLocalFile("/tmp/it's.txt")});
         },
         kAllOptional, "$ '/tmp/meu arquivo.txt' '/tmp/it'\\''s.txt'", 0, {}},
        {"filesBeforeText",
         [](QMimeData &m) {
             // Files take precedence over text: the text form of the same URL is ignored.
             m.setUrls({QUrl::fromLocalFile("/tmp/a")});
             m.setText("file:///tmp/a");
         },
         kAllOptional, "$ '/tmp/a'", 0, {}},
        {"webAddressesAreNoFiles",
         [](QMimeData &m) {
             // A non-file URL is not treated as a path, so the text is pasted as it stands,
             // without quotes.
             m.setUrls({QUrl("https://example.org/")});
             m.setText("https://example.org/");
         },
         kAllOptional, "$ https://example.org/", 0, {}},
        {"text", [](QMimeData &m) { m.setText("echo oi"); }, kAllOptional, "$ echo oi", 0, {}},
        {"imageGoesToTheRunningProgram", [&](QMimeData &m) { m.setData("image/png", exactLimit); }, kAllOptional, "$ ", 0,
         {}, {"pasteImageToTerminal"}},
        {"pngOfExactlyTheLimit", [&](QMimeData &m) { m.setData("image/png", exactLimit); }, 0, "$ ", 1, {}},
        {"pngOverTheLimit", [&](QMimeData &m) { m.setData("image/png", tooLarge); }, 0, "$ ", 0,
         "A imagem ultrapassa o limite de 5 MB por anexo."},
        {"tiffBecomesPng", [&](QMimeData &m) { m.setData("image/tiff", tiff); }, 0, "$ ", 1, {}},
        {"undecodablePng", [](QMimeData &m) { m.setData("image/png", "not a png"); }, 0, "$ ", 0,
         "Não foi possível abrir a imagem colada."},
        {"undecodableTiff", [](QMimeData &m) { m.setData("image/tiff", "not a tiff"); }, 0, "$ ", 0, unusable},
        {"nothingUsable", [](QMimeData &m) { m.setData("application/octet-stream", "x"); }, kAllOptional, "$ ", 0,
         unusable},
        {"empty", [](QMimeData &) {}, kAllOptional, "$ ", 0, unusable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ComposerSession document(ComposerLabels::terminal);
        ComposerTextView &editor = ComposerTextView::of(document);
        // The caret is at the end of "$ ", so pasted text is appended after the prompt.
        document.replace("$ ");
        editor.moveCaretToEnd();
        ComposerRecorder recorder;
        recorder.install(editor, c.present);
        const std::unique_ptr<QMimeData> mime = mimeWith(c.fill);
        editor.paste(mime.get());
        EXPECT_EQ(document.text(), c.textAfter);
        EXPECT_EQ(int(recorder.images.size()), c.attached);
        // An empty expected error means no report at all, not one empty report.
        EXPECT_EQ(recorder.errors, c.error.isEmpty() ? QStringList() : QStringList{c.error});
        EXPECT_EQ(recorder.calls, c.calls);
        // Whatever format was pasted, every attachment is expected to be a PNG with an id and the
        // fixed name, decoding to the 8×6 picture; this is how the TIFF row shows conversion.
        for (const ImageAttachment &image : recorder.images) {
            EXPECT_FALSE(image.id.isNull());
            EXPECT_EQ(image.mimeType, "image/png");
            EXPECT_EQ(image.filename, "Imagem.png");
            EXPECT_EQ(QImage::fromData(image.data, "PNG").size(), QSize(8, 6));
        }
    }
}

TEST(ComposerPaste, AnImageOfExactlyTheLimitIsAttachedUnchanged)
{
    ComposerSession document(ComposerLabels::assistant);
    ComposerTextView &editor = ComposerTextView::of(document);
    ComposerRecorder recorder;
    recorder.install(editor, 0);
    QMimeData mime;
    mime.setData("image/png", pngOfSize(5'242'880));
    editor.paste(&mime);
    ASSERT_EQ(recorder.images.size(), 1u);
    // Byte-for-byte equality shows that an image exactly at the limit is attached as pasted, not
    // re-encoded.
    EXPECT_EQ(recorder.images.front().data, mime.data("image/png"));
}

TEST(ComposerPaste, ANonEditableEditorTakesNothing)
{
    ComposerSession document(ComposerLabels::terminal);
    ComposerTextView &editor = ComposerTextView::of(document);
    ComposerRecorder recorder;
    recorder.install(editor, kAllOptional);
    // With editing off, neither the empty clipboard, which otherwise reports the unusable message,
    // nor plain text changes the draft or reports anything.
    editor.setEditable(false);
    QMimeData mime;
    editor.paste(&mime);
    mime.setText("ls");
    editor.paste(&mime);
    EXPECT_EQ(document.text(), "");
    EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST(ComposerPaste, OnlyAnImageTable)
{
    struct Case {
        const char *name;
        std::function<void(QMimeData &)> fill;
        // True only for the png and tiff rows. Any text or URL beside the image, a web address
        // included, means the clipboard carries more than an image.
        bool onlyImage;
    };
    const Case cases[] = {
        {"png", [](QMimeData &m) { m.setData("image/png", "x"); }, true},
        {"tiff", [](QMimeData &m) { m.setData("image/tiff", "x"); }, true},
        {"pngWithText",
         [](QMimeData &m) {
             m.setData("image/png", "x");
             m.setText("t");
         },
         false},
        {"pngWithAFile",
         [](QMimeData &m) {
             m.setData("image/png", "x");
             m.setUrls({QUrl::fromLocalFile("/tmp/a.png")});
         },
         false},
        {"pngWithAWebAddressWhichReadsAsText",
         [](QMimeData &m) {
             m.setData("image/png", "x");
             m.setUrls({QUrl("https://example.org/a.png")});
         },
         false},
        {"text", [](QMimeData &m) { m.setText("t"); }, false},
        {"empty", [](QMimeData &) {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PasteboardContent::carriesOnlyImage(*mimeWith(c.fill)), c.onlyImage);
    }
}

TEST(ComposerPaste, CopyTakesTheTerminalsSelectionWhenTheEditorHasNone)
{
    ComposerSession document(ComposerLabels::terminal);
    ComposerTextView &editor = ComposerTextView::of(document);
    editor.show();
    QString terminal = QStringLiteral("saída do terminal");
    // The terminal's selection is read through this callback at copy time. It captures terminal by
    // reference, so clearing the string later changes what it returns.
    editor.terminalSelection = [&terminal] { return terminal; };
    QClipboard *clipboard = QApplication::clipboard();
    document.replace("git log");

    clipboard->setText("antes");
    // The editor has no selection, so Ctrl+Shift+C copies the terminal's text.
    pressKey(editor, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clipboard->text(), "saída do terminal");

    editor.selectAll();
    pressKey(editor, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clipboard->text(), "git log") << "the editor's own selection wins";

    terminal.clear();
    clipboard->setText("antes");
    // Moving the caret drops the editor's selection. With the terminal's selection empty too,
    // copyTerminalSelection reports false and leaves the clipboard as it was.
    editor.moveCaretToEnd();
    EXPECT_FALSE(editor.copyTerminalSelection(clipboard));
    EXPECT_EQ(clipboard->text(), "antes");

    // Ctrl+Shift+V pastes the clipboard by the same rules.
    clipboard->setText(" --oneline");
    // The caret is still at the end of "git log", so the pasted text is appended.
    pressKey(editor, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(document.text(), "git log --oneline");
}

} // namespace
