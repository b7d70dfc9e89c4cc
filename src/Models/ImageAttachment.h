#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

namespace ovix {

// An image sent with a message (pasted into the input bar: "image/png",
// "Imagem.png"). Compared by every field, bytes included.
struct ImageAttachment {
    QUuid id;
    QByteArray data; // the encoded image
    QString mimeType;
    QString filename;

    friend bool operator==(const ImageAttachment &, const ImageAttachment &) = default;
};

} // namespace ovix
