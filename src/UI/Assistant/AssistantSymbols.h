#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace ovix {

// The assistant's symbols, named as the rest of the program names them
// ("sparkles", "terminal.fill", "eye.slash"…) and drawn with the painter, so
// that they take any theme colour and stay sharp at any scale. An unknown
// name draws a small ring rather than nothing.

// Every name with a drawing of its own.
QStringList assistantSymbolNames();
bool hasAssistantSymbol(const QString &name);

// Draws `name` centred in `box`, as large as the box allows. `bold` thickens
// the strokes (a symbol beside semibold or bold text).
void paintAssistantSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color,
                          bool bold = false);

// The symbol as an icon of `side` points for buttons and menus.
QIcon assistantSymbolIcon(const QString &name, const QColor &color, int side, bool bold = false);

// One symbol in a fixed box, hidden from screen readers (the text or label
// next to it speaks). Main thread.
class AssistantSymbolView final : public QWidget
{
    Q_OBJECT

public:
    AssistantSymbolView(const QString &name, qreal side, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    const QColor &color() const { return m_color; }
    void set(const QString &name, qreal side, const QColor &color, bool bold = false);
    // The width the box takes in a row; the symbol is centred in it.
    void setFrameWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    qreal m_side;
    QColor m_color = Qt::black;
    bool m_bold = false;
    int m_frameWidth = 0;
};

} // namespace ovix
