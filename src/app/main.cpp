#include "Platform/InstanceChannel.h"
#include "Shell/SSHMasterExit.h"
#include "Updates/AppVersion.h"
#include "app/Application.h"
#include "app/LaunchRequest.h"

#include <QApplication>
#include <QDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr std::chrono::milliseconds kHandOverTimeout{3000};

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);

    // A second launch hands its request to the running instance and ends.
    std::optional<ovix::app::LaunchRequest> launch;
    {
        QCoreApplication probe(argc, argv);
        auto parsed = ovix::app::parseLaunchArguments(probe.arguments().mid(1), QDir::currentPath());
        if (!parsed) {
            print(stderr, parsed.error().message + QLatin1Char('\n'));
            if (parsed.error().kind == ovix::app::LaunchArgumentError::Kind::BadArguments) {
                print(stderr, ovix::app::launchUsageText());
                return 2;
            }
            return EXIT_FAILURE;
        }
        if (parsed->mode == ovix::app::LaunchMode::ShowHelp) {
            print(stdout, ovix::app::launchUsageText());
            return EXIT_SUCCESS;
        }
        if (parsed->mode == ovix::app::LaunchMode::ShowVersion) {
            print(stdout, QStringLiteral("OVIX ") + ovix::AppVersion::current().displayText() + QLatin1Char('\n'));
            return EXIT_SUCCESS;
        }
        if (ovix::InstanceChannel::send(parsed->request, kHandOverTimeout))
            return EXIT_SUCCESS;
        if (!parsed->startsInstance())
            return EXIT_SUCCESS;
        launch = *parsed;
    }

    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        std::fputs("OVIX precisa de uma tela gráfica. Sem tela, rode: xvfb-run -a scripts/run\n", stderr);
        return EXIT_FAILURE;
    }

    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OVIX"));
    QApplication::setApplicationVersion(ovix::AppVersion::current().identifier());
    QGuiApplication::setDesktopFileName(QStringLiteral("dev.ovix.OVIX"));
    // Fusion draws the same everywhere and takes the palette the theme forces.
    QApplication::setStyle(QStringLiteral("Fusion"));

    int status = EXIT_SUCCESS;
    {
        // Sweeps what earlier runs left, restores the saved window state and
        // starts its sessions, before any window exists.
        ovix::app::Application application;
        application.handleTerminationSignals();
        auto channel = ovix::InstanceChannel::listen();
        if (!channel && channel.error().kind == ovix::InstanceChannelError::Kind::AlreadyRunning) {
            // Another instance won the race meanwhile: it takes this request.
            if (ovix::InstanceChannel::send(launch->request, kHandOverTimeout))
                return EXIT_SUCCESS;
        }
        if (channel) {
            QObject::connect(channel->get(), &ovix::InstanceChannel::requestReceived, &application,
                             [&application](const ovix::InstanceRequest &request) { application.handle(request); });
        }
        application.handle(launch->request);
        status = QApplication::exec();
    }
    // The sessions are gone; their control masters may still be closing.
    // Those are waited for within their deadline, and any left over leave
    // their folder to the next start's sweep.
    ovix::SSHMasterExit::finishRunning();
    return status;
}
