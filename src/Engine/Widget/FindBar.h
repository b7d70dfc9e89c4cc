#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class QToolButton;

namespace ovix::engine {

// The small search bar shown over the top right of a terminal.
class FindBar final : public QFrame
{
    Q_OBJECT

public:
    explicit FindBar(QWidget *parent);

    QString query() const;
    // Sets the query without announcing it.
    void setQuery(const QString &query);
    // `index` is 1-based, 0 when there is no current match.
    void setSummary(int index, int total);
    QString summaryText() const;
    void focusQuery();

signals:
    void queryChanged(const QString &query);
    void nextRequested();
    void previousRequested();
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_query;
    QLabel *m_summary;
    QToolButton *m_previous;
    QToolButton *m_next;
    QToolButton *m_close;
};

} // namespace ovix::engine
