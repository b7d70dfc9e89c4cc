/*
 * Ties a run of the model's monitor to the view's visibility through an event filter: Show starts
 * a run, Hide cancels it, and destruction with the view cancels too.
 */
#include "UI/Permissions/PermissionsMonitor.h"

#include "Permissions/PermissionsModel.h"

#include <QEvent>
#include <QWidget>

namespace ovix {

PermissionsMonitor::PermissionsMonitor(PermissionsModel &model, QWidget *view) : QObject(view), m_model(model)
{
    view->installEventFilter(this);
    // Already visible means no Show will come, so start now.
    if (view->isVisible())
        start();
}

PermissionsMonitor::~PermissionsMonitor()
{
    stop();
}

bool PermissionsMonitor::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Show)
        start();
    else if (event->type() == QEvent::Hide)
        stop();
    return false;
}

void PermissionsMonitor::start()
{
    // A repeated Show never starts a second run.
    if (m_run)
        return;
    m_run.emplace();
    // The task ends by itself once cancelled; nothing here keeps it.
    m_model.monitor(m_run->token());
}

void PermissionsMonitor::stop()
{
    if (auto run = std::exchange(m_run, std::nullopt))
        run->cancel();
}

} // namespace ovix
