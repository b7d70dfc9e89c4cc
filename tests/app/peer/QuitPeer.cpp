// The application as the process tests need it on the way out: a main window
// and the settings window with a profile renamed and not saved, a draft
// typed into the tab's input bar at its prompt, termination signals handled
// as the real program handles them.
//
//   quit_peer draft     prints "ready" once the unsaved edit and the typed
//                       draft are in place
//   quit_peer asking    the same, then the user's quit: its question about
//                       the unsaved edit shows when "ready" is printed
//
// The unsaved name is "Rascunho não salvo", the typed draft "rascunho
// digitado". Exits with the application's own status.
#include "Models/Profile.h"
#include "Terminal/TerminalSession.h"
#include "UI/Settings/SettingsView.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"
#include "app/Application.h"
#include "app/MainWindow.h"

#include <QApplication>
#include <QEventLoop>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QApplication qtApplication(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString mode = arguments.size() > 1 ? arguments[1] : QString();
    if (mode != u"draft" && mode != u"asking") {
        std::fputs("quit_peer draft|asking\n", stderr);
        return 2;
    }
    int status = 0;
    {
        ovix::app::Application application;
        application.handleTerminationSignals();
        ovix::app::MainWindow *window = application.openWindow();
        // A draft is kept only while its shell shows the prompt.
        ovix::TerminalSession *session = window->session();
        if (!session) {
            std::fputs("the window has no session\n", stderr);
            return 4;
        }
        QEventLoop prompt;
        QObject::connect(session, &ovix::TerminalSession::presentationChanged, &prompt, [&] {
            if (session->presentation() == ovix::TerminalPresentation::prompt)
                prompt.quit();
        });
        if (session->presentation() != ovix::TerminalPresentation::prompt)
            prompt.exec();
        window->workspace().selectedTab()->terminalComposer().setText(QStringLiteral("rascunho digitado"));
        application.openSettings();
        ovix::SettingsView *settings = application.settingsWindow();
        ovix::Profile draft = settings->draft();
        draft.name = QStringLiteral("Rascunho não salvo");
        settings->setDraft(draft);
        if (mode == u"asking") {
            application.requestQuit();
            if (!settings->closeDialog()) {
                std::fputs("the quit asked nothing\n", stderr);
                return 3;
            }
        }
        std::puts("ready");
        std::fflush(stdout);
        status = QApplication::exec();
    }
    return status;
}
