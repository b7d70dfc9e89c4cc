/*
 * Builds the step list once, one step per item in order plus a closing summary. The list is
 * therefore never empty, and clamping the index into it is always valid.
 */
#include "UI/Permissions/OnboardingFlow.h"

#include <algorithm>

namespace ovix {

OnboardingFlow::OnboardingFlow(const QList<PermissionItem> &items, QObject *parent) : QObject(parent)
{
    for (const PermissionItem item : items)
        m_steps.append(Step::of(item));
    m_steps.append(Step::summary());
}

void OnboardingFlow::setIndex(int index)
{
    index = std::clamp(index, 0, int(m_steps.size()) - 1);
    if (std::exchange(m_index, index) != index)
        emit indexChanged(index);
}

void OnboardingFlow::advance()
{
    if (!isLast())
        setIndex(m_index + 1);
}

} // namespace ovix
