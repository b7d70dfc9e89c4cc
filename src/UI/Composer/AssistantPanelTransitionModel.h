#pragma once

#include "Workspace/AssistantPanelLayout.h"

#include <QObject>

#include <optional>

namespace ovix {

// The state behind the assistant panel's opening and closing. It keeps apart
// what changes at once (the width the terminal leaves free, `heldReserve`)
// from what animates (whether the panel is presented), and numbers every
// transition so that the end of an animation a later change has overtaken
// does nothing.
//
// At rest: not moving, no held reserve, the terminal's inset follows
// `presented` and the layout. Held: a reserve but no animation. Moving: a
// reserve while the panel enters or leaves. Main thread only; change
// signals fire only when a value differs.
class AssistantPanelTransitionModel final : public QObject
{
    Q_OBJECT

public:
    explicit AssistantPanelTransitionModel(bool open, QObject *parent = nullptr);

    bool presented() const { return m_presented; }
    std::optional<double> heldReserve() const { return m_heldReserve; }
    int generation() const { return m_generation; }
    bool target() const { return m_target; }
    bool isMoving() const { return m_moving; }

    // The trailing width the terminal keeps free under `layout`.
    double inset(const AssistantPanelLayout &layout) const;

    // `open` is wanted next: the terminal's inset takes its new value now
    // (the panel's width when docking open, else nothing).
    void hold(bool open, const AssistantPanelLayout &layout);
    // Presents or removes the panel; true when that started a transition.
    bool begin(bool open, const AssistantPanelLayout &layout);
    // Ends transition `generation`; true when it was the running one.
    bool finish(int generation);
    // Jumps to `open` without a transition, dropping any hold or motion.
    void sync(bool open);

signals:
    void presentedChanged();
    void heldReserveChanged();
    void generationChanged();

private:
    void setPresented(bool presented);
    void setHeldReserve(std::optional<double> reserve);
    void nextGeneration();

    bool m_presented;
    std::optional<double> m_heldReserve;
    int m_generation = 0;
    bool m_target;
    bool m_moving = false;
};

} // namespace ovix
