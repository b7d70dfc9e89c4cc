#pragma once

#include <QLabel>
#include <QString>

#include <optional>

namespace ovix {

// The sign-in form's failure line: outside text shown as plain text, on at
// most `lines` lines whose height is always reserved, the last one cut with
// an ellipsis, selectable. Without a failure it shows a single space, has no
// tooltip and is hidden from assistive technologies. Main thread.
class AccountErrorLine final : public QLabel
{
    Q_OBJECT

public:
    explicit AccountErrorLine(int lines, QWidget *parent = nullptr);

    // None clears the line.
    void setMessage(const std::optional<QString> &message);
    const std::optional<QString> &message() const { return m_message; }
    int lines() const { return m_lines; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void layoutText();

    int m_lines;
    std::optional<QString> m_message;
};

} // namespace ovix
