#pragma once

#include "Theme/ThemeTokens.h"

#include <QMetaObject>
#include <QWidget>

namespace ovix {

// A view of the tab's bars that draws in the theme of the nearest theme
// scope above it: restyle() runs once it has a parent or is shown, and again
// whenever that scope's tokens change. Main thread.
class ThemedView : public QWidget
{
    Q_OBJECT

public:
    explicit ThemedView(QWidget *parent = nullptr);

    ThemeTokens tokens() const;

protected:
    virtual void restyle() {}
    bool event(QEvent *event) override;

private:
    void followScope();
    QMetaObject::Connection m_scopeConnection;
};

// Sets the text colour of `widget` (its palette's WindowText and ButtonText).
void setTextColor(QWidget *widget, const QColor &color);
// `widget`'s font at `pixels`.
void setTextSize(QWidget *widget, qreal pixels);

} // namespace ovix
