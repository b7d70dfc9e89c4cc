/*
 * Maps names to tracked widgets and their last frame in window coordinates. An event filter on
 * each tracked widget and its ancestors, up to the window, keeps those frames current. A move,
 * resize, show, hide or reparent of any filtered widget recomputes the frame of each tracked
 * widget at or below it. frameChanged fires only when a frame really differs or an entry is
 * dropped.
 */
#include "UI/LayoutProbe.h"

#include <QEvent>
#include <QWidget>

namespace ovix {

LayoutProbe &LayoutProbe::shared()
{
    // The probe is allocated once and never deleted.
    static auto *probe = new LayoutProbe;
    return *probe;
}

void LayoutProbe::track(const QString &name, QWidget *widget)
{
    if (!widget)
        return;
    auto it = m_entries.find(name);
    // Tracking the same widget under the same name again does nothing. A different widget replaces
    // the entry with an empty frame, which the first update compares against.
    if (it != m_entries.end() && it->second.widget == widget)
        return;
    m_entries[name] = Entry{widget, {}};
    watchAncestors(widget);
    // A widget announces its end before its guards are cleared.
    connect(widget, &QObject::destroyed, this, [this, name, widget] {
        auto found = m_entries.find(name);
        // The name may since have gone to another widget. Only an entry that still holds this
        // widget, or whose pointer is already null, is removed.
        if (found != m_entries.end() && (!found->second.widget || found->second.widget == widget)) {
            m_entries.erase(found);
            emit frameChanged(name);
        }
    });
    update(name);
}

QRect LayoutProbe::frame(const QString &name) const
{
    const auto it = m_entries.find(name);
    return it == m_entries.end() ? QRect() : it->second.frame;
}

QWidget *LayoutProbe::widget(const QString &name) const
{
    const auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : it->second.widget.data();
}

bool LayoutProbe::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange: {
        auto *changed = qobject_cast<QWidget *>(watched);
        if (!changed)
            break;
        // A change to the widget itself or to any ancestor can change its window position or its
        // visibility.
        for (const auto &[name, entry] : m_entries) {
            if (!entry.widget || (entry.widget != changed && !changed->isAncestorOf(entry.widget)))
                continue;
            if (event->type() == QEvent::ParentChange)
                watchAncestors(entry.widget);
            update(name);
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void LayoutProbe::watchAncestors(QWidget *widget)
{
    // Every ancestor moves the widget in its window too.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        // The loop watches the widget and each ancestor, and it includes the window so that
        // showing or hiding the window is seen too.
        w->removeEventFilter(this);
        w->installEventFilter(this);
        if (w->isWindow())
            break;
    }
}

void LayoutProbe::update(const QString &name)
{
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        return;
    QWidget *widget = it->second.widget;
    QRect frame;
    // A hidden or destroyed widget gets an empty frame. Example: a 100x30 button at (20,40) inside
    // a panel at (10,10) gives QRect(30,50,100,30).
    if (widget && widget->isVisible())
        frame = QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    if (frame == it->second.frame)
        return;
    it->second.frame = frame;
    emit frameChanged(name);
}

} // namespace ovix
