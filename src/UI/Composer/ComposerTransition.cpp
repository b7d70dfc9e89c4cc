/*
 * Swaps the bottom bar between its typing and program layers, with animation.
 * ComposerTransitionModel tracks the drawn layer, the last requested one, a held height keeping
 * the bar at the target's measured height, a generation number and whether a swap runs. After the
 * first show, a change flows through setLayer, run (which holds at once), a posted startSwap, the
 * model's begin, animation steps calling placeLayers, then finish and settle. Before that, and
 * through sync, the layer jumps without animation. During a swap, an opaque Curtain draws grabbed
 * pictures of both layers, placed and faded by frame(), over the resting live layers.
 */
#include "UI/Composer/ComposerTransition.h"

#include "Platform/Appearance.h"
#include "Support/MainThread.h"
#include "UI/Motion.h"
#include "UI/ThemeScope.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace ovix {

// --- the model ---

ComposerTransitionModel::ComposerTransitionModel(BottomBarLayer layer, QObject *parent)
    : QObject(parent), m_shown(layer), m_target(layer)
{
}

// Empty until measured() has recorded a height for the layer.
std::optional<double> ComposerTransitionModel::naturalHeight(BottomBarLayer layer) const
{
    const auto it = m_naturalHeights.find(layer);
    if (it == m_naturalHeights.end())
        return std::nullopt;
    return it->second;
}

void ComposerTransitionModel::setShown(BottomBarLayer layer)
{
    if (m_shown == layer)
        return;
    m_shown = layer;
    emit shownChanged();
}

void ComposerTransitionModel::setHeldHeight(std::optional<double> height)
{
    if (m_heldHeight == height)
        return;
    m_heldHeight = height;
    emit heldHeightChanged();
}

// Each bump makes any pending finish() carrying an older number do nothing.
void ComposerTransitionModel::nextGeneration()
{
    ++m_generation;
    emit generationChanged();
}

void ComposerTransitionModel::hold(BottomBarLayer layer)
{
    // The hold takes the target's measured height at once; with no measurement yet, it is released
    // instead.
    m_target = layer;
    setHeldHeight(naturalHeight(layer));
}

// Returns true only when a swap starts. For example, with typing drawn, begin(program) switches
// the drawn layer, bumps the generation and marks the swap as running.
bool ComposerTransitionModel::begin(BottomBarLayer layer)
{
    hold(layer);
    if (m_shown != layer) {
        setShown(layer);
        nextGeneration();
        m_swapping = true;
        return true;
    }
    // Already drawn: a running swap toward it keeps its hold.
    if (!m_swapping)
        setHeldHeight(std::nullopt);
    return false;
}

bool ComposerTransitionModel::finish(int generation)
{
    // Only the newest swap's finish counts; a sync, or a begin that switched layers, has changed
    // the generation since.
    if (generation != m_generation || !m_swapping)
        return false;
    m_swapping = false;
    // A newer request that holds for the other layer keeps its hold.
    if (m_target == m_shown)
        setHeldHeight(std::nullopt);
    return true;
}

// Jumps to the layer without animation. It returns early only when already settled on that layer;
// otherwise it clears the hold and the swap and bumps the generation, so a running animation's
// finish is ignored.
void ComposerTransitionModel::sync(BottomBarLayer layer)
{
    m_target = layer;
    if (m_shown == layer && !m_heldHeight && !m_swapping)
        return;
    setShown(layer);
    setHeldHeight(std::nullopt);
    m_swapping = false;
    nextGeneration();
}

void ComposerTransitionModel::measured(double height, BottomBarLayer layer)
{
    m_naturalHeights[layer] = height;
    // A new height for the target while holding or swapping moves the hold, so a layer that lays
    // out again mid-swap still sets the bar's height.
    if (layer == m_target && (m_heldHeight || m_swapping))
        setHeldHeight(height);
}

// --- the view ---

namespace {

constexpr int kReducedMs = 150;

BottomBarLayer other(BottomBarLayer layer)
{
    return layer == BottomBarLayer::typing ? BottomBarLayer::program : BottomBarLayer::typing;
}

// A layer's own height: what it asks for, within its limits.
int idealHeight(const QWidget &view)
{
    return std::clamp(std::max(0, view.sizeHint().height()), view.minimumHeight(), view.maximumHeight());
}

} // namespace

// Covers the bar while a swap runs and draws both layers' pictures where
// frame() puts them. Opaque, so that the live layers beneath are not painted
// again at each step; mouse events go through to them.
class ComposerTransition::Curtain final : public QWidget
{
public:
    explicit Curtain(ComposerTransition *owner) : QWidget(owner), m_owner(owner)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    void setShot(BottomBarLayer layer, QPixmap shot) { m_shots[layer] = std::move(shot); }
    void clear() { m_shots.clear(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Filled first because the widget is marked opaque, so nothing beneath is painted for it.
        painter.fillRect(rect(), toQColor(m_owner->m_tokens.background));
        for (const auto &[layer, shot] : m_shots) {
            // Frames are computed at paint time from the current progress; a layer without a
            // frame, or with an empty picture, is skipped.
            const std::optional<LayerFrame> frame = m_owner->frame(layer);
            if (!frame || shot.isNull())
                continue;
            painter.setOpacity(frame->opacity);
            painter.drawPixmap(frame->rect.topLeft(), shot);
        }
    }

private:
    ComposerTransition *m_owner;
    std::map<BottomBarLayer, QPixmap> m_shots;
};

// Uses the same curve arguments as startSwap, so it reports that swap's length.
int ComposerTransition::durationMs(bool reducedMotion)
{
    return Motion::springOrEaseOut(reducedMotion, 0.2, 1.0, kReducedMs / 1000.0).durationMs;
}

ComposerTransition::ComposerTransition(BottomBarLayer layer, QWidget *typing, QWidget *program, QWidget *parent)
    : QWidget(parent)
    , reduceMotion([] { return Appearance::reduceMotion(); })
    , m_model(layer)
    , m_layer(layer)
    , m_typing(typing)
    , m_program(program)
    , m_curtain(new Curtain(this))
{
    // Fixed vertical policy: the bar's height is exactly sizeHint, which the held height drives.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (QWidget *view : {typing, program}) {
        view->setParent(this);
        // The filter catches each layer's LayoutRequest so the layer is measured again.
        view->installEventFilter(this);
    }
    measure(BottomBarLayer::typing);
    measure(BottomBarLayer::program);
    // Either model change alters sizeHint or which layer rests on top, so both lead to a new
    // geometry and placement.
    connect(&m_model, &ComposerTransitionModel::heldHeightChanged, this, [this] {
        updateGeometry();
        placeLayers();
    });
    connect(&m_model, &ComposerTransitionModel::shownChanged, this, [this] {
        updateGeometry();
        placeLayers();
    });
    placeLayers();
}

QWidget *ComposerTransition::layerView(BottomBarLayer layer) const
{
    return layer == BottomBarLayer::typing ? m_typing.data() : m_program.data();
}

void ComposerTransition::setTokens(const ThemeTokens &tokens)
{
    if (tokens == m_tokens)
        return;
    m_tokens = tokens;
    update();
}

void ComposerTransition::setLayer(BottomBarLayer layer)
{
    if (layer == m_layer)
        return;
    m_layer = layer;
    // Before the first show there is nothing to animate, so the model jumps.
    if (m_appeared)
        run(layer);
    else
        m_model.sync(layer);
}

void ComposerTransition::run(BottomBarLayer layer)
{
    // Holding now makes the bar's height follow the request at once; reduced motion is read at
    // request time.
    m_model.hold(layer);
    const bool reduced = reduceMotion && reduceMotion();
    // After the current update, so that a change reversed before then never
    // animates.
    QPointer<ComposerTransition> self(this);
    postTo(this, [self, layer, reduced] {
        if (self && self->m_model.target() == layer)
            self->startSwap(layer, reduced);
    });
}

void ComposerTransition::startSwap(BottomBarLayer layer, bool reducedMotion)
{
    // Read before begin(), which bumps it by one, hence finish(generation + 1) below. For example,
    // 7 here becomes 8 in begin, and the finish passes 8, which stays current unless sync or
    // another swap bumps it.
    const int generation = m_model.generation();
    if (m_animation) {
        // Superseded: its completion would be stale anyway.
        m_animation->stop();
        m_animation->deleteLater();
        m_animation = nullptr;
    }
    // Reduced motion gives a crossfade in place; otherwise the pictures also slide.
    m_slides = !reducedMotion;
    // The outgoing layer as it looks now, before the swap changes anything;
    // no picture when the layer asked for is already drawn.
    QPixmap outgoing;
    if (QWidget *view = layerView(m_model.shown()); view && view->isVisible() && m_model.shown() != layer)
        outgoing = view->grab();
    // Set to zero before begin(), whose shownChanged signal runs placeLayers; with progress below
    // 1, both layers stay shown and the curtain goes up.
    m_progress = 0;
    // False means the layer is already drawn, so there is nothing to animate and the bar settles.
    if (!m_model.begin(layer)) {
        settle();
        return;
    }
    m_curtain->clear();
    // Stored under the other layer, which was the drawn one until begin().
    m_curtain->setShot(other(layer), std::move(outgoing));
    auto *animation = new QVariantAnimation(this);
    m_animation = animation;
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    const Motion::Curve curve = Motion::springOrEaseOut(reducedMotion, 0.2, 1.0, kReducedMs / 1000.0);
    animation->setDuration(curve.durationMs);
    animation->setEasingCurve(curve.easing);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, animation](const QVariant &value) {
        // Steps from a replaced animation are dropped.
        if (animation != m_animation)
            return;
        m_progress = value.toDouble();
        placeLayers();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation, generation] {
        if (animation != m_animation)
            return;
        m_animation = nullptr;
        animation->deleteLater();
        m_model.finish(generation + 1);
        settle();
    });
    placeLayers();
    // The incoming layer at its resting place, as placeLayers left it.
    if (QWidget *view = layerView(layer); view && view->isVisible())
        m_curtain->setShot(layer, view->grab());
    m_curtain->update();
    animation->start();
}

void ComposerTransition::settle()
{
    // Progress 1 ends the swap in placeLayers: only the shown layer stays visible, and the curtain
    // hides and drops its pictures.
    m_progress = 1;
    placeLayers();
}

void ComposerTransition::measure(BottomBarLayer layer)
{
    QWidget *view = layerView(layer);
    if (!view)
        return;
    const int height = idealHeight(*view);
    // An unchanged height does nothing; the first measure compares against no value, so it always
    // records.
    if (m_model.naturalHeight(layer) == double(height))
        return;
    m_model.measured(height, layer);
    if (layer == m_model.shown())
        updateGeometry();
    placeLayers();
}

QSize ComposerTransition::sizeHint() const
{
    const BottomBarLayer shown = m_model.shown();
    int height = 0;
    // Rounded up, so a held 40.2 gives 41.
    if (const std::optional<double> held = m_model.heldHeight())
        height = int(std::ceil(*held));
    else if (QWidget *view = layerView(shown))
        height = idealHeight(*view);
    int width = 0;
    // Wide enough for the wider of the two layers.
    for (const QWidget *view : {m_typing.data(), m_program.data()}) {
        if (view)
            width = std::max(width, view->sizeHint().width());
    }
    return {width, height};
}

QSize ComposerTransition::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

std::optional<ComposerTransition::LayerFrame> ComposerTransition::frame(BottomBarLayer layer) const
{
    const QWidget *view = layerView(layer);
    const bool incoming = layer == m_model.shown();
    const bool swapping = m_progress < 1;
    // Outside a swap, only the shown layer has a frame.
    if (!view || (!incoming && !swapping))
        return std::nullopt;
    // Each layer keeps its own height, aligned to the bottom; the bar itself
    // may already have the other's.
    const int own = idealHeight(*view);
    // For example, with own 40 and progress 0.25, the incoming layer has opacity 0.25 and offset
    // lround(0.75 * 40) = 30, so it sits 30 pixels below its resting place; the outgoing one has
    // 0.75 and offset 10.
    const double visible = swapping ? (incoming ? m_progress : 1 - m_progress) : 1;
    const int offset = m_slides ? int(std::lround((1 - visible) * own)) : 0;
    // Bottom-aligned: a layer taller than the bar reaches above its top, and a shorter one leaves
    // room above it.
    return LayerFrame{QRect(0, height() - own + offset, width(), own), visible};
}

void ComposerTransition::placeLayers()
{
    const BottomBarLayer shown = m_model.shown();
    const bool swapping = m_progress < 1;
    for (BottomBarLayer layer : {BottomBarLayer::typing, BottomBarLayer::program}) {
        QWidget *view = layerView(layer);
        if (!view)
            continue;
        const bool incoming = layer == shown;
        if (!incoming && !swapping) {
            view->hide();
            continue;
        }
        // The live layers rest in place during a swap; the curtain moves
        // their pictures.
        const int own = idealHeight(*view);
        view->setGeometry(0, height() - own, width(), own);
        view->show();
        // Raised over the other live layer; the curtain lets mouse events through to it.
        if (incoming)
            view->raise();
    }
    if (swapping) {
        m_curtain->setGeometry(rect());
        m_curtain->show();
        m_curtain->raise();
        m_curtain->update();
    } else {
        m_curtain->hide();
        m_curtain->clear();
    }
}

bool ComposerTransition::eventFilter(QObject *watched, QEvent *event)
{
    // Layout requests signal a change in a layer's size hint; the event is not consumed.
    if (event->type() == QEvent::LayoutRequest) {
        if (watched == m_typing)
            measure(BottomBarLayer::typing);
        else if (watched == m_program)
            measure(BottomBarLayer::program);
    }
    return QWidget::eventFilter(watched, event);
}

void ComposerTransition::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show syncs to the layer set before it, with no animation.
    if (m_appeared)
        return;
    m_appeared = true;
    m_model.sync(m_layer);
    placeLayers();
}

void ComposerTransition::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLayers();
}

void ComposerTransition::paintEvent(QPaintEvent *)
{
    // Paints the background wherever no layer covers, such as above a layer shorter than the bar.
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(m_tokens.background));
}

} // namespace ovix
