#pragma once

#include "UI/Permissions/OnboardingView.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace ovix {

class PermissionsModel;

// A main window's part in the first-run onboarding: on its first show it
// asks for the onboarding when it was never completed, claims it whenever it
// is requested without an owner, shows the sheet while it owns it, finishes
// the onboarding however the sheet ends, and gives the sheet up when the
// window goes. Its id is the window's native number. Main thread.
class OnboardingPresenter final : public QObject
{
    Q_OBJECT

public:
    // `automaticUpdates` answers, when the sheet is built, whether the
    // window's updater checks by itself; none without an updater.
    OnboardingPresenter(PermissionsModel &model, QWidget *window,
                        std::function<std::optional<bool>()> automaticUpdates = {});
    ~OnboardingPresenter() override;

    // Call on every show of the window; only the first one asks.
    void windowShown();
    OnboardingView *sheet() const { return m_sheet; }

private:
    void claim();
    void present();
    void blockContent(OnboardingView &sheet);
    void releaseContent();

    PermissionsModel &m_model;
    QWidget *m_window;
    std::function<std::optional<bool>()> m_automaticUpdates;
    std::optional<qint64> m_id;
    QPointer<OnboardingView> m_sheet;
    QPointer<QWidget> m_blockedContent;
    QPointer<QWidget> m_focusBefore;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace ovix
