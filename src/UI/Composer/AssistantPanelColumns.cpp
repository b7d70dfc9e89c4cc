#include "UI/Composer/AssistantPanelColumns.h"

#include "Support/MainThread.h"
#include "UI/Assistant/AssistantPanelResizeHandle.h"
#include "UI/Motion.h"
#include "UI/ThemeScope.h"
#include "Workspace/AssistantPanelSizing.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ovix {

namespace {

// The laid-over panel's shadow, drawn left of its leading edge: black,
// blurred over the shadow radius and moved by the shadow's offset. A
// painted strip rather than a graphics effect on the panel, which would
// render the whole panel again for every change inside it. Takes no
// pointer events: the laid-over panel takes them only inside its rectangle.
class PanelShadow final : public QWidget
{
public:
    static constexpr int kReach = AssistantPanelColumns::kShadowRadius - AssistantPanelColumns::kShadowOffset;

    explicit PanelShadow(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    void setStrength(double strength)
    {
        if (strength == m_strength)
            return;
        m_strength = strength;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // A blur of this radius spreads like a normal curve of half its
        // width; the shadow's own edge lies `kShadowOffset` left of the panel.
        const double sigma = AssistantPanelColumns::kShadowRadius / 2.0;
        const double edge = width() + AssistantPanelColumns::kShadowOffset;
        for (int x = 0; x < width(); ++x) {
            const double distance = edge - (x + 0.5);
            const double cover = 0.5 * std::erfc(distance / (sigma * std::numbers::sqrt2));
            const double alpha = AssistantPanelColumns::kShadowOpacity * cover * m_strength;
            painter.fillRect(QRect(x, 0, 1, height()), QColor(0, 0, 0, int(std::lround(alpha * 255))));
        }
    }

private:
    double m_strength = 1;
};

} // namespace

AssistantPanelColumns::AssistantPanelColumns(QWidget *terminal, AssistantPanelSizing &sizing, QWidget *parent)
    : ThemedView(parent)
    , m_terminal(terminal)
    , m_sizing(sizing)
    , m_model(false)
{
    terminal->setParent(this);
    setAutoFillBackground(true);
    connect(&m_sizing, &AssistantPanelSizing::widthChanged, this, &AssistantPanelColumns::place);
    connect(&m_model, &AssistantPanelTransitionModel::heldReserveChanged, this, &AssistantPanelColumns::place);
    connect(&m_model, &AssistantPanelTransitionModel::presentedChanged, this, &AssistantPanelColumns::place);
}

AssistantPanelColumns::~AssistantPanelColumns()
{
    if (m_animation) {
        m_animation->disconnect(this);
        delete m_animation;
    }
}

AssistantPanelLayout AssistantPanelColumns::layout() const
{
    return AssistantPanelLayout::place(width(), m_sizing.width());
}

int AssistantPanelColumns::terminalInset() const
{
    return std::clamp(int(std::lround(m_model.inset(layout()))), 0, width());
}

void AssistantPanelColumns::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    if (!m_appeared) {
        m_model.sync(open);
        place();
        return;
    }
    run(open, layout());
}

void AssistantPanelColumns::finish(AssistantPanelTransitionModel &model, int generation)
{
    model.finish(generation);
}

void AssistantPanelColumns::run(bool open, const AssistantPanelLayout &layout)
{
    // The inset jumps now, not per frame: the terminal (and the program in
    // it) sees one size change for the whole transition.
    m_model.hold(open, layout);
    const bool reduced = Motion::reduceMotion();
    // After the current update, so that a change reversed before then never
    // animates.
    postTo(this, [this, open, layout, reduced] {
        if (m_model.target() == open)
            beginTransition(open, layout, reduced);
    });
}

void AssistantPanelColumns::beginTransition(bool open, const AssistantPanelLayout &layout, bool reduced)
{
    const int generation = m_model.generation();
    // Placed once the animation is set up: placing in between would hide a
    // leaving panel for a moment, and take the keyboard from it.
    m_beginning = true;
    const bool started = m_model.begin(open, layout);
    m_beginning = false;
    if (!started) {
        place();
        return;
    }
    // Overtaken: its completion would carry an old number anyway.
    stopAnimation();
    ensurePanel();
    m_slides = !reduced;
    m_entering = open;
    m_presence = open ? 0 : 1;
    if (!m_fade) {
        m_fade = new QGraphicsOpacityEffect(m_panel);
        m_panel->setGraphicsEffect(m_fade);
    }

    const Motion::Curve curve =
        reduced ? Motion::easeOut(kReducedSeconds) : Motion::spring(kSpringResponse, kSpringDamping);
    auto *animation = new QVariantAnimation(this);
    m_animation = animation;
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(curve.durationMs);
    animation->setEasingCurve(curve.easing);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, animation](const QVariant &value) {
        if (animation != m_animation)
            return;
        m_presence = m_entering ? value.toDouble() : 1 - value.toDouble();
        placePanel();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation, generation] {
        if (animation != m_animation)
            return;
        stopAnimation();
        finish(m_model, generation + 1);
        place();
    });
    place();
    animation->start();
}

void AssistantPanelColumns::stopAnimation()
{
    if (m_animation) {
        QVariantAnimation *animation = m_animation;
        m_animation = nullptr;
        animation->stop();
        animation->deleteLater();
    }
    m_presence = 1;
    if (m_fade && m_panel)
        m_panel->setGraphicsEffect(nullptr); // deletes the effect: at rest the panel draws directly
}

void AssistantPanelColumns::ensurePanel()
{
    if (m_panel)
        return;
    m_shadow = new PanelShadow(this);
    m_shadow->hide();
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("assistantPanelColumn"));
    m_panel->hide();
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    if (makePanel) {
        if (QWidget *content = makePanel(m_panel))
            column->addWidget(content);
    }
    m_handle = new AssistantPanelResizeHandle(m_sizing, m_panel);
    m_handle->raise();
}

void AssistantPanelColumns::restyle()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(tokens().background));
    setPalette(palette);
}

void AssistantPanelColumns::showEvent(QShowEvent *event)
{
    ThemedView::showEvent(event);
    m_appeared = true;
    const int generation = m_model.generation();
    m_model.sync(m_open);
    if (m_model.generation() != generation)
        stopAnimation();
    place();
}

void AssistantPanelColumns::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void AssistantPanelColumns::place()
{
    if (!m_terminal || m_beginning)
        return;
    m_terminal->setGeometry(0, 0, width() - terminalInset(), height());
    if (m_model.presented())
        ensurePanel();
    placePanel();
}

void AssistantPanelColumns::placePanel()
{
    if (!m_panel)
        return;
    // A removed panel stays on screen while its removal animates.
    const bool shown = m_model.presented() || (m_animation && !m_entering);
    const AssistantPanelLayout current = layout();
    const int panelWidth = std::max(0, int(std::lround(current.width)));
    const int offset = m_slides ? int(std::lround((1 - m_presence) * panelWidth)) : 0;
    const int left = width() - panelWidth + offset;
    m_panel->setGeometry(left, 0, panelWidth, height());
    m_handle->setGeometry(0, 0, AssistantPanelResizeHandle::kWidth, height());
    m_handle->setMetrics(current.width, AssistantPanelLayout::widthLimit(width()));
    if (m_fade)
        m_fade->setOpacity(m_presence);
    m_panel->setVisible(shown);

    auto *shadow = static_cast<PanelShadow *>(m_shadow);
    shadow->setGeometry(left - PanelShadow::kReach, 0, PanelShadow::kReach, height());
    shadow->setStrength(m_presence);
    shadow->setVisible(shown && current.kind == AssistantPanelLayout::Kind::overlay);
    shadow->raise();
    m_panel->raise();
}

} // namespace ovix
