#pragma once

#include "Support/DelayedTask.h"

#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace ovix {
class TerminalContainerView;
class TerminalSession;
class TerminalTab;
class Workspace;
} // namespace ovix

namespace ovix::app {

// A main window over its workspace: the selected tab's terminal, a status
// line with the window's notice, and a plain command field until the input
// bar exists. Closing asks `shouldClose` first.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(Workspace &workspace);
    ~MainWindow() override;

    Workspace &workspace() const { return m_workspace; }
    // The selected tab's session; none in a window without tabs.
    TerminalSession *session() const;

    // Asked when the user closes the window; false keeps it open.
    std::function<bool()> shouldClose;

protected:
    // Runs the start-up step: every time a main window is shown, each of its
    // parts acting once per run (the theme store starts).
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildThemeMenu();
    void buildToolsMenu();
    void buildBlocksMenu();
    void showSelectedTab();
    void submitTypedCommand();
    void showStatus();

    Workspace &m_workspace;
    QPointer<TerminalTab> m_tab;
    QVBoxLayout *m_layout = nullptr;
    TerminalContainerView *m_container = nullptr;
    QLabel *m_status = nullptr;
    QLineEdit *m_commandField = nullptr;
    std::vector<QMetaObject::Connection> m_tabConnections;
    std::function<void()> m_syncBlocksMenu;
    // A warning leaves the status line on its own after a while.
    std::optional<QUuid> m_shownNotice;
    DelayedTask m_noticeTimer{this};
};

} // namespace ovix::app
