/*
 * Passes every text to the test hook, even empty ones or without a source, then raises an
 * accessibility alert on `source` only when a screen reader is listening.
 */
#include "Platform/Announcer.h"

#include <QAccessible>
#include <QObject>

namespace ovix {

namespace {
Announcer::Hook &announcerHook()
{
    static Announcer::Hook hook;
    return hook;
}
} // namespace

void Announcer::announce(QObject *source, const QString &text)
{
    if (const Hook &hook = announcerHook())
        hook(text);
    if (!source || text.isEmpty() || !QAccessible::isActive())
        return;
    QAccessibleEvent event(source, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void Announcer::setHook(Hook hook)
{
    announcerHook() = std::move(hook);
}

} // namespace ovix
