#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <map>

class QWidget;

namespace ovix {

// Named frames of chosen widgets in their window's coordinates, kept current
// as they move, resize, show or hide, and dropped when the widget goes. Tests
// and screenshots find controls by these names instead of by layout guesses.
// Main thread only.
class LayoutProbe final : public QObject
{
    Q_OBJECT

public:
    static LayoutProbe &shared();

    // Records `widget`'s frame under `name` from now on; a later widget of the
    // same name takes its place.
    void track(const QString &name, QWidget *widget);

    // The frame in window coordinates, empty while the widget is hidden or
    // when nothing is tracked under `name`.
    QRect frame(const QString &name) const;
    QWidget *widget(const QString &name) const;

signals:
    void frameChanged(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LayoutProbe() = default;
    void update(const QString &name);
    void watchAncestors(QWidget *widget);

    struct Entry
    {
        QPointer<QWidget> widget;
        QRect frame;
    };
    std::map<QString, Entry> m_entries;
};

} // namespace ovix
