/*
 * Shows a message's image attachments as a sideways-scrolling row of chips inside a QScrollArea
 * whose scroll bars are hidden. set() stores the images and the remove callback, and rebuilds the
 * row only when something visible changed. rebuild() replaces every chip and wires each one to
 * call the strip's current remove callback on a later event-loop turn. Chips get their thumbnails
 * from a process-wide cache keyed by attachment id, which decodes each image once at the displayed
 * size and device scale.
 */
#include "UI/Assistant/AttachmentStrip.h"

#include "UI/Assistant/AssistantSymbols.h"
#include "UI/ThemeScope.h"

#include <QBuffer>
#include <QCache>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace ovix {

namespace {

// One cache entry; image stays nullopt when the bytes could not be decoded, so a broken attachment
// is not decoded again while its bytes and scale match.
struct Thumbnail {
    QByteArray data; // the bytes it was decoded from: a changed image decodes again
    // The device pixel ratio it was decoded for; a different ratio decodes again.
    qreal scale = 1;
    std::optional<QImage> image;
};

QCache<QUuid, Thumbnail> &thumbnailCache()
{
    // A function-local static built on first use, holding at most 64 entries at QCache's default
    // cost of 1 each; the least recently used entry goes first.
    static QCache<QUuid, Thumbnail> cache(64);
    return cache;
}

std::optional<QImage> decode(const QByteArray &data, int side)
{
    // QBuffer wants a non-const QByteArray, so it reads from a local copy.
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // size() reads the header; an unreadable format or an empty size gives nullopt before any
    // pixel decoding.
    const QSize size = reader.size();
    if (!reader.canRead() || size.isEmpty())
        return std::nullopt;
    // Decoded straight at the shown size: a large photo never lands whole.
    reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

std::optional<QImage> AttachmentStrip::thumbnail(const ImageAttachment &image, qreal scale)
{
    QCache<QUuid, Thumbnail> &cache = thumbnailCache();
    // A hit needs the same bytes and the same scale; otherwise the entry is decoded again and
    // replaced under the same id.
    if (const Thumbnail *known = cache.object(image.id); known && known->data == image.data && known->scale == scale)
        return known->image;
    // The side is in device pixels, rounded up: 44 points at scale 1.5 give 66, and at 1.25 give
    // 55.
    auto *made = new Thumbnail{image.data, scale, decode(image.data, int(std::ceil(kThumbnailSide * scale)))};
    // The result is taken before insert, because QCache then owns made and may evict it on any
    // later insert.
    std::optional<QImage> result = made->image;
    cache.insert(image.id, made);
    return result;
}

AttachmentStrip::AttachmentStrip(QWidget *parent)
    : QScrollArea(parent), m_content(new QWidget(this)), m_row(new QHBoxLayout(m_content))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Not resizable: rebuild() sizes the content to its natural width, so a row wider than the
    // strip scrolls instead of squeezing the chips.
    setWidgetResizable(false);
    // Both backgrounds are left unfilled so the surface behind the strip shows through.
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    m_row->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    setWidget(m_content);
}

void AttachmentStrip::set(const std::vector<ImageAttachment> &images, Remove remove)
{
    // Callbacks cannot be compared, so only their presence counts. A new callback alone is stored
    // without a rebuild, and existing chips still reach it through m_remove.
    const bool same = images == m_images && bool(remove) == bool(m_remove);
    m_images = images;
    m_remove = std::move(remove);
    // An empty row always goes through rebuild, which leaves it empty when there are no images.
    if (!same || m_row->isEmpty())
        rebuild();
}

void AttachmentStrip::rebuild()
{
    // takeAt(0) runs until the layout is empty; each chip widget is deleted along with its layout
    // item.
    while (QLayoutItem *item = m_row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const ImageAttachment &image : m_images) {
        auto *chip = new AttachmentChip(image, bool(m_remove), m_content);
        // The id is copied because `image` refers into m_images, which the next set() replaces.
        const QUuid id = image.id;
        chip->remove = [this, id] {
            // Called later: the removal rebuilds this strip and its chips.
            QMetaObject::invokeMethod(
                this,
                [this, id] {
                    // Checked when the queued call runs, since set() may have cleared the callback
                    // in between.
                    if (m_remove)
                        m_remove(id);
                },
                Qt::QueuedConnection);
        };
        m_row->addWidget(chip);
    }
    // The width follows the chips' size hint, while the height is pinned to kHeight.
    m_content->adjustSize();
    m_content->resize(m_content->sizeHint().width(), kHeight);
}

QList<QWidget *> AttachmentStrip::chips() const
{
    QList<QWidget *> chips;
    for (int i = 0; i < m_row->count(); ++i)
        chips.append(m_row->itemAt(i)->widget());
    return chips;
}

void AttachmentStrip::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    QScrollBar *bar = horizontalScrollBar();
    // A quarter of the wheel angle: one 120-eighths notch moves 30 pixels. A horizontal turn takes
    // precedence, and turning down (negative y) moves right.
    bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 4);
    event->accept();
}

AttachmentChip::AttachmentChip(const ImageAttachment &image, bool removable, QWidget *parent)
    : ThemedView(parent), m_name(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    // The parent is the strip's content widget; with no parent the thumbnail is made for scale 1.
    const qreal scale = parent ? parent->devicePixelRatioF() : 1.0;
    if (const std::optional<QImage> picture = AttachmentStrip::thumbnail(image, scale)) {
        // Clipped to a rounded square, as shown.
        QPixmap pixmap(picture->size());
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // A 4-point corner radius, multiplied by scale because the painter works in device pixels.
        clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(picture->size())), 4 * scale, 4 * scale);
        painter.setClipPath(clip);
        painter.drawImage(0, 0, *picture);
        painter.end();
        pixmap.setDevicePixelRatio(scale);
        m_thumbnail = new QLabel(this);
        m_thumbnail->setPixmap(pixmap);
        // The label takes the full square and centres the picture, so a wide or tall thumbnail
        // keeps the chip's size.
        m_thumbnail->setFixedSize(AttachmentStrip::kThumbnailSide, AttachmentStrip::kThumbnailSide);
        m_thumbnail->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_thumbnail);
    }
    setTextSize(m_name, 12);
    m_name->setTextFormat(Qt::PlainText);
    // The name is cut to kNameWidth with an ellipsis, and the tooltip keeps the full name.
    m_name->setText(QFontMetrics(m_name->font()).elidedText(image.filename, Qt::ElideRight, AttachmentStrip::kNameWidth));
    m_name->setToolTip(image.filename);
    m_name->setMaximumWidth(AttachmentStrip::kNameWidth);
    layout->addWidget(m_name);
    if (removable) {
        m_remove = new QToolButton(this);
        m_remove->setAutoRaise(true);
        m_remove->setAccessibleName(QStringLiteral("Remover ") + image.filename);
        m_remove->setToolTip(QStringLiteral("Remover ") + image.filename);
        connect(m_remove, &QToolButton::clicked, this, [this] {
            if (remove)
                remove();
        });
        layout->addWidget(m_remove);
    }
    setAccessibleName(image.filename);
}

void AttachmentChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    // Only the rounded background is painted; the child labels and button draw themselves on top.
    painter.fillPath(path, toQColor(tokens().surfaceSelected));
}

void AttachmentChip::restyle()
{
    const ThemeTokens theme = tokens();
    setTextColor(m_name, toQColor(theme.textPrimary));
    if (m_remove)
        m_remove->setIcon(assistantSymbolIcon(QStringLiteral("xmark.circle.fill"), toQColor(theme.textSecondary), 14));
    update();
}

} // namespace ovix
