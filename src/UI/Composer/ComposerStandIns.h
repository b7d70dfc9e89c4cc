#pragma once

#include <QColor>
#include <QObject>
#include <QTextObjectInterface>

namespace ovix {

// Draws the input bar's stand-ins (Workspace/ComposerControls): each
// character that would act on the display shows as its visible symbol, in
// a frame that marks it as one character.
class ComposerStandIns final : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    void setColor(const QColor &color) { m_color = color; }

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

private:
    QColor m_color;
};

} // namespace ovix
