#include "Platform/InstanceChannel.h"
#include "Platform/PortugueseLocale.h"
#include "Platform/TextSize.h"
#include "Shell/SSHMasterExit.h"
#include "Support/DataFolderWrites.h"
#include "Support/OVIXPaths.h"
#include "Support/PrivateFiles.h"
#include "Support/StartupTrace.h"
#include "app/ThemeStyle.h"
#include "Updates/AppVersion.h"
#include "app/Application.h"
#include "app/InstanceClaim.h"
#include "app/LaunchRequest.h"
#include "app/StartupPrefetch.h"

#include <QApplication>
#include <QDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    ovix::StartupTrace::mark("main");
    // Before anything formats a date or a number.
    ovix::PortugueseLocale::makeDefault();

    // Whether this launch becomes the running instance is settled before
    // anything of the application exists: a launch without the instance
    // lock only hands its request over, and touches no file of the running
    // instance's.
    std::optional<ovix::app::LaunchRequest> launch;
    std::optional<ovix::InstanceLock> lock;
    // Held until the very end: the window state is written as the application goes.
    std::optional<ovix::DataFolderLock> dataLock;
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
        const QString dataFolder = ovix::OVIXPaths::support();
        ovix::app::InstanceClaim claim =
            ovix::app::claimInstance(parsed->request, ovix::InstanceChannel::runtimeFolder(), dataFolder);
        switch (claim.outcome) {
        case ovix::app::InstanceClaim::Outcome::HandedOver:
            return EXIT_SUCCESS;
        case ovix::app::InstanceClaim::Outcome::Refused:
            print(stderr, claim.message + QLatin1Char('\n'));
            return EXIT_FAILURE;
        case ovix::app::InstanceClaim::Outcome::Instance:
            break;
        }
        // Nothing runs that could be asked to quit.
        if (!parsed->startsInstance())
            return EXIT_SUCCESS;
        launch = *parsed;
        lock = std::move(claim.lock);
        dataLock = std::move(claim.dataLock);
        // A folder that could not be locked (only a holder of the lock ever
        // writes there), or that takes no writes, opens with nothing saved:
        // shells without integration, said once here and once in the window.
        std::optional<ovix::FileError> unusable;
        if (claim.unlockedData)
            unusable = ovix::FileError{claim.unlockedData->error, claim.unlockedData->description};
        ovix::DataFolderWrites::shared().checkAtStart(dataFolder, unusable);
    }

    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        std::fputs("OVIX precisa de uma tela gráfica. Sem tela, rode: xvfb-run -a scripts/run\n", stderr);
        return EXIT_FAILURE;
    }

    ovix::StartupTrace::mark("instance claimed");
    QApplication qtApplication(argc, argv);
    ovix::StartupTrace::mark("QApplication");
    // While the registry and the window are built.
    ovix::app::prefetchStartupServices();
    ovix::StartupTrace::watchFirstFrame();
    QApplication::setApplicationName(QStringLiteral("OVIX"));
    QApplication::setApplicationVersion(ovix::AppVersion::current().identifier());
    QGuiApplication::setDesktopFileName(QStringLiteral("dev.ovix.OVIX"));
    // Qt's own dialogs and buttons speak the application's language.
    ovix::PortugueseLocale::installQtTranslations();
    // Fusion, which draws the same everywhere and takes the palette the theme
    // forces, with frames that stay visible on dark themes.
    QApplication::setStyle(new ovix::ThemeStyle);
    QApplication::setFont(ovix::TextSize::sized(QApplication::font(), ovix::TextSize::kBody));

    int status = EXIT_SUCCESS;
    {
        // Sweeps what earlier runs left, restores the saved window state and
        // starts its sessions, before any window exists.
        ovix::app::Application application;
        ovix::StartupTrace::mark("registry");
        application.handleTerminationSignals();
        auto channel = ovix::InstanceChannel::listen(*lock);
        if (channel) {
            QObject::connect(channel->get(), &ovix::InstanceChannel::requestReceived, &application,
                             [&application](const ovix::InstanceRequest &request) { application.handle(request); });
        } else {
            // Still the only instance (the lock is ours); later launches
            // cannot hand anything over and say so themselves.
            print(stderr, QStringLiteral("ovix: outras execuções não poderão entregar pedidos a este OVIX: %1\n")
                              .arg(channel.error().description));
        }
        application.handle(launch->request);
        ovix::StartupTrace::mark("window requested");
        status = QApplication::exec();
    }
    // The sessions are gone; their control masters may still be closing.
    // Those are waited for within their deadline, and any left over leave
    // their folder to the next start's sweep.
    ovix::SSHMasterExit::finishRunning();
    return status;
}
