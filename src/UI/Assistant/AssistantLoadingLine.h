#pragma once

#include "Assistant/AssistantController.h"
#include "Support/Clock.h"
#include "UI/Composer/ThemedView.h"

#include <QPointer>

class QLabel;
class QPushButton;

namespace ovix {

class AssistantSpinner;

// What the tab's assistant is doing while a send runs: a spinner, the
// phrase of its phase (a seconds counter while the model thinks), the
// messages still queued and "Interromper". Main thread.
class AssistantLoadingLine final : public ThemedView
{
    Q_OBJECT

public:
    // The phrase of a phase; a running agent command wins over the phase.
    static QString loadingText(const AssistantController::Phase &phase, bool runningCommand, Instant now);

    // `interruptKey` labels the tooltip's shortcut; empty leaves it out.
    AssistantLoadingLine(AssistantController &controller, const QString &interruptKey, QWidget *parent = nullptr);
    ~AssistantLoadingLine() override;

    void setQueued(qsizetype queued);
    // The caller's font size and button style (the input bar: 12, flat).
    void setTextPixelSize(qreal pixels);
    void setFlatButton(bool flat);

    QLabel *phraseLabel() const { return m_phrase; }
    QLabel *queueLabel() const { return m_queue; }
    QPushButton *interruptButton() const { return m_interrupt; }
    // A tick of the thinking counter is waiting on the clock.
    bool isTicking() const { return m_tick != 0; }

protected:
    void restyle() override;

private:
    void update();
    void scheduleTick();
    void stopTick();

    QPointer<AssistantController> m_controller;
    AssistantSpinner *m_spinner;
    QLabel *m_phrase;
    QLabel *m_queue;
    QPushButton *m_interrupt;
    Clock::TimerId m_tick = 0;
};

// A small indeterminate progress indicator: an arc that turns while shown.
class AssistantSpinner final : public QWidget
{
    Q_OBJECT

public:
    explicit AssistantSpinner(int side, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QSize sizeHint() const override { return QSize(m_side, m_side); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int m_side;
    int m_angle = 0;
    int m_timer = 0;
    QColor m_color = Qt::gray;
};

} // namespace ovix
