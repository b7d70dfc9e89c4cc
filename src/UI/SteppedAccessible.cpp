/*
 * Answers assistive technology for a stepped widget: Name and Help come from the strings given at
 * construction, while Value and the two actions go to the subclass's valueText and step.
 */
#include "UI/SteppedAccessible.h"

namespace ovix {

SteppedAccessible::SteppedAccessible(QWidget *widget, QAccessible::Role role, const QString &name,
                                     const QString &help)
    : QAccessibleWidget(widget, role)
    , m_name(name)
    , m_help(help)
{
}

QString SteppedAccessible::text(QAccessible::Text kind) const
{
    switch (kind) {
    case QAccessible::Name:
        return m_name;
    case QAccessible::Value:
        return valueText();
    case QAccessible::Help:
        // An empty help string falls back to what QAccessibleWidget reports.
        return m_help.isEmpty() ? QAccessibleWidget::text(kind) : m_help;
    default:
        return QAccessibleWidget::text(kind);
    }
}

QStringList SteppedAccessible::actionNames() const
{
    return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
}

void SteppedAccessible::doAction(const QString &name)
{
    // Any other action name is ignored.
    if (name == QAccessibleActionInterface::increaseAction())
        step(1);
    else if (name == QAccessibleActionInterface::decreaseAction())
        step(-1);
}

} // namespace ovix
