#pragma once

#include <QAccessibleWidget>
#include <QString>

namespace ovix {

// A widget that is adjusted a step at a time, as assistive technology sees
// it: one element with a name, a help text and a value, whose actions are a
// step up and a step down. The widget's own parts are no elements of their
// own. Main thread, as the widget.
class SteppedAccessible : public QAccessibleWidget
{
public:
    SteppedAccessible(QWidget *widget, QAccessible::Role role, const QString &name, const QString &help);

    QString text(QAccessible::Text kind) const override;
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QStringList actionNames() const override;
    void doAction(const QString &name) override;

protected:
    // The value as it is read out.
    virtual QString valueText() const = 0;
    // One step up (`direction` +1) or down (-1).
    virtual void step(int direction) = 0;

private:
    QString m_name;
    QString m_help;
};

// The element of a `Widget` with the name `Widget::kAccessibleName` and the
// help `Widget::kHelpText`, whose value is its accessibilityValue() and whose
// steps are its increment() and decrement().
template <class Widget>
class SteppedWidgetAccessible : public SteppedAccessible
{
public:
    SteppedWidgetAccessible(Widget *widget, QAccessible::Role role)
        : SteppedAccessible(widget, role, Widget::kAccessibleName, Widget::kHelpText)
    {
    }

protected:
    Widget *stepped() const { return static_cast<Widget *>(widget()); }
    QString valueText() const override { return stepped()->accessibilityValue(); }
    void step(int direction) override
    {
        if (direction > 0)
            stepped()->increment();
        else
            stepped()->decrement();
    }
};

} // namespace ovix
