#pragma once

#include "Theme/ThemeTokens.h"

#include <QObject>
#include <QRect>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

class QVariantAnimation;

namespace ovix {

// What the bottom of a tab shows: the destination and input bars while the
// shell waits for commands, or the program bar while a program has the keys.
enum class BottomBarLayer : std::uint8_t { typing, program };

// One tab's swaps between the two layers. While a swap is pending or running
// the bar keeps the incoming layer's last known height; every started swap
// and every resynchronisation takes a new generation, and a finishing step
// acts only for the generation it was started with, so a late completion of
// a superseded swap never drops the newer one's hold.
//
// Main thread only. shownChanged and heldHeightChanged fire on a real change;
// generationChanged on every increment.
class ComposerTransitionModel final : public QObject
{
    Q_OBJECT

public:
    explicit ComposerTransitionModel(BottomBarLayer layer, QObject *parent = nullptr);

    BottomBarLayer shown() const { return m_shown; }
    std::optional<double> heldHeight() const { return m_heldHeight; }
    int generation() const { return m_generation; }
    BottomBarLayer target() const { return m_target; }
    bool isSwapping() const { return m_swapping; }
    std::optional<double> naturalHeight(BottomBarLayer layer) const;

    // `layer` is wanted next: the bar holds its last known height.
    void hold(BottomBarLayer layer);
    // Draws `layer`; true when that started a swap.
    bool begin(BottomBarLayer layer);
    // Ends the swap of `generation`; true when it was the current one.
    bool finish(int generation);
    // Shows `layer` at once, dropping any hold and any swap in flight.
    void sync(BottomBarLayer layer);
    // The content of `layer` measured `height`; a hold for it follows.
    void measured(double height, BottomBarLayer layer);

signals:
    void shownChanged();
    void heldHeightChanged();
    void generationChanged();

private:
    void setShown(BottomBarLayer layer);
    void setHeldHeight(std::optional<double> height);
    void nextGeneration();

    BottomBarLayer m_shown;
    std::optional<double> m_heldHeight;
    int m_generation = 0;
    BottomBarLayer m_target;
    std::map<BottomBarLayer, double> m_naturalHeights;
    bool m_swapping = false;
};

// The bottom bar: draws the model's shown layer bottom-aligned at its own
// height, holds the bar's height during a swap, slides the outgoing layer out
// and the incoming one in (a fade alone under reduced motion) and releases
// the hold when the animation has settled. The tab view only changes the
// wanted layer. Main thread only.
//
// The motion is drawn from pictures of both layers taken when the swap
// begins, on a curtain over the live layers, which rest in place beneath it:
// fading the live widgets would render both of them again at every step,
// which costs a busy window (a command's first output) a frame's work each
// time.
class ComposerTransition final : public QWidget
{
    Q_OBJECT

public:
    // Takes both layer views as children.
    ComposerTransition(BottomBarLayer layer, QWidget *typing, QWidget *program, QWidget *parent = nullptr);

    BottomBarLayer layer() const { return m_layer; }
    void setLayer(BottomBarLayer layer);
    void setTokens(const ThemeTokens &tokens);

    ComposerTransitionModel &model() { return m_model; }
    QWidget *layerView(BottomBarLayer layer) const;
    // The swap animation while one runs; none when settled.
    QVariantAnimation *animation() const { return m_animation; }

    // Where a layer is drawn now, and how opaque: both layers during a swap,
    // the shown one alone when settled.
    struct LayerFrame {
        QRect rect;
        double opacity = 1;
    };
    std::optional<LayerFrame> frame(BottomBarLayer layer) const;
    // Whether the desktop asks for less motion; tests replace it.
    std::function<bool()> reduceMotion;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The animation's shape: a critically damped spring (response 0.2 s),
    // or an ease-out of 0.15 s under reduced motion.
    static int durationMs(bool reducedMotion);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void run(BottomBarLayer layer);
    void startSwap(BottomBarLayer layer, bool reducedMotion);
    void measure(BottomBarLayer layer);
    void placeLayers();
    void settle();

    class Curtain;

    ComposerTransitionModel m_model;
    BottomBarLayer m_layer;
    QPointer<QWidget> m_typing;
    QPointer<QWidget> m_program;
    ThemeTokens m_tokens = ThemeTokens::fallback();
    bool m_appeared = false;
    QVariantAnimation *m_animation = nullptr;
    double m_progress = 1; // of the running swap, 1 when settled
    bool m_slides = true;
    Curtain *m_curtain = nullptr;
};

} // namespace ovix
