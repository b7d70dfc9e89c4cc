/*
 * Holds the editor's pasteboard rules: paste, drop, copy and the context menu. Every insertion
 * from a pasteboard, including Qt's own paste and drops through insertFromMimeData, ends in
 * paste(). It tries local file paths, then text, then an image, and reports a fixed error text
 * when nothing fits; images are checked for size and decodability before attachImage receives them
 * as PNG. Copying prefers the terminal's selection when the editor selects nothing.
 */
#include "UI/Composer/ComposerTextView.h"

#include "Workspace/ComposerControls.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace ovix {

const QString ComposerTextView::kUnusablePasteText =
    QStringLiteral("A área de transferência não contém texto, caminho de arquivo ou imagem compatível.");
const QString ComposerTextView::kImageTooLargeText = QStringLiteral("A imagem ultrapassa o limite de 5 MB por anexo.");
const QString ComposerTextView::kUndecodableImageText = QStringLiteral("Não foi possível abrir a imagem colada.");

namespace {

const QString kPngType = QStringLiteral("image/png");
const QString kTiffType = QStringLiteral("image/tiff");

// Keeps only local file URLs, so a pasteboard holding only web links is never quoted as paths.
QList<QUrl> fileUrls(const QMimeData &mime)
{
    QList<QUrl> files;
    if (!mime.hasUrls())
        return files;
    for (const QUrl &url : mime.urls()) {
        if (url.isLocalFile())
            files.push_back(url);
    }
    return files;
}

bool offersImage(const QMimeData &mime)
{
    return mime.hasFormat(kPngType) || mime.hasFormat(kTiffType);
}

// Anything the paste rules can use.
bool offersPasteable(const QMimeData &mime)
{
    return mime.hasText() || !fileUrls(mime).isEmpty() || offersImage(mime);
}

} // namespace

// Tests the offered formats only; no image data is decoded here.
bool PasteboardContent::carriesOnlyImage(const QMimeData &mime)
{
    return offersImage(mime) && !mime.hasText() && fileUrls(mime).isEmpty();
}

// Wraps each path in single quotes and writes an embedded quote as '\'', which closes, escapes and
// reopens the quoting: /tmp/it's becomes '/tmp/it'\''s'. An empty list gives an empty string.
QString ComposerTextView::quotedPaths(const QList<QUrl> &urls)
{
    QStringList quoted;
    for (const QUrl &url : urls) {
        QString path = url.toLocalFile();
        path.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        quoted.push_back(QLatin1Char('\'') + path + QLatin1Char('\''));
    }
    return quoted.join(QLatin1Char(' '));
}

void ComposerTextView::paste(const QMimeData *mime)
{
    // A read-only editor drops the paste silently, without the error report.
    if (isReadOnly())
        return;
    if (mime) {
        // Files win over text. The quoted paths go in through insertPlainText, not
        // insertDraftText.
        if (const QList<QUrl> files = fileUrls(*mime); !files.isEmpty()) {
            insertPlainText(quotedPaths(files));
            return;
        }
        if (mime->hasText()) {
            insertDraftText(mime->text());
            return;
        }
        // With pasteImageToTerminal installed, any PNG or TIFF goes to the running program and
        // nothing is attached here.
        if (pasteImageToTerminal && offersImage(*mime)) {
            pasteImageToTerminal();
            return;
        }
        if (mime->hasFormat(kPngType)) {
            receiveImage(mime->data(kPngType));
            return;
        }
        if (mime->hasFormat(kTiffType)) {
            // TIFF is decoded and re-encoded as PNG in memory; a failure at any step falls through
            // to the error report.
            const QImage image = QImage::fromData(mime->data(kTiffType), "TIFF");
            QByteArray png;
            QBuffer buffer(&png);
            if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
                receiveImage(png);
                return;
            }
        }
    }
    if (reportError)
        reportError(kUnusablePasteText);
}

void ComposerTextView::receiveImage(const QByteArray &data)
{
    // The limit applies to PNG bytes, so a TIFF is measured after conversion. 5 * 1024 * 1024 is
    // 5,242,880 bytes, and exactly that many still passes.
    if (data.size() > kImageLimit) {
        if (reportError)
            reportError(kImageTooLargeText);
        return;
    }
    // Decoding only checks the data; the attachment keeps the bytes as received.
    if (QImage::fromData(data).isNull()) {
        if (reportError)
            reportError(kUndecodableImageText);
        return;
    }
    if (attachImage)
        attachImage(ImageAttachment{QUuid::createUuid(), data, kPngType, QStringLiteral("Imagem.png")});
}

bool ComposerTextView::canInsertFromMimeData(const QMimeData *source) const
{
    // Uses the same test as the context menu's Paste item, so both agree on what is pasteable.
    return source && offersPasteable(*source);
}

void ComposerTextView::insertFromMimeData(const QMimeData *source)
{
    paste(source);
}

QMimeData *ComposerTextView::createMimeDataFromSelection() const
{
    // The caller takes ownership of the returned object, as Qt's copy and drag do.
    auto *mime = new QMimeData;
    mime->setText(ComposerControls::selectedText(textCursor()));
    return mime;
}

bool ComposerTextView::copyTerminalSelection(QClipboard *clipboard)
{
    // Returns false, leaving the editor's own copy to run, when the editor has a selection, no
    // provider is installed, or the terminal selects nothing.
    if (!clipboard || textCursor().hasSelection() || !terminalSelection)
        return false;
    const QString selected = terminalSelection();
    if (selected.isEmpty())
        return false;
    clipboard->clear();
    clipboard->setText(selected);
    return true;
}

void ComposerTextView::copyAny()
{
    if (!copyTerminalSelection(QApplication::clipboard()))
        copy();
}

void ComposerTextView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu, together with the replacement actions parented to it, is deleted when exec
    // returns.
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    // Copy and paste as the terminal binds them, with this editor's rules,
    // in place of the standard items.
    for (QAction *standard : menu->actions()) {
        QAction *replacement = nullptr;
        // Matched by the standard menu's object names; each replacement keeps the name, text and
        // position of the item it replaces.
        if (standard->objectName() == QLatin1String("edit-copy")) {
            // Enabled states are computed once, when the menu opens.
            const bool terminalText =
                !textCursor().hasSelection() && terminalSelection && !terminalSelection().isEmpty();
            replacement = new QAction(standard->text(), menu.get());
            replacement->setShortcut(QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_C));
            replacement->setEnabled(textCursor().hasSelection() || terminalText);
            connect(replacement, &QAction::triggered, this, &ComposerTextView::copyAny);
        } else if (standard->objectName() == QLatin1String("edit-paste")) {
            const QMimeData *mime = QApplication::clipboard()->mimeData();
            replacement = new QAction(standard->text(), menu.get());
            replacement->setShortcut(QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_V));
            replacement->setEnabled(mime && offersPasteable(*mime));
            // The clipboard is read again when the item fires, not when the menu opened.
            connect(replacement, &QAction::triggered, this, [this] { paste(QApplication::clipboard()->mimeData()); });
        }
        if (replacement) {
            replacement->setObjectName(standard->objectName());
            menu->insertAction(standard, replacement);
            menu->removeAction(standard);
        }
    }
    menu->exec(event->globalPos());
}

} // namespace ovix
