#include "app/MainWindow.h"

#include "Shell/SSHMasterExit.h"
#include "UI/CloseConfirmationAlert.h"
#include "Workspace/WorkspaceRegistry.h"

#include <QApplication>
#include <QPointer>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The first window as the registry sees it.
class WindowHandle final : public ovix::RegistryWindow
{
public:
    explicit WindowHandle(QWidget *window) : m_window(window) {}

    ovix::WindowNumber number() const override { return m_window ? ovix::WindowNumber(m_window->winId()) : 0; }
    QRect frame() const override { return m_window ? m_window->frameGeometry() : QRect(); }
    bool isVisible() const override { return m_window && m_window->isVisible(); }
    void performClose() override
    {
        if (m_window)
            m_window->close();
    }
    void closeWithoutAsking() override
    {
        if (m_window)
            m_window->close();
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);

    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        std::fputs("OVIX precisa de uma tela gráfica. Sem tela, rode: xvfb-run -a scripts/run\n", stderr);
        return EXIT_FAILURE;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OVIX"));
    // Fusion draws the same everywhere and takes the palette the theme forces.
    QApplication::setStyle(QStringLiteral("Fusion"));

    // Sweeps what earlier runs left, then restores the saved window state
    // and starts its sessions.
    std::unique_ptr<ovix::WorkspaceRegistry> registry = ovix::WorkspaceRegistry::create();

    int status = EXIT_SUCCESS;
    {
        const QUuid windowID = QUuid::createUuid();
        ovix::app::MainWindow window(registry->claim(windowID));
        auto handle = std::make_shared<WindowHandle>(&window);
        registry->attach(windowID, handle);
        window.shouldClose = [&] {
            return registry->shouldClose(windowID, [&](const ovix::CloseConfirmation &confirmation) {
                return ovix::runCloseConfirmationAlert(confirmation, &window);
            });
        };
        window.show();
        status = app.exec();
        // The last window closed: the application ends with it, and the
        // shutdown below writes the state of the window the user left.
    }
    registry->shutdown();
    registry.reset();
    // The sessions are gone; their control masters may still be closing.
    // Those are waited for within their deadline, and any left over leave
    // their folder to the next start's sweep.
    ovix::SSHMasterExit::finishRunning();
    return status;
}
