/*
 * Implements the step rules as free functions and a stepper widget built on them. stepBy is
 * reached from the buttons, the Up and Down keys and the accessibility actions; it checks canStep,
 * sets the stepped value and emits stepped. setValue only updates the buttons and announces the
 * value, without emitting. An accessible interface, registered once through a factory, presents
 * the widget as one spin box.
 */
#include "UI/Settings/FontSizeStepper.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QKeyEvent>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace ovix {

double FontSizeSteps::stepped(double size, int direction)
{
    // Adding before clamping keeps the fraction: 13.5 goes to 14.5, while 27.5 goes to 28.5 and is
    // clamped to 28.
    return canStep(size, direction) ? std::clamp(size + direction, kMinimum, kMaximum) : size;
}

bool FontSizeSteps::canStep(double size, int direction)
{
    if (std::isnan(size))
        return false;
    // Only the sign of direction is tested here, and zero never steps. An infinite size steps onto
    // the near bound: +inf stepped down gives 28.
    return direction > 0 ? size < kMaximum : direction < 0 && size > kMinimum;
}

int FontSizeSteps::shown(double size)
{
    // Non-finite sizes show as 0, and 13.9 shows as 13.
    return std::isfinite(size) ? int(std::trunc(size)) : 0;
}

namespace {

constexpr int kFocusRing = 2;

class FontSizeStepperAccessible final : public QAccessibleWidget
{
public:
    explicit FontSizeStepperAccessible(FontSizeStepper *stepper)
        : QAccessibleWidget(stepper, QAccessible::SpinBox)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            // The name is fixed and the value comes from the stepper, so a screen reader hears the
            // current size under one name.
            return FontSizeStepper::kAccessibleName;
        case QAccessible::Value:
            return stepper()->accessibleValue();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
    // The two buttons are the stepper's own parts, not separate elements.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
    }
    void doAction(const QString &name) override
    {
        // Both actions go through stepBy, so they obey the bounds and emit stepped just as a
        // button does.
        if (name == QAccessibleActionInterface::increaseAction())
            stepper()->stepBy(1);
        else if (name == QAccessibleActionInterface::decreaseAction())
            stepper()->stepBy(-1);
    }

private:
    // The factory creates this interface only for a FontSizeStepper, so this cast holds.
    FontSizeStepper *stepper() const { return static_cast<FontSizeStepper *>(widget()); }
};

QAccessibleInterface *fontSizeStepperAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("ovix::FontSizeStepper") && object && object->isWidgetType())
        return new FontSizeStepperAccessible(static_cast<FontSizeStepper *>(object));
    return nullptr;
}

QToolButton *stepButton(const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    // The buttons take no focus, so the arrow keys and the focus ring belong to the stepper.
    button->setFocusPolicy(Qt::NoFocus);
    // Holding a button repeats clicked, which keeps stepping until the bound disables the button.
    button->setAutoRepeat(true);
    return button;
}

} // namespace

FontSizeStepper::FontSizeStepper(QWidget *parent)
    : QWidget(parent)
    , m_down(stepButton(QStringLiteral("−"), this))
    , m_up(stepButton(QStringLiteral("+"), this))
{
    // The static initializer installs the factory only on the first construction.
    static const bool installed = [] {
        QAccessible::installFactory(fontSizeStepperAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    // Room for the focus ring around the buttons.
    layout->setContentsMargins(kFocusRing, kFocusRing, kFocusRing, kFocusRing);
    layout->setSpacing(0);
    layout->addWidget(m_down);
    layout->addWidget(m_up);
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    updateButtons();
}

void FontSizeStepper::setValue(double value)
{
    // An equal value returns early, so no value-change announcement is repeated.
    if (m_value == value)
        return;
    m_value = value;
    updateButtons();
    QAccessibleValueChangeEvent change(this, accessibleValue());
    QAccessible::updateAccessibility(&change);
}

QString FontSizeStepper::accessibleValue() const
{
    return QStringLiteral("%1 pontos").arg(FontSizeSteps::shown(m_value));
}

void FontSizeStepper::stepBy(int direction)
{
    if (!FontSizeSteps::canStep(m_value, direction))
        return;
    setValue(FontSizeSteps::stepped(m_value, direction));
    emit stepped(m_value);
}

void FontSizeStepper::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        stepBy(event->key() == Qt::Key_Up ? 1 : -1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void FontSizeStepper::paintEvent(QPaintEvent *)
{
    // Without focus nothing is drawn here; the buttons paint themselves.
    if (!hasFocus())
        return;
    // The buttons take no focus themselves: the stepper shows it around both.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), kFocusRing));
    // The rect is inset by half the pen width so the stroke stays inside the widget, within the
    // margins left for it.
    const qreal half = kFocusRing / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 5, 5);
}

void FontSizeStepper::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Repaint so the ring appears or disappears with the focus.
    update();
}

void FontSizeStepper::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void FontSizeStepper::updateButtons()
{
    m_down->setEnabled(FontSizeSteps::canStep(m_value, -1));
    m_up->setEnabled(FontSizeSteps::canStep(m_value, 1));
}

} // namespace ovix
