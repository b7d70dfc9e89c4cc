// The first window as a user meets it: `ssh` to a local server integrates by
// itself, and the Blocos menu copies exactly one command's output.
#include "app/MainWindow.h"

#include "Account/AccountStore.h"
#include "Blocks/BlockPreferences.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceRegistry.h"
#include "app/Application.h"
#include "app/FirstSteps.h"

#include "Platform/UserDefaults.h"
#include "Terminal/SessionFixture.h"
#include "UI/Blocks/BlockOverlayView.h"
#include "UI/TerminalContainerView.h"
#include "support/SshServer.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>

using namespace ovix;
using namespace ovix::test;

namespace {

QAction *action(const QWidget &window, const QString &text)
{
    for (QAction *candidate : window.findChildren<QAction *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
}

class FirstWindow : public SessionEnvironment
{
protected:
    // Each test is a run of its own: its own preferences file, and an
    // account store that has not read the stored session yet, whatever the
    // tests before it left in these process-wide objects.
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        m_environment.set("XDG_CONFIG_HOME", homePath(QStringLiteral(".config")).toLocal8Bit());
        UserDefaults::reopenStandard();
        finishFirstSteps();
        AccountStore::shared().forgetRestore();
    }
    // What the run changed goes to this test's folder while it still exists.
    void TearDown() override
    {
        UserDefaults::reopenStandard();
        SessionEnvironment::TearDown();
    }

    // Types `command` and waits for the shell's next prompt after it.
    bool runInWindow(TerminalSession &session, const QString &command)
    {
        if (!session.submit(command))
            return false;
        return drive([&] {
            const QList<Block> &blocks = session.blocks();
            const bool finished = std::any_of(blocks.begin(), blocks.end(), [&](const Block &block) {
                return block.isFinished() && block.command == command;
            });
            return finished && session.isShellReady();
        });
    }
};

// A preferences file the run cannot read keeps its bytes through the start
// of the application's stores and the closing of the window.
TEST_F(FirstWindow, AnUnreadablePreferencesFileKeepsItsBytes)
{
    const QString path = UserDefaults::standardPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    const QByteArray garbage = "{\"ovix.cursor.shape\": \"bar\", \"ovix.theme.mode\": \"automatic\",";
    const auto bytes = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(garbage);
    }
    // The run starts over the file as it is now.
    UserDefaults::reopenStandard();
    {
        app::Application application;
        app::MainWindow &window = *application.openWindow();
        TerminalSession &session = *window.session();
        ASSERT_TRUE(drive([&] { return session.isShellReady(); })) << viewText(session).toStdString();
        window.close();
    }
    QCoreApplication::processEvents();
    UserDefaults::standard().sync();
    EXPECT_EQ(bytes(), garbage);
    EXPECT_TRUE(UserDefaults::standard().readFailure());
}

// Showing the first window starts reading the remembered account session,
// once the window's first frame is on screen: the secret store may keep the
// main thread a while, and the first frame does not wait for it.
TEST_F(FirstWindow, StartsTheAccountRestoreOnceTheFirstFrameIsShown)
{
    EXPECT_FALSE(AccountStore::shared().restoreStarted());
    app::Application application;
    app::MainWindow &window = *application.openWindow();
    EXPECT_FALSE(window.hasShownFrame());
    EXPECT_FALSE(AccountStore::shared().restoreStarted()) << "started before the first frame";
    ASSERT_TRUE(drive([&] { return AccountStore::shared().restoreStarted(); }));
    EXPECT_TRUE(window.hasShownFrame());
    TerminalSession &session = *window.session();
    ASSERT_TRUE(drive([&] { return session.isShellReady(); })) << viewText(session).toStdString();
    window.close();
    QCoreApplication::processEvents();
}

TEST_F(FirstWindow, SshIntegratesByItselfAndABlocksOutputIsCopied)
{
    if (auto why = SshServer::unavailableReason())
        GTEST_SKIP() << qPrintable(*why);
    const PatientRemoteWaits patience;
    auto server = SshServer::start();
    ASSERT_TRUE(server) << qPrintable(server.error());
    const QString alias = QStringLiteral("ovix-window-%1").arg((*server)->port());
    SystemSshAlias aliasFile(alias, **server);
    if (!aliasFile.created())
        GTEST_SKIP() << "cannot place a host alias under /etc/ssh/ssh_config.d";

    app::Application application;

    app::MainWindow &window = *application.openWindow();
    TerminalSession &session = *window.session();
    ASSERT_TRUE(drive([&] { return session.isShellReady(); })) << viewText(session).toStdString();

    ASSERT_TRUE(session.submit(QStringLiteral("ssh ") + alias));
    ASSERT_TRUE(drive([&] { return session.isShellReady() && !session.isLocalContext(); }))
        << session.integrationStatus().toStdString() << "\n" << viewText(session).toStdString();
    EXPECT_FALSE(viewText(session).contains(QStringLiteral("__ovix_l")));

    ASSERT_TRUE(session.submit(QStringLiteral("printf 'do servidor\\n'; echo $((40+2))")));
    std::optional<std::uint64_t> id;
    ASSERT_TRUE(drive([&] {
        for (const Block &block : session.blocks()) {
            if (block.isFinished() && block.command && block.command->startsWith(QStringLiteral("printf")))
                id = block.id;
        }
        return id.has_value();
    }));

    // The menu moves the focus block by block to that command, then copies.
    QAction *next = action(window, QStringLiteral("Próximo bloco"));
    ASSERT_TRUE(next);
    for (int presses = 0; session.focusedBlockID() != id && presses < 10; ++presses)
        next->trigger();
    ASSERT_EQ(session.focusedBlockID(), id);
    QAction *copy = action(window, QStringLiteral("Copiar saída do bloco"));
    ASSERT_TRUE(copy && copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("do servidor\n42"));

    ASSERT_TRUE(drive([&] { return session.isShellReady(); }));
    ASSERT_TRUE(session.submit(QStringLiteral("exit")));
    ASSERT_TRUE(drive([&] { return session.isShellReady() && session.isLocalContext(); }));
}

// Each command of the integrated shell is framed, and the block switch
// takes the frames away at once and brings new ones back.
TEST_F(FirstWindow, CommandsAreFramedUntilTheSwitchIsTurnedOff)
{
    app::Application application;
    app::MainWindow &window = *application.openWindow();
    window.resize(1000, 700);
    TerminalSession &session = *window.session();
    ASSERT_TRUE(drive([&] { return session.isShellReady(); })) << viewText(session).toStdString();
    ASSERT_TRUE(runInWindow(session, QStringLiteral("echo um")));
    ASSERT_TRUE(runInWindow(session, QStringLiteral("echo dois")));

    auto *container = window.findChild<TerminalContainerView *>();
    ASSERT_TRUE(container && container->blockOverlay());
    BlockOverlayView &overlay = *container->blockOverlay();
    ASSERT_TRUE(drive([&] { return overlay.scene().items.size() >= 2; })) << overlay.scene().items.size();
    EXPECT_TRUE(overlay.isVisible());

    // The pill's rerun types the block's command again in this window.
    const auto finishedRuns = [&](const QString &command) {
        const QList<Block> &all = session.blocks();
        return std::count_if(all.begin(), all.end(), [&](const Block &block) {
            return block.isFinished() && block.command == command;
        });
    };
    std::uint64_t second = 0;
    for (const Block &block : session.blocks()) {
        if (block.command == QStringLiteral("echo dois"))
            second = block.id;
    }
    ASSERT_TRUE(BlockOverlayView::performAction(&session, second, BlockAccessibilityAction::rerun));
    ASSERT_TRUE(drive([&] { return finishedRuns(QStringLiteral("echo dois")) == 2 && session.isShellReady(); }));

    // The switch lives in the settings window's Terminal pane, not in a menu.
    const QList<QAction *> actions = window.findChildren<QAction *>();
    EXPECT_TRUE(std::none_of(actions.begin(), actions.end(), [](const QAction *candidate) {
        return candidate->text() == QStringLiteral("Agrupar comando e saída em blocos");
    }));
    BlockPreferences &blocks = BlockPreferences::shared();
    ASSERT_TRUE(blocks.isEnabled());
    blocks.setEnabled(false);
    EXPECT_FALSE(session.blocksEnabled());
    EXPECT_TRUE(overlay.scene().items.empty()) << "gone at once";
    EXPECT_FALSE(overlay.isVisible());

    blocks.setEnabled(true);
    EXPECT_TRUE(session.blocksEnabled());
    // The prompt already shown was not seen: blocks start at the next one.
    ASSERT_TRUE(session.submit(QStringLiteral("true")));
    ASSERT_TRUE(drive([&] { return session.isShellReady() && !session.blocks().isEmpty(); }));
    ASSERT_TRUE(runInWindow(session, QStringLiteral("echo três")));
    ASSERT_TRUE(drive([&] { return !overlay.scene().items.empty(); }));
    EXPECT_TRUE(overlay.isVisible());
    session.terminate();
}

} // namespace
