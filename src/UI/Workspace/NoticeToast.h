#pragma once

#include "Support/DelayedTask.h"
#include "Theme/ThemeTokens.h"
#include "Workspace/Notice.h"

#include <QMetaObject>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;

namespace ovix {

class SymbolButton;
class Workspace;

// The window's notice, one at a time, as a small bar above the content:
// the severity mark, the message on one line, how many more wait
// ("+2") and a close button. It shows the workspace's visible notice for the
// selected tab and hides itself when there is none. Each notice that comes
// into view is announced to screen readers and, when it is a warning, closes
// after six seconds on the models' clock; the time starts again only when
// another notice comes into view. A warning raised to critical while shown
// stays: the timer reads the severity again when it fires.
//
// Main thread only. The window lays the toast out above its content, which
// it pushes down while shown, so that it never hides the terminal's first
// row; its margins hold the bar 12 points from the sides, 8 from the top and
// 6 from the content.
class NoticeToast final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBarHeight = 28;
    static constexpr int kOuterSide = 12;
    static constexpr int kOuterTop = 8;
    static constexpr int kOuterBottom = 6;

    explicit NoticeToast(Workspace &workspace, QWidget *parent = nullptr);

    // The notice on show, none while hidden.
    const std::optional<Notice> &notice() const { return m_notice; }
    // "+2", or empty when nothing waits.
    QString waitingText() const;
    QLabel *messageLabel() const { return m_message; }
    QLabel *waitingLabel() const { return m_waiting; }
    SymbolButton *closeButton() const { return m_close; }
    bool timerPending() const { return m_timer.isPending(); }

    QSize sizeHint() const override;

signals:
    // Another notice (or none) came into view; the window may animate.
    void visibleNoticeChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void refresh();
    void timerFired(const QUuid &id);
    void elideMessage();
    void followScope();
    void restyle();
    ThemeTokens tokens() const;
    QRect barRect() const;

    Workspace &m_workspace;
    std::optional<Notice> m_notice;
    QLabel *m_message;
    QLabel *m_waiting;
    SymbolButton *m_close;
    DelayedTask m_timer{this};
    QMetaObject::Connection m_scopeConnection;
};

} // namespace ovix
