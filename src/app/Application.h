#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace ovix {
class AppUpdater;
struct CloseConfirmation;
struct InstanceRequest;
class SettingsView;
class Workspace;
class WorkspaceRegistry;
} // namespace ovix

namespace ovix::app {

class MainWindow;

// The application's own layer over QApplication: the registry of
// workspaces made before any window, the main windows, the start-up step
// each window runs when it comes on screen, and the one way out. Closing
// the last window leaves the application running (a second launch brings a
// window back). The user's quit asks every question that can stop it before
// anything closes: unsaved settings first, then work at risk; termination
// signals and the session's logout ask nothing and drop unsaved settings.
// Whichever way, the registry's shutdown runs exactly once, and nothing can
// keep the application from ending once it quits.
//
// Main thread only. One per process.
class Application final : public QObject
{
    Q_OBJECT

public:
    // Sweeps what earlier runs left, restores the saved window state and
    // starts its sessions, before any window exists.
    Application();
    // Tests hand in their own registry.
    explicit Application(std::unique_ptr<WorkspaceRegistry> registry);
    ~Application() override;

    WorkspaceRegistry &registry() const { return *m_registry; }
    QList<MainWindow *> windows() const;
    // The window the user works in: the active main window, else the one
    // shown last.
    MainWindow *frontWindow() const;
    // The front window first, then the others.
    QList<MainWindow *> windowsFrontToBack() const;
    // The workspace the menus act on when no window of their own is active.
    Workspace &targetWorkspace() const;

    // One more main window, shown.
    MainWindow *openWindow();
    // A window for the folder lists queued with the registry, or the front
    // window raised; a window when there is none.
    void reopen();

    // What a launch asks, this process's own or a second one's: windows,
    // tabs in folders (each checked again here), the front window, quitting.
    void handle(const InstanceRequest &request);

    // The user's quit (menu, keys, a second launch's --quit): asks about
    // unsaved settings, then once about work at risk, and quits unless the
    // user kept working; nothing closes before the last answer. Asked again
    // while one of its questions shows, that question comes to the front;
    // while a window's own close question shows, the quit waits for its
    // answer.
    void requestQuit();
    // Quits without asking (termination signals, logout); unsaved settings
    // are dropped.
    void quitWithoutAsking();
    bool isQuitting() const { return m_quitting; }
    // One of the quit's questions is showing.
    bool isAskingToQuit() const;

    // Held while a window asks before it or one of its tabs closes: a quit
    // asked for meanwhile waits for the answer instead of stacking its
    // question over that one.
    class WindowQuestion
    {
    public:
        explicit WindowQuestion(Application &application);
        ~WindowQuestion();
        WindowQuestion(const WindowQuestion &) = delete;
        WindowQuestion &operator=(const WindowQuestion &) = delete;

    private:
        QPointer<Application> m_application;
    };

    // The start-up step, run every time a main window comes on screen; its
    // parts act once per run. The account restore starts once the window's
    // first frame is on screen.
    void windowShown(MainWindow &window);
    // How the user is asked before a window closes or the application quits;
    // the modal alert unless a test answers.
    std::function<bool(const CloseConfirmation &, QWidget *parent)> ask;
    // Opens the settings window (raised when it is open already) on the
    // pane requested through SettingsNavigation, if any.
    std::function<void()> openSettings;
    // The one settings window, for the primary workspace; null until the
    // first opening and after its workspace went.
    SettingsView *settingsWindow() const;
    // The application's one updater, made on first use.
    AppUpdater &updater();

    // Installs handlers that turn SIGTERM, SIGINT and SIGHUP into
    // quitWithoutAsking.
    void handleTerminationSignals();

signals:
    void windowsChanged();

private:
    enum class QuitStep { none, settings, sessions };

    void shutdownOnce();
    void askAboutSettings();
    void askAboutSessions();
    void bringQuitQuestionForward();

    void showSettings();
    // The settings window has no menu bar: the application's own commands
    // (quit, a new window, the settings) answer their keys there too.
    void addApplicationKeys(QWidget &window);

    std::unique_ptr<WorkspaceRegistry> m_registry;
    std::unique_ptr<AppUpdater> m_updater;
    QPointer<SettingsView> m_settings;
    QList<QPointer<MainWindow>> m_windows;
    bool m_quitting = false;
    bool m_shutDown = false;
    QuitStep m_quitStep = QuitStep::none;
    int m_windowQuestions = 0;
    bool m_quitWaits = false;
};

} // namespace ovix::app
