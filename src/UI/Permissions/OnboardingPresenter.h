#pragma once

#include "UI/Permissions/OnboardingView.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QScreen;
class QWidget;

namespace ovix {

class PermissionsModel;

// A main window's part in the first-run onboarding: on its first show it
// asks for the onboarding when it was never completed, claims it whenever it
// is requested without an owner, shows the sheet while it owns it, finishes
// the onboarding however the sheet ends, and gives the sheet up when the
// window goes. Its id is the window's native number.
//
// The sheet is a dialog of the window (the window manager keeps it above
// the window and moves it along) and waits until the window is on screen: a
// dialog mapped before its window would be stacked as a window of its own,
// below it. While it shows it stays centred over the window, wholly on the
// screen holding most of the window (the nearest one when a monitor goes
// from under it), and the window gives it the keyboard whenever it is
// activated itself, unless one of the window's menus is open: the menus and
// their keys stay usable, everything else in the window is disabled. Main
// thread.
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void claim();
    void present();
    bool windowOnScreen() const;
    void placeSheet();
    void placeSheetLater();
    QScreen *screenHolding(const QRect &frame) const;
    // Raises the sheet and gives it the keyboard while its window is the
    // active one and none of the window's menus is open.
    void focusSheet();
    void blockContent(OnboardingView &sheet);
    void releaseContent();

    PermissionsModel &m_model;
    QWidget *m_window;
    std::function<std::optional<bool>()> m_automaticUpdates;
    std::optional<qint64> m_id;
    QPointer<OnboardingView> m_sheet;
    QList<QPointer<QWidget>> m_blockedContent;
    QPointer<QWidget> m_focusBefore;
    // Whether the menu open last ran one of its items.
    bool m_menuChose = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace ovix
