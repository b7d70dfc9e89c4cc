/*
 * Implements the strip that sets the bar's height by hand. Presses feed a PressDrag on the
 * vertical axis only. Once travel reaches kMinimumTravel, a ComposerSizing drag starts from the
 * bar's displayed height; release ends it and a double click resets to automatic. Accessibility
 * steps go through nudge. Every change starts from the values given to setMetrics, so the tab view
 * must keep them current. A process-wide factory gives the widget a stepped accessible interface.
 */
#include "UI/Composer/ComposerResizeHandle.h"

#include "Support/Clock.h"
#include "UI/SteppedAccessible.h"
#include "UI/Composer/ComposerSizing.h"
#include "UI/ThemeScope.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace ovix {

const QString ComposerResizeHandle::kHelpText =
    QStringLiteral("Arraste para ajustar a altura · duplo clique volta ao automático");
const QString ComposerResizeHandle::kAccessibleName = QStringLiteral("Altura da barra de digitação");

namespace {

// Only the vertical travel counts, both for the drag and for its start.
QPointF verticalTravelPoint(const QMouseEvent *event)
{
    // The x coordinate is fixed at 0, so horizontal motion never adds to the travel.
    return QPointF(0, event->globalPosition().y());
}

// The strip as assistive technology sees it: one element with the bar's
// height as its value and a step up and down as its actions.
QAccessibleInterface *composerResizeHandleAccessible(const QString &className, QObject *object)
{
    // Matches the meta-object class name and checks isWidgetType before the static_cast.
    if (className == QLatin1String("ovix::ComposerResizeHandle") && object && object->isWidgetType())
        return new SteppedWidgetAccessible(static_cast<ComposerResizeHandle *>(object), QAccessible::Grip);
    return nullptr;
}

} // namespace

ComposerResizeHandle::ComposerResizeHandle(ComposerSizing &sizing, QWidget *parent)
    : QWidget(parent), m_sizing(&sizing)
{
    // A function-local static installs the factory once per process, when the first handle is
    // built.
    static const bool installed = [] {
        QAccessible::installFactory(composerResizeHandleAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::SizeVerCursor);
    setToolTip(kHelpText);
    setAccessibleName(kAccessibleName);
    setFocusPolicy(Qt::NoFocus);
    // Announces the new value whenever the manual height changes, including a reset to automatic.
    connect(&sizing, &ComposerSizing::manualHeightChanged, this, [this] {
        QAccessibleValueChangeEvent change(this, accessibilityValue());
        QAccessible::updateAccessibility(&change);
    });
}

void ComposerResizeHandle::setMetrics(double current, double minimum, double step)
{
    m_current = current;
    m_minimum = minimum;
    m_step = step;
}

QString ComposerResizeHandle::accessibilityValue() const
{
    if (!m_sizing || !m_sizing->manualHeight())
        return QStringLiteral("Automática");
    // The value is truncated, not rounded: a current of 87.6 reads "87 pontos".
    return QString::number(static_cast<long long>(std::trunc(m_current))) + QStringLiteral(" pontos");
}

void ComposerResizeHandle::increment()
{
    // The step starts from the displayed height, so an automatic bar turns manual at its current
    // height plus one step.
    if (m_sizing)
        m_sizing->nudge(m_step, m_current, m_minimum);
}

void ComposerResizeHandle::decrement()
{
    if (m_sizing)
        m_sizing->nudge(-m_step, m_current, m_minimum);
}

QSize ComposerResizeHandle::sizeHint() const
{
    return QSize(0, kHeight);
}

void ComposerResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A one-pixel line across the middle of the six-pixel strip, in the theme's separator colour.
    painter.fillRect(QRect(0, height() / 2, width(), 1), toQColor(ThemeScope::tokensFor(this).separator));
}

void ComposerResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press only records where it started; the sizing sees nothing until the travel is long
    // enough.
    m_drag.press(verticalTravelPoint(event));
    event->accept();
}

void ComposerResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_sizing)
        return;
    const std::optional<QPointF> travel = m_drag.travel(verticalTravelPoint(event), kMinimumTravel);
    if (!travel)
        return;
    // beginDrag runs once per gesture, on the first move past the threshold, taking the displayed
    // height as the start from which sizing subtracts the travel.
    if (!m_sizing->isDragging())
        m_sizing->beginDrag(m_current);
    // The sizing may skip applying this value to limit its rate, but keeps it pending for endDrag.
    m_sizing->drag(travel->y(), m_minimum, Clock::current().now());
}

void ComposerResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // endDrag is called only when the press state answers true from release; endDrag itself
    // ignores a sizing that is not dragging.
    if (m_drag.release() && m_sizing)
        m_sizing->endDrag();
}

void ComposerResizeHandle::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The press state is dropped before the reset, and reset also ends any sizing drag, discarding
    // its pending value.
    m_drag.release();
    if (m_sizing)
        m_sizing->reset();
}

} // namespace ovix
