#pragma once

#include "UI/Composer/AssistantPanelTransitionModel.h"
#include "UI/Composer/ThemedView.h"
#include "Workspace/AssistantPanelLayout.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>

#include <functional>


class QVariantAnimation;

namespace ovix {

class AssistantPanelResizeHandle;
class AssistantPanelSizing;

// The tab's central area: the terminal column and, while the assistant is
// shown, the panel column at the trailing edge, docked beside the terminal
// when the tab is wide enough and laid over its edge (with a shadow)
// otherwise. The resize handle lies over the panel's leading edge.
//
// Opening and closing animate: the terminal's inset jumps to its new value
// at once, so the terminal gets one size change per transition, and then the
// panel slides in from (or out to) the trailing edge while fading; only the
// fade remains under reduced motion. The panel is built the first time it is
// presented, by `makePanel`, and kept while closed. Main thread only; the
// sizing outlives the view.
class AssistantPanelColumns final : public ThemedView
{
    Q_OBJECT

public:
    static constexpr double kShadowOpacity = 0.22;
    static constexpr int kShadowRadius = 10;
    static constexpr int kShadowOffset = -2;
    // The animation: a settled spring, or a short ease-out with reduced motion.
    static constexpr double kSpringResponse = 0.28;
    static constexpr double kSpringDamping = 1.0;
    static constexpr double kReducedSeconds = 0.15;

    AssistantPanelColumns(QWidget *terminal, AssistantPanelSizing &sizing, QWidget *parent = nullptr);
    ~AssistantPanelColumns() override;

    // Builds the panel's content; none leaves an empty column.
    std::function<QWidget *(QWidget *parent)> makePanel;

    bool isOpen() const { return m_open; }
    // Before the columns were first shown the state is taken without motion.
    void setOpen(bool open);

    AssistantPanelTransitionModel &model() { return m_model; }
    // Where the panel goes at the columns' present width.
    AssistantPanelLayout layout() const;
    // The width the terminal leaves free now.
    int terminalInset() const;

    QWidget *terminalColumn() const { return m_terminal; }
    // The panel column, absent until the panel was first presented; visible
    // while presented and while its removal animates.
    QWidget *panelColumn() const { return m_panel; }
    AssistantPanelResizeHandle *handle() const { return m_handle; }
    // The strip that draws the laid-over panel's shadow.
    QWidget *shadow() const { return m_shadow; }
    // The running transition, if any.
    QVariantAnimation *animation() const { return m_animation; }
    // How far the panel has come in: 1 at rest, 0 fully out.
    double presence() const { return m_presence; }

    // Ends transition `generation` of `model`, outside any animation.
    static void finish(AssistantPanelTransitionModel &model, int generation);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void restyle() override;

private:
    void run(bool open, const AssistantPanelLayout &layout);
    void beginTransition(bool open, const AssistantPanelLayout &layout, bool reduced);
    void stopAnimation();
    void ensurePanel();
    void place();
    void placePanel();

    QPointer<QWidget> m_terminal;
    AssistantPanelSizing &m_sizing;
    AssistantPanelTransitionModel m_model;
    QWidget *m_panel = nullptr;
    AssistantPanelResizeHandle *m_handle = nullptr;
    QWidget *m_shadow = nullptr;
    QPointer<QGraphicsOpacityEffect> m_fade;
    QVariantAnimation *m_animation = nullptr;
    bool m_open = false;
    bool m_appeared = false;
    bool m_beginning = false;
    // The running transition's shape: whether it slides, and its direction.
    bool m_slides = false;
    bool m_entering = false;
    double m_presence = 1;
};

} // namespace ovix
