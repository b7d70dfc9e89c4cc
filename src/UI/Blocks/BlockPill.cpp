/*
 * Runs the action pill shown beside a block: a model holding the target block, theme tokens and
 * which actions are enabled, a row of painted buttons, and the math that places the pill.
 * BlockPillView builds one PillButton per entry of kActions, sends each click to the model's
 * trigger, and on the model's changed signal asks pillButtonLook for every button's symbol, title
 * and enabled state. Copy actions leave a check mark on their button for a while and announce a
 * line of text that the view hands to screen readers. BlockPillLayout maps a pixel row to the
 * block under it and frames the pill at that block's top.
 */
#include "UI/Blocks/BlockPill.h"

#include "UI/ThemeScope.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ovix {

// --- model -----------------------------------------------------------------------

BlockPillModel::BlockPillModel(QObject *parent) : QObject(parent) {}

void BlockPillModel::setBlockID(std::optional<std::uint64_t> id) { assign(m_blockID, id); }
void BlockPillModel::setTokens(const ThemeTokens &tokens) { assign(m_tokens, tokens); }
void BlockPillModel::setCanCopyCommand(bool on) { assign(m_canCopyCommand, on); }
void BlockPillModel::setCanCopyOutput(bool on) { assign(m_canCopyOutput, on); }
void BlockPillModel::setCanRerun(bool on) { assign(m_canRerun, on); }
void BlockPillModel::setCollapsed(bool on) { assign(m_isCollapsed, on); }

// Does nothing without a target block. Every action runs through perform, but only the two copies
// get the check mark and the spoken confirmation.
void BlockPillModel::trigger(Action action)
{
    if (!m_blockID)
        return;
    perform(action, *m_blockID);
    if (action != Action::copyCommand && action != Action::copyOutput)
        return;
    // pillButtonLook swaps this action's symbol for a check mark until the timer below clears
    // m_confirmed.
    assign(m_confirmed, std::optional<Action>(action));
    emit announced(action == Action::copyCommand ? QStringLiteral("Comando copiado")
                                                 : QStringLiteral("Saída copiada"));
    // The check mark belongs to the pill: a second copy restarts its time.
    m_confirmation.start(kConfirmationTime, [this] { assign(m_confirmed, std::optional<Action>()); });
}

// --- looks -------------------------------------------------------------------------

PillButtonLook pillButtonLook(const BlockPillModel &model, BlockPillModel::Action action)
{
    PillButtonLook look;
    switch (action) {
    case BlockPillModel::Action::copyCommand:
        look = {QStringLiteral("doc.on.doc"), QStringLiteral("Copiar comando"), model.canCopyCommand()};
        break;
    case BlockPillModel::Action::copyOutput:
        look = {QStringLiteral("text.alignleft"), QStringLiteral("Copiar saída"), model.canCopyOutput()};
        break;
    case BlockPillModel::Action::rerun:
        look = {QStringLiteral("arrow.clockwise"), QStringLiteral("Reexecutar na pasta atual"), model.canRerun()};
        break;
    case BlockPillModel::Action::toggleCollapse:
        // Collapsing is always offered; only its symbol and title follow the current state.
        look = model.isCollapsed()
                   ? PillButtonLook{QStringLiteral("chevron.down"), QStringLiteral("Expandir a saída"), true}
                   : PillButtonLook{QStringLiteral("chevron.up"), QStringLiteral("Ocultar a saída"), true};
        break;
    }
    // The check mark replaces only the symbol; the title and enabled state stay those of the
    // action.
    if (model.confirmed() == action)
        look.symbol = QStringLiteral("checkmark");
    return look;
}

// Draws each known symbol as strokes inside a centred square of side s = min(width, height), so a
// 13×13 box gives s = 13; an unknown name draws nothing. save and restore keep the caller's pen,
// brush and clip.
void paintPillSymbol(QPainter &painter, const QString &symbol, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    const double s = std::min(box.width(), box.height()); // the symbol's square

    if (symbol == QLatin1String("doc.on.doc")) {
        const QRectF front(c.x() - s * 0.45, c.y() - s * 0.25, s * 0.6, s * 0.7);
        const QRectF back = front.translated(s * 0.3, -s * 0.3);
        QPainterPath hidden;
        hidden.addRect(box);
        QPainterPath frontArea;
        frontArea.addRoundedRect(front.adjusted(-1, -1, 1, 1), 2, 2);
        // The back page is clipped to everything outside the front page grown by one pixel, so its
        // outline stops short of the front and leaves a thin gap instead of crossing it.
        painter.setClipPath(hidden.subtracted(frontArea));
        painter.drawRoundedRect(back, 1.5, 1.5);
        painter.setClipping(false);
        painter.drawRoundedRect(front, 1.5, 1.5);
    } else if (symbol == QLatin1String("text.alignleft")) {
        const double left = c.x() - s * 0.45;
        // Four lines step by 0.24·s from c.y − 0.36·s, landing at −0.36, −0.12, 0.12 and 0.36 of s
        // around the centre.
        const double widths[] = {0.9, 0.6, 0.9, 0.45};
        for (int i = 0; i < 4; ++i) {
            const double y = c.y() - s * 0.36 + i * s * 0.24;
            painter.drawLine(QPointF(left, y), QPointF(left + s * widths[i], y));
        }
    } else if (symbol == QLatin1String("arrow.clockwise")) {
        const double r = s * 0.38;
        const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);
        // From the top, clockwise round to just short of the top again.
        painter.drawArc(circle, 70 * 16, -300 * 16);
        // (0.34·r, −0.94·r) is about (cos 70°, −sin 70°)·r, the arc's starting point, so the
        // arrowhead sits on the open end.
        const QPointF tip(c.x() + r * 0.34, c.y() - r * 0.94);
        QPainterPath head;
        head.moveTo(tip + QPointF(-s * 0.2, -s * 0.16));
        head.lineTo(tip);
        head.lineTo(tip + QPointF(-s * 0.12, s * 0.2));
        painter.drawPath(head);
    } else if (symbol == QLatin1String("chevron.up") || symbol == QLatin1String("chevron.down")) {
        // dy flips the chevron: for up the outer ends lie below the centre and the apex above it.
        const double dy = symbol == QLatin1String("chevron.up") ? -1 : 1;
        QPainterPath chevron;
        chevron.moveTo(c.x() - s * 0.38, c.y() - dy * s * 0.18);
        chevron.lineTo(c.x(), c.y() + dy * s * 0.2);
        chevron.lineTo(c.x() + s * 0.38, c.y() - dy * s * 0.18);
        painter.drawPath(chevron);
    } else if (symbol == QLatin1String("checkmark")) {
        QPainterPath check;
        check.moveTo(c.x() - s * 0.38, c.y());
        check.lineTo(c.x() - s * 0.1, c.y() + s * 0.3);
        check.lineTo(c.x() + s * 0.4, c.y() - s * 0.32);
        painter.drawPath(check);
    }
    painter.restore();
}

// --- button ------------------------------------------------------------------------

PillButton::PillButton(BlockPillModel::Action action, QWidget *parent) : QAbstractButton(parent), m_action(action)
{
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void PillButton::configure(const QString &symbol, const QString &title, bool enabled, const ThemeTokens &tokens)
{
    // Worked out before any field is overwritten, so a repaint is asked for only when something
    // drawn actually differs.
    const bool changed = symbol != m_symbol || title != m_title || enabled != isEnabled() || !(tokens == m_tokens);
    m_symbol = symbol;
    // Tooltip and accessible name are reset only when the title text changes.
    if (title != m_title) {
        m_title = title;
        setToolTip(title);
        setAccessibleName(title);
    }
    m_tokens = tokens;
    setEnabled(enabled);
    if (changed)
        update();
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    // A disabled button shows no hover highlight even while the pointer is over it.
    if (m_hovering && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(toQColor(m_tokens.surfaceSelected));
        painter.drawRoundedRect(area, 5, 5);
    }
    // Disabled buttons use the secondary text colour at half opacity.
    QColor color = isEnabled() ? toQColor(m_tokens.textPrimary) : toQColor(m_tokens.textSecondary);
    if (!isEnabled())
        color.setAlphaF(0.5);
    // About the size of a 12-point symbol, centred.
    constexpr double box = 13;
    paintPillSymbol(painter, m_symbol, QRectF(area.center().x() - box / 2, area.center().y() - box / 2, box, box),
                    color);
}

void PillButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PillButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// --- pill --------------------------------------------------------------------------

BlockPillView::BlockPillView(BlockPillModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setFixedSize(kWidth, kHeight);
    setAccessibleName(QStringLiteral("Ações do bloco"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    // The stretches on both sides centre the buttons within the fixed-width pill.
    row->setSpacing(2);
    row->addStretch();
    for (std::size_t i = 0; i < BlockPillModel::kActions.size(); ++i) {
        const BlockPillModel::Action action = BlockPillModel::kActions[i];
        auto *button = new PillButton(action, this);
        // The action is captured by value, so each button triggers its own action on the shared
        // model.
        connect(button, &QAbstractButton::clicked, this, [this, action] { m_model->trigger(action); });
        row->addWidget(button, 0, Qt::AlignVCenter);
        // Slots are filled in kActions order while button() indexes by the action's value, so the
        // i-th entry of kActions must have value i.
        m_buttons[i] = button;
    }
    row->addStretch();
    connect(model, &BlockPillModel::changed, this, &BlockPillView::refresh);
    connect(model, &BlockPillModel::announced, this, &BlockPillView::announce);
    // Gives the buttons their looks before the model first signals a change.
    refresh();
}

PillButton *BlockPillView::button(BlockPillModel::Action action) const
{
    return m_buttons[std::size_t(action)];
}

void BlockPillView::refresh()
{
    for (PillButton *button : m_buttons) {
        const PillButtonLook look = pillButtonLook(*m_model, button->action());
        button->configure(look.symbol, look.title, look.enabled, m_model->tokens());
    }
    update();
}

void BlockPillView::announce(const QString &text)
{
    // Qt 6.4 has no announcement event; a changed description on the pill
    // followed by an alert is what screen readers pick up.
    setAccessibleDescription(text);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
}

void BlockPillView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens &tokens = m_model->tokens();
    // The inset of 0.25 keeps the 0.5-wide border stroke inside the widget; a radius of half the
    // height rounds the ends into a capsule.
    const QRectF capsule = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const double radius = capsule.height() / 2;
    QColor fill = toQColor(tokens.surface);
    // The fill is left opaque when the user asks for reduced transparency.
    if (!reducesTransparency())
        fill.setAlphaF(0.88); // stands in for the translucent material
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, radius, radius);
    QColor border = toQColor(tokens.separator);
    border.setAlphaF(0.6);
    painter.setPen(QPen(border, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(capsule, radius, radius);
}

// --- layout ------------------------------------------------------------------------

namespace BlockPillLayout {

std::optional<BlockSpan> block(int atY, const BlockViewport &viewport, const std::vector<BlockSpan> &spans)
{
    // None when the pixel lies outside the rows or on a row off screen; otherwise the span holding
    // that row, if any.
    const std::optional<BufferRow> row = viewport.row(atY);
    if (!row || !viewport.isOnScreen(*row))
        return std::nullopt;
    return BlockGeometry::span(*row, spans);
}

PixelRect frame(const BlockSpan &span, const BlockViewport &viewport)
{
    // A scale below 1 is treated as 1 so the pill never collapses to zero size.
    const int s = std::max(1, viewport.scale);
    // A block that began above the view is framed from the top visible row.
    const BufferRow firstRow = std::max(span.firstRow, viewport.topRow);
    const int rowTop = viewport.y(firstRow);
    const int viewportBottom = viewport.originY + viewport.rows * viewport.cellHeight;
    const int height = BlockPillView::kHeight * s;
    const int width = BlockPillView::kWidth * s;
    const int centring = std::max(0, (viewport.cellHeight - height) / 2);
    // y stays between rowTop and rowTop + centring: with rowTop 100, cellHeight 40 and height 30,
    // centring is 5 and y is 105; if the viewport bottom were 120, max(100, 90) = 100 and y is
    // 100, trading centring for staying inside.
    const int y = std::min(std::max(rowTop, viewportBottom - height), rowTop + centring);
    const int x = viewport.originX + viewport.cols * viewport.cellWidth - 122 * s;
    return {x, y, width, height};
}

} // namespace BlockPillLayout

} // namespace ovix
