#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QRectF>

#include <cstdint>

class QPainter;

namespace ovix {

// The small line symbols of the window's chrome, drawn with the painter so
// that they take any theme colour and stay sharp at any scale.
enum class WorkspaceSymbol : std::uint8_t {
    terminal,
    network,
    xmark,
    plus,
    chevronDown,
    checkmark,
    circleSlash,
    warningTriangle,
    criticalOctagon,
    circleLeftHalfFilled,
    sun,
    moon,
    sparkles,
};

// Draws `symbol` centred in `box`, as large as the box allows. The filled
// warning shapes carry their exclamation mark in `inside` (the colour they
// are drawn on).
void paintWorkspaceSymbol(QPainter &painter, WorkspaceSymbol symbol, const QRectF &box, const QColor &color,
                          qreal lineWidth = 1.4, const QColor &inside = QColor());

// `symbol` as an icon `side` points square for menus and tool buttons, drawn
// for a screen of `devicePixelRatio`.
QIcon workspaceSymbolIcon(WorkspaceSymbol symbol, int side, const QColor &color, qreal devicePixelRatio = 1.0);

// A borderless button showing one symbol, in a colour its owner sets; a
// faint surface shows under the pointer, and a checked button sits on a
// stronger one so that it reads as pressed.
class SymbolButton : public QAbstractButton
{
    Q_OBJECT

public:
    SymbolButton(WorkspaceSymbol symbol, QSize size, qreal symbolSide, QWidget *parent = nullptr);

    WorkspaceSymbol symbol() const { return m_symbol; }
    void setColors(const QColor &symbol, const QColor &hover, const QColor &checked = QColor());

    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    WorkspaceSymbol m_symbol;
    QSize m_size;
    qreal m_symbolSide;
    QColor m_color = Qt::black;
    QColor m_hover;
    QColor m_checked;
    bool m_hovering = false;
};

} // namespace ovix
