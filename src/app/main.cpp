#include "app/MainWindow.h"

#include "Shell/SSHMasterExit.h"
#include "Shell/SessionFolders.h"
#include "Support/OVIXPaths.h"

#include <QDateTime>

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>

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

    // Session folders and control-master sockets left by earlier runs go
    // before any new session claims its own (the workspace registry takes
    // this over once it exists).
    ovix::SessionFolders::sweepOrphans(ovix::OVIXPaths::support(), ovix::SessionFolders::socketRoot(),
                                       QDateTime::currentDateTimeUtc(), 600);

    int status = EXIT_SUCCESS;
    {
        ovix::app::MainWindow window;
        window.show();
        status = app.exec();
    }
    // The sessions are gone; their control masters may still be closing.
    // Those are waited for within their deadline, and any left over leave
    // their folder to the next start's sweep.
    ovix::SSHMasterExit::finishRunning();
    return status;
}
