/*
 * Holds the input bar's manual height, if any, and persists it in user defaults under
 * kManualHeightKey. Heights are clamped between the caller's minimum and half the window height. A
 * drag starts with beginDrag and applies new values at most once per kDragInterval. endDrag then
 * applies the last pending value and saves, while nudge and reset save at once.
 */
#include "UI/Composer/ComposerSizing.h"

#include "Platform/UserDefaults.h"

#include <QVariant>

#include <cmath>
#include <limits>

namespace ovix {

ComposerSizing::ComposerSizing(UserDefaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    bool isNumber = false;
    const double stored = m_defaults.value(QString::fromLatin1(kManualHeightKey)).toDouble(&isNumber);
    // A stored value that is not a positive finite number leaves the height automatic.
    if (isNumber && std::isfinite(stored) && stored > 0)
        m_manualHeight = stored;
}

void ComposerSizing::setWindowHeight(double height)
{
    if (height == m_windowHeight)
        return;
    m_windowHeight = height;
    emit windowHeightChanged();
}

double ComposerSizing::clamp(double value, double minimum) const
{
    const double lower = std::max(minimum, value);
    // For example, a window of 701 gives an upper bound of 350, so with a minimum of 40 a value of
    // 500 becomes 350 and a value of 20 becomes 40. A window height of 0 or less sets no upper
    // bound, and a minimum above half the window wins.
    const double upper = m_windowHeight > 0 ? std::max(minimum, std::floor(m_windowHeight / 2))
                                            : std::numeric_limits<double>::max();
    return upper < lower ? upper : lower;
}

double ComposerSizing::height(double automatic, double minimum) const
{
    // The automatic height is returned without clamping.
    return m_manualHeight ? clamp(*m_manualHeight, minimum) : automatic;
}

void ComposerSizing::beginDrag(double from)
{
    m_dragStart = from;
    m_pending.reset();
    m_lastApplied.reset();
    setDragging(true);
}

bool ComposerSizing::drag(double translation, double minimum, Instant now)
{
    if (!m_isDragging)
        return false;
    // Dragging upwards makes the bar taller.
    const double next = clamp(m_dragStart - translation, minimum);
    // A drag starting at 120 with a translation of -30 (upwards) gives 150.
    m_pending = next;
    // Values skipped inside the interval stay in m_pending.
    if (m_lastApplied && now - *m_lastApplied < kDragInterval)
        return false;
    m_lastApplied = now;
    setManualHeight(next);
    return true;
}

void ComposerSizing::endDrag()
{
    if (!m_isDragging)
        return;
    setDragging(false);
    // Applies the last skipped value so the final height matches where the pointer stopped.
    if (m_pending)
        setManualHeight(*m_pending);
    m_pending.reset();
    m_lastApplied.reset();
    save();
}

void ComposerSizing::nudge(double by, double from, double minimum)
{
    // Saves on every step, whereas a drag saves only when it ends.
    setManualHeight(clamp(from + by, minimum));
    save();
}

void ComposerSizing::reset()
{
    // With dragging now false, a later endDrag does nothing.
    setDragging(false);
    m_pending.reset();
    m_lastApplied.reset();
    setManualHeight(std::nullopt);
    save();
}

void ComposerSizing::setManualHeight(std::optional<double> height)
{
    if (height == m_manualHeight)
        return;
    m_manualHeight = height;
    emit manualHeightChanged();
}

void ComposerSizing::setDragging(bool dragging)
{
    if (dragging == m_isDragging)
        return;
    m_isDragging = dragging;
    emit isDraggingChanged();
}

void ComposerSizing::save()
{
    const QString key = QString::fromLatin1(kManualHeightKey);
    // Removing the key when the height is automatic means the next start finds no stored value and
    // stays automatic.
    if (m_manualHeight)
        m_defaults.setValue(key, *m_manualHeight);
    else
        m_defaults.remove(key);
}

} // namespace ovix
