#pragma once

#include <QWidget>

class QToolButton;

namespace ovix {

// The profile's text size as the editor steps it: one point at a time
// within 10 to 28, keeping a fraction the size already has (13.5 steps to
// 14.5 and 12.5); a step past a bound stops on it, and a size on a bound
// does not step further that way.
namespace FontSizeSteps {
inline constexpr double kMinimum = 10;
inline constexpr double kMaximum = 28;
// `size` moved by `direction` (+1 or -1), or unchanged at the bound.
double stepped(double size, int direction);
bool canStep(double size, int direction);
// The whole number shown for a size: truncated toward zero.
int shown(double size);
} // namespace FontSizeSteps

// Two buttons that step a size down and up, with no label of its own:
// screen readers read it as "Tamanho do texto" with the value "N pontos".
// Up and Down step it from the keyboard. Main thread.
class FontSizeStepper final : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kAccessibleName = QStringLiteral("Tamanho do texto");

    explicit FontSizeStepper(QWidget *parent = nullptr);

    double value() const { return m_value; }
    // Shows `value` as given; emits nothing.
    void setValue(double value);
    QString accessibleValue() const;

    QToolButton *downButton() const { return m_down; }
    QToolButton *upButton() const { return m_up; }

    void stepBy(int direction);

signals:
    // A step the user took, with the new value.
    void stepped(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateButtons();

    double m_value = 16;
    QToolButton *m_down;
    QToolButton *m_up;
};

} // namespace ovix
