/*
 * Shows the workspace's visible notice as a fixed-height bar. It holds a painted severity symbol,
 * the elided message, a "+N" count of notices waiting for the selected tab, and a close button
 * that dismisses the notice by id. refresh() runs on queue and tab changes and always updates the
 * texts. Only when the visible id changes does it show or hide the widget, announce the message,
 * restart the auto-dismiss timer and emit visibleNoticeChanged. The timer's callback reads the
 * notice again before dismissing. Colours come from the nearest theme scope, looked up again on
 * parent change and show.
 */
#include "UI/Workspace/NoticeToast.h"

#include "Platform/Announcer.h"
#include "Platform/TextSize.h"
#include "UI/ThemeScope.h"
#include "UI/Workspace/WorkspaceSymbols.h"
#include "Workspace/Workspace.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace ovix {

namespace {
constexpr int kToastPadding = 10;
constexpr int kToastSpacing = 8;
constexpr qreal kToastRadius = 8;
constexpr qreal kToastIcon = 13;
} // namespace

NoticeToast::NoticeToast(Workspace &workspace, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_message(new QLabel(this)), m_waiting(new QLabel(this)),
      m_close(new SymbolButton(WorkspaceSymbol::xmark, QSize(18, 18), 8, this))
{
    auto *layout = new QHBoxLayout(this);
    // The left margin skips the painted icon: 12 + 10 + 13 + 8 = 43 points, so the message starts
    // after the symbol. The right margin is 12 + 10 = 22, top 8 and bottom 6.
    layout->setContentsMargins(kOuterSide + kToastPadding + int(kToastIcon) + kToastSpacing, kOuterTop,
                               kOuterSide + kToastPadding, kOuterBottom);
    layout->setSpacing(kToastSpacing);
    // Outside text: never read as markup.
    m_message->setTextFormat(Qt::PlainText);
    // Ignored horizontally so a long message never widens the toast. The label takes whatever
    // width the layout gives, and elideMessage fits the text to it.
    m_message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_waiting->setTextFormat(Qt::PlainText);
    QFont caption = m_waiting->font();
    caption = TextSize::scaled(caption, 0.85);
    m_waiting->setFont(caption);
    layout->addWidget(m_message, 1);
    layout->addWidget(m_waiting);
    layout->addWidget(m_close);
    m_close->setAccessibleName(QStringLiteral("Fechar aviso"));
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        // Dismisses by the shown notice's id; with no notice the click does nothing.
        if (m_notice)
            m_workspace.dismissNotice(m_notice->id);
    });

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, qRound(0.18 * 255)));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);

    connect(&m_workspace, &Workspace::noticeQueueChanged, this, &NoticeToast::refresh);
    connect(&m_workspace, &Workspace::selectedTabIDChanged, this, &NoticeToast::refresh);
    // 8 + 28 + 6 = 42 points.
    setFixedHeight(kOuterTop + kBarHeight + kOuterBottom);
    setVisible(false);
    restyle();
    refresh();
}

QString NoticeToast::waitingText() const
{
    const qsizetype waiting = m_workspace.noticeQueue().waitingCount(m_workspace.selectedTabID());
    // Empty when no notice is shown or nothing waits; 2 waiting gives "+2".
    return m_notice && waiting > 0 ? QStringLiteral("+%1").arg(waiting) : QString();
}

void NoticeToast::refresh()
{
    const std::optional<Notice> visible = m_workspace.visibleNotice();
    // Compares ids only. A changed notice with the same id updates its text here but does not
    // restart the timer or announce again.
    const bool changed = (visible ? std::optional(visible->id) : std::nullopt)
        != (m_notice ? std::optional(m_notice->id) : std::nullopt);
    m_notice = visible;

    const QString waiting = waitingText();
    m_waiting->setText(waiting);
    m_waiting->setVisible(!waiting.isEmpty());
    m_waiting->setAccessibleName(
        waiting.isEmpty() ? QString() : QStringLiteral("mais %1 avisos").arg(waiting.mid(1)));
    if (m_notice) {
        setToolTip(m_notice->message);
        m_message->setAccessibleName(m_notice->message);
        elideMessage();
    }
    // Repaints even without an id change, since the severity symbol may differ.
    update();
    if (!changed)
        return;

    // Cancelled on every id change, so a replaced notice's timer never fires. A new one starts
    // only if the new notice has an auto-dismiss delay.
    m_timer.cancel();
    setVisible(m_notice.has_value());
    if (m_notice) {
        Announcer::announce(m_message, m_notice->message);
        if (m_notice->autoDismissAfter()) {
            // Captures the id, not the notice, so timerFired can check whether that notice is
            // still the one shown.
            const QUuid id = m_notice->id;
            m_timer.start(*m_notice->autoDismissAfter(), [this, id] { timerFired(id); });
        }
    }
    emit visibleNoticeChanged();
}

void NoticeToast::timerFired(const QUuid &id)
{
    // The queue may have raised the notice to critical since it came into
    // view, keeping its id: such a notice stays until the user closes it.
    const std::optional<Notice> visible = m_workspace.visibleNotice();
    // Another notice, no notice, or one without a delay any more: nothing is dismissed.
    if (!visible || visible->id != id || !visible->autoDismissAfter())
        return;
    m_workspace.dismissNotice(id);
}

void NoticeToast::elideMessage()
{
    if (!m_notice)
        return;
    // The width is clamped at 0. Only the label text is cut; the tool tip and the accessible name
    // keep the whole message.
    const int room = std::max(0, m_message->width());
    m_message->setText(m_message->fontMetrics().elidedText(m_notice->message, Qt::ElideRight, room));
}

ThemeTokens NoticeToast::tokens() const
{
    return ThemeScope::tokensFor(this);
}

QRect NoticeToast::barRect() const
{
    // The bar lies inside the outer margins. Its width falls to 0 when the widget is narrower than
    // 24 points.
    return QRect(kOuterSide, kOuterTop, std::max(0, width() - 2 * kOuterSide), kBarHeight);
}

QSize NoticeToast::sizeHint() const
{
    return {QWidget::sizeHint().width(), kOuterTop + kBarHeight + kOuterBottom};
}

void NoticeToast::paintEvent(QPaintEvent *)
{
    const ThemeTokens themeTokens = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A half-pixel inset keeps the 1-point separator stroke inside the bar.
    shape.addRoundedRect(QRectF(barRect()).adjusted(0.5, 0.5, -0.5, -0.5), kToastRadius, kToastRadius);
    painter.fillPath(shape, toQColor(themeTokens.chrome));
    painter.setPen(QPen(toQColor(themeTokens.separator), 1));
    painter.drawPath(shape);
    if (!m_notice)
        return;
    const QRect bar = barRect();
    // With the bar at top 8 and height 28, QRect::center gives y 21, so the 13-point icon spans y
    // 15 to 28.
    const QRectF icon(bar.left() + kToastPadding, bar.center().y() - kToastIcon / 2 + 0.5, kToastIcon, kToastIcon);
    const bool critical = m_notice->severity == Notice::Severity::critical;
    // Critical notices get the octagon and all others the triangle, both in the warning colour.
    paintWorkspaceSymbol(painter, critical ? WorkspaceSymbol::criticalOctagon : WorkspaceSymbol::warningTriangle, icon,
                         toQColor(themeTokens.warning), 1.2, toQColor(themeTokens.chrome));
}

void NoticeToast::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The resize can change the label's width, so the text is elided again.
    elideMessage();
}

bool NoticeToast::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        followScope();
    if (event->type() == QEvent::LayoutRequest)
        elideMessage();
    return QWidget::event(event);
}

void NoticeToast::followScope()
{
    // Dropping the old connection first means a toast moved between scopes follows only the new
    // one.
    QObject::disconnect(m_scopeConnection);
    if (ThemeScope *scope = ThemeScope::find(this))
        m_scopeConnection = connect(scope, &ThemeScope::tokensChanged, this, &NoticeToast::restyle);
    restyle();
}

void NoticeToast::restyle()
{
    const ThemeTokens themeTokens = tokens();
    QPalette palette = this->palette();
    // Sets WindowText on the toast, which the message label inherits. The waiting label gets its
    // own palette with secondary text.
    palette.setColor(QPalette::WindowText, toQColor(themeTokens.textPrimary));
    setPalette(palette);
    QPalette secondary = m_waiting->palette();
    secondary.setColor(QPalette::WindowText, toQColor(themeTokens.textSecondary));
    m_waiting->setPalette(secondary);
    m_close->setColors(toQColor(themeTokens.textPrimary), toQColor(themeTokens.surfaceSelected));
    update();
}

} // namespace ovix
