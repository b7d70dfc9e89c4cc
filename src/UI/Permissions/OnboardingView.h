#pragma once

#include "Permissions/PermissionItem.h"
#include "UI/Permissions/PermissionTexts.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QPushButton;
class QVariantAnimation;

namespace ovix {

class OnboardingFlow;
class OnboardingPrimaryButton;
class OnboardingProgressDots;
class PermissionsModel;
class PermissionsMonitor;

// The first-run sheet: one step per permission OVIX asks for, each with its
// live status and the one action that moves it forward, then a summary whose
// "Concluir" runs `onFinish` once. Each step is left only by the user. The
// sheet runs the model's monitor while it is on screen; a request it starts
// belongs to the model and outlives it. Escape postpones a permission;
// Return and Enter press the focused button, else the primary button while
// it is enabled. Main thread.
class OnboardingView final : public QDialog
{
    Q_OBJECT

public:
    // `automaticUpdates`: the updater's automatic checks, none when the
    // window has no updater (the summary then leaves that row out).
    OnboardingView(PermissionsModel &model, std::optional<bool> automaticUpdates, std::function<void()> onFinish,
                   QWidget *parent = nullptr);
    ~OnboardingView() override;

    static constexpr QSize kSize{560, 420};

    OnboardingFlow &flow() const { return *m_flow; }
    QPushButton &laterButton() const { return *m_later; }
    OnboardingPrimaryButton &primaryButton() const { return *m_primary; }
    OnboardingProgressDots &progressDots() const { return *m_dots; }
    QWidget &stepArea() const { return *m_stepArea; }
    // The step on screen (the incoming one while steps change).
    QWidget *currentStep() const { return m_step; }
    bool isChangingStep() const;
    const PermissionButton &primaryState() const { return m_primaryState; }
    bool isMonitoring() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showStep(bool animate);
    void placeSteps(qreal progress);
    void finishStepChange();
    void updatePrimary();
    void pressPrimary();
    void restyle();

    PermissionsModel &m_model;
    std::optional<bool> m_automaticUpdates;
    std::function<void()> m_onFinish;
    bool m_finished = false;
    OnboardingFlow *m_flow;
    PermissionsMonitor *m_monitor;
    QWidget *m_stepArea;
    QPointer<QWidget> m_step;
    QPointer<QWidget> m_leaving;
    QVariantAnimation *m_stepChange;
    bool m_slides = true;
    QPushButton *m_later;
    OnboardingPrimaryButton *m_primary;
    OnboardingProgressDots *m_dots;
    PermissionButton m_primaryState;
};

} // namespace ovix
