/*
 * Draws the toolbar's window title from the workspace's window label and opens the label editor as
 * a popup. layoutRow measures the parts (the name or its coloured capsule, the colour dot, the
 * host and the chevron) with fonts chosen by the label, and sizeHint and paintEvent share that
 * measurement. A click only sets the workspace's editing flag. editingChanged creates or removes
 * the popup from that flag, and the event filter clears the flag when the popup hides on its own.
 * Label changes reset the tool tip, accessible name and geometry; theme scope changes repaint.
 */
#include "UI/Workspace/WindowTitleButton.h"

#include "Platform/TextSize.h"
#include "UI/ThemeScope.h"
#include "UI/Workspace/LabelPalette.h"
#include "UI/Workspace/WindowLabelEditor.h"
#include "UI/Workspace/WorkspaceSymbols.h"
#include "Workspace/Workspace.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ovix {

namespace {
constexpr qreal kTitleGap = 8;
constexpr qreal kTitlePaddingX = 8;
constexpr qreal kTitlePaddingY = 3;
constexpr qreal kChipPaddingX = 10;
constexpr qreal kChipPaddingY = 2;
constexpr qreal kDot = 9;
constexpr qreal kChevron = 9;
} // namespace

// The parts of the title row and their widths, left to right.
struct WindowTitleButton::Row {
    QFont nameFont;
    QFont hostFont;
    std::optional<QString> name;
    bool host = false;
    bool dot = false;
    qreal nameWidth = 0; // the name's capsule when coloured
    qreal hostWidth = 0;
    qreal height = 0;

    // Sums the shown parts plus one gap between each pair. The chevron is always counted, although
    // it is drawn only while hovered, so hovering does not change the width. Example: name 100, no
    // dot, host 60 and chevron 9 give 169 + 2 × 8 = 185.
    qreal width() const
    {
        qreal total = 0;
        int items = 0;
        auto add = [&](qreal w) {
            total += w;
            ++items;
        };
        if (name)
            add(nameWidth);
        if (dot)
            add(kDot);
        if (host)
            add(hostWidth);
        add(kChevron);
        return total + kTitleGap * (items - 1);
    }
};

WindowTitleButton::WindowTitleButton(Workspace &workspace, QWidget *parent)
    : QAbstractButton(parent), m_workspace(workspace)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleDescription(QStringLiteral("Edita o nome, a cor e o tamanho do nome da janela."));
    // The click only raises the flag; the popup opens in editingChanged, as it does for any other
    // setter of the flag.
    connect(this, &QAbstractButton::clicked, this, [this] { m_workspace.setEditingWindowLabel(true); });
    connect(&m_workspace, &Workspace::windowLabelChanged, this, &WindowTitleButton::labelChanged);
    connect(&m_workspace, &Workspace::editingWindowLabelChanged, this, &WindowTitleButton::editingChanged);
    labelChanged();
}

WindowTitleButton::~WindowTitleButton()
{
    // m_editor is a guarded pointer, null once the popup was deleted elsewhere. The filter is
    // removed first, so eventFilter does not run for the editor while it is being deleted.
    if (m_editor) {
        m_editor->removeEventFilter(this);
        delete m_editor;
    }
}

void WindowTitleButton::setHost(const QString &host)
{
    // An unchanged host skips the relayout; setShortcutText has no such check.
    if (host == m_host)
        return;
    m_host = host;
    labelChanged();
}

void WindowTitleButton::setShortcutText(const QString &text)
{
    m_shortcut = text;
    labelChanged();
}

std::optional<QString> WindowTitleButton::shownName() const
{
    return m_workspace.windowLabel().title;
}

bool WindowTitleButton::showsHost() const
{
    const auto name = shownName();
    // The host is left out only when the name equals it, so a window named "srv" on host "srv"
    // shows that text once.
    return !name || *name != m_host;
}

QString WindowTitleButton::accessibilityLabel() const
{
    const WindowLabel &label = m_workspace.windowLabel();
    QString text = label.title ? QStringLiteral("Janela ") + *label.title + QStringLiteral(", ")
                               : QStringLiteral("Janela sem nome, ");
    if (label.color)
        text += QStringLiteral("cor ") + name(*label.color).toLower() + QStringLiteral(", ");
    return text + QStringLiteral("sessão em ") + m_host;
}

void WindowTitleButton::labelChanged()
{
    const WindowLabel &label = m_workspace.windowLabel();
    QString help = label.title ? QStringLiteral("Editar o nome da janela") : QStringLiteral("Dar um nome a esta janela");
    // An empty shortcut text leaves the tool tip without a separator.
    if (!m_shortcut.isEmpty())
        help += QStringLiteral(" · ") + m_shortcut;
    setToolTip(help);
    setAccessibleName(accessibilityLabel());
    // The size hint depends on the label, so the layout must ask again.
    updateGeometry();
    update();
}

WindowTitleButton::Row WindowTitleButton::layoutRow() const
{
    const WindowLabel &label = m_workspace.windowLabel();
    Row row;
    row.name = label.title;
    row.host = showsHost();
    // The dot stands in for the colour only when there is no name to put in a capsule.
    row.dot = !label.title && label.color;
    row.nameFont = font();
    row.nameFont = TextSize::sized(row.nameFont, windowFontSize(label.size));
    row.nameFont.setWeight(QFont::DemiBold);
    row.hostFont = font();
    // The host is smaller beside a name and larger when it stands alone.
    row.hostFont = TextSize::sized(row.hostFont, label.title ? 12 : 14);
    const QFontMetricsF nameMetrics(row.nameFont);
    const QFontMetricsF hostMetrics(row.hostFont);
    if (row.name) {
        // A coloured name becomes a capsule, 2 × 10 wider and 2 × 2 taller than its text.
        row.nameWidth = nameMetrics.horizontalAdvance(*row.name) + (label.color ? 2 * kChipPaddingX : 0);
        row.height = nameMetrics.height() + (label.color ? 2 * kChipPaddingY : 0);
    }
    row.hostWidth = hostMetrics.horizontalAdvance(m_host);
    // The height covers the host line even when the host is hidden.
    row.height = std::max(row.height, hostMetrics.height());
    return row;
}

QSize WindowTitleButton::sizeHint() const
{
    const Row row = layoutRow();
    // Only the row is capped at kMaximumWidth; the padding is added after. toSize rounds, and one
    // pixel is added each way. Example: a 185 row with a text height of 20 gives 201 by 26, then
    // 202 by 27.
    const qreal width = std::min<qreal>(row.width(), kMaximumWidth) + 2 * kTitlePaddingX;
    return QSizeF(width, row.height + 2 * kTitlePaddingY).toSize() + QSize(1, 1);
}

ThemeTokens WindowTitleButton::tokens() const
{
    return ThemeScope::tokensFor(this);
}

void WindowTitleButton::paintEvent(QPaintEvent *)
{
    const ThemeTokens theme = tokens();
    const LabelPalette palette{theme};
    const WindowLabel &label = m_workspace.windowLabel();
    const Row row = layoutRow();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovering) {
        QPainterPath back;
        back.addRoundedRect(QRectF(rect()), 7, 7);
        QColor fill = toQColor(theme.surfaceSelected);
        fill.setAlphaF(0.8f);
        painter.fillPath(back, fill);
    }
    const qreal available = width() - 2 * kTitlePaddingX;
    // Centres the row in the space inside the padding. A row wider than that starts at the left
    // padding, and the clip rect cuts it on the right. Example: width 300 leaves 284, so a 185 row
    // starts at 8 + 99 / 2 = 57.5.
    qreal x = kTitlePaddingX + std::max<qreal>(0, (available - std::min<qreal>(row.width(), available)) / 2);
    const qreal mid = height() / 2.0;
    painter.setClipRect(QRectF(kTitlePaddingX, 0, available, height()));

    if (row.name) {
        painter.setFont(row.nameFont);
        const qreal textHeight = QFontMetricsF(row.nameFont).height();
        if (label.color) {
            const QRectF capsule(x, mid - textHeight / 2 - kChipPaddingY, row.nameWidth, textHeight + 2 * kChipPaddingY);
            QPainterPath shape;
            // A corner radius of half the height gives the capsule round ends.
            shape.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
            painter.fillPath(shape, toQColor(palette.titleChipFill(*label.color)));
            painter.setPen(toQColor(palette.titleChipText(*label.color)));
            painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, *row.name);
        } else {
            painter.setPen(toQColor(theme.textPrimary));
            painter.drawText(QRectF(x, 0, row.nameWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, *row.name);
        }
        // Each drawn part advances x by its width and one gap, the same sums as Row::width.
        x += row.nameWidth + kTitleGap;
    }
    if (row.dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(toQColor(palette.mark(*label.color)));
        painter.drawEllipse(QRectF(x, mid - kDot / 2, kDot, kDot));
        x += kDot + kTitleGap;
    }
    if (row.host) {
        painter.setFont(row.hostFont);
        painter.setPen(toQColor(theme.textSecondary));
        painter.drawText(QRectF(x, 0, row.hostWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_host);
        x += row.hostWidth + kTitleGap;
    }
    if (m_hovering) {
        paintWorkspaceSymbol(painter, WorkspaceSymbol::chevronDown, QRectF(x, mid - kChevron / 2, kChevron, kChevron),
                             toQColor(theme.textSecondary), 1.6);
    }
}

void WindowTitleButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void WindowTitleButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void WindowTitleButton::editingChanged()
{
    if (m_workspace.editingWindowLabel()) {
        // Setting the flag again while the popup is open does not open a second one.
        if (m_editor)
            return;
        m_editor = new WindowLabelEditor(m_workspace, this);
        // Qt::Popup makes the editor its own window, which closes on a click outside it.
        m_editor->setWindowFlag(Qt::Popup);
        m_editor->setAttribute(Qt::WA_DeleteOnClose);
        m_editor->installEventFilter(this);
        // Sized first, so the width used to centre it is final.
        m_editor->adjustSize();
        const QPoint below = mapToGlobal(QPoint(width() / 2, height()));
        // Centred under the button's bottom middle, 4 pixels below, in global coordinates.
        m_editor->move(below.x() - m_editor->width() / 2, below.y() + 4);
        m_editor->show();
    } else if (m_editor) {
        WindowLabelEditor *editor = m_editor;
        // m_editor is cleared and the filter removed before hiding, so the Hide event is not
        // handled again in eventFilter.
        m_editor = nullptr;
        editor->removeEventFilter(this);
        editor->hide();
        // Deleted later because this can run inside the editor's own event handling, such as the
        // OK click calling close.
        editor->deleteLater();
    }
}

bool WindowTitleButton::eventFilter(QObject *watched, QEvent *event)
{
    // A popup closed by a click outside or by Escape: the flag follows.
    if (watched == m_editor && event->type() == QEvent::Hide) {
        // Deleted later because the editor is still dispatching this event. m_editor is cleared
        // before the flag changes, so editingChanged then finds no editor and does nothing.
        m_editor->deleteLater();
        m_editor = nullptr;
        m_workspace.setEditingWindowLabel(false);
    }
    return QAbstractButton::eventFilter(watched, event);
}

bool WindowTitleButton::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        followScope();
    return QAbstractButton::event(event);
}

void WindowTitleButton::followScope()
{
    QObject::disconnect(m_scopeConnection);
    // Only a repaint is needed, because paintEvent reads the tokens each time.
    if (ThemeScope *scope = ThemeScope::find(this))
        m_scopeConnection = connect(scope, &ThemeScope::tokensChanged, this, qOverload<>(&QWidget::update));
}

} // namespace ovix
