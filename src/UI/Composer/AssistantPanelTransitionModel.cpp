/*
 * Tracks the assistant panel's opening and closing in three parts: a presented flag that animates,
 * a held reserve width that the terminal's inset takes at once, and a generation counter that
 * rises with each started or forced transition. A caller holds or begins a change, then reports
 * the animation's end with the generation it began under, and finish ignores any older one. sync
 * jumps straight to a final state, clearing the hold and the motion.
 */
#include "UI/Composer/AssistantPanelTransitionModel.h"

namespace ovix {

AssistantPanelTransitionModel::AssistantPanelTransitionModel(bool open, QObject *parent)
    : QObject(parent)
    , m_presented(open)
    , m_target(open)
{
}

double AssistantPanelTransitionModel::inset(const AssistantPanelLayout &layout) const
{
    // While a reserve is held it wins over presented, so the inset takes its new value before the
    // panel has finished moving.
    if (m_heldReserve)
        return *m_heldReserve;
    return m_presented && layout.kind == AssistantPanelLayout::Kind::docked ? layout.width : 0;
}

void AssistantPanelTransitionModel::hold(bool open, const AssistantPanelLayout &layout)
{
    m_target = open;
    setHeldReserve(open && layout.kind == AssistantPanelLayout::Kind::docked ? layout.width : 0);
}

bool AssistantPanelTransitionModel::begin(bool open, const AssistantPanelLayout &layout)
{
    hold(open, layout);
    if (open != m_presented) {
        m_moving = true;
        setPresented(open);
        nextGeneration();
        return true;
    }
    // Nothing to animate: with no animation running the hold just set is released at once, while a
    // running animation keeps it until finish.
    if (!m_moving)
        setHeldReserve(std::nullopt);
    return false;
}

bool AssistantPanelTransitionModel::finish(int generation)
{
    if (generation != m_generation || !m_moving)
        return false;
    m_moving = false;
    // A later hold that asked for the other state without beginning it keeps its reserve past the
    // end of this animation.
    if (m_target == m_presented)
        setHeldReserve(std::nullopt);
    return true;
}

void AssistantPanelTransitionModel::sync(bool open)
{
    m_target = open;
    // Already at rest in the wanted state, so there is nothing to undo and no generation to spend.
    if (open == m_presented && !m_heldReserve && !m_moving)
        return;
    m_moving = false;
    setPresented(open);
    setHeldReserve(std::nullopt);
    nextGeneration();
}

void AssistantPanelTransitionModel::setPresented(bool presented)
{
    if (presented == m_presented)
        return;
    m_presented = presented;
    emit presentedChanged();
}

void AssistantPanelTransitionModel::setHeldReserve(std::optional<double> reserve)
{
    if (reserve == m_heldReserve)
        return;
    m_heldReserve = reserve;
    emit heldReserveChanged();
}

void AssistantPanelTransitionModel::nextGeneration()
{
    ++m_generation;
    emit generationChanged();
}

} // namespace ovix
