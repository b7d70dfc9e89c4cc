#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ovix {

// Asks before a command from an answer is typed into the terminal: the
// exact text, where it goes and its length. A window-modal dialog that
// only its two buttons end (Escape is "Cancelar"); no button is default,
// so Return never runs the command. Main thread.
class AssistantExecutionSheet final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 480;
    static constexpr int kCommandMinimumHeight = 56;
    static constexpr int kCommandMaximumHeight = 180;

    // "12 caracteres": Unicode scalars, one wording for every count.
    static QString countText(const QString &command);

    AssistantExecutionSheet(QString command, const QString &place, double fontSize, std::function<void()> confirm,
                            std::function<void()> cancel, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *placeLabel() const { return m_place; }
    QPlainTextEdit *commandBox() const { return m_command; }
    QLabel *countLabel() const { return m_count; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *executeButton() const { return m_execute; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void finish(bool confirmed);

    std::function<void()> m_confirm;
    std::function<void()> m_cancelAction;
    bool m_finishing = false;
    QLabel *m_title;
    QLabel *m_place;
    QPlainTextEdit *m_command;
    QLabel *m_count;
    QPushButton *m_cancel;
    QPushButton *m_execute;
};

} // namespace ovix
