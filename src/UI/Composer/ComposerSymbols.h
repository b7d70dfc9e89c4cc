#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <functional>

class QPainter;

namespace ovix {

// The symbols of the tab's bars and status line, drawn with the painter so
// that they take any theme colour and stay sharp at any scale.
enum class ComposerSymbol : std::uint8_t {
    circleFill,          // a status dot
    lock,                // a secret answer, waiting for the user
    link,                // integrating the shell
    checkmarkCircleFill, // connected
    warningTriangleFill, // a failed connection
    warningTriangle,     // an assistant error
    infoCircle,          // an assistant note
    sparkles,            // the agent's last line
    folder,              // a local folder
    network,             // a remote folder
    photo,               // a pasted image
    keyboard,            // the keyboard is in the terminal
    clockArrow,          // the history of this context
    cursorRays,          // hand the keyboard to the running program
    codeBrackets,        // the tools menu
};

// The symbol's name, for tests and logs ("lock").
const char *symbolName(ComposerSymbol symbol);

// Draws `symbol` centred in `box`, as large as the box allows.
void paintComposerSymbol(QPainter &painter, ComposerSymbol symbol, const QRectF &box, const QColor &color);

// An icon of `side` points drawn by `paint` into its box, sharp at 1× and 2×.
QIcon paintedSymbolIcon(int side, const std::function<void(QPainter &, const QRectF &)> &paint);

// The symbol as an icon of `side` points for buttons and menus; the same
// arguments give the same icon. Main thread.
QIcon composerSymbolIcon(ComposerSymbol symbol, const QColor &color, int side);

// One symbol in a fixed box: `side` is the drawn size, `frameWidth` the
// width the box takes in a row (the symbol is centred in it). Hidden from
// screen readers, which read the text next to it. Main thread.
class SymbolView final : public QWidget
{
    Q_OBJECT

public:
    SymbolView(ComposerSymbol symbol, qreal side, QWidget *parent = nullptr);

    ComposerSymbol symbol() const { return m_symbol; }
    qreal side() const { return m_side; }
    const QColor &color() const { return m_color; }
    void set(ComposerSymbol symbol, qreal side, const QColor &color);
    void setFrameWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ComposerSymbol m_symbol;
    qreal m_side;
    QColor m_color = Qt::black;
    int m_frameWidth = 0;
};

} // namespace ovix
