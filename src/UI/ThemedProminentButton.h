#pragma once

#include <QMetaObject>
#include <QPushButton>

namespace ovix {

// The call-to-action button: the label on the accent fill (or, disabled,
// the secondary text on the selected surface), a rounded rectangle with no
// border, drawn a little transparent while pressed. Colours come from the
// theme scope above the button.
class ThemedProminentButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ThemedProminentButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void followScope();
    QMetaObject::Connection m_scopeConnection;
};

} // namespace ovix
