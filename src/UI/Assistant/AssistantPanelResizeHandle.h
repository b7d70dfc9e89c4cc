#pragma once

#include "UI/PressDrag.h"

#include <QPointer>
#include <QWidget>

namespace ovix {

class AssistantPanelSizing;

// The invisible strip over the assistant panel's leading edge (the visible
// line is the panel's own): dragging it sets the window's panel width, a
// double click returns to the default, and assistive technology steps it.
// The columns keep its values current: the width the panel is laid out at
// and the layout's width limit. Main thread only.
class AssistantPanelResizeHandle final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 8;
    // Pointer travel, in global pixels, before a press becomes a drag.
    static constexpr double kMinimumTravel = 1;
    static const QString kHelpText;
    static const QString kAccessibleName;

    explicit AssistantPanelResizeHandle(AssistantPanelSizing &sizing, QWidget *parent = nullptr);

    void setMetrics(double current, double maximum);
    double current() const { return m_current; }
    double maximum() const { return m_maximum; }

    // The laid-out width in whole points ("419 pontos").
    QString accessibilityValue() const;
    void increment();
    void decrement();

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPointer<AssistantPanelSizing> m_sizing;
    double m_current = 0;
    double m_maximum = 0;
    PressDrag m_drag;
};

} // namespace ovix
