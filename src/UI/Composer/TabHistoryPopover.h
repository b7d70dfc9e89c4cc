#pragma once

#include "Models/CommandRecord.h"
#include "Models/HistoryContext.h"
#include "UI/Composer/ThemedView.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QUuid>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ovix {

class ElidedLabel;
class TerminalTab;

// One command of the popover's list: the command (at most three lines) over
// its date, folder and exit code. The whole row takes the click.
class HistoryRow final : public QAbstractButton
{
    Q_OBJECT

public:
    HistoryRow(const CommandRecord &record, double fontSize, QWidget *parent = nullptr);

    const CommandRecord &record() const { return m_record; }
    QLabel *commandLabel() const { return m_command; }
    QLabel *dateLabel() const { return m_date; }
    ElidedLabel *directoryLabel() const { return m_directory; }
    QLabel *exitCodeLabel() const { return m_exitCode; }
    void setColors(const QColor &primary, const QColor &secondary, const QColor &warning, const QColor &hover);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // The command on at most three lines of `width` pixels.
    void limitCommand(int width);

    CommandRecord m_record;
    QLabel *m_command;
    QLabel *m_date;
    ElidedLabel *m_directory;
    QLabel *m_exitCode;
    QColor m_hover;
    bool m_hovering = false;
};

// The small history of the commands run in the tab's current context, shown
// as a popup from the destination bar's history button. Picking a row puts
// the command into the tab's terminal input bar (one undoable edit), closes
// the popup and asks for the keyboard; nothing runs. The list follows the
// tab's recent history and the session's context while open. Main thread.
class TabHistoryPopover final : public ThemedView
{
    Q_OBJECT

public:
    static constexpr QSize kSize{480, 340};

    // The records of `history` of the profile and context, in order.
    static QList<CommandRecord> contextHistory(const QList<CommandRecord> &history, const QUuid &profileID,
                                               const HistoryContext &context);

    explicit TabHistoryPopover(TerminalTab &tab, QWidget *parent = nullptr);

    QList<HistoryRow *> rows() const;
    QLabel *emptyLabel() const { return m_empty; }
    QPushButton *closeButton() const { return m_close; }
    QScrollArea *list() const { return m_scroll; }
    // Picks a row as a click does.
    void pick(const CommandRecord &record);

    // After a pick: the keyboard to the tab's owner, as the user's request.
    std::function<void()> requestFocus;

signals:
    // The popup closed, by "Fechar", a pick, or the platform (a click outside, Escape).
    void closed();

protected:
    void hideEvent(QHideEvent *event) override;
    void restyle() override;

private:
    void refresh();

    QPointer<TerminalTab> m_tab;
    QPushButton *m_close;
    QLabel *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_rowsBox;
    QVBoxLayout *m_rowsLayout;
};

} // namespace ovix
