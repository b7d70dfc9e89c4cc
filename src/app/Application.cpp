#include "app/Application.h"

#include "Account/AccountStore.h"
#include "Assistant/AssistantController.h"
#include "Engine/Widget/TerminalWidget.h"
#include "Permissions/PermissionsModel.h"
#include "Platform/InstanceChannel.h"
#include "Providers/CodexAssistant.h"
#include "Support/Log.h"
#include "Support/MainThread.h"
#include "Theme/ThemeStore.h"
#include "UI/CloseConfirmationAlert.h"
#include "UI/Settings/SettingsView.h"
#include "Updates/AppUpdater.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceRegistry.h"
#include "app/AppShortcuts.h"
#include "app/GeneralSettingsTexts.h"
#include "app/LaunchRequest.h"
#include "app/MainWindow.h"
#include "app/TabCycleKeys.h"

#include <QAction>
#include <QApplication>
#include <QProcessEnvironment>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovix::app {

namespace {

int g_signalPipe[2] = {-1, -1};

// SIGHUP comes when the terminal OVIX was started from goes away: the user
// did not ask to lose the window state any more than with SIGTERM.
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onTerminationSignal(int)
{
    // Only async-signal-safe work here: the main loop reads the byte.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// Once the state is saved on the way out, a further signal ends the process
// at once, whatever is left of the teardown.
void endOnNextSignal()
{
    if (g_signalPipe[0] < 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kTerminationSignals)
        ::sigaction(signal, &action, nullptr);
}

// The registry window of one main window, held by the window's lifetime.
class WindowHandle final : public RegistryWindow
{
public:
    explicit WindowHandle(MainWindow *window) : m_window(window) {}

    WindowNumber number() const override { return m_window ? WindowNumber(m_window->winId()) : 0; }
    QRect frame() const override { return m_window ? m_window->frameGeometry() : QRect(); }
    bool isVisible() const override { return m_window && m_window->isVisible(); }
    void performClose() override
    {
        if (m_window)
            m_window->close();
    }
    void closeWithoutAsking() override
    {
        // The window's last tab went to another window: nothing is at risk.
        if (m_window)
            m_window->close();
    }

private:
    QPointer<MainWindow> m_window;
};

} // namespace

Application::Application()
    : Application(WorkspaceRegistry::create())
{
}

Application::Application(std::unique_ptr<WorkspaceRegistry> registry)
    : m_registry(std::move(registry))
{
    ask = [](const CloseConfirmation &confirmation, QWidget *parent) {
        return runCloseConfirmationAlert(confirmation, parent);
    };
    openSettings = [this] { showSettings(); };
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The terminals let exactly the application's chords through.
    engine::TerminalWidget::isApplicationShortcut = [](const QKeyEvent *event) {
        return AppShortcuts::matches(event);
    };
    auto *tabCycleKeys = new TabCycleKeys(this);
    const auto cycle = [](int offset) {
        return [offset](QMainWindow *window) {
            if (auto *main = qobject_cast<MainWindow *>(window))
                main->workspace().selectAdjacentTab(offset);
        };
    };
    tabCycleKeys->previousTab = cycle(-1);
    tabCycleKeys->nextTab = cycle(1);
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Logging out ends the sessions without a question.
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { quitWithoutAsking(); });
    }
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Application::shutdownOnce);
    m_registry->windowOrder = [this] {
        QList<WindowNumber> order;
        for (MainWindow *window : windowsFrontToBack())
            order.append(WindowNumber(window->winId()));
        return order;
    };
    // The settings window edits the primary's profiles, whichever window
    // holds it now.
    connect(m_registry.get(), &WorkspaceRegistry::primaryChanged, this, [this] {
        if (m_settings)
            m_settings->setWorkspace(m_registry->primary());
    });
    m_registry->keyWindow = [] {
        const QWidget *active = QApplication::activeWindow();
        return active ? std::optional(WindowNumber(active->winId())) : std::nullopt;
    };
}

Application::~Application()
{
    delete m_settings;
    shutdownOnce();
    for (MainWindow *window : windows())
        delete window;
}

QList<MainWindow *> Application::windows() const
{
    QList<MainWindow *> windows;
    for (const QPointer<MainWindow> &window : m_windows) {
        if (window)
            windows.append(window);
    }
    return windows;
}

MainWindow *Application::frontWindow() const
{
    if (auto *active = qobject_cast<MainWindow *>(QApplication::activeWindow()))
        return active;
    // A window that has just closed waits a moment to be deleted.
    const QList<MainWindow *> open = windows();
    for (auto window = open.rbegin(); window != open.rend(); ++window) {
        if ((*window)->isVisible())
            return *window;
    }
    return open.isEmpty() ? nullptr : open.last();
}

QList<MainWindow *> Application::windowsFrontToBack() const
{
    QList<MainWindow *> order = windows();
    if (MainWindow *front = frontWindow(); front && order.removeOne(front))
        order.prepend(front);
    return order;
}

Workspace &Application::targetWorkspace() const
{
    if (auto *active = qobject_cast<MainWindow *>(QApplication::activeWindow()))
        return active->workspace();
    return m_registry->primary();
}

MainWindow *Application::openWindow()
{
    auto *window = new MainWindow(*this);
    const QUuid id = window->windowID();
    auto handle = std::make_shared<WindowHandle>(window);
    m_registry->attach(id, handle);
    // The registry holds the window weakly; this connection keeps the
    // handle as long as the window lives.
    connect(window, &QObject::destroyed, this, [this, handle]() mutable {
        handle.reset();
        emit windowsChanged();
    });
    // Released once the close has been handled, while the window is still
    // whole (it is deleted after this). At the application's end the
    // shutdown ends every workspace instead.
    connect(window, &MainWindow::closed, this, [this, id] {
        postTo(this, [this, id] {
            if (!m_shutDown)
                m_registry->release(id);
        });
    });
    m_windows.append(window);
    window->show();
    emit windowsChanged();
    return window;
}

void Application::reopen()
{
    if (m_quitting)
        return;
    if (m_registry->queuedFolderWindows() > 0 || windows().isEmpty()) {
        openWindow();
        return;
    }
    if (MainWindow *front = frontWindow()) {
        front->show();
        front->raise();
        front->activateWindow();
    }
}

void Application::handle(const InstanceRequest &request)
{
    if (m_quitting)
        return;
    const QStringList folders = existingFolders(request.folders);
    switch (request.action) {
    case InstanceAction::Reopen:
        reopen();
        return;
    case InstanceAction::Quit:
        requestQuit();
        return;
    case InstanceAction::NewWindow:
        if (folders.isEmpty()) {
            openWindow();
            return;
        }
        // One window for each folder, each claim taking the oldest list.
        for (const QString &folder : folders) {
            m_registry->queueWindow({folder});
            openWindow();
        }
        return;
    case InstanceAction::NewTab:
        if (MainWindow *front = frontWindow()) {
            if (folders.isEmpty())
                front->workspace().newTab();
            for (const QString &folder : folders)
                front->workspace().newTabInFolder(folder);
            front->show();
            front->raise();
            front->activateWindow();
            return;
        }
        if (!folders.isEmpty())
            m_registry->queueWindow(folders);
        openWindow();
        return;
    }
}

void Application::requestQuit()
{
    if (m_quitting)
        return;
    if (isAskingToQuit()) {
        bringQuitQuestionForward();
        return;
    }
    if (m_windowQuestions > 0) {
        m_quitWaits = true;
        bringQuitQuestionForward();
        return;
    }
    askAboutSettings();
}

bool Application::isAskingToQuit() const
{
    switch (m_quitStep) {
    case QuitStep::none:
        return false;
    case QuitStep::settings:
        // The settings window may have gone with its question.
        return m_settings && m_settings->closeDialog();
    case QuitStep::sessions:
        return true;
    }
    return false;
}

void Application::askAboutSettings()
{
    SettingsView *settings = m_settings;
    if (!settings || !settings->isVisible() || !settings->hasUnsavedChanges()) {
        askAboutSessions();
        return;
    }
    m_quitStep = QuitStep::settings;
    settings->raise();
    settings->activateWindow();
    settings->closeAsking([this](bool closed) {
        if (m_quitting || m_quitStep != QuitStep::settings)
            return;
        m_quitStep = QuitStep::none;
        if (!closed)
            return;
        // Once the settings question has gone.
        postTo(this, [this] {
            if (!m_quitting && m_quitStep == QuitStep::none)
                askAboutSessions();
        });
    });
}

void Application::askAboutSessions()
{
    if (const auto confirmation = m_registry->quitConfirmation()) {
        m_quitStep = QuitStep::sessions;
        // Over the window the user quit from, so that it shows in front.
        QWidget *over = frontWindow();
        if (m_settings && m_settings->isActiveWindow())
            over = m_settings;
        const bool confirmed = ask(*confirmation, over);
        // A termination signal while the question showed has ended it all.
        if (m_quitting)
            return;
        m_quitStep = QuitStep::none;
        if (!confirmed)
            return;
    }
    quitWithoutAsking();
}

void Application::bringQuitQuestionForward()
{
    QWidget *question = nullptr;
    if (m_quitStep == QuitStep::settings && m_settings)
        question = m_settings->closeDialog();
    if (!question)
        question = QApplication::activeModalWidget();
    if (!question)
        return;
    if (QWidget *parent = question->parentWidget()) {
        parent->window()->show();
        parent->window()->raise();
    }
    question->raise();
    question->activateWindow();
}

Application::WindowQuestion::WindowQuestion(Application &application)
    : m_application(&application)
{
    ++application.m_windowQuestions;
}

Application::WindowQuestion::~WindowQuestion()
{
    if (!m_application || --m_application->m_windowQuestions > 0 || !std::exchange(m_application->m_quitWaits, false))
        return;
    // Two turns later: a window that the answer closed is released by a job
    // posted after this one, and the quit must not count what it ended.
    Application *application = m_application;
    postTo(application, [application] { postTo(application, [application] { application->requestQuit(); }); });
}

void Application::quitWithoutAsking()
{
    if (m_quitting)
        return;
    m_quitting = true;
    m_quitStep = QuitStep::none;
    m_quitWaits = false;
    // Nothing on this way out asks, the settings window included.
    if (m_settings)
        m_settings->closeDiscardingChanges();
    // The windows close without asking; the registry's shutdown saves the
    // state of the window state's owner once.
    shutdownOnce();
    endOnNextSignal();
    for (MainWindow *window : windows())
        window->close();
    // Unlike quit(), which any window refusing to close would cancel, this
    // ends every event loop, those of questions still showing included. With
    // no loop running (the application's own not started) there is nothing
    // to end, and the flag it would leave behind would stop the next loop.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(EXIT_SUCCESS);
}

void Application::shutdownOnce()
{
    if (std::exchange(m_shutDown, true))
        return;
    m_quitting = true;
    m_registry->shutdown();
    // A running Codex program ends with the application.
    CodexAssistant::shutdownShared();
}

void Application::windowShown(MainWindow &window)
{
    // Each part acts once per run, whatever window comes on screen. The
    // theme's parts decide how the first frame looks, so they go first.
    ThemeStore &themes = ThemeStore::shared();
    themes.adoptLegacyAppearance(m_registry->primary().prefersDarkAppearance());
    themes.start();
    // Reads the remembered session from the secret store; nothing goes over
    // the network here. It waits for the first frame: nothing on it depends
    // on the account, and the secret store's first answer can keep the main
    // thread for a while (the store may be started for us).
    if (window.hasShownFrame())
        AccountStore::shared().restore();
    else
        connect(&window, &MainWindow::firstFrameShown, this, [] { AccountStore::shared().restore(); },
                Qt::SingleShotConnection);
    // Checks the personal folders now and both permissions whenever OVIX
    // becomes active; nothing goes to the network unless the user asked.
    PermissionsModel::shared().start();
    // Once per updater, and only when the build has an update framework.
    updater().scheduleLaunchCheck(AppUpdater::launchCheckDelay, QProcessEnvironment::systemEnvironment());
}

SettingsView *Application::settingsWindow() const
{
    return m_settings;
}

AppUpdater &Application::updater()
{
    if (!m_updater)
        m_updater = AppUpdater::live();
    return *m_updater;
}

void Application::showSettings()
{
    if (!m_settings) {
        m_settings = new SettingsView(m_registry->primary(), updater());
        m_settings->setCloseKeys(AppShortcuts::keys(AppShortcuts::Command::closeTab));
        m_settings->setGeneralShortcutTexts(generalSettingsShortcutTexts());
        addApplicationKeys(*m_settings);
    }
    if (m_settings->isVisible())
        m_settings->openRequestedPane();
    else
        m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

void Application::addApplicationKeys(QWidget &window)
{
    const auto add = [this, &window](const QList<QKeySequence> &keys, std::function<void()> run) {
        auto *action = new QAction(&window);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, std::move(run));
        window.addAction(action);
    };
    add({AppShortcuts::quitShortcut()}, [this] { requestQuit(); });
    add(AppShortcuts::keys(AppShortcuts::Command::newWindow), [this] { openWindow(); });
    add({AppShortcuts::settingsShortcut()}, [this] {
        if (openSettings)
            openSettings();
    });
}

void Application::handleTerminationSignals()
{
    if (g_signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(g_signalPipe[0], &byte, 1);
        quitWithoutAsking();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kTerminationSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace ovix::app
