/*
 * Shows the onboarding as a dialog that holds one step at a time above a footer with the later and
 * primary buttons and the progress dots. The flow decides which step is current, and each change
 * of its index builds a new step widget. That widget slides or fades in while the previous one
 * leaves, driven by one 0-to-1 animation. The model's permission signals recompute the primary
 * button's state. Pressing the button either advances the flow, asks the model to perform an
 * action, or, on the summary, calls the finish callback once.
 */
#include "UI/Permissions/OnboardingView.h"

#include "Permissions/PermissionsModel.h"
#include "UI/Motion.h"
#include "UI/Permissions/OnboardingFlow.h"
#include "UI/Permissions/OnboardingParts.h"
#include "UI/Permissions/PermissionsMonitor.h"
#include "UI/ThemePalette.h"
#include "UI/ThemeScope.h"
#include "UI/Composer/ThemedView.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace ovix {

namespace {

// Serves as both the accessible description and the tooltip of the later button.
const QString kOnboardingLaterHint = QStringLiteral("Pula este passo. Você pode permitir depois em Ajustes.");

// Reuses the widget's opacity effect if it already has one, so repeated animation frames do not
// stack effects; progress outside 0..1 is clamped before it is applied.
void setStepOpacity(QWidget *widget, qreal opacity)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::clamp(opacity, 0.0, 1.0));
}

} // namespace

// m_dots reads m_flow's step count in the initialiser list, so it relies on m_flow being declared
// before m_dots.
OnboardingView::OnboardingView(PermissionsModel &model, std::optional<bool> automaticUpdates,
                               std::function<void()> onFinish, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_automaticUpdates(automaticUpdates)
    , m_onFinish(std::move(onFinish))
    , m_flow(new OnboardingFlow({PermissionItem::fullDiskAccess, PermissionItem::localNetwork}, this))
    , m_monitor(new PermissionsMonitor(model, this))
    , m_stepArea(new QWidget(this))
    , m_stepChange(new QVariantAnimation(this))
    , m_later(new OnboardingLaterButton(QStringLiteral("Depois"), this))
    , m_primary(new OnboardingPrimaryButton(this))
    , m_dots(new OnboardingProgressDots(int(m_flow->steps().size()), this))
{
    // Modal to its window's content, which the presenter blocks; the
    // window's menus and shortcuts stay available.
    setWindowModality(Qt::NonModal);
    // The presenter centres and clamps the sheet by this fixed size.
    setFixedSize(kSize);
    setAccessibleName(QStringLiteral("Primeiros passos"));
    setAutoFillBackground(true);

    // Neither button is auto-default, so focus alone never makes a button the default;
    // keyPressEvent routes Return itself and otherwise leaves it to the dialog's default, the
    // primary button.
    m_later->setAutoDefault(false);
    m_later->setCursor(Qt::PointingHandCursor);
    m_later->setAccessibleDescription(kOnboardingLaterHint);
    m_later->setToolTip(kOnboardingLaterHint);
    m_primary->setAutoDefault(false);
    m_primary->setDefault(true);

    // Sliding steps are clipped by the area: children never draw outside
    // their parent.
    m_stepArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    buttons->addWidget(m_later);
    buttons->addWidget(m_primary);
    buttons->addStretch(1);
    auto *footer = new QVBoxLayout;
    footer->setSpacing(14);
    footer->setContentsMargins(0, 0, 0, 20);
    footer->addLayout(buttons);
    footer->addWidget(m_dots, 0, Qt::AlignHCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_stepArea, 1);
    layout->addLayout(footer);

    // Progress runs from 0 to 1: placeSteps lays out both steps on each value, and
    // finishStepChange tidies up when it ends.
    m_stepChange->setStartValue(0.0);
    m_stepChange->setEndValue(1.0);
    connect(m_stepChange, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { placeSteps(value.toReal()); });
    connect(m_stepChange, &QVariantAnimation::finished, this, &OnboardingView::finishStepChange);

    // Postponing only moves the flow; its indexChanged then rebuilds the step and the dots.
    connect(m_later, &QPushButton::clicked, m_flow, &OnboardingFlow::postpone);
    connect(m_primary, &QPushButton::clicked, this, &OnboardingView::pressPrimary);
    connect(m_flow, &OnboardingFlow::indexChanged, this, [this](int index) {
        m_dots->setCurrent(index);
        showStep(true);
    });
    // The button's title, busy state and enabled state depend on these statuses and on whether
    // local network access is being requested, so any change recomputes it.
    for (const auto signal : {&PermissionsModel::fullDiskAccessChanged, &PermissionsModel::localNetworkChanged})
        connect(&model, signal, this, &OnboardingView::updatePrimary);
    connect(&model, &PermissionsModel::isRequestingLocalNetworkChanged, this, &OnboardingView::updatePrimary);

    if (ThemeScope *scope = ThemeScope::find(this))
        connect(scope, &ThemeScope::tokensChanged, this, &OnboardingView::restyle);
    // Styled before the first step exists; showStep then runs with no previous step, so nothing
    // animates.
    restyle();
    showStep(false);
}

OnboardingView::~OnboardingView() = default;

bool OnboardingView::isMonitoring() const
{
    return m_monitor->isRunning();
}

bool OnboardingView::isChangingStep() const
{
    return m_stepChange->state() == QAbstractAnimation::Running;
}

void OnboardingView::restyle()
{
    const ThemeTokens tokens = ThemeScope::tokensFor(this);
    applyThemePalette(this, tokens);
    // The sheet sits on the terminal's background, tinted with the accent.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, toQColor(tokens.background));
    colours.setColor(QPalette::Highlight, toQColor(tokens.accent));
    colours.setColor(QPalette::WindowText, toQColor(tokens.textPrimary));
    setPalette(colours);
    setTextColor(m_later, toQColor(tokens.textSecondary));
}

// A change still in progress is completed at once, so at most one step is ever leaving.
void OnboardingView::showStep(bool animate)
{
    if (m_stepChange->state() == QAbstractAnimation::Running) {
        m_stepChange->stop();
        finishStepChange();
    }
    const OnboardingFlow::Step step = m_flow->current();
    QWidget *next = step.isSummary()
                        ? static_cast<QWidget *>(new OnboardingSummaryStep(m_model, m_automaticUpdates, m_stepArea))
                        : new OnboardingPermissionStep(m_model, *step.permission, m_stepArea);
    m_leaving = std::exchange(m_step, next);
    m_later->setVisible(!step.isSummary());
    updatePrimary();
    next->show();
    // Nothing to animate when there was no previous step or the sheet is hidden, so the old step
    // is dropped and the new one fills the area straight away.
    if (!animate || !m_leaving || !isVisible()) {
        finishStepChange();
        return;
    }
    // Under reduced motion the steps only cross-fade, on a short ease instead of a spring.
    const bool reduce = Motion::reduceMotion();
    m_slides = !reduce;
    const Motion::Curve curve = reduce ? Motion::easeInOut(0.2) : Motion::spring(0.45, 0.85);
    m_stepChange->setEasingCurve(curve.easing);
    m_stepChange->setDuration(curve.durationMs);
    // Laid out at progress 0 before starting, so the new step never shows at full size and opacity
    // for a frame.
    placeSteps(0);
    m_stepChange->start();
}

void OnboardingView::placeSteps(qreal progress)
{
    const int width = m_stepArea->width();
    const QRect area(QPoint(0, 0), m_stepArea->size());
    // The new step comes in from the trailing edge, the old one leaves
    // towards the leading edge; under reduced motion they only cross-fade.
    const int shift = m_slides ? int(width * (1 - progress)) : 0;
    if (m_step) {
        m_step->setGeometry(area.translated(shift, 0));
        setStepOpacity(m_step, progress);
    }
    if (m_leaving) {
        m_leaving->setGeometry(area.translated(m_slides ? shift - width : 0, 0));
        setStepOpacity(m_leaving, 1 - progress);
    }
}

void OnboardingView::finishStepChange()
{
    // Deleted later rather than at once, because this can run from the animation's own finished
    // signal.
    if (m_leaving)
        m_leaving->deleteLater();
    m_leaving = nullptr;
    if (m_step) {
        // Removing the effect leaves the settled step drawn without an opacity layer.
        m_step->setGraphicsEffect(nullptr);
        m_step->setGeometry(QRect(QPoint(0, 0), m_stepArea->size()));
    }
}

void OnboardingView::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // While a change runs, placeSteps owns the geometry and would override this on its next frame.
    if (!isChangingStep() && m_step)
        m_step->setGeometry(QRect(QPoint(0, 0), m_stepArea->size()));
}

void OnboardingView::updatePrimary()
{
    const OnboardingFlow::Step step = m_flow->current();
    if (step.isSummary()) {
        m_primaryState = PermissionButton{PermissionAction::continue_, QStringLiteral("Concluir"), true, false, true};
    } else {
        const PermissionItem item = *step.permission;
        m_primaryState = onboardingPrimaryButton(item, m_model.status(item), m_model.isRequestingLocalNetwork(),
                                                 m_model.canOpenSystemSettings(item));
    }
    m_primary->setTitle(m_primaryState.title);
    m_primary->setBusy(m_primaryState.busy);
    // A button that turns off hands the keyboard to the next one: were that
    // "Depois", a second Return would skip the step just asked for. The
    // sheet keeps it meanwhile and gives it back.
    if (!m_primaryState.enabled && focusWidget() == m_primary)
        setFocus(Qt::OtherFocusReason);
    m_primary->setEnabled(m_primaryState.enabled);
    // Once the button is enabled again, the keyboard the sheet held goes back to it.
    if (m_primaryState.enabled && focusWidget() == this)
        m_primary->setFocus(Qt::OtherFocusReason);
}

void OnboardingView::pressPrimary()
{
    // Return and clicks both land here, so a disabled state is checked again.
    if (!m_primaryState.enabled)
        return;
    const OnboardingFlow::Step step = m_flow->current();
    if (step.isSummary()) {
        // Return and a click may both arrive: the first one finishes.
        if (!std::exchange(m_finished, true) && m_onFinish)
            m_onFinish();
        return;
    }
    // A step whose permission needs nothing more just moves on.
    if (m_primaryState.action == PermissionAction::continue_) {
        m_flow->advance();
        return;
    }
    // The model owns the outcome; the sheet follows it through the statuses.
    m_model.perform(m_primaryState.action, *step.permission);
}

void OnboardingView::keyPressEvent(QKeyEvent *event)
{
    // Accepted even when nothing is postponed; QDialog would otherwise reject on Escape, closing
    // the sheet and, through its finished signal, ending the onboarding.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape postpones a permission; the summary has nothing to postpone.
        if (m_later->isVisible())
            m_later->click();
        event->accept();
        return;
    }
    // Return and the keypad's Enter press the button that has the keyboard,
    // as Space does; with none focused they fall to the primary button.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        for (QPushButton *button : {m_later, static_cast<QPushButton *>(m_primary)}) {
            if (focusWidget() == button && button->isVisible()) {
                if (button->isEnabled())
                    button->click();
                event->accept();
                return;
            }
        }
    }
    // Other keys, and Return with neither button focused, go to QDialog, which presses the default
    // button.
    QDialog::keyPressEvent(event);
}

} // namespace ovix
