#pragma once

#include "Permissions/PermissionItem.h"
#include "UI/Composer/ThemedView.h"
#include "UI/ThemedProminentButton.h"

#include <optional>

class QLabel;
class QVariantAnimation;

namespace ovix {

class PermissionsModel;
class PermissionStatusBadge;

// The building blocks of the onboarding sheet. Main thread.

// A symbol in a disc of the accent colour; hidden from screen readers.
class OnboardingStepIcon final : public ThemedView
{
    Q_OBJECT
public:
    explicit OnboardingStepIcon(const QString &symbol, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {96, 96}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void restyle() override { update(); }

private:
    QString m_symbol;
};

// The step of one permission: why OVIX wants it, its live status, and what
// to do while it is not granted.
class OnboardingPermissionStep final : public ThemedView
{
    Q_OBJECT
public:
    OnboardingPermissionStep(PermissionsModel &model, PermissionItem item, QWidget *parent = nullptr);

    PermissionItem item() const { return m_item; }
    PermissionStatusBadge &badge() const { return *m_badge; }
    // Empty while hidden.
    QString hint() const;

protected:
    void restyle() override;

private:
    void follow();

    PermissionsModel &m_model;
    PermissionItem m_item;
    QLabel *m_reason;
    PermissionStatusBadge *m_badge;
    QLabel *m_hint;
};

// The closing step: every permission's status, and the updater's automatic
// checks when the window has an updater.
class OnboardingSummaryStep final : public ThemedView
{
    Q_OBJECT
public:
    OnboardingSummaryStep(PermissionsModel &model, std::optional<bool> automaticUpdates, QWidget *parent = nullptr);

    QList<PermissionStatusBadge *> badges() const { return m_badges; }
    // Null without an updater.
    QWidget *updatesRow() const { return m_updatesRow; }

protected:
    void restyle() override;

private:
    QList<PermissionStatusBadge *> m_badges;
    QLabel *m_note;
    QWidget *m_card;
    QWidget *m_updatesRow = nullptr;
    QLabel *m_updatesValue = nullptr;
};

// The sheet's call to action: a title that cross-fades into the next, and a
// busy indicator while the system is being asked.
class OnboardingPrimaryButton final : public ThemedProminentButton
{
    Q_OBJECT
public:
    explicit OnboardingPrimaryButton(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_previous;
    bool m_busy = false;
    QVariantAnimation *m_fade;
    QVariantAnimation *m_spin;
};

// The sheet's quiet way out: a flat button that, like the call to action,
// shows a ring while it has the keyboard.
class OnboardingLaterButton final : public QPushButton
{
    Q_OBJECT
public:
    explicit OnboardingLaterButton(const QString &title, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One dot per step, the current one in the accent colour and enlarged.
class OnboardingProgressDots final : public ThemedView
{
    Q_OBJECT
public:
    OnboardingProgressDots(int count, QWidget *parent = nullptr);

    void setCurrent(int index);
    int current() const { return m_current; }
    // The scale the dot is drawn at once the move has settled.
    qreal restingScale(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void restyle() override { update(); }

private:
    int m_count;
    int m_current = 0;
    int m_previous = 0;
    QVariantAnimation *m_move;
};

} // namespace ovix
