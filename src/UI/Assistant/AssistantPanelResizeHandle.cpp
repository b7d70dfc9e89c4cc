/*
 * A strip widget that turns a left-button drag into width changes on a shared
 * AssistantPanelSizing, and shows that width to assistive technology as a stepped value. The owner
 * supplies the laid-out width and its limit through setMetrics. Drags, steps and double clicks all
 * pass those values to m_sizing, and they do nothing once the sizing object is destroyed.
 * PressDrag records the press, and a drag only begins when it reports travel.
 */
#include "UI/Assistant/AssistantPanelResizeHandle.h"

#include "Support/Clock.h"
#include "UI/SteppedAccessible.h"
#include "Workspace/AssistantPanelLayout.h"
#include "Workspace/AssistantPanelSizing.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>

#include <cmath>

namespace ovix {

const QString AssistantPanelResizeHandle::kHelpText =
    QStringLiteral("Arraste para ajustar a largura · duplo clique volta ao padrão");
const QString AssistantPanelResizeHandle::kAccessibleName = QStringLiteral("Largura do assistente");

namespace {

// One element for assistive technology: the laid-out width as its value, a
// step wider or narrower as its actions.
class HandleAccessible final : public SteppedWidgetAccessible<AssistantPanelResizeHandle>,
                               public QAccessibleValueInterface
{
public:
    explicit HandleAccessible(AssistantPanelResizeHandle *handle)
        : SteppedWidgetAccessible(handle, QAccessible::Grip)
    {
    }

    // This object answers the value interface itself; every other interface type goes to the
    // stepped base.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return SteppedWidgetAccessible::interface_cast(type);
    }

    // The number is the whole points of the text value; the width changes
    // only by steps, so a value set directly is not taken.
    QVariant currentValue() const override { return int(std::trunc(stepped()->current())); }
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return int(std::trunc(stepped()->maximum())); }
    // The minimum comes from the layout constant, while the maximum and current values come from
    // the last setMetrics, truncated. For example, 419.7 becomes 419.
    QVariant minimumValue() const override { return int(AssistantPanelLayout::kMinimumWidth); }
    QVariant minimumStepSize() const override { return AssistantPanelSizing::kAdjustStep; }
};

QAccessibleInterface *handleAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("ovix::AssistantPanelResizeHandle") && object && object->isWidgetType())
        return new HandleAccessible(static_cast<AssistantPanelResizeHandle *>(object));
    return nullptr;
}

} // namespace

AssistantPanelResizeHandle::AssistantPanelResizeHandle(AssistantPanelSizing &sizing, QWidget *parent)
    : QWidget(parent)
    , m_sizing(&sizing)
{
    static const bool installed = [] {
        QAccessible::installFactory(handleAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    // No background is drawn, so whatever lies beneath the strip stays visible.
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::SplitHCursor);
    setToolTip(kHelpText);
    setAccessibleName(kAccessibleName);
    // The keyboard never lands on the strip; stepping happens through the accessible actions
    // instead.
    setFocusPolicy(Qt::NoFocus);
}

void AssistantPanelResizeHandle::setMetrics(double current, double maximum)
{
    // The comparison uses whole points. A move from 419.2 to 419.8 sends no event; a move from
    // 419.8 to 420.1 announces 420, and only while accessibility is active.
    const bool valueChanged = std::trunc(current) != std::trunc(m_current);
    m_current = current;
    m_maximum = maximum;
    if (valueChanged && QAccessible::isActive()) {
        QAccessibleValueChangeEvent change(this, int(std::trunc(current)));
        QAccessible::updateAccessibility(&change);
    }
}

QString AssistantPanelResizeHandle::accessibilityValue() const
{
    return QString::number(static_cast<long long>(std::trunc(m_current))) + QStringLiteral(" pontos");
}

void AssistantPanelResizeHandle::increment()
{
    // The step is applied from the laid-out width and limit that setMetrics last stored.
    if (m_sizing)
        m_sizing->nudge(AssistantPanelSizing::kAdjustStep, m_current, m_maximum);
}

void AssistantPanelResizeHandle::decrement()
{
    if (m_sizing)
        m_sizing->nudge(-AssistantPanelSizing::kAdjustStep, m_current, m_maximum);
}

QSize AssistantPanelResizeHandle::sizeHint() const
{
    return QSize(kWidth, 0);
}

void AssistantPanelResizeHandle::mousePressEvent(QMouseEvent *event)
{
    // Other buttons are left to the base class and are not recorded as a press.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_drag.press(event->globalPosition());
    event->accept();
}

void AssistantPanelResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_sizing)
        return;
    const std::optional<QPointF> travel = m_drag.travel(event->globalPosition(), kMinimumTravel);
    // A move that gets no travel result from m_drag, with kMinimumTravel as the threshold, leaves
    // the width alone.
    if (!travel)
        return;
    // The first move with travel begins the drag from the laid-out width. Every later move passes
    // the horizontal travel, the limit and the current time.
    if (!m_sizing->isDragging())
        m_sizing->beginDrag(m_current);
    m_sizing->drag(travel->x(), m_maximum, Clock::current().now());
}

void AssistantPanelResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The drag ends only when m_drag.release() reports true and the sizing object still exists.
    if (m_drag.release() && m_sizing)
        m_sizing->endDrag();
}

void AssistantPanelResizeHandle::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The pending press is dropped before the width returns to its default.
    m_drag.release();
    if (m_sizing)
        m_sizing->reset();
}

} // namespace ovix
