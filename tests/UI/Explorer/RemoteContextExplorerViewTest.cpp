// The explorer that follows a typed ssh, over scripted operations on the
// manual clock: which folders it lists as the context changes, and what its
// content area and change-directory button show.

#include "UI/Explorer/RemoteContextExplorerView.h"

#include "Support/OneShot.h"
#include "Terminal/SessionFixture.h"
#include "Terminal/TerminalSession.h"
#include "support/Await.h"
#include "UI/Explorer/RemoteExplorerParts.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace ovix::test {
namespace {

using Outcome = RemoteExplorerModel::Outcome<RemoteListing>;
using namespace std::chrono_literals;

// The default alias of every context. makeUnavailable("srv") matches it, while "other" does not.
const QString kAlias = QStringLiteral("srv");

// Turns a scripted OneShot into the task that listFolder must return. The view's listing finishes
// only when the test completes the matching Call.
QCoro::Task<Outcome> awaitScripted(OneShot<Outcome> done)
{
    Outcome outcome = co_await done;
    co_return outcome;
}

// Fills alias, host, cwd and nesting. An empty cwd is kept as is, so the "home" script can check
// that it is passed on empty.
RemoteContext contextAt(const QString &cwd, bool nested = false, const QString &alias = kAlias)
{
    RemoteContext context;
    context.alias = alias;
    context.host = QStringLiteral("host");
    context.cwd = cwd;
    context.isNested = nested;
    return context;
}

class RemoteContextExplorerViewTest : public SessionEnvironment
{
public:
    // Public: the scripts' steps reach the fixture through a reference.
    struct Call {
        QString path;
        OneShot<Outcome> done;
    };

    // The shell starts at its prompt, so the change-directory button depends only on listing and
    // context unless a case changes the presentation.
    void SetUp() override
    {
        SessionEnvironment::SetUp();
        m_session = makeSession(QStringLiteral("/bin/bash"));
        m_session->setPresentation(TerminalPresentation::prompt);
    }
    void TearDown() override
    {
        // The view goes first, so cancelling the pending listings below reaches no view.
        m_view.reset();
        // Whatever a script left waiting ends, so no coroutine outlives it.
        for (Call &call : m_calls)
            call.done.completeIfPending(Unexpected(RemoteExplorerError{RemoteFailure::cancelled()}));
        m_session.reset();
        SessionEnvironment::TearDown();
    }

    // Replaces any earlier view. Every folder the view asks for is recorded and left pending until
    // a script completes it. Change-directory requests are appended to m_moves, and the second
    // callback ignores its argument.
    RemoteContextExplorerView &make(const RemoteContext &context)
    {
        m_view = std::make_unique<RemoteContextExplorerView>(
            &m_model, context, m_session.get(), [this](const QString &path) { m_moves.append(path); },
            [](const QString &) {});
        m_view->listFolder = [this](QString path, RemoteContext, CancellationToken) {
            // The new Call's OneShot is the one the returned task waits on, so complete(index) on
            // m_calls resolves exactly this listing.
            m_calls.push_back({path, OneShot<Outcome>()});
            return awaitScripted(m_calls.back().done);
        };
        m_view->resize(320, 480);
        return *m_view;
    }

    // Moves the manual clock, which drives the view's 0.3 s delay in the scripts without real
    // waiting.
    void advance(int ms) { m_clock.advance(std::chrono::milliseconds(ms)); }

    // Keeps duplicates and order, so a folder listed twice shows twice, as in L{"/a", "/a"}.
    QStringList listed() const
    {
        QStringList paths;
        for (const Call &call : m_calls)
            paths.append(call.path);
        return paths;
    }
    // Completes the listing with the given path and one entry, notes.txt, whose path and id are
    // path + "/notes.txt". The path may differ from the one asked for: listing "" completes as
    // "/root".
    void succeed(int index, const QString &path)
    {
        RemoteEntry entry;
        entry.name = QStringLiteral("notes.txt");
        entry.path = path + QStringLiteral("/notes.txt");
        entry.id = entry.path;
        m_calls.at(index).done.complete(RemoteListing{path, {entry}});
    }
    // A failed listing with a message; the view then shows its failure content.
    void fail(int index)
    {
        m_calls.at(index).done.complete(
            Unexpected(RemoteExplorerError{RemoteFailure::message(QStringLiteral("sem acesso"))}));
    }
    // The model's own path to "unavailable": a master it cannot set up.
    void makeUnavailable(const QString &alias)
    {
        // Every master setup fails, so the model's listing for this alias fails and its status
        // becomes unavailable, which the two ASSERTs confirm before the script goes on.
        m_model.makeLink = [](const QString &, const QStringList &, const QString &) -> RemoteMasterLink::Created {
            return Unexpected(FileError{EACCES, QStringLiteral("sem pasta privada")});
        };
        const auto outcome = await(m_model.list(QString(), contextAt(QStringLiteral("/"), false, alias)));
        ASSERT_FALSE(outcome);
        ASSERT_EQ(m_model.status().kind, RemoteExplorerModel::Status::Kind::unavailable);
    }

    // Names the widget the view currently shows; "?" means none of the five known views is shown.
    QString content() const
    {
        QWidget *shown = m_view->shownContent();
        if (shown == m_view->listView())
            return QStringLiteral("list");
        if (shown == static_cast<QWidget *>(m_view->progressView()))
            return QStringLiteral("loading");
        if (shown == static_cast<QWidget *>(m_view->failureView()))
            return QStringLiteral("failure");
        if (shown == static_cast<QWidget *>(m_view->nestedView()))
            return QStringLiteral("nested");
        if (shown == static_cast<QWidget *>(m_view->modelUnavailableView()))
            return QStringLiteral("unavailable");
        return QStringLiteral("?");
    }

    // Shared by every script of a test and shut down before each script's view is made.
    RemoteExplorerModel m_model;
    std::unique_ptr<TerminalSession> m_session;
    std::unique_ptr<RemoteContextExplorerView> m_view;
    // Cleared per script or case, so indexes in succeed and fail count from 0 for each.
    std::vector<Call> m_calls;
    QStringList m_moves;
};

// Each script: a starting context, then steps, each followed by the paths
// listed so far, the content shown and the listed folder.
TEST_F(RemoteContextExplorerViewTest, FollowsTheContextByScript)
{
    using Test = RemoteContextExplorerViewTest;
    // The what text labels the trace; listed, content and directory are checked after act runs.
    struct Step {
        const char *what;
        std::function<void(Test &)> act;
        QStringList listed;
        const char *content;
        QString directory;
    };
    const auto show = [](Test &t) { t.m_view->show(); };
    const auto hide = [](Test &t) { t.m_view->hide(); };
    const auto to = [](QString cwd, bool nested = false) {
        return [cwd, nested](Test &t) { t.m_view->setContext(contextAt(cwd, nested)); };
    };
    const auto wait = [](int ms) { return [ms](Test &t) { t.advance(ms); }; };
    const auto ok = [](int index, QString path) { return [index, path](Test &t) { t.succeed(index, path); }; };
    const auto ko = [](int index) { return [index](Test &t) { t.fail(index); }; };
    const auto reload = [](Test &t) { t.m_view->reload(); };
    const auto unavailableFor = [](QString alias) { return [alias](Test &t) { t.makeUnavailable(alias); }; };
    const auto nothing = [](Test &) {};
    using L = QStringList;
    struct Script {
        const char *name;
        RemoteContext start;
        std::vector<Step> steps;
    };
    // Example of the delay: /b at 0 s and /c at 0.1 s. After 0.299 s more nothing is listed, and 1
    // ms later only /c is listed, so the second change restarted the 0.3 s wait and /b is never
    // asked for. While /c loads, the directory stays /a. When a listing ends after a newer one has
    // started, its result is not shown.
    const Script scripts[] = {
        {"the first show lists at once", contextAt(QStringLiteral("/var/log")),
         {{"shown", show, L{"/var/log"}, "loading", ""},
          {"listed", ok(0, "/var/log"), L{"/var/log"}, "list", "/var/log"}}},
        {"an empty folder is passed on for the home", contextAt(QString()),
         {{"shown", show, L{""}, "loading", ""}, {"listed", ok(0, "/root"), L{""}, "list", "/root"}}},
        {"two changes 0.1 s apart list once, 0.3 s after the second", contextAt(QStringLiteral("/a")),
         {{"shown", show, L{"/a"}, "loading", ""},
          {"listed", ok(0, "/a"), L{"/a"}, "list", "/a"},
          {"to /b", to("/b"), L{"/a"}, "list", "/a"},
          {"0.1 s", wait(100), L{"/a"}, "list", "/a"},
          {"to /c", to("/c"), L{"/a"}, "list", "/a"},
          {"0.299 s", wait(299), L{"/a"}, "list", "/a"},
          {"0.3 s", wait(1), L{"/a", "/c"}, "loading", "/a"},
          {"long after", wait(2000), L{"/a", "/c"}, "loading", "/a"}}},
        {"a change during a listing shows the newer result only", contextAt(QStringLiteral("/a")),
         {{"shown", show, L{"/a"}, "loading", ""},
          {"listed", ok(0, "/a"), L{"/a"}, "list", "/a"},
          {"to /b", to("/b"), L{"/a"}, "list", "/a"},
          {"0.3 s", wait(300), L{"/a", "/b"}, "loading", "/a"},
          {"to /c", to("/c"), L{"/a", "/b"}, "loading", "/a"},
          {"0.3 s", wait(300), L{"/a", "/b", "/c"}, "loading", "/a"},
          {"the old listing ends", ok(1, "/b"), L{"/a", "/b", "/c"}, "loading", "/a"},
          {"the newer one ends", ok(2, "/c"), L{"/a", "/b", "/c"}, "list", "/c"}}},
        {"a first failure lets the next change list at once", contextAt(QStringLiteral("/a")),
         {{"shown", show, L{"/a"}, "loading", ""},
          {"failed", ko(0), L{"/a"}, "failure", ""},
          {"to /b", to("/b"), L{"/a", "/b"}, "loading", ""}}},
        {"nested rests, and back relists after 0.3 s", contextAt(QStringLiteral("/a")),
         {{"shown", show, L{"/a"}, "loading", ""},
          {"listed", ok(0, "/a"), L{"/a"}, "list", "/a"},
          {"nested", to("/srv", true), L{"/a"}, "nested", "/a"},
          {"1 s", wait(1000), L{"/a"}, "nested", "/a"},
          {"back", to("/a"), L{"/a"}, "list", "/a"},
          {"0.3 s", wait(300), L{"/a", "/a"}, "loading", "/a"}}},
        {"nested from the start, and back lists at once", contextAt(QStringLiteral("/a"), true),
         {{"shown", show, L{}, "nested", ""}, {"back", to("/a"), L{"/a"}, "loading", ""}}},
        {"a running listing stays behind the nested notice", contextAt(QStringLiteral("/a")),
         {{"shown", show, L{"/a"}, "loading", ""},
          {"nested", to("/a", true), L{"/a"}, "nested", ""},
          {"it ends", ok(0, "/a"), L{"/a"}, "nested", "/a"}}},
        {"unavailable for this alias lists nothing until reload", contextAt(QStringLiteral("/a")),
         {{"unavailable", unavailableFor("srv"), L{}, "unavailable", ""},
          {"shown", show, L{}, "unavailable", ""},
          {"to /b", to("/b"), L{}, "unavailable", ""},
          {"1 s", wait(1000), L{}, "unavailable", ""},
          {"reload", reload, L{"/b"}, "loading", ""}}},
        {"unavailable for another alias is ignored", contextAt(QStringLiteral("/a")),
         {{"unavailable", unavailableFor("other"), L{}, "list", ""},
          {"shown", show, L{"/a"}, "loading", ""},
          {"listed", ok(0, "/a"), L{"/a"}, "list", "/a"}}},
        {"leaving and coming back lists at once", contextAt(QStringLiteral("/a")),
         {{"shown", show, L{"/a"}, "loading", ""},
          {"listed", ok(0, "/a"), L{"/a"}, "list", "/a"},
          {"to /b", to("/b"), L{"/a"}, "list", "/a"},
          {"hidden", hide, L{"/a"}, "list", ""},
          {"0.3 s off screen", wait(300), L{"/a"}, "list", ""},
          {"shown again", show, L{"/a", "/b"}, "loading", ""},
          {"at once only", nothing, L{"/a", "/b"}, "loading", ""}}},
    };
    for (const Script &script : scripts) {
        SCOPED_TRACE(script.name);
        // Calls from the previous script were already cancelled at its end; clearing them restarts
        // the indexes at 0.
        m_calls.clear();
        m_model.shutdown();
        // make replaces the previous script's view, starting from this script's context.
        make(script.start);
        for (const Step &step : script.steps) {
            SCOPED_TRACE(step.what);
            step.act(*this);
            EXPECT_EQ(listed(), step.listed);
            EXPECT_EQ(content(), QString::fromLatin1(step.content));
            // Checks the folder of the last shown listing, which stays empty until one succeeds.
            EXPECT_EQ(m_view->directory(), step.directory);
        }
        // Same order as TearDown: the view goes before its pending listings are cancelled.
        m_view.reset();
        for (Call &call : m_calls)
            call.done.completeIfPending(Unexpected(RemoteExplorerError{RemoteFailure::cancelled()}));
    }
}

// The change-directory button asks for the listed folder once per click,
// only when it can move the shell somewhere; its tooltip says whether the
// shell is at its prompt, whatever else holds.
TEST_F(RemoteContextExplorerViewTest, TheChangeDirectoryButtonByState)
{
    const QString at = QStringLiteral("Ir para esta pasta no terminal (cd)");
    const QString busy = QStringLiteral("Disponível quando o terminal estiver no prompt");
    struct Case {
        const char *name;
        bool listed;
        QString cwd; // the listing is of /srv/data
        bool nested;
        bool prompt;
        bool enabled;
        QString tip;
    };
    // Enabled only when something is listed, the listed folder /srv/data differs from the shell's
    // cwd as text, the context is not nested, and the shell is at its prompt. /data counts as
    // different, even if it links to the same folder. The tip depends on the prompt alone.
    const Case cases[] = {
        {"nothing listed", false, "/srv", false, true, false, at},
        {"listed elsewhere", true, "/srv", false, true, true, at},
        {"listed where the shell is", true, "/srv/data", false, true, false, at},
        {"a link's path is not the canonical one", true, "/data", false, true, true, at},
        {"nested", true, "/srv", true, true, false, at},
        {"a command runs", true, "/srv", false, false, false, busy},
        {"nothing listed, a command runs", false, "/srv", false, false, false, busy},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_calls.clear();
        m_moves.clear();
        m_session->setPresentation(TerminalPresentation::prompt);
        // The first show lists /srv; index 0 is that listing.
        RemoteContextExplorerView &view = make(contextAt(QStringLiteral("/srv")));
        view.show();
        if (c.listed)
            succeed(0, QStringLiteral("/srv/data"));
        // No clock advance follows, so the context change starts no second listing within the
        // case.
        view.setContext(contextAt(c.cwd, c.nested));
        // Set after the context, so the button must follow a presentation change made after the
        // listing.
        m_session->setPresentation(c.prompt ? TerminalPresentation::prompt : TerminalPresentation::foreground);
        QToolButton *button = view.changeDirectoryButton();
        EXPECT_EQ(button->isEnabled(), c.enabled);
        EXPECT_EQ(button->toolTip(), c.tip);
        EXPECT_EQ(button->accessibleName(), QStringLiteral("Ir para esta pasta no terminal"));
        if (c.nested) {
            EXPECT_FALSE(view.refreshButton()->isEnabled());
            EXPECT_FALSE(view.parentButton()->isEnabled());
        }
        // Clicked even when disabled; QAbstractButton::click does nothing on a disabled button, so
        // m_moves must stay empty.
        button->click();
        EXPECT_EQ(m_moves, c.enabled ? QStringList{QStringLiteral("/srv/data")} : QStringList{});
        // The view itself lists nothing for a move.
        EXPECT_EQ(m_calls.size(), 1u);
        m_view.reset();
        for (Call &call : m_calls)
            call.done.completeIfPending(Unexpected(RemoteExplorerError{RemoteFailure::cancelled()}));
    }
}

// The texts of the view and its two notices, with the alias as plain text.
TEST_F(RemoteContextExplorerViewTest, TextsNameTheAliasAsPlainText)
{
    // The alias contains markup and the context is nested, so the nested notice shows alongside
    // the title.
    RemoteContext context = contextAt(QStringLiteral("/a"), true, QStringLiteral("<b>web</b>"));
    RemoteContextExplorerView &view = make(context);
    view.show();
    // The tags appear literally in the text, and the plain-text format below keeps them from being
    // rendered as bold.
    EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("ARQUIVOS · <b>web</b>"));
    EXPECT_EQ(view.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.nestedView()->title(), QStringLiteral("ssh dentro de <b>web</b>"));
    EXPECT_EQ(view.nestedView()->description(),
              QStringLiteral("O explorador acompanha só o primeiro host. Volte ao shell de <b>web</b> para ver os "
                             "arquivos dele."));
    EXPECT_EQ(view.footerLabel()->text(), QStringLiteral("O cd só roda pelo botão de terminal. SFTP · somente leitura"));
    EXPECT_EQ(view.pathLabel()->text(), QStringLiteral("/a"));
    // The title font is set in pixels, not points.
    EXPECT_EQ(view.titleLabel()->font().pixelSize(), 12);
}

} // namespace
} // namespace ovix::test
