#pragma once

#include "Assistant/AssistantContextBuilder.h"

#include <QFrame>

#include <functional>

class QLabel;
class QPlainTextEdit;

namespace ovix {

// The popover of one chip: the exact text its kind adds to the next message
// (cut and masked), its size and marks, and a warning while secrets are not
// hidden. A popup window hung above its chip, its arrow on the chip's top
// edge; a click outside or Escape closes it. Main thread.
class AssistantContextPreview final : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kWidth = 460;
    static constexpr int kArrowHeight = 8;

    AssistantContextPreview(const AssistantContextBuild &read, AssistantContextKind kind, bool secretsHidden,
                            QWidget *parent);

    AssistantContextKind kind() const { return m_kind; }
    void setSecretsHidden(bool hidden);
    // Places the popover above `anchor` and shows it.
    void present(QWidget *anchor);

    QLabel *sizeLabel() const { return m_size; }
    QLabel *truncatedLabel() const { return m_truncated; }
    QLabel *secretsLabel() const { return m_secrets; }
    QPlainTextEdit *textView() const { return m_text; }
    QWidget *warningRow() const { return m_warning; }
    QLabel *warningLabel() const { return m_warningText; }
    // Where the arrow's tip lies, in the popover's coordinates.
    QPoint arrowTip() const { return {m_arrowX, height()}; }

    // Called once the popover went away, whoever closed it.
    std::function<void()> closed;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPainterPath outline() const;

    AssistantContextKind m_kind;
    int m_arrowX = kWidth / 2;
    QLabel *m_size;
    QLabel *m_truncated;
    QLabel *m_secrets;
    QPlainTextEdit *m_text;
    QWidget *m_warning;
    QLabel *m_warningText;
};

} // namespace ovix
