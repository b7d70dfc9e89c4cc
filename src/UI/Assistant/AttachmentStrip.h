#pragma once

#include "Models/ImageAttachment.h"
#include "UI/Composer/ThemedView.h"

#include <QImage>
#include <QScrollArea>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace ovix {

// The images that travel with a message, as a sideways strip of chips:
// thumbnail, file name and, where images can still be taken out, a remove
// button. Thumbnails are decoded once per attachment at their shown size.
// Main thread.
class AttachmentStrip final : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int kHeight = 58;
    static constexpr int kThumbnailSide = 44;
    static constexpr int kNameWidth = 130;

    using Remove = std::function<void(const QUuid &id)>;

    // The thumbnail of `image` scaled to fit the square at `scale` device
    // pixels per point; none when the bytes are no image. Cached per id.
    static std::optional<QImage> thumbnail(const ImageAttachment &image, qreal scale);

    explicit AttachmentStrip(QWidget *parent = nullptr);

    // Without `remove` the chips cannot be removed.
    void set(const std::vector<ImageAttachment> &images, Remove remove = {});
    const std::vector<ImageAttachment> &images() const { return m_images; }

    // The chips in order, for tests and screen readers.
    QList<QWidget *> chips() const;

protected:
    // The wheel's vertical turn moves the strip sideways.
    void wheelEvent(QWheelEvent *event) override;

private:
    void rebuild();

    std::vector<ImageAttachment> m_images;
    Remove m_remove;
    QWidget *m_content;
    QHBoxLayout *m_row;
};

// One chip of the strip.
class AttachmentChip final : public ThemedView
{
    Q_OBJECT

public:
    AttachmentChip(const ImageAttachment &image, bool removable, QWidget *parent = nullptr);

    QLabel *thumbnailLabel() const { return m_thumbnail; }
    QLabel *nameLabel() const { return m_name; }
    QToolButton *removeButton() const { return m_remove; }

    std::function<void()> remove;

protected:
    void paintEvent(QPaintEvent *event) override;
    void restyle() override;

private:
    QLabel *m_thumbnail = nullptr;
    QLabel *m_name;
    QToolButton *m_remove = nullptr;
};

} // namespace ovix
