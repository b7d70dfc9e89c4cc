#include "UI/Permissions/OnboardingPresenter.h"

#include "Permissions/PermissionsModel.h"
#include "UI/Permissions/OnboardingView.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <utility>

namespace ovix {

namespace {

// Every action of the menus and submenus, in menu order.
void collectMenuActions(const QList<QAction *> &actions, QList<QAction *> &into)
{
    for (QAction *action : actions) {
        if (QMenu *menu = action->menu())
            collectMenuActions(menu->actions(), into);
        else if (!action->isSeparator())
            into.append(action);
    }
}

} // namespace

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
    releaseContent();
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
        connect(m_sheet, &QDialog::finished, this, &OnboardingPresenter::releaseContent);
        connect(m_sheet, &QObject::destroyed, this, &OnboardingPresenter::releaseContent);
        blockContent(*m_sheet);
        m_sheet->show();
    } else if (!owned && m_sheet) {
        OnboardingView *sheet = m_sheet;
        m_sheet = nullptr;
        sheet->disconnect(this);
        sheet->hide();
        sheet->deleteLater();
        releaseContent();
    }
}

void OnboardingPresenter::blockContent(OnboardingView &sheet)
{
    auto *main = qobject_cast<QMainWindow *>(m_window);
    if (!main)
        return;
    // The window's shortcuts keep working while the sheet has the keyboard:
    // an action answers its keys in every window it is added to.
    QList<QAction *> actions = m_window->actions();
    if (QMenuBar *bar = main->menuWidget() ? qobject_cast<QMenuBar *>(main->menuWidget()) : nullptr)
        collectMenuActions(bar->actions(), actions);
    for (QAction *action : std::as_const(actions)) {
        if (!action->shortcuts().isEmpty())
            sheet.addAction(action);
    }
    if (QWidget *content = main->centralWidget(); content && content->isEnabled()) {
        if (QWidget *focus = QApplication::focusWidget(); focus && content->isAncestorOf(focus))
            m_focusBefore = focus;
        m_blockedContent = content;
        content->setEnabled(false);
    }
}

void OnboardingPresenter::releaseContent()
{
    QWidget *content = std::exchange(m_blockedContent, nullptr);
    if (!content)
        return;
    content->setEnabled(true);
    if (QWidget *focus = std::exchange(m_focusBefore, nullptr); focus && focus->isVisible())
        focus->setFocus(Qt::OtherFocusReason);
}

} // namespace ovix
