#include "UI/Composer/ComposerResizeHandle.h"

#include "Support/Clock.h"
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

// The strip as assistive technology sees it: one element with the bar's
// height as its value and a step up and down as its actions.
class ComposerResizeHandleAccessible final : public QAccessibleWidget
{
public:
    explicit ComposerResizeHandleAccessible(ComposerResizeHandle *handle)
        : QAccessibleWidget(handle, QAccessible::Grip)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return ComposerResizeHandle::kAccessibleName;
        case QAccessible::Value:
            return handle()->accessibilityValue();
        case QAccessible::Help:
            return ComposerResizeHandle::kHelpText;
        default:
            return QAccessibleWidget::text(kind);
        }
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
    }
    void doAction(const QString &name) override
    {
        if (name == QAccessibleActionInterface::increaseAction())
            handle()->increment();
        else if (name == QAccessibleActionInterface::decreaseAction())
            handle()->decrement();
    }

private:
    ComposerResizeHandle *handle() const { return static_cast<ComposerResizeHandle *>(widget()); }
};

QAccessibleInterface *composerResizeHandleAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("ovix::ComposerResizeHandle") && object && object->isWidgetType())
        return new ComposerResizeHandleAccessible(static_cast<ComposerResizeHandle *>(object));
    return nullptr;
}

} // namespace

ComposerResizeHandle::ComposerResizeHandle(ComposerSizing &sizing, QWidget *parent)
    : QWidget(parent), m_sizing(&sizing)
{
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
    return QString::number(static_cast<long long>(std::trunc(m_current))) + QStringLiteral(" pontos");
}

void ComposerResizeHandle::increment()
{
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
    painter.fillRect(QRect(0, height() / 2, width(), 1), toQColor(ThemeScope::tokensFor(this).separator));
}

void ComposerResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressY = event->globalPosition().y();
    m_dragged = false;
    event->accept();
}

void ComposerResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressY || !m_sizing)
        return;
    const double translation = event->globalPosition().y() - *m_pressY;
    // A press that moves less than a pixel is no drag (it may be a click).
    if (!m_dragged && std::abs(translation) < 1)
        return;
    m_dragged = true;
    if (!m_sizing->isDragging())
        m_sizing->beginDrag(m_current);
    m_sizing->drag(translation, m_minimum, Clock::current().now());
}

void ComposerResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressY.reset();
    if (m_dragged && m_sizing)
        m_sizing->endDrag();
    m_dragged = false;
}

void ComposerResizeHandle::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressY.reset();
    m_dragged = false;
    if (m_sizing)
        m_sizing->reset();
}

} // namespace ovix
