#pragma once

#include <QMainWindow>

#include <memory>

namespace ovix::engine {
class LocalProcess;
class TerminalWidget;
} // namespace ovix::engine

namespace ovix::app {

// The first window: one terminal running the user's login shell.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

private:
    class ShellBridge;

    void buildThemeMenu();

    engine::TerminalWidget *m_terminal;
    std::unique_ptr<ShellBridge> m_bridge;
    // Declared last so it is destroyed first: its reading thread feeds the
    // terminal and must stop before the terminal goes.
    std::unique_ptr<engine::LocalProcess> m_process;
};

} // namespace ovix::app
