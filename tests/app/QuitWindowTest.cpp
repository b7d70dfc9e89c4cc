// The ways out as a user meets them: a quit asks every question that can
// stop it before anything closes, unsaved settings first; "Continuar
// editando" keeps every window and running command, and a later quit still
// works. The settings window outlives the main window it was opened from,
// and a quit asked for again, or while a window asks before closing, never
// stacks a second question.
#include "app/MainWindow.h"

#include "app/AppProcessEnvironment.h"
#include "app/Application.h"
#include "app/ShellWindows.h"

#include "Platform/InstanceChannel.h"
#include "Terminal/SessionFixture.h"
#include "UI/Composer/NativeComposer.h"
#include "UI/Composer/TerminalTabContent.h"
#include "UI/Settings/SettingsView.h"
#include "Workspace/CloseConfirmation.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceRegistry.h"
#include "support/ChildProcesses.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <unistd.h>

using namespace ovix;
using namespace ovix::test;

namespace {

// Helpers for the quit tests: they type into a window's input bar, change the settings draft
// without saving it, read and press a message box's buttons by their text, count the questions on
// screen and read the saved profile name back from the state file.
class QuitWindow : public ShellWindowFixture
{
protected:
    // Types a command into the window's input bar and waits until it runs.
    void startCommand(app::MainWindow &window, const QString &command, const QByteArray &program)
    {
        TerminalSession *session = window.session();
        // An ASSERT inside a void helper only returns from the helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well; if the prompt never shows, the
        // terminal's text is printed.
        ASSERT_TRUE(session && waitForPrompt(*session)) << viewText(*session).toStdString();
        // The keys go to the composer's hosted editor, the widget that takes the typing of the
        // input bar.
        QWidget *editor = window.tabContent()->composer()->hosted();
        QTest::keyClicks(editor, command);
        QTest::keyClick(editor, Qt::Key_Return);
        // A command counts as running only when both hold: the session shows it in the foreground,
        // and grandchildRuns finds `program`, for example `sleep` below the window's shell.
        ASSERT_TRUE(waitUntil([&] {
            return session->presentation() == TerminalPresentation::foreground && grandchildRuns(program);
        }, kShellTimeoutMs));
    }

    // The settings window with the selected profile renamed, not saved.
    static SettingsView &editProfileName(app::Application &application, const QString &name)
    {
        application.openSettings();
        SettingsView &view = *application.settingsWindow();
        // The draft is copied, renamed and set back, with nothing saved, so the view now holds
        // unsaved changes; callers then check them with hasUnsavedChanges or draft().
        Profile draft = view.draft();
        draft.name = name;
        view.setDraft(draft);
        return view;
    }

    // The texts come in the order buttons() gives them, so a test can compare the offered answers
    // as one list.
    static QStringList answers(const QMessageBox &question)
    {
        QStringList titles;
        for (const QAbstractButton *button : question.buttons())
            titles.append(button->text());
        return titles;
    }

    // Clicks the first button whose text matches exactly. If none matches, ADD_FAILURE records a
    // failure that does not stop the test, and nothing is clicked.
    static void answer(QMessageBox &question, const QString &title)
    {
        for (QAbstractButton *button : question.buttons()) {
            if (button->text() == title) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no answer " << title.toStdString();
    }

    // Counts the visible top-level message boxes that carry exactly this text, so one question
    // shown twice counts 2, while hidden boxes and boxes with other text add nothing.
    static int shownQuestions(const QString &title)
    {
        int count = 0;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            const auto *box = qobject_cast<QMessageBox *>(top);
            // A bool adds as 0 or 1.
            count += box && box->isVisible() && box->text() == title;
        }
        return count;
    }

    // Returns the name of the first profile in the state file. It returns an empty string when the
    // file cannot be opened, when the JSON has no "profiles" array, or when that array is empty.
    static QString storedProfileName(const QString &statePath)
    {
        QFile file(statePath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonArray profiles = QJsonDocument::fromJson(file.readAll()).object()[QStringLiteral("profiles")].toArray();
        return profiles.isEmpty() ? QString() : profiles[0].toObject()[QStringLiteral("name")].toString();
    }
};

TEST_F(QuitWindow, UnsavedSettingsAreAskedAboutBeforeAnythingCloses)
{
    app::Application &application = *m_application;
    std::vector<CloseConfirmation> asked;
    bool confirm = false;
    // The stub records every confirmation the application asks for and answers with `confirm`.
    // That value starts false, so each session question is refused, as "Cancelar" would do.
    application.ask = [&](const CloseConfirmation &confirmation, QWidget *) {
        asked.push_back(confirmation);
        return confirm;
    };
    // The QPointer becomes null if the window is deleted, so the later `window &&` checks catch a
    // window that was closed.
    QPointer<app::MainWindow> window = application.openWindow();
    ASSERT_NO_FATAL_FAILURE(startCommand(*window, QStringLiteral("sleep 1000"), "sleep"));
    TerminalSession *session = window->session();

    // A name cleared: saving is not offered, and the quit waits on the answer.
    SettingsView &view = editProfileName(application, QString());
    application.requestQuit();
    QMessageBox *question = view.closeDialog();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), "Salvar as alterações antes de fechar?");
    EXPECT_EQ(answers(*question), QStringList({"Descartar alterações", "Continuar editando"}));
    EXPECT_TRUE(asked.empty()) << "nothing else is asked before the settings";
    application.requestQuit();
    EXPECT_EQ(shownQuestions("Salvar as alterações antes de fechar?"), 1) << "asked again, the same question";

    // processEvents runs any work that the click queued before the state is checked.
    answer(*question, QStringLiteral("Continuar editando"));
    QCoreApplication::processEvents();
    // The application is neither quitting nor still asking: the quit was dropped, not held back.
    EXPECT_FALSE(application.isQuitting());
    EXPECT_FALSE(application.isAskingToQuit());
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(window && window->isVisible());
    EXPECT_TRUE(view.isVisible());
    EXPECT_TRUE(view.hasUnsavedChanges());
    EXPECT_EQ(session->presentation(), TerminalPresentation::foreground);
    EXPECT_TRUE(grandchildRuns("sleep")) << "the running command is left alone";

    // A later quit: the edit discarded, then the running command asked about.
    Profile draft = view.draft();
    // A non-empty name can be saved, so this time the dialog also offers "Salvar e fechar".
    draft.name = QStringLiteral("Outro nome");
    view.setDraft(draft);
    application.requestQuit();
    question = view.closeDialog();
    ASSERT_TRUE(question);
    EXPECT_EQ(answers(*question), QStringList({"Salvar e fechar", "Descartar alterações", "Continuar editando"}));
    // Discarding lets the quit move on to the next question, the one about running sessions, which
    // the stub refuses.
    answer(*question, QStringLiteral("Descartar alterações"));
    ASSERT_TRUE(waitUntil([&] { return !asked.empty(); }));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.back().title, "Encerrar as sessões do OVIX?");
    // Discarding closed the settings window, while the refused session question leaves the main
    // window and `sleep` as they were.
    EXPECT_FALSE(view.isVisible());
    EXPECT_FALSE(application.isQuitting()) << "\"Cancelar\"";
    EXPECT_TRUE(window && window->isVisible());
    EXPECT_TRUE(grandchildRuns("sleep"));

    confirm = true;
    application.requestQuit();
    // The count is checked right after requestQuit. The settings were discarded, so the session
    // question now comes at once and is accepted.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(application.isQuitting());
    // Accepting ends the sessions: `sleep` must be gone within the shell timeout.
    EXPECT_TRUE(waitUntil([] { return !grandchildRuns("sleep"); }, kShellTimeoutMs));
}

// One case of SettingsOutliveTheWindow: `name` becomes the suffix of the test name, and `windows`
// is how many main windows are open before the first one closes.
struct ClosedWindowCase {
    const char *name;
    int windows;
    const char *draftName; // empty: an edit that cannot be saved
};

// The parameterised fixture reuses QuitWindow's helpers and its application.
class SettingsOutliveTheWindow : public QuitWindow, public ::testing::WithParamInterface<ClosedWindowCase>
{
};

TEST_P(SettingsOutliveTheWindow, AndKeepTheirDraft)
{
    app::Application &application = *m_application;
    // Every confirmation is accepted, so no question stops the window from closing.
    application.ask = [](const CloseConfirmation &, QWidget *) { return true; };
    QPointer<app::MainWindow> first = application.openWindow();
    // The loop starts at 1, so windows == 2 opens one more window and windows == 1 opens none.
    for (int extra = 1; extra < GetParam().windows; ++extra)
        application.openWindow();
    // The QPointer becomes null once the workspace is deleted, which is how the test sees the
    // closed window's workspace go.
    QPointer<Workspace> opened = &application.registry().primary();

    const QString draftName = QString::fromUtf8(GetParam().draftName);
    SettingsView &view = editProfileName(application, draftName);
    // It opens the directory chooser, a dialog of the settings window, to check that this dialog
    // survives the close too.
    view.chooseDirectory();
    QPointer<QWidget> chooser = view.directoryChooser();
    ASSERT_TRUE(chooser);

    // close() returning true means no question stopped it, because the stub accepts everything.
    ASSERT_TRUE(first->close());
    ASSERT_TRUE(waitUntil([&] { return !opened; })) << "the closed window's workspace goes";
    ASSERT_EQ(application.settingsWindow(), &view);
    EXPECT_TRUE(view.isVisible());
    // The view now works on whatever the registry holds as primary after the close, not on the
    // deleted workspace.
    EXPECT_EQ(&view.workspace(), &application.registry().primary());
    EXPECT_TRUE(view.hasUnsavedChanges());
    EXPECT_EQ(view.draft().name, draftName);
    EXPECT_TRUE(chooser && chooser->isVisible()) << "its dialogs stay too";
    chooser->close();

    if (draftName.isEmpty()) {
        // Still asked about when the settings window itself closes.
        EXPECT_FALSE(view.close());
        ASSERT_TRUE(view.closeDialog());
        EXPECT_EQ(answers(*view.closeDialog()), QStringList({"Descartar alterações", "Continuar editando"}));
        answer(*view.closeDialog(), QStringLiteral("Continuar editando"));
        EXPECT_TRUE(view.isVisible());
    } else {
        // The edit still reaches the file, through the new primary.
        view.saveProfile();
        EXPECT_FALSE(view.hasUnsavedChanges());
        // m_data is the data folder of the fixture, and workspace.json is where the saved profile
        // name must show up.
        EXPECT_EQ(storedProfileName(m_data.filePath(QStringLiteral("workspace.json"))), draftName);
    }
    // Each remaining session is terminated, so no shell is left running after the test.
    for (app::MainWindow *open : application.windows()) {
        if (open->session())
            open->session()->terminate();
    }
}

// There are three cases: the last window with a name that can be saved, one of two windows, and
// the last window with the name cleared. The lambda turns each `name` into the test name.
INSTANTIATE_TEST_SUITE_P(QuitWindow, SettingsOutliveTheWindow,
                         ::testing::Values(ClosedWindowCase{"TheLastWindow", 1, "Nome editado"},
                                           ClosedWindowCase{"OneOfTwoWindows", 2, "Nome editado"},
                                           ClosedWindowCase{"TheLastWindowWithANameCleared", 1, ""}),
                         [](const auto &info) { return std::string(info.param.name); });

// Requests from later launches, taken as the running OVIX takes them.
class QuitLaunches : public QuitWindow
{
protected:
    void SetUp() override
    {
        QuitWindow::SetUp();
        // The runtime folder must exist before the launches and the channel use it.
        ASSERT_TRUE(m_runtime.isValid());
        // Launched processes get the offscreen platform and the test's home, data and runtime
        // folders.
        m_launchEnvironment =
            appProcessEnvironment(QStringLiteral("offscreen"), m_home.path(), m_data.path(), m_runtime.path());
        // The test process itself listens on the channel of this runtime folder for the current
        // user, so `ovix --quit` launches with the same environment hand their requests to it.
        auto channel = InstanceChannel::listen(InstanceChannel::runtimeFolderFor(m_runtime.path(), ::getuid()));
        // If listening fails, the error's description is printed.
        ASSERT_TRUE(channel) << channel.error().description.toStdString();
        m_channel = std::move(*channel);
    }

    // `ovix --quit`, run to its end; true when it handed its request over.
    bool launchQuit()
    {
        QProcess launch;
        launch.setProcessEnvironment(m_launchEnvironment);
        launch.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        launch.start(QStringLiteral(OVIX_APP_BINARY), {QStringLiteral("--quit")});
        // The instance answers from this thread's event loop.
        const bool ended = waitUntil([&] { return launch.state() == QProcess::NotRunning; }, kAppStartTimeoutMs);
        // The result is true only for a normal exit with code 0 inside kAppStartTimeoutMs; a
        // timeout leaves `ended` false.
        return ended && launch.exitStatus() == QProcess::NormalExit && launch.exitCode() == 0;
    }

    QTemporaryDir m_runtime;
    QProcessEnvironment m_launchEnvironment;
    // The channel is kept for the fixture's whole life, so requests keep arriving during the test.
    std::unique_ptr<InstanceChannel> m_channel;
};

TEST_F(QuitLaunches, AQuitNeverStacksItsQuestion)
{
    app::Application &application = *m_application;
    // Each request that arrives on the channel goes to Application::handle, as the running
    // instance would pass it on.
    QObject::connect(m_channel.get(), &InstanceChannel::requestReceived, &application,
                     [&application](const InstanceRequest &request) { application.handle(request); });
    QPointer<app::MainWindow> window = application.openWindow();
    ASSERT_NO_FATAL_FAILURE(startCommand(*window, QStringLiteral("sleep 1000"), "sleep"));

    // Two more launches while the quit question shows: still one question.
    std::vector<QString> asked;
    bool launchesHandedOver = false;
    // On the first question the stub launches two more quits while that question is still open,
    // then refuses it. `asked` must still hold a single entry afterwards.
    application.ask = [&](const CloseConfirmation &confirmation, QWidget *) {
        asked.push_back(confirmation.title);
        if (asked.size() == 1)
            launchesHandedOver = launchQuit() && launchQuit();
        return false;
    };
    // This first launch is the one whose request raises the session question.
    EXPECT_TRUE(launchQuit());
    ASSERT_TRUE(waitUntil([&] { return !asked.empty(); }));
    EXPECT_TRUE(launchesHandedOver) << "each launch returns once handed over";
    EXPECT_EQ(asked, std::vector<QString>({"Encerrar as sessões do OVIX?"}));
    EXPECT_FALSE(application.isQuitting());

    // A launch while the window asks before closing: its question waits.
    asked.clear();
    // Here the first question is the window's own close question; a quit launched during it must
    // wait until that question is answered.
    application.ask = [&](const CloseConfirmation &confirmation, QWidget *) {
        asked.push_back(confirmation.title);
        if (asked.size() == 1)
            launchesHandedOver = launchQuit();
        return false;
    };
    // close() returns false because the stub refuses the close question.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(launchesHandedOver);
    EXPECT_EQ(asked, std::vector<QString>({"Fechar janela?"}));
    // The quit handed over during the close question asks only afterwards, as the second entry.
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 2; }));
    EXPECT_EQ(asked.back(), "Encerrar as sessões do OVIX?");
    EXPECT_TRUE(window && window->isVisible());
    EXPECT_TRUE(grandchildRuns("sleep"));
    // Terminating the session keeps `sleep` from outliving the test.
    window->session()->terminate();
}

} // namespace
