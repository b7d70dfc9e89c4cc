#include "UI/Permissions/OnboardingPresenter.h"

#include "Permissions/PermissionsModel.h"
#include "UI/Permissions/OnboardingView.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <limits>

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
    m_window->installEventFilter(this);
    if (QWindow *handle = m_window->windowHandle())
        handle->installEventFilter(this);
    m_connections = {
        connect(&m_model, &PermissionsModel::onboardingRequestedChanged, this, [this] { claim(); }),
        connect(&m_model, &PermissionsModel::onboardingOwnerChanged, this, [this] { claim(); }),
    };
    // A monitor that comes, goes or changes size can leave the sheet off
    // every screen while its window stays put; it is placed again once the
    // platform (and the window manager) have moved what they move.
    const auto watchScreen = [this](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, this, &OnboardingPresenter::placeSheetLater);
        connect(screen, &QScreen::availableGeometryChanged, this, &OnboardingPresenter::placeSheetLater);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen *screen) {
        watchScreen(screen);
        placeSheetLater();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &OnboardingPresenter::placeSheetLater);
    m_model.requestOnboardingIfNeeded();
    claim();
}

bool OnboardingPresenter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window->windowHandle()) {
        // Seen before the window handles it: the sheet comes once the
        // window's own expose has been dealt with.
        if (event->type() == QEvent::Expose && !m_sheet)
            QMetaObject::invokeMethod(this, &OnboardingPresenter::present, Qt::QueuedConnection);
    } else if (watched == m_window && m_sheet) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            placeSheet();
            break;
        case QEvent::WindowActivate:
            // After the activation's own focus changes and the press that
            // caused it, so a menu opened by that press is seen open.
            QMetaObject::invokeMethod(this, &OnboardingPresenter::focusSheet, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void OnboardingPresenter::claim()
{
    if (m_model.onboardingRequested() && !m_model.onboardingOwner())
        m_model.claimOnboarding(*m_id);
    present();
}

bool OnboardingPresenter::windowOnScreen() const
{
    const QWindow *handle = m_window->windowHandle();
    return handle && handle->isExposed();
}

void OnboardingPresenter::present()
{
    const bool owned = m_id && m_model.onboardingRequested() && m_model.onboardingOwner() == m_id;
    if (owned && !m_sheet) {
        // A minimised window, or one the window manager has not mapped yet,
        // gets its sheet when it comes on screen.
        if (!windowOnScreen())
            return;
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
        placeSheet();
        m_sheet->show();
        m_sheet->raise();
        m_sheet->activateWindow();
    } else if (!owned && m_sheet) {
        OnboardingView *sheet = m_sheet;
        m_sheet = nullptr;
        sheet->disconnect(this);
        sheet->hide();
        sheet->deleteLater();
        releaseContent();
    }
}

void OnboardingPresenter::placeSheet()
{
    if (!m_sheet)
        return;
    const QSize size = m_sheet->isVisible() ? m_sheet->frameGeometry().size() : m_sheet->size();
    const QRect window = m_window->frameGeometry();
    QRect placed(QPoint(), size);
    placed.moveCenter(window.center());
    // Wholly on the window's screen, even when the window is partly off it.
    if (const QScreen *screen = screenHolding(window)) {
        const QRect visible = screen->availableGeometry();
        placed.moveLeft(std::clamp(placed.left(), visible.left(), std::max(visible.left(), visible.right() + 1 - size.width())));
        placed.moveTop(std::clamp(placed.top(), visible.top(), std::max(visible.top(), visible.bottom() + 1 - size.height())));
    }
    if (m_sheet->pos() != placed.topLeft())
        m_sheet->move(placed.topLeft());
}

void OnboardingPresenter::placeSheetLater()
{
    if (m_sheet)
        QMetaObject::invokeMethod(this, &OnboardingPresenter::placeSheet, Qt::QueuedConnection);
}

QScreen *OnboardingPresenter::screenHolding(const QRect &frame) const
{
    // The screen holding most of the window, as a user would say it is on:
    // the platform's own answer lags a move across screens by an event. Off
    // every screen (its monitor gone), the nearest one.
    QScreen *best = nullptr;
    qint64 most = 0;
    qint64 nearest = std::numeric_limits<qint64>::max();
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        const QRect shared = area.intersected(frame);
        const qint64 overlap = shared.isEmpty() ? 0 : qint64(shared.width()) * shared.height();
        const QPoint gap(std::max({area.left() - frame.right(), frame.left() - area.right(), 0}),
                         std::max({area.top() - frame.bottom(), frame.top() - area.bottom(), 0}));
        const qint64 distance = qint64(gap.x()) * gap.x() + qint64(gap.y()) * gap.y();
        if (overlap > most || (most == 0 && overlap == 0 && distance < nearest)) {
            best = screen;
            most = overlap;
            nearest = distance;
        }
    }
    return best ? best : m_window->screen();
}

void OnboardingPresenter::focusSheet()
{
    if (!m_sheet || !m_sheet->isVisible() || QApplication::activeWindow() != m_window
        || QApplication::activePopupWidget())
        return;
    m_sheet->raise();
    m_sheet->activateWindow();
}

void OnboardingPresenter::blockContent(OnboardingView &sheet)
{
    auto *main = qobject_cast<QMainWindow *>(m_window);
    if (!main)
        return;
    QMenuBar *bar = main->menuWidget() ? qobject_cast<QMenuBar *>(main->menuWidget()) : nullptr;
    // The window's shortcuts keep working while the sheet has the keyboard:
    // an action answers its keys in every window it is added to.
    QList<QAction *> actions = m_window->actions();
    if (bar)
        collectMenuActions(bar->actions(), actions);
    for (QAction *action : std::as_const(actions)) {
        if (!action->shortcuts().isEmpty())
            sheet.addAction(action);
    }
    if (bar) {
        // A menu closed without a choice hands the keyboard back to the
        // sheet; a choice may have opened a window that keeps it.
        for (QAction *top : bar->actions()) {
            QMenu *menu = top->menu();
            if (!menu)
                continue;
            connect(menu, &QMenu::aboutToShow, &sheet, [this] { m_menuChose = false; });
            connect(menu, &QMenu::triggered, &sheet, [this] { m_menuChose = true; });
            connect(menu, &QMenu::aboutToHide, &sheet, [this] {
                QMetaObject::invokeMethod(
                    this, [this] {
                        if (!m_menuChose)
                            focusSheet();
                    },
                    Qt::QueuedConnection);
            });
        }
    }
    // Everything of the window but its menus: the toolbar's buttons too,
    // which would otherwise take the keys the window gets when clicked.
    QWidget *focus = QApplication::focusWidget();
    for (QWidget *child : m_window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child == main->menuWidget() || child->isWindow() || child->testAttribute(Qt::WA_ForceDisabled))
            continue;
        if (focus && (child == focus || child->isAncestorOf(focus)))
            m_focusBefore = focus;
        m_blockedContent.append(child);
        child->setEnabled(false);
    }
}

void OnboardingPresenter::releaseContent()
{
    const QList<QPointer<QWidget>> blocked = std::exchange(m_blockedContent, {});
    for (const QPointer<QWidget> &child : blocked) {
        if (child)
            child->setEnabled(true);
    }
    if (QWidget *focus = std::exchange(m_focusBefore, nullptr); focus && focus->isVisible())
        focus->setFocus(Qt::OtherFocusReason);
}

} // namespace ovix
