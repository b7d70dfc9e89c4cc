#pragma once

#include "UI/PressDrag.h"

#include <QPointer>
#include <QWidget>

namespace ovix {

class ComposerSizing;

// The thin strip above the input bar: dragging it sets the bar's height by
// hand, a double click returns to the automatic height, and assistive
// technology adjusts it a step at a time. The tab view keeps its values
// current: the bar's displayed height, its minimum and the step (one line).
// Main thread only.
class ComposerResizeHandle final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 6;
    // Pointer travel, in global pixels, before a press becomes a drag.
    static constexpr double kMinimumTravel = 1;
    static const QString kHelpText;
    static const QString kAccessibleName;

    explicit ComposerResizeHandle(ComposerSizing &sizing, QWidget *parent = nullptr);

    void setMetrics(double current, double minimum, double step);
    double current() const { return m_current; }
    double minimum() const { return m_minimum; }
    double step() const { return m_step; }

    // "Automática", or the displayed height in whole pixels.
    QString accessibilityValue() const;
    void increment();
    void decrement();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPointer<ComposerSizing> m_sizing;
    double m_current = 0;
    double m_minimum = 0;
    double m_step = 0;
    PressDrag m_drag; // on the vertical axis alone
};

} // namespace ovix
