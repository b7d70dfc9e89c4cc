#pragma once

#include <QLabel>
#include <QString>

namespace ovix {

// A one-line label of outside text (plain text, never markup) that shows as
// much of its text as fits, eliding where its owner says. Its size hint is
// the whole text, so a row can tell whether it fits. Main thread.
class ElidedLabel final : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideRight, QWidget *parent = nullptr);

    const QString &fullText() const { return m_fullText; }
    void setFullText(const QString &text);
    bool isElided() const { return text() != m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    Qt::TextElideMode m_mode;
    QString m_fullText;
};

} // namespace ovix
