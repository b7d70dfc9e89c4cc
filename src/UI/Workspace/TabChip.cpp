/*
 * Draws a tab's chip in the tab strip: a rounded fill and optional outline, a terminal or network
 * symbol, the middle-elided title and a close button at the right. The chip's colours come from
 * the tab's label colour, its selection and the theme. setState is the single entry for changes.
 * It recomputes the colours and returns early when state, tokens and colours all match. Otherwise
 * it syncs accessibility, the rename field, geometry and the placement of child widgets. Sizes
 * scale with the title size through TabChipMetrics. Mouse input becomes signals: a left press
 * selects, a middle press closes, a double-click asks to rename, and the context menu reports its
 * global position.
 */
#include "UI/Workspace/TabChip.h"

#include "Platform/TextSize.h"
#include "UI/ThemeScope.h"
#include "UI/Workspace/LabelPalette.h"
#include "UI/Workspace/TabChipAccessible.h"
#include "UI/Workspace/WorkspaceSymbols.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace ovix {

namespace {

constexpr int kCloseWidth = 20;
constexpr int kCloseHeight = 22;
constexpr int kCloseTrailing = 4;
constexpr qreal kCloseSymbol = 8;

int roundedPoints(double value)
{
    // 2.5 gives 3 and 139.29 gives 139.
    return int(std::lround(value)); // halves away from zero
}

} // namespace

// Three cases. A coloured tab always gets a fill and, when selected, an outline in its icon
// colour. A selected uncoloured tab gets the selected surface. An unselected uncoloured tab leaves
// fill and outline empty, so paintEvent draws neither.
TabChipColors TabChipColors::make(const ThemeTokens &tokens, const std::optional<LabelColor> &color, bool selected,
                                  bool outlinesSelection)
{
    TabChipColors colors;
    if (color) {
        const ThemeColor fill = LabelPalette{tokens}.chipFill(*color, selected);
        colors.fill = fill;
        // The icon is held to 3:1 and the text to 4.5:1 contrast against the chip's own fill.
        colors.icon = swatch(*color, tokens.isDark).ensuringContrast(3, {fill});
        colors.text = tokens.textPrimary.ensuringContrast(4.5, {fill});
        if (selected)
            colors.outline = colors.icon;
    } else if (selected) {
        colors.fill = tokens.surfaceSelected;
        colors.icon = tokens.accent;
        colors.text = tokens.textPrimary;
        // An uncoloured selected tab is outlined only when outlinesSelection asks for it.
        if (outlinesSelection)
            colors.outline = tokens.textSecondary;
    } else {
        colors.icon = tokens.textSecondary;
        colors.text = tokens.textPrimary;
    }
    return colors;
}

TabChipMetrics TabChipMetrics::make(TitleSize size)
{
    const double font = tabFontSize(size);
    // At a tabFontSize of 14 the values are 14, 13, 280 and 150. At 13 they are 13, 12, 260 and
    // 139, since 150 × 13 / 14 = 139.29 rounds down.
    return {font, font - 1, roundedPoints(280 * font / 14), roundedPoints(150 * font / 14)};
}

TabChip::TabChip(const QUuid &tabID, QWidget *parent)
    : QWidget(parent), m_tabID(tabID),
      m_close(new SymbolButton(WorkspaceSymbol::xmark, QSize(kCloseWidth, kCloseHeight), kCloseSymbol, this))
{
    TabChipAccessible::install();
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_Hover);
    connect(m_close, &QAbstractButton::clicked, this, &TabChip::closeRequested);
    // Colours for an uncoloured, unselected tab, so the chip can paint before its first setState.
    m_colors = TabChipColors::make(m_tokens, std::nullopt, false, false);
}

void TabChip::setState(const TabChipState &state, const ThemeTokens &tokens)
{
    const TabChipColors colors = TabChipColors::make(tokens, state.color, state.isSelected, state.outlinesSelection);
    // Nothing changed: returns without new accessibility events, relayout or repaint.
    if (state == m_state && tokens == m_tokens && colors == m_colors)
        return;
    const bool selectionChanged = state.isSelected != m_state.isSelected;
    m_state = state;
    m_tokens = tokens;
    m_colors = colors;
    // The close symbol takes the text colour, which already meets 4.5:1 on a coloured fill.
    m_close->setColors(toQColor(m_colors.text), QColor());
    syncAccessibility();
    // A selected-state event goes out only when selection flipped and an accessibility client is
    // active.
    if (selectionChanged && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    syncField();
    // The title, size or rename field can change the size hint.
    updateGeometry();
    placeChildren();
    update();
}

QFont TabChip::titleFont() const
{
    QFont font = TextSize::sized(this->font(), TabChipMetrics::make(m_state.size).titleFont);
    return font;
}

qreal TabChip::iconSide() const
{
    QFont font = TextSize::sized(this->font(), TabChipMetrics::make(m_state.size).iconFont);
    return std::ceil(QFontMetricsF(font).ascent());
}

int TabChip::titleWidth() const
{
    const TabChipMetrics metrics = TabChipMetrics::make(m_state.size);
    const int room = metrics.maximumRowWidth - int(iconSide()) - TabChipMetrics::kIconGap;
    // While renaming, the field's width stands in for the title's, so the chip follows the field.
    if (m_field)
        return m_field->width();
    const int natural = int(std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(m_state.title)));
    // The natural title width, rounded up, is capped at the room left in the maximum row after the
    // icon and gap.
    return std::min(natural, room);
}

int TabChip::rowWidth() const
{
    const TabChipMetrics metrics = TabChipMetrics::make(m_state.size);
    const int content = int(iconSide()) + TabChipMetrics::kIconGap + titleWidth();
    // The upper bound is max(maximum, content), so a wide rename field is never cut, while short
    // content is padded up to kMinimumRowWidth.
    return std::clamp(content, TabChipMetrics::kMinimumRowWidth, std::max(metrics.maximumRowWidth, content));
}

QString TabChip::shownTitle() const
{
    const TabChipMetrics metrics = TabChipMetrics::make(m_state.size);
    const int room = metrics.maximumRowWidth - int(iconSide()) - TabChipMetrics::kIconGap;
    // Middle-elided into the same room that titleWidth caps at, so the painted text fits the row.
    return QFontMetrics(titleFont()).elidedText(m_state.title, Qt::ElideMiddle, room);
}

QSize TabChip::sizeHint() const
{
    return {kLeadingPadding + rowWidth() + kTrailingPadding + kCloseWidth + kCloseTrailing, kHeight};
}

void TabChip::placeChildren()
{
    // The close button sits 4 points from the right edge, centred vertically. It is placed again
    // on every resize and state change.
    m_close->move(width() - kCloseTrailing - kCloseWidth, (height() - kCloseHeight) / 2);
    if (m_field) {
        // The field starts where the painted title would.
        const int x = kLeadingPadding + int(iconSide()) + TabChipMetrics::kIconGap;
        m_field->move(x, (height() - m_field->height()) / 2);
    }
}

void TabChip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void TabChip::syncField()
{
    const bool wanted = m_state.isRenaming;
    if (wanted && !m_field) {
        const TabChipMetrics metrics = TabChipMetrics::make(m_state.size);
        // A field is made once per rename, with the current title. Its ended signal is passed on
        // as renameEnded.
        m_field = new TabNameField(m_state.title, metrics.titleFont, metrics.fieldWidth, m_tokens, this);
        connect(m_field, &TabNameField::ended, this, &TabChip::renameEnded);
        placeChildren();
        m_field->show();
    } else if (!wanted && m_field) {
        // Taken out first: ending the edit reaches the workspace, which may
        // set this chip's state again before hide() returns.
        TabNameField *field = std::exchange(m_field, nullptr);
        field->hide();
        // deleteLater keeps the field alive until control returns to the event loop, since hide()
        // can lead back into this chip through the workspace.
        field->deleteLater();
    }
}

void TabChip::dismiss()
{
    // Ends an open edit through finish(false) and discards the field. m_field is cleared first,
    // for the same re-entry reason as in syncField. Without a field it does nothing.
    if (TabNameField *field = std::exchange(m_field, nullptr)) {
        field->finish(false);
        field->deleteLater();
    }
}

void TabChip::syncAccessibility()
{
    QString label = m_state.title;
    if (m_state.color)
        label += QStringLiteral(", ") + name(*m_state.color).toLower();
    setAccessibleName(label);
    // A missing detail gives an empty description.
    setAccessibleDescription(m_state.detail.value_or(QString()));
    // The close button's name repeats the tab title so each close button can be told apart.
    m_close->setAccessibleName(QStringLiteral("Fechar aba ") + m_state.title);
}

void TabChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    if (m_colors.fill) {
        QPainterPath shape;
        shape.addRoundedRect(box, kCornerRadius, kCornerRadius);
        painter.fillPath(shape, toQColor(*m_colors.fill));
    }
    if (m_colors.outline) {
        QPainterPath edge;
        // Inset by half a pixel, with the radius shrunk to match, so the 1-point outline follows
        // the fill's curve inside it.
        edge.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
        painter.setPen(QPen(toQColor(*m_colors.outline), 1));
        painter.drawPath(edge);
    }

    const qreal side = iconSide();
    const QRectF icon(kLeadingPadding, (height() - side) / 2, side, side);
    paintWorkspaceSymbol(painter, m_state.isRemote ? WorkspaceSymbol::network : WorkspaceSymbol::terminal, icon,
                         toQColor(m_colors.icon), std::max<qreal>(1.0, side / 10));
    // While renaming, the field covers the title, so only the background and the icon are painted.
    if (m_field)
        return;
    painter.setFont(titleFont());
    painter.setPen(toQColor(m_colors.text));
    const qreal x = icon.right() + TabChipMetrics::kIconGap;
    // One point wider than titleWidth, so rounding does not clip the last glyph.
    const QRectF title(x, 0, titleWidth() + 1, height());
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownTitle());
}

void TabChip::mousePressEvent(QMouseEvent *event)
{
    // A middle press closes at once. The matching release is swallowed in mouseReleaseEvent.
    if (event->button() == Qt::MiddleButton) {
        emit closeRequested();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // pressed carries the event itself and goes out before selectRequested.
    emit pressed(event);
    emit selectRequested();
    event->accept();
}

void TabChip::mouseMoveEvent(QMouseEvent *event)
{
    // Moves are forwarded only while the left button is held.
    if (event->buttons().testFlag(Qt::LeftButton))
        emit moved(event);
    QWidget::mouseMoveEvent(event);
}

void TabChip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        event->accept(); // the close happened on press
        return;
    }
    if (event->button() == Qt::LeftButton)
        emit released(event);
    QWidget::mouseReleaseEvent(event);
}

void TabChip::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The event is accepted even when renaming is not allowed, so the double-click goes no
    // further.
    if (m_state.canRename)
        emit renameRequested();
    event->accept();
}

void TabChip::contextMenuEvent(QContextMenuEvent *event)
{
    // Reports the global position, so the receiver can open a menu there.
    emit contextMenuRequested(event->globalPos());
    event->accept();
}

} // namespace ovix
