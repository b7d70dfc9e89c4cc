#pragma once

#include "Support/DelayedTask.h"
#include "UI/Composer/ComposerKeyLabels.h"

#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QVBoxLayout;

namespace ovix {
class RemoteContextExplorerView;
class RemoteFileExplorerView;
class UntrackedRemoteExplorerView;
class NoticeToast;
class OnboardingPresenter;
class TabStrip;
class ComposerSizing;
class FileExplorerView;
class InputCoordinator;
class TerminalTabContent;
class WindowTitleButton;
class TerminalSession;
class TerminalTab;
class Workspace;
class WorkspaceRegistry;
} // namespace ovix

namespace ovix::app {

class Application;

// One main window: its id, the workspace the registry gave it, the toolbar,
// the selected tab's content (or the empty state) with the explorer pane
// beside it, and the close question. The menu bar and its shortcuts act on
// this window's workspace.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    // Claims the window's workspace from the application's registry.
    explicit MainWindow(Application &application, QWidget *parent = nullptr);
    ~MainWindow() override;

    const QUuid &windowID() const { return m_id; }
    Workspace &workspace() const { return *m_workspace; }
    TabStrip &tabStrip() const { return *m_tabStrip; }
    // The selected tab's session; none in a window without tabs.
    TerminalSession *session() const;
    // The selected tab's view; none in a window without tabs.
    TerminalTabContent *tabContent() const { return m_tabContent; }
    InputCoordinator &input() const { return *m_input; }
    // The frame a tab torn out of another window asked for, moved onto the
    // screen it belongs to; applied once.
    void applyPlacement(const QRect &frame);
    // Puts the window's frame (title bar and borders included) on `frame`.
    void placeFrame(const QRect &frame);

    // The window's title as the labels and the selected tab make it.
    QString titleText() const;
    // Whether the window's first frame has been painted and handed to the
    // display.
    bool hasShownFrame() const { return m_frameShown; }

    // What the menus call for this window.
    void focusInput();
    void toggleKeyboardOwner();
    void closeSelectedTab();
    bool canFindOutput() const;
    void findOutput();
    void chooseDirectory();
    // The remote explorers' insert-path: the tab's input bar turns to the
    // terminal and gets the path, single-quoted, after what it holds.
    void insertPath(const QString &path, TerminalTab &tab);
    // The SSH-profile tab's explorer in the explorer pane; none otherwise.
    RemoteFileExplorerView *remoteExplorer() const { return m_remoteExplorer; }
    // The explorer that follows an ssh typed in the selected local tab; none
    // otherwise.
    RemoteContextExplorerView *contextExplorer() const { return m_contextExplorer; }
    // The local explorer of the selected tab's own shell; none otherwise.
    FileExplorerView *localExplorer() const;
    // The notice for a remote shell no explorer can follow; none otherwise.
    UntrackedRemoteExplorerView *untrackedExplorer() const;

signals:
    // The user closed the window (not the application's end).
    void closed();
    // The first frame is on screen: work that may wait for it goes now.
    // Once per window.
    void firstFrameShown();
    // Another tab (or none) is shown: what session() gives has changed.
    void shownTabChanged();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildToolBar();
    void buildContent();
    void showSelectedTab();
    // Puts the explorer that suits the selected tab in the explorer pane.
    void updateExplorerColumn();
    // Shows the explorer that follows a typed ssh when `tab` is local and
    // holds a remote context, else drops it; true when it is shown.
    bool updateContextExplorer(TerminalTab *tab, bool sshProfile);
    static ComposerKeyLabels keyLabels();
    void updateTitle();
    void updateToolBar();
    void tintToolBar();
    void askToClosePendingTab();
    void rememberSize();
    // Once the desktop has framed and placed the window: no part of it off
    // its screen's free area (a placement that ignored the panels, a size
    // from a larger screen).
    void keepOnScreen();
    // The two label settings have no change signal: they are read when the
    // window is shown or activated and pushed to the views.
    void readLabelSettings();
    // The selected tab's local explorer in the explorer pane while its
    // shell is local and no remote explorer applies (MainWindowExplorer.cpp).
    void showLocalExplorer(TerminalTab *tab);
    void showUntrackedNotice(bool shown);

    Application &m_application;
    QUuid m_id;
    Workspace *m_workspace;
    QPointer<TerminalTab> m_tab;
    bool m_shownOnce = false;
    bool m_frameShown = false;

    QToolBar *m_toolBar = nullptr;
    QAction *m_explorerAction = nullptr;
    QLabel *m_host = nullptr;
    WindowTitleButton *m_titleButton = nullptr;
    QAction *m_hostAction = nullptr;
    QAction *m_titleButtonAction = nullptr;
    TabStrip *m_tabStrip = nullptr;
    NoticeToast *m_toast = nullptr;
    QWidget *m_content = nullptr;
    bool m_labelsEnabled = true;
    QSplitter *m_split = nullptr;
    QWidget *m_explorerPane = nullptr;
    QPointer<FileExplorerView> m_localExplorer;
    RemoteFileExplorerView *m_remoteExplorer = nullptr;
    RemoteContextExplorerView *m_contextExplorer = nullptr;
    QUuid m_contextExplorerTab;
    QPointer<UntrackedRemoteExplorerView> m_untrackedExplorer;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_tabPage = nullptr;
    QVBoxLayout *m_tabLayout = nullptr;
    TerminalTabContent *m_tabContent = nullptr;
    // The window's keyboard owner and input-bar height, shared by its tabs.
    InputCoordinator *m_input = nullptr;
    ComposerSizing *m_sizing = nullptr;
    std::vector<QMetaObject::Connection> m_tabConnections;

    // The size is written once a resize has settled.
    DelayedTask m_sizeTimer{this};
    bool m_askingToClose = false;
    // The first-run sheet, when this window is the one that shows it.
    OnboardingPresenter *m_onboarding = nullptr;
};

} // namespace ovix::app
