/*
 * Checks how a registry of workspaces hands windows their workspaces, moves tabs between them,
 * decides which one saves the state, and asks before windows close or the app quits. Each test
 * builds the registry through the fixture's makeRegistry, which wraps a primary workspace and two
 * factories: one makes extra workspaces around a starting tab, the other makes an idle primary
 * after the last window goes. The factories count their calls and note whether the state file
 * already existed, so tests can check what the registry did and in what order. Tests then claim
 * windows by UUID and act on the returned workspaces.
 */
#include "Workspace/WorkspaceRegistry.h"

#include "Terminal/SessionFixture.h"
#include "Terminal/TerminalSession.h"
#include "Workspace/ComposerSession.h"
#include "Workspace/TerminalTab.h"
#include "Workspace/Workspace.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <signal.h>

using namespace ovix;

namespace {

// A platform window the test moves and closes by hand.
class FakeWindow : public RegistryWindow
{
public:
    // Visibility defaults to true; a window built with false is left out of windowFrames even when
    // the platform order names it.
    FakeWindow(WindowNumber number, QRect frame, bool visible = true)
        : m_number(number), m_frame(frame), m_visible(visible)
    {
    }
    WindowNumber number() const override { return m_number; }
    QRect frame() const override { return m_frame; }
    bool isVisible() const override { return m_visible; }
    // The two counters let tests tell a close that goes through the window's question from one the
    // registry forces.
    void performClose() override { ++askedCloses; }
    void closeWithoutAsking() override { ++directCloses; }

    int askedCloses = 0;
    int directCloses = 0;

private:
    WindowNumber m_number;
    QRect m_frame;
    bool m_visible;
};

// Ids come out in the workspace's tab order, so comparing these lists also checks order.
QList<QUuid> tabIDs(const Workspace &workspace)
{
    QList<QUuid> ids;
    for (const TerminalTab *tab : workspace.tabs())
        ids.append(tab->id());
    return ids;
}

// Each call makes a new id, so a vector filled with copies of one call holds attachments sharing
// that id; only their count matters to the tests.
ImageAttachment pngImage()
{
    return ImageAttachment{QUuid::createUuid(), QByteArray("png"), QStringLiteral("image/png"),
                           QStringLiteral("Imagem.png")};
}

// Every workspace of a test works over one fresh data folder, with a private
// HOME for the shells the story needs.
class WorkspaceRegistryTest : public ::testing::Test
{
protected:
    // The ASSERT ends the test when either temporary folder failed. All variables are set before
    // any workspace exists, so every shell a test starts sees the private HOME and the restricted
    // PATH.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid() && m_data.isValid());
        m_environment.set("HOME", m_home.path().toLocal8Bit());
        m_environment.set("OVIX_DATA_DIR", m_data.path().toLocal8Bit());
        m_environment.set("OVIX_INITIAL_DIRECTORY", m_home.path().toLocal8Bit());
        m_environment.set("OVIX_TEST_MODE", "1");
        m_environment.set("PATH", "/usr/bin:/bin");
    }

    // `startSessions`: the primary's and the extra workspaces' tabs run real
    // shells.
    std::unique_ptr<WorkspaceRegistry> makeRegistry(bool startSessions = false)
    {
        // The third argument marks the primary, which persists state; extras get false, as the
        // first test's persistsState checks show.
        auto primary = std::make_unique<Workspace>(m_data.path(), startSessions, true);
        return std::make_unique<WorkspaceRegistry>(
            std::move(primary),
            [this, startSessions](std::unique_ptr<TerminalTab> tab) {
                ++m_extrasMade;
                m_stateSavedBeforeExtra = QFile::exists(statePath());
                return std::make_unique<Workspace>(m_data.path(), startSessions, false, std::move(tab));
            },
            [this] {
                ++m_idlePrimariesMade;
                return std::make_unique<Workspace>(m_data.path(), false, true);
            });
    }

    QString statePath() const { return QDir(m_data.path()).filePath(WorkspacePersistence::kFileName); }

    // Both layers of the loaded result must be set; a missing or unreadable file gives an empty
    // list.
    QList<QUuid> savedTabIDs()
    {
        QList<QUuid> ids;
        auto loaded = WorkspacePersistence(m_data.path()).load();
        if (loaded && *loaded) {
            for (const SavedTab &tab : (*loaded)->tabs)
                ids.append(tab.id);
        }
        return ids;
    }

    // A tab whose shell is not started.
    static TerminalTab &addTab(Workspace &workspace)
    {
        // adoptTab takes ownership, so the tab is found again by id; false keeps its shell from
        // starting.
        const QUuid id = QUuid::createUuid();
        workspace.adoptTab(workspace.makeTab(workspace.profiles().first(), id, false));
        return *workspace.tab(id);
    }

    // Writes invalid JSON so a later load fails. The ASSERT returns only from this helper.
    void breakTheSavedState() const
    {
        QFile file(statePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
    }

    QTemporaryDir m_home;
    QTemporaryDir m_data;
    test::ScopedEnvironment m_environment;
    int m_extrasMade = 0;
    int m_idlePrimariesMade = 0;
    bool m_stateSavedBeforeExtra = false;
};

// First claim
TEST_F(WorkspaceRegistryTest, TheFirstClaimGetsThePrimaryAndLaterOnesGetItsProfiles)
{
    auto registry = makeRegistry();
    Workspace &primary = registry->primary();
    const QUuid first = QUuid::createUuid();
    // The first claim returns the primary, and repeating it with the same id neither changes the
    // answer nor calls the extra factory.
    EXPECT_EQ(&registry->claim(first), &primary);
    EXPECT_EQ(&registry->claim(first), &primary) << "a second claim changes nothing";
    EXPECT_EQ(m_extrasMade, 0);

    // A second profile is added before any extra exists, so the extra's copy of the list can be
    // compared with it.
    Profile other = Workspace::defaultProfile();
    other.name = QStringLiteral("Outro");
    primary.setProfiles({primary.profiles().first(), other});
    Workspace &extra = registry->claim(QUuid::createUuid());
    ASSERT_NE(&extra, &primary);
    EXPECT_EQ(m_extrasMade, 1);
    EXPECT_TRUE(m_stateSavedBeforeExtra) << "the primary saves before the new workspace reads the state";
    EXPECT_EQ(extra.profiles(), primary.profiles());
    ASSERT_EQ(extra.tabs().size(), 1);
    // The extra starts with one seed tab on the primary's first profile.
    EXPECT_EQ(extra.tabs().first()->profileID(), primary.profiles().first().id);
    EXPECT_TRUE(primary.persistsState());
    EXPECT_FALSE(extra.persistsState());
    EXPECT_EQ(registry->all(), (QList<Workspace *>{&primary, &extra}));

    // The links the registry installs.
    EXPECT_EQ(extra.everyWorkspace(), registry->all());
    const QUuid otherTab = QUuid::createUuid();
    // A tab on `other` exists only in the primary. profileInUseElsewhere skips the asking
    // workspace, so the primary answers false and the extra true. The first profile is used by the
    // extra's seed tab, so the primary sees it elsewhere.
    primary.adoptTab(primary.makeTab(other, otherTab, false));
    EXPECT_FALSE(primary.profileInUseElsewhere(other.id)) << "used only in the asking workspace";
    EXPECT_TRUE(extra.profileInUseElsewhere(other.id));
    EXPECT_TRUE(primary.profileInUseElsewhere(primary.profiles().first().id));

    Profile third = Workspace::defaultProfile();
    third.name = QStringLiteral("Terceiro");
    primary.setProfiles({primary.profiles().first(), other, third});
    // Profiles changed in the primary reach the extra only through this broadcast.
    primary.onProfilesChanged(primary);
    EXPECT_EQ(extra.profiles(), primary.profiles());
}

TEST_F(WorkspaceRegistryTest, DetachedTabsWaitForNewWindowsOldestFirstAndBeforeFolders)
{
    auto registry = makeRegistry();
    Workspace &primary = registry->primary();
    // The primary starts with one tab; three more are added so some can leave and one can stay.
    const QUuid kept = tabIDs(primary).first();
    const QUuid second = addTab(primary).id();
    const QUuid third = addTab(primary).id();
    const QUuid fourth = addTab(primary).id();
    const QRect frame(40, 60, 700, 500);

    // The frame given here is handed back once to the window that later takes this tab.
    EXPECT_TRUE(registry->detachForNewWindow(second, primary, frame));
    EXPECT_FALSE(registry->detachForNewWindow(QUuid::createUuid(), primary, frame)) << "no such tab";
    // No window holds the primary yet: the first claim takes it whatever waits.
    const QUuid first = QUuid::createUuid();
    // The pending tab does not go to this claim, and the primary's window gets no placement.
    EXPECT_EQ(&registry->claim(first), &primary);
    EXPECT_FALSE(registry->takePlacement(first));
    EXPECT_TRUE(registry->detachForNewWindow(third, primary, std::nullopt));
    // Two lists are queued, but the count below is 1, so the empty list does not count as a folder
    // window.
    registry->queueWindow({});
    registry->queueWindow({QStringLiteral("/nonexistent/ovix-a"), QStringLiteral("/nonexistent/ovix-b")});
    EXPECT_EQ(registry->pendingTabCount(), 2);
    EXPECT_EQ(registry->queuedFolderWindows(), 1);

    const QUuid windowB = QUuid::createUuid();
    // Pending tabs go out oldest first (second, then third), and both before the folder list.
    Workspace &b = registry->claim(windowB);
    EXPECT_EQ(tabIDs(b), QList<QUuid>{second});
    EXPECT_EQ(registry->takePlacement(windowB), frame);
    EXPECT_FALSE(registry->takePlacement(windowB)) << "the frame is taken once";
    EXPECT_EQ(registry->queuedFolderWindows(), 1) << "a pending tab comes before a folder list";

    const QUuid windowC = QUuid::createUuid();
    EXPECT_EQ(tabIDs(registry->claim(windowC)), QList<QUuid>{third});
    // Third was detached with no frame, so its window gets no placement.
    EXPECT_FALSE(registry->takePlacement(windowC));

    // Neither folder fits a profile: the window keeps its own tab and each
    // folder says why it opened nothing.
    Workspace &d = registry->claim(QUuid::createUuid());
    // One notice per missing folder, in list order.
    EXPECT_EQ(registry->queuedFolderWindows(), 0);
    EXPECT_EQ(d.tabs().size(), 1);
    ASSERT_EQ(d.noticeQueue().notices().size(), 2);
    EXPECT_TRUE(d.noticeQueue().notices()[0].message.contains(QStringLiteral("ovix-a")));
    EXPECT_TRUE(d.noticeQueue().notices()[1].message.contains(QStringLiteral("ovix-b")));

    // Kept and fourth stay in the primary after second and third left.
    EXPECT_EQ(tabIDs(primary), (QList<QUuid>{kept, fourth}));
    EXPECT_TRUE(registry->detachForNewWindow(fourth, primary, std::nullopt));
    // Detaching the only tab left is refused, so fourth is the single pending tab.
    EXPECT_FALSE(registry->detachForNewWindow(kept, primary, std::nullopt)) << "a window's last tab stays";
    EXPECT_EQ(registry->pendingTabCount(), 1);
}

TEST_F(WorkspaceRegistryTest, AFolderWindowStartsInItsFirstFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto registry = makeRegistry();
    // The first claim takes the primary, so the next claim builds an extra from the folder list.
    registry->claim(QUuid::createUuid());
    registry->queueWindow({folder.path(), QStringLiteral("/nonexistent/ovix-b")});

    Workspace &window = registry->claim(QUuid::createUuid());
    ASSERT_EQ(window.tabs().size(), 1);
    TerminalTab &seed = *window.tabs().first();
    // The seed tab's profile directory is the first folder. The missing second folder yields the
    // single notice checked below.
    EXPECT_EQ(seed.session().profile().directory, folder.path());
    // The registry was made without sessions, yet the folder window's seed tab reaches a prompt.
    EXPECT_TRUE(test::waitUntil([&] { return seed.session().presentation() == TerminalPresentation::prompt; },
                                test::kShellTimeoutMs))
        << "the seed tab's shell starts at once";
    EXPECT_EQ(window.noticeQueue().notices().size(), 1);
}

TEST_F(WorkspaceRegistryTest, ReleasingThePrimarysWindowPromotesAnotherThatSavesAtOnce)
{
    auto registry = makeRegistry();
    int primaryChanges = 0;
    QObject::connect(registry.get(), &WorkspaceRegistry::primaryChanged, [&] { ++primaryChanges; });
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    // QPointer because the released workspace is deleted later, through the event loop.
    QPointer<Workspace> closing = &registry->claim(first);
    Workspace &remaining = registry->claim(second);
    // An extra tab in the remaining workspace lets the saved list show which workspace wrote it.
    addTab(remaining);

    // Releasing the primary's window promotes the other workspace, emits primaryChanged once and
    // moves persistence, which writes at once.
    registry->release(first);
    EXPECT_EQ(&registry->primary(), &remaining);
    EXPECT_EQ(primaryChanges, 1);
    EXPECT_TRUE(remaining.persistsState());
    // The released workspace is still alive right after release; it is destroyed on a later event.
    ASSERT_TRUE(closing);
    EXPECT_FALSE(closing->persistsState());
    EXPECT_EQ(savedTabIDs(), tabIDs(remaining)) << "the closed window's tabs are no longer saved";
    EXPECT_EQ(registry->all(), QList<Workspace *>{&remaining});
    EXPECT_TRUE(test::waitUntil([&] { return closing.isNull(); })) << "destroyed after the event";

    // Releasing the same id again or an unknown id changes nothing. No idle primary is made while
    // a window remains.
    registry->release(first);
    registry->release(QUuid::createUuid());
    EXPECT_EQ(&registry->primary(), &remaining);
    EXPECT_EQ(primaryChanges, 1);
    EXPECT_EQ(m_idlePrimariesMade, 0);
}

TEST_F(WorkspaceRegistryTest, AfterTheLastWindowAnIdlePrimaryStartsItsSessionsAtTheNextClaim)
{
    auto registry = makeRegistry();
    const QUuid window = QUuid::createUuid();
    QPointer<Workspace> closed = &registry->claim(window);
    // The draft checks that composer text survives a write to the state file and a restore from
    // it.
    addTab(*closed).terminalComposer().setText(QStringLiteral("ls -la"));
    const QList<QUuid> tabs = tabIDs(*closed);

    // Releasing the last window calls the idle-primary factory, which restores the tabs the closed
    // window saved.
    registry->release(window);
    EXPECT_EQ(m_idlePrimariesMade, 1);
    EXPECT_TRUE(registry->primaryIsIdle());
    EXPECT_FALSE(registry->hasOpenWindows());
    Workspace &idle = registry->primary();
    EXPECT_NE(&idle, closed.data());
    EXPECT_TRUE(idle.persistsState());
    EXPECT_EQ(tabIDs(idle), tabs) << "restored from the state the closed window saved";
    EXPECT_EQ(idle.tabs().last()->terminalComposer().text(), QStringLiteral("ls -la"));
    // The idle primary was built without sessions, so no tab's shell runs.
    for (const TerminalTab *tab : idle.tabs())
        EXPECT_FALSE(tab->session().isRunning());
    EXPECT_FALSE(registry->quitConfirmation()) << "an idle primary holds nothing at risk";
    EXPECT_TRUE(test::waitUntil([&] { return closed.isNull(); }));

    // The next claim reuses the idle primary and starts every tab's shell.
    EXPECT_EQ(&registry->claim(QUuid::createUuid()), &idle);
    EXPECT_FALSE(registry->primaryIsIdle());
    for (const TerminalTab *tab : idle.tabs()) {
        EXPECT_TRUE(test::waitUntil([&] { return tab->session().presentation() == TerminalPresentation::prompt; },
                                    test::kShellTimeoutMs));
    }
}

TEST_F(WorkspaceRegistryTest, AWindowAsksBeforeClosingOnlyWhenSomethingIsLost)
{
    // Says which window is closed: the only one, the primary when an extra exists, or the extra.
    enum class Closing { onlyWindow, primaryOfTwo, extraOfTwo };
    struct Case {
        const char *name;
        Closing closing;
        bool brokenState; // the saved state could not be read, so it is never written
        bool draft;
        int images;
        const char *message; // none: nobody is asked
    };
    // A draft in the only window closes silently because the primary saves draft text. Images are
    // never saved, so they prompt a question. A state that cannot be written, or a window whose
    // tabs are not saved (an extra, or a primary with another window left), turns a draft into a
    // question too.
    const Case cases[] = {
        {"only window, draft", Closing::onlyWindow, false, true, 0, nullptr},
        {"only window, nothing", Closing::onlyWindow, false, false, 0, nullptr},
        {"only window, images", Closing::onlyWindow, false, true, 2,
         "Há imagens ainda não enviadas. Elas serão descartadas ao fechar; somente o texto dos rascunhos será salvo."},
        {"only window that cannot write, draft", Closing::onlyWindow, true, true, 0,
         "As abas desta janela serão fechadas e seus rascunhos serão descartados."},
        {"one of two, nothing", Closing::extraOfTwo, false, false, 0, nullptr},
        {"one of two, images", Closing::extraOfTwo, false, false, 1,
         "As abas desta janela serão fechadas e seus rascunhos serão descartados. "
         "As imagens ainda não enviadas serão descartadas."},
        {"one of two, draft", Closing::extraOfTwo, false, true, 0,
         "As abas desta janela serão fechadas e seus rascunhos serão descartados."},
        {"primary of two, draft", Closing::primaryOfTwo, false, true, 0,
         "As abas desta janela serão fechadas e seus rascunhos serão descartados."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no state file and a new registry, so cases do not affect each
        // other.
        QFile::remove(statePath());
        if (c.brokenState)
            breakTheSavedState();
        auto registry = makeRegistry();
        const QUuid primaryWindow = QUuid::createUuid();
        const QUuid extraWindow = QUuid::createUuid();
        registry->claim(primaryWindow);
        if (c.closing != Closing::onlyWindow)
            registry->claim(extraWindow);
        const QUuid window = c.closing == Closing::extraOfTwo ? extraWindow : primaryWindow;
        TerminalTab &tab = *registry->workspace(window)->tabs().first();
        if (c.draft)
            tab.terminalComposer().setText(QStringLiteral("make test"));
        // Sets exactly c.images attachments; zero clears them.
        tab.setImages(std::vector<ImageAttachment>(std::size_t(c.images), pngImage()));

        // Each case runs with both answers. With a message the result follows the answer; without
        // one the window closes and the callback is never called.
        for (const bool answer : {false, true}) {
            std::vector<CloseConfirmation> asked;
            const bool closes = registry->shouldClose(window, [&](const CloseConfirmation &confirmation) {
                asked.push_back(confirmation);
                return answer;
            });
            if (!c.message) {
                EXPECT_TRUE(closes);
                EXPECT_TRUE(asked.empty());
                continue;
            }
            EXPECT_EQ(closes, answer);
            ASSERT_EQ(asked.size(), 1u);
            // The title, the message and the button text are all compared.
            EXPECT_EQ(asked.front(), (CloseConfirmation{QStringLiteral("Fechar janela?"), QString::fromUtf8(c.message),
                                                        QStringLiteral("Fechar janela")}));
        }
    }
}

TEST_F(WorkspaceRegistryTest, UnknownWindowsCloseWithoutAQuestion)
{
    auto registry = makeRegistry();
    bool asked = false;
    // The assignment inside return sets the flag if the callback ever runs.
    EXPECT_TRUE(registry->shouldClose(QUuid::createUuid(), [&](const CloseConfirmation &) { return asked = true; }));
    EXPECT_FALSE(asked);
}

TEST_F(WorkspaceRegistryTest, QuittingCountsEveryWindowButNoPendingTab)
{
    // References handed to each case's setup so it can change any of the three places.
    struct Parts {
        Workspace &primary;
        Workspace &extra;
        TerminalTab &pending;
    };
    struct Case {
        const char *name;
        bool brokenState;
        std::function<void(Parts &)> setUp;
        const char *message; // none: quitting asks nothing
    };
    // Uses the assistant composer, where the close test used the terminal composer; text in either
    // counts as a draft.
    const auto draft = [](TerminalTab &tab) { tab.assistantComposer().setText(QStringLiteral("explique")); };
    // Pending tabs never cause a question, and drafts in the primary are saved. Drafts in another
    // window, images anywhere, an unreadable state or a data folder that takes no writes each give
    // the message shown.
    const Case cases[] = {
        {"nothing at risk", false, [](Parts &) {}, nullptr},
        {"images and a draft only in a pending tab", false,
         [&](Parts &parts) {
             parts.pending.setImages({pngImage()});
             draft(parts.pending);
         },
         nullptr},
        {"drafts in the primary only", false, [&](Parts &parts) { draft(*parts.primary.tabs().first()); }, nullptr},
        {"a draft in another window", false, [&](Parts &parts) { draft(*parts.extra.tabs().first()); },
         "O texto dos rascunhos da janela que o OVIX reabre será salvo."},
        {"images in the primary", false, [](Parts &parts) { parts.primary.tabs().first()->setImages({pngImage()}); },
         "Há imagens ainda não enviadas. Elas serão descartadas ao encerrar; somente o texto dos rascunhos será salvo."},
        {"images in another window", false, [](Parts &parts) { parts.extra.tabs().first()->setImages({pngImage()}); },
         "Há imagens ainda não enviadas. Elas serão descartadas ao encerrar; somente o texto dos rascunhos será salvo."},
        {"a primary that cannot write, draft", true, [&](Parts &parts) { draft(*parts.primary.tabs().first()); },
         "O texto dos rascunhos não será salvo."},
        {"a data folder that takes no writes, draft", false,
         [&](Parts &parts) {
             // The shared write checker is told that the data folder refused writes with EROFS,
             // and its error printer is silenced so the case prints nothing.
             DataFolderWrites::shared().setErrorPrinter([](const QString &) {});
             DataFolderWrites::shared().checkAtStart(m_data.path(), FileError{EROFS, QStringLiteral("somente leitura")});
             draft(*parts.primary.tabs().first());
         },
         "O texto dos rascunhos não será salvo."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(statePath());
        if (c.brokenState)
            breakTheSavedState();
        auto registry = makeRegistry();
        Workspace &primary = registry->claim(QUuid::createUuid());
        Workspace &extra = registry->claim(QUuid::createUuid());
        // Detached and never claimed, this tab stays pending for the rest of the case.
        const QUuid leaving = addTab(primary).id();
        TerminalTab &pending = *primary.tab(leaving);
        ASSERT_TRUE(registry->detachForNewWindow(leaving, primary, std::nullopt));
        Parts parts{primary, extra, pending};
        c.setUp(parts);

        // An empty optional means quitting asks nothing.
        const std::optional<CloseConfirmation> confirmation = registry->quitConfirmation();
        if (!c.message) {
            EXPECT_FALSE(confirmation);
            continue;
        }
        EXPECT_EQ(confirmation, (CloseConfirmation{QStringLiteral("Encerrar as sessões do OVIX?"),
                                                   QString::fromUtf8(c.message), QStringLiteral("Encerrar")}));
    }
}

TEST_F(WorkspaceRegistryTest, ShutdownWritesTheStateOnceAndEndsAPendingTabsShell)
{
    auto registry = makeRegistry();
    Workspace &primary = registry->claim(QUuid::createUuid());
    Workspace &extra = registry->claim(QUuid::createUuid());
    const QUuid running = QUuid::createUuid();
    // True starts this tab's shell, unlike the tabs in the other tests.
    primary.adoptTab(primary.makeTab(primary.profiles().first(), running, true));
    TerminalSession &session = primary.tab(running)->session();
    ASSERT_TRUE(test::waitUntil([&] { return session.presentation() == TerminalPresentation::prompt; },
                                test::kShellTimeoutMs));
    const QString pidFile = QDir(m_home.path()).filePath(QStringLiteral("shell.pid"));
    // The shell writes its own pid under HOME, so the test can later probe the process directly.
    ASSERT_TRUE(session.submit(QStringLiteral("echo $$ > '%1'").arg(pidFile)));
    pid_t shell = 0;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            QFile file(pidFile);
            // Reads 0 until the file exists and holds a number.
            shell = file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : 0;
            return shell > 0;
        },
        test::kShellTimeoutMs));
    // The running tab is left pending, and the state file is removed so any file found afterwards
    // was written by shutdown.
    ASSERT_TRUE(registry->detachForNewWindow(running, primary, std::nullopt));
    QFile::remove(statePath());
    // The tab goes with the shutdown; what its session said on the way is
    // kept here.
    QStringList statuses;
    QObject::connect(&session, &TerminalSession::integrationStatusChanged,
                     [&] { statuses.append(session.integrationStatus()); });

    // Shutdown drops the pending tab, ends its session with one status change, and has only the
    // primary write the state.
    registry->shutdown();
    EXPECT_EQ(registry->pendingTabCount(), 0);
    EXPECT_EQ(savedTabIDs(), tabIDs(primary)) << "written by the primary alone";
    EXPECT_FALSE(savedTabIDs().contains(extra.tabs().first()->id()));
    EXPECT_EQ(statuses, QStringList{QStringLiteral("Sessão encerrada")});
    // kill with signal 0 only probes, failing once the process no longer exists.
    EXPECT_TRUE(test::waitUntil([&] { return ::kill(shell, 0) != 0; }, test::kShellTimeoutMs))
        << "the pending tab's shell is gone";
}

TEST_F(WorkspaceRegistryTest, MovingAWindowsOnlyTabClosesItWithoutAsking)
{
    auto registry = makeRegistry();
    const QUuid firstWindow = QUuid::createUuid();
    const QUuid secondWindow = QUuid::createUuid();
    Workspace &target = registry->claim(firstWindow);
    Workspace &source = registry->claim(secondWindow);
    // The test keeps these shared pointers; the last test shows the registry does not keep a
    // window alive.
    auto targetWindow = std::make_shared<FakeWindow>(1, QRect(0, 0, 800, 600));
    auto sourceWindow = std::make_shared<FakeWindow>(2, QRect(100, 100, 800, 600));
    registry->attach(firstWindow, targetWindow);
    registry->attach(secondWindow, sourceWindow);
    const QUuid moving = source.tabs().first()->id();
    const QList<QUuid> before = tabIDs(target);

    // The drag records the tab id and its source workspace until endDrag clears it.
    registry->beginDrag(moving, source);
    ASSERT_TRUE(registry->draggedTab());
    EXPECT_EQ(registry->draggedTab()->id, moving);
    EXPECT_EQ(registry->draggedTab()->source.data(), &source);
    EXPECT_FALSE(registry->moveTab(QUuid::createUuid(), source, target, 0));
    // Index 0 puts the moved tab in front of the target's tabs.
    EXPECT_TRUE(registry->moveTab(moving, source, target, 0));
    registry->endDrag();
    EXPECT_FALSE(registry->draggedTab());
    EXPECT_EQ(tabIDs(target), QList<QUuid>{moving} + before);
    EXPECT_TRUE(source.tabs().isEmpty());
    // The emptied source window is closed directly, without its question, only after the current
    // event is done.
    EXPECT_EQ(sourceWindow->directCloses, 0) << "after the current event";
    EXPECT_TRUE(test::waitUntil([&] { return sourceWindow->directCloses == 1; }));
    EXPECT_EQ(sourceWindow->askedCloses, 0);
    EXPECT_EQ(targetWindow->directCloses + targetWindow->askedCloses, 0);

    // Within one window: only an index moves the tab.
    const QList<QUuid> order = tabIDs(target);
    // Within one workspace a missing index leaves the order alone; index 1 swaps the two tabs.
    EXPECT_TRUE(registry->moveTab(moving, target, target, std::nullopt));
    EXPECT_EQ(tabIDs(target), order);
    EXPECT_TRUE(registry->moveTab(moving, target, target, 1));
    EXPECT_EQ(tabIDs(target), (QList<QUuid>{order[1], order[0]}));

    registry->release(secondWindow);
    EXPECT_EQ(registry->all(), QList<Workspace *>{&target});

    // A workspace that asks for its window's close goes through the question.
    target.requestWindowClose(target);
    EXPECT_TRUE(test::waitUntil([&] { return targetWindow->askedCloses == 1; }));
}

TEST(WorkspaceRegistryOrder, FrontmostFirstFollowsThePlatformsOrder)
{
    using Frame = WorkspaceRegistry::WindowFrame;
    // The frames overlap; only their window numbers decide the order.
    const Frame a{1, QRect(0, 0, 10, 10)};
    const Frame b{2, QRect(5, 5, 10, 10)};
    const Frame c{3, QRect(9, 9, 10, 10)};
    struct Case {
        QList<Frame> frames;
        QList<WindowNumber> order;
        QList<Frame> expected;
    };
    // Numbers in the order list come first, front to back. Frames it does not name keep their
    // place after them, and unknown numbers (9, 8) are skipped. For example, order {2} gives b,
    // then a and c as given.
    const Case cases[] = {
        {{a, b, c}, {3, 1, 2}, {c, a, b}},
        {{a, b, c}, {}, {a, b, c}},
        {{a, b, c}, {2}, {b, a, c}},
        {{a, b, c}, {9, 3, 8}, {c, a, b}},
        {{}, {1, 2}, {}},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(WorkspaceRegistry::frontmostFirst(testCase.frames, testCase.order), testCase.expected);
}

TEST_F(WorkspaceRegistryTest, TheFrontWorkspaceIsTheKeyThenTheMainThenTheFrontVisibleWindow)
{
    auto registry = makeRegistry();
    const QUuid ids[] = {QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    Workspace *workspaces[3];
    for (int i = 0; i < 3; ++i)
        workspaces[i] = &registry->claim(ids[i]);
    auto one = std::make_shared<FakeWindow>(11, QRect(0, 0, 500, 400));
    auto hidden = std::make_shared<FakeWindow>(12, QRect(10, 10, 500, 400), false);
    auto three = std::make_shared<FakeWindow>(13, QRect(20, 20, 500, 400));
    registry->attach(ids[0], one);
    registry->attach(ids[1], hidden);
    registry->attach(ids[2], three);
    // The platform's front-to-back order puts the hidden window 12 first.
    registry->windowOrder = [] { return QList<WindowNumber>{12, 13, 11}; };

    using Frame = WorkspaceRegistry::WindowFrame;
    // The hidden window is left out, and the rest follow the platform order: 13, then 11.
    EXPECT_EQ(registry->windowFrames(), (QList<Frame>{{13, three->frame()}, {11, one->frame()}}));
    // With no key or main window, the front visible window (13) decides.
    EXPECT_EQ(registry->frontWorkspace(), workspaces[2]);
    // Key window 99 matches no workspace, so the main window 12 wins even though it is hidden.
    registry->keyWindow = [] { return std::optional<WindowNumber>(99); };
    registry->mainWindow = [] { return std::optional<WindowNumber>(12); };
    EXPECT_EQ(registry->frontWorkspace(), workspaces[1]);
    // A key window that matches wins over the main window.
    registry->keyWindow = [] { return std::optional<WindowNumber>(11); };
    EXPECT_EQ(registry->frontWorkspace(), workspaces[0]);
    EXPECT_EQ(registry->window(*workspaces[1]), hidden);
    EXPECT_EQ(registry->workspaceForNumber(13), workspaces[2]);

    registry->keyWindow = nullptr;
    registry->mainWindow = nullptr;
    // Dropping the test's only reference ends window 13, so the registry no longer finds it by
    // number or by workspace.
    three.reset(); // went away without a release
    EXPECT_EQ(registry->workspaceForNumber(13), nullptr);
    EXPECT_EQ(registry->window(*workspaces[2]), nullptr);
    EXPECT_EQ(registry->windowFrames(), (QList<Frame>{{11, one->frame()}}));
    EXPECT_EQ(registry->frontWorkspace(), workspaces[0]);
    // With no live window left, there is no front workspace.
    one.reset();
    EXPECT_EQ(registry->frontWorkspace(), nullptr);
}

} // namespace
