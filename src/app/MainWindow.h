#pragma once

#include <QMainWindow>

#include <memory>

class QLabel;
class QLineEdit;

namespace ovix {
class TerminalSession;
struct Profile;
} // namespace ovix

namespace ovix::app {

// The profile of the first window's terminal: the user's login shell when it
// is zsh or bash (else /bin/bash), started in the home folder.
Profile defaultLocalProfile();

// The first window: one terminal session with its status line.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    TerminalSession &session() const { return *m_session; }

protected:
    // Runs the start-up step: every time a main window is shown, each of its
    // parts acting once per run (the theme store starts).
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildThemeMenu();
    void buildToolsMenu();
    void buildBlocksMenu();
    void submitTypedCommand();
    void showStatus();

    // Owns the terminal view; goes before the window's children.
    std::unique_ptr<TerminalSession> m_session;
    QLabel *m_status = nullptr;
    QLineEdit *m_commandField = nullptr;
    QString m_submitError;
};

} // namespace ovix::app
