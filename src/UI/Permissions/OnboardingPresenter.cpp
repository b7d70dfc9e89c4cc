#include "UI/Permissions/OnboardingPresenter.h"

#include "Permissions/PermissionsModel.h"
#include "UI/Permissions/OnboardingView.h"

#include <QWidget>

namespace ovix {

OnboardingPresenter::OnboardingPresenter(PermissionsModel &model, QWidget *window,
                                         std::function<std::optional<bool>()> automaticUpdates)
    : QObject(window), m_model(model), m_window(window), m_automaticUpdates(std::move(automaticUpdates))
{
}

OnboardingPresenter::~OnboardingPresenter()
{
    // Released after our own handlers are gone, so another window claims
    // the onboarding without calling back into this one.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    if (m_sheet) {
        m_sheet->disconnect(this);
        delete m_sheet;
    }
    if (m_id)
        m_model.releaseOnboarding(*m_id);
}

void OnboardingPresenter::windowShown()
{
    if (m_id)
        return;
    m_id = qint64(m_window->winId());
    m_connections = {
        connect(&m_model, &PermissionsModel::onboardingRequestedChanged, this, [this] { claim(); }),
        connect(&m_model, &PermissionsModel::onboardingOwnerChanged, this, [this] { claim(); }),
    };
    m_model.requestOnboardingIfNeeded();
    claim();
}

void OnboardingPresenter::claim()
{
    if (m_model.onboardingRequested() && !m_model.onboardingOwner())
        m_model.claimOnboarding(*m_id);
    present();
}

void OnboardingPresenter::present()
{
    const bool owned = m_model.onboardingRequested() && m_model.onboardingOwner() == m_id;
    if (owned && !m_sheet) {
        const std::optional<bool> automatic = m_automaticUpdates ? m_automaticUpdates() : std::nullopt;
        m_sheet = new OnboardingView(m_model, automatic, [this] { m_model.finishOnboarding(); }, m_window);
        // However the sheet ends (the window manager's close button
        // included), the onboarding is over.
        connect(m_sheet, &QDialog::finished, this, [this] {
            if (m_model.onboardingRequested() && m_model.onboardingOwner() == m_id)
                m_model.finishOnboarding();
        });
        m_sheet->open();
    } else if (!owned && m_sheet) {
        OnboardingView *sheet = m_sheet;
        m_sheet = nullptr;
        sheet->disconnect(this);
        sheet->hide();
        sheet->deleteLater();
    }
}

} // namespace ovix
