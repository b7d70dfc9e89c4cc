/*
 * Tests drive a NoticeToast over a workspace fixture under a manual clock: they post notices
 * through the workspace and read back what the toast shows, what it announces and when it hides.
 * ToastScene builds the clock scope, the workspace, a host window and the toast, and it routes
 * Announcer output into a list. Each test then posts, advances the clock or clicks the close
 * button, in turn. The cases cover the six-second timeout for warnings, critical notices that stay
 * until closed, a warning raised to critical in place, the count of notices waiting behind, and
 * how switching tabs cancels and restarts the timer.
 */
#include "UI/Workspace/NoticeToast.h"

#include "Platform/Announcer.h"
#include "UI/Workspace/WorkspaceSymbols.h"
#include "WorkspaceViewFixture.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace ovix;
using namespace ovix::test;
using namespace std::chrono_literals;

namespace {

// Members are built in declaration order, so the clock scope exists before the workspace and the
// toast are made.
struct ToastScene {
    ManualClockScope time;
    ViewWorkspace w;
    QWidget window;
    // The toast is parented to window, which deletes it as a QObject child, so the scene holds
    // only a raw pointer.
    NoticeToast *toast;
    QStringList announced;

    // By default the workspace has a single tab whose flag is false; the list goes to
    // ViewWorkspace unchanged.
    explicit ToastScene(const QList<bool> &tabs = {false}) : w(tabs), toast(new NoticeToast(*w, &window))
    {
        // Every announcement is captured, so tests can check both what the toast announces and how
        // often; the destructor clears the hook so the captured this does not outlive the scene.
        Announcer::setHook([this](const QString &text) { announced << text; });
        window.resize(600, 200);
        // The toast takes the window's width and its own preferred height before the window is
        // shown.
        toast->resize(600, toast->sizeHint().height());
        window.show();
    }
    ~ToastScene() { Announcer::setHook({}); }

    void post(const QString &text, Notice::Severity severity, std::optional<QUuid> tab = std::nullopt)
    {
        w->post(text, severity, Notice::Source::general, tab);
    }
    // Returns an empty string when no notice is current, so tests can compare text without first
    // checking for null.
    QString shown() const { return toast->notice() ? toast->notice()->message : QString(); }
};

TEST(NoticeToast, AWarningGoesAfterSixSecondsACriticalNoticeStays)
{
    ToastScene scene;
    EXPECT_FALSE(scene.toast->isVisible());
    scene.post(QStringLiteral("Não foi possível salvar"), Notice::Severity::warning);
    EXPECT_TRUE(scene.toast->isVisible());
    EXPECT_EQ(scene.shown(), QStringLiteral("Não foi possível salvar"));
    EXPECT_EQ(scene.announced, QStringList{QStringLiteral("Não foi possível salvar")});
    EXPECT_EQ(scene.toast->messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(scene.toast->toolTip(), QStringLiteral("Não foi possível salvar"));
    // 5900 ms is just under the six-second limit; the next 100 ms reaches 6000 ms exactly, and
    // only then does the toast hide.
    scene.time.clock.advance(5900ms);
    EXPECT_TRUE(scene.toast->isVisible());
    scene.time.clock.advance(100ms);
    EXPECT_FALSE(scene.toast->isVisible());
    // A warning that times out also leaves the workspace's notice queue.
    EXPECT_TRUE(scene.w->noticeQueue().notices().isEmpty());

    // The markup stays verbatim because the label uses plain text. A critical notice starts no
    // timer, so it is still shown ten minutes later.
    scene.post(QStringLiteral("<b>Falha</b> crítica"), Notice::Severity::critical);
    scene.time.clock.advance(10min);
    EXPECT_EQ(scene.shown(), QStringLiteral("<b>Falha</b> crítica"));
    EXPECT_FALSE(scene.toast->timerPending());
    scene.toast->closeButton()->click();
    EXPECT_FALSE(scene.toast->isVisible());
}

TEST(NoticeToast, AWarningRaisedToCriticalWhileShownStays)
{
    ToastScene scene;
    scene.post(QStringLiteral("Histórico indisponível"), Notice::Severity::warning);
    const QUuid id = scene.toast->notice()->id;
    scene.time.clock.advance(3s);
    // Posting the same text again at a higher severity updates the notice on show in place and
    // keeps its id, and it is not announced a second time.
    scene.post(QStringLiteral("Histórico indisponível"), Notice::Severity::critical);
    ASSERT_EQ(scene.toast->notice()->id, id) << "raised in place";
    EXPECT_EQ(scene.toast->notice()->severity, Notice::Severity::critical);
    scene.time.clock.advance(1min);
    EXPECT_EQ(scene.shown(), QStringLiteral("Histórico indisponível"));
    EXPECT_EQ(scene.announced.size(), 1) << "the same notice is not announced again";
}

TEST(NoticeToast, CountsTheNoticesWaitingBehind)
{
    ToastScene scene;
    for (const char *text : {"um", "dois", "três"})
        scene.post(QString::fromUtf8(text), Notice::Severity::critical);
    // After three posts, the badge reads +2, then +1, then is empty, as each close moves the queue
    // on.
    const struct {
        const char *shown;
        const char *waiting;
    } steps[] = {{"um", "+2"}, {"dois", "+1"}, {"três", ""}};
    for (const auto &step : steps) {
        EXPECT_EQ(scene.shown(), QString::fromUtf8(step.shown));
        EXPECT_EQ(scene.toast->waitingText(), QString::fromUtf8(step.waiting));
        // *step.waiting != 0 tests for an empty C string, so the label must be visible exactly
        // when there is a count.
        EXPECT_EQ(scene.toast->waitingLabel()->isVisibleTo(scene.toast), *step.waiting != 0);
        scene.toast->closeButton()->click();
    }
    EXPECT_FALSE(scene.toast->isVisible());
    EXPECT_EQ(scene.announced, (QStringList{QStringLiteral("um"), QStringLiteral("dois"), QStringLiteral("três")}));
}

TEST(NoticeToast, ATabSwitchStopsTheTimeAndComingBackStartsItAfresh)
{
    ToastScene scene({false, false});
    const QUuid first = scene.w.tab(0).id();
    const QUuid second = scene.w.tab(1).id();
    scene.post(QStringLiteral("do primeiro"), Notice::Severity::warning, first);
    scene.post(QStringLiteral("do segundo"), Notice::Severity::critical, second);
    // The second notice belongs to the unselected tab, so it is neither shown nor counted as
    // waiting.
    EXPECT_EQ(scene.shown(), QStringLiteral("do primeiro")) << "the other tab's notice waits unseen";
    EXPECT_EQ(scene.toast->waitingText(), QString());
    scene.time.clock.advance(4s);
    // At 4 of the 6 seconds, selecting the second tab brings up its critical notice.
    scene.w->selectTab(second);
    EXPECT_EQ(scene.shown(), QStringLiteral("do segundo"));
    scene.time.clock.advance(10s);
    scene.w->selectTab(first);
    // After 10 s away, the warning is back. Another 5 s leaves it shown and the sixth second hides
    // it, so its timer restarted from zero.
    EXPECT_EQ(scene.shown(), QStringLiteral("do primeiro")) << "its timer was cancelled";
    scene.time.clock.advance(5s);
    EXPECT_EQ(scene.shown(), QStringLiteral("do primeiro")) << "a full six seconds again";
    scene.time.clock.advance(1s);
    EXPECT_FALSE(scene.toast->isVisible());
}

} // namespace
