// The context chips over a real workspace and a real bash tab: what a
// preview builds and when, which previews may open, and how the row follows
// the draft, the blocks and the preferences. The redactor is held on a gate
// and the redaction limit runs on the manual clock.
#include "UI/Assistant/AssistantContextChips.h"

#include "Assistant/AssistantPreferences.h"
#include "Terminal/OVIXTerminalView.h"
#include "UI/Assistant/AssistantContextChipView.h"
#include "UI/Assistant/AssistantContextPreview.h"
#include "UI/Composer/ElidedLabel.h"
#include "UI/Motion.h"
#include "Workspace/WorkspaceFixture.h"
#include "support/EventLoop.h"
#include "support/TestPreferences.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

using namespace ovix;
using namespace ovix::test;

namespace {

using Kind = AssistantContextKind;

// The workspace's redactor, held while closed: each pass waits on its
// worker until the test opens the gate; passes are counted as they start.
struct RedactionGate {
    // Guards open and both counters, which the worker thread and the test thread both touch.
    std::mutex mutex;
    std::condition_variable opened;
    // Starts open, so redaction runs at once until a test calls close().
    bool open = true;
    // Passes ever begun; waiting counts only those blocked on the gate right now.
    int started = 0;
    int waiting = 0;

    // Runs on the redactor's worker. Both counts rise before waiting, so held() sees a pass as
    // soon as it blocks; the redaction runs after unlocking, so released passes do not hold each
    // other up.
    SecretRedactor::Result pass(const QString &text)
    {
        std::unique_lock lock(mutex);
        ++started;
        ++waiting;
        opened.wait(lock, [this] { return open; });
        --waiting;
        lock.unlock();
        return SecretRedactor::redact(text);
    }
    // Only passes that start after this call wait; any already past the wait go on.
    void close()
    {
        const std::lock_guard lock(mutex);
        open = false;
    }
    // open is set under the lock, then all waiters are woken after it is dropped, so a pass
    // between its predicate check and its wait cannot miss the change.
    void release()
    {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    int held()
    {
        const std::lock_guard lock(mutex);
        return waiting;
    }
    int passes()
    {
        const std::lock_guard lock(mutex);
        return started;
    }
};

// A fixed five rounds, for checks that something did not happen: events posted while handling
// earlier events get their turn too.
void settleEvents()
{
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

class ContextChips : public WorkspaceEnvironment
{
protected:
    void SetUp() override
    {
        WorkspaceEnvironment::SetUp();
        // Reduced motion is forced on for every test and cleared again in TearDown.
        Motion::setReduceMotionOverride(true);
        m_workspace = makeWorkspace();
        m_workspace->assistantPreferences = &m_preferences.preferences;
        // The lambda holds its own shared_ptr to the gate, so the gate lives as long as the
        // workspace's redactor, not only as long as the fixture.
        m_workspace->assistantRedactor = [gate = m_gate](const QString &text) { return gate->pass(text); };
        m_tab = openShell(*m_workspace, addProfile(*m_workspace, QStringLiteral("/bin/bash")));
        ASSERT_TRUE(m_tab);
        m_tab->setMode(ComposerMode::assistant);
        // One finished block before the row exists, which is why the commands chip starts at "1
        // bloco".
        run(QStringLiteral("echo primeiro"));
        m_host.resize(700, 60);
        m_row = new AssistantContextChips(*m_workspace, *m_tab, &m_host);
        m_row->setGeometry(0, 30, 700, AssistantContextChips::kHeight);
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
    }
    void TearDown() override
    {
        // Released first, so any worker blocked in a pass can finish before the row and the
        // workspace go.
        m_gate->release();
        // m_row is a QPointer, so this is null and does nothing when a test has already deleted
        // the row.
        delete m_row.data();
        m_workspace.reset();
        Motion::setReduceMotionOverride(std::nullopt);
        WorkspaceEnvironment::TearDown();
    }

    // Runs `command` at the prompt and waits for its block to finish.
    void run(const QString &command)
    {
        const std::uint64_t before = m_tab->session().blocksRevision();
        type(*m_workspace, *m_tab, command);
        ASSERT_TRUE(waitUntil([&] {
            // Done means the block count changed, nothing is still running and the session is back
            // at its prompt.
            return m_tab->session().blocksRevision() != before && m_tab->runningCommands.isEmpty()
                && m_tab->session().presentation() == TerminalPresentation::prompt;
        }, kShellTimeoutMs));
    }

    void click(Kind kind) { m_row->chipView(kind)->previewButton()->click(); }
    QString title(Kind kind) { return m_row->chipView(kind)->titleLabel()->text(); }
    // True only for a visible popover of this kind, not merely one that exists.
    bool popoverShows(Kind kind) { return m_row->popover() && m_row->popover()->isVisible() && m_row->popover()->kind() == kind; }
    bool waitForPopover(Kind kind) { return waitUntil([&] { return popoverShows(kind); }); }

    TestAssistantPreferences m_preferences;
    std::shared_ptr<RedactionGate> m_gate = std::make_shared<RedactionGate>();
    std::unique_ptr<Workspace> m_workspace;
    TerminalTab *m_tab = nullptr;
    QWidget m_host;
    QPointer<AssistantContextChips> m_row;
};

TEST_F(ContextChips, TheSameChipTwiceBuildsOnceAndKeepsTheSizes)
{
    ASSERT_TRUE(m_row->chipView(Kind::commands));
    EXPECT_EQ(title(Kind::commands), QStringLiteral("1 bloco")) << "no size before a preview";
    m_gate->close();
    click(Kind::commands);
    // One held pass means the build has started and is blocked on the gate.
    ASSERT_TRUE(waitUntil([&] { return m_gate->held() == 1; }));
    EXPECT_EQ(m_row->popover(), nullptr) << "the popover waits for its build";
    m_gate->release();
    ASSERT_TRUE(waitForPopover(Kind::commands));
    EXPECT_EQ(m_row->previewing(), Kind::commands);
    // A finished build adds a separator and sizes to the title; the directory chip's title is
    // untouched.
    EXPECT_TRUE(title(Kind::commands).startsWith(QStringLiteral("1 bloco \u00B7 "))) << title(Kind::commands).toStdString();
    EXPECT_EQ(m_row->chipView(Kind::directory)->titleLabel()->text(), QStringLiteral("Pasta"));
    EXPECT_TRUE(m_row->popover()->textView()->toPlainText().contains(QStringLiteral("$ echo primeiro")));
    // Counted after the build, so closing can be shown to start no new pass.
    const int passes = m_gate->passes();

    click(Kind::commands);
    EXPECT_EQ(m_row->previewing(), std::nullopt);
    EXPECT_EQ(m_row->popover(), nullptr);
    settleEvents();
    EXPECT_EQ(m_gate->passes(), passes) << "closing builds nothing";
    EXPECT_TRUE(title(Kind::commands).contains(u'\u00B7')) << "the sizes stay";
}

TEST_F(ContextChips, ChipAThenChipBMovesThePopoverOnceBIsBuilt)
{
    click(Kind::commands);
    ASSERT_TRUE(waitForPopover(Kind::commands));
    // Closed after A is shown, so only B's build is held.
    m_gate->close();
    click(Kind::directory);
    ASSERT_TRUE(waitUntil([&] { return m_gate->held() == 1; }));
    EXPECT_TRUE(popoverShows(Kind::commands)) << "A stays until B's build is there";
    m_gate->release();
    ASSERT_TRUE(waitForPopover(Kind::directory));
    const QList<AssistantContextPreview *> previews = m_row->findChildren<AssistantContextPreview *>();
    // Exactly one preview among the row's children is visible: A's popover is replaced, not
    // stacked.
    EXPECT_EQ(std::count_if(previews.cbegin(), previews.cend(), [](QWidget *p) { return p->isVisible(); }), 1);
    EXPECT_TRUE(m_row->popover()->textView()->toPlainText().startsWith(QStringLiteral("Diretório: ")));
}

TEST_F(ContextChips, TheFirstChipsPreviewStaysInsideTheWindow)
{
    // The first chip sits at the window's left edge, the window away from
    // the screen's: the preview is moved in, its arrow still on the chip.
    m_host.setGeometry(240, 200, 700, 460);
    m_row->setGeometry(0, 400, 700, AssistantContextChips::kHeight);
    settleEvents();
    click(Kind::commands);
    ASSERT_TRUE(waitForPopover(Kind::commands));
    const AssistantContextPreview &popover = *m_row->popover();
    const QRect window = m_host.geometry();
    const QRect shown = popover.frameGeometry();
    // The preview keeps at least 8 pixels from each side of the window.
    EXPECT_GE(shown.left(), window.left() + 8) << shown.left() << " in " << window.left();
    EXPECT_LE(shown.right(), window.right() - 8);
    EXPECT_GE(shown.top(), window.top());
    const QAbstractButton &chip = *m_row->chipView(Kind::commands)->previewButton();
    // The arrow tip, mapped to screen coordinates, must fall within the chip's horizontal span.
    const QPoint tip = popover.mapToGlobal(popover.arrowTip());
    const QRect chipArea(chip.mapToGlobal(QPoint()), chip.size());
    EXPECT_GE(tip.x(), chipArea.left());
    EXPECT_LE(tip.x(), chipArea.right());
}

TEST_F(ContextChips, ABuildForAChangedRowIsBuiltAgainOrDropped)
{
    // Another chip removed while a build waits: that build describes a
    // message that will not be sent, so the chip is built again for the row
    // as it is now.
    m_gate->close();
    click(Kind::commands);
    ASSERT_TRUE(waitUntil([&] { return m_gate->held() == 1; }));
    // The directory chip is removed while the commands build is still held.
    m_row->chipView(Kind::directory)->removeButton()->click();
    EXPECT_EQ(m_row->chipView(Kind::directory), nullptr);
    // The limit runs out: the first build ends now, on this thread.
    m_clock.advance(m_workspace->assistantRedactionTimeout);
    // A second held pass is the rebuild for the row without the folder.
    ASSERT_TRUE(waitUntil([&] { return m_gate->held() == 2; })) << "a second build for the new row";
    EXPECT_EQ(m_row->popover(), nullptr);
    EXPECT_EQ(m_row->read(), std::nullopt);
    // The dropped build left no sizes in the title.
    EXPECT_EQ(title(Kind::commands), QStringLiteral("1 bloco")) << "no size from the dropped build";
    m_gate->release();
    ASSERT_TRUE(waitForPopover(Kind::commands));
    ASSERT_TRUE(m_row->read());
    // The rebuild ran before the limit, so it is not marked as timed out.
    EXPECT_FALSE(m_row->read()->redactionTimedOut);
    EXPECT_TRUE(m_row->read()->item(Kind::commands));
    EXPECT_FALSE(m_row->read()->item(Kind::directory)) << "built without the removed folder";
    click(Kind::commands);
    ASSERT_EQ(m_row->popover(), nullptr);

    // The chip itself removed while its build waits: nothing opens and
    // nothing is built again.
    m_gate->close();
    click(Kind::commands);
    ASSERT_TRUE(waitUntil([&] { return m_gate->held() == 1; }));
    // Counted while the build is held, to show later that the removal started no new pass.
    const int passes = m_gate->passes();
    m_row->chipView(Kind::commands)->removeButton()->click();
    EXPECT_EQ(m_row->chipView(Kind::commands), nullptr);
    m_clock.advance(m_workspace->assistantRedactionTimeout);
    settleEvents();
    EXPECT_EQ(m_row->popover(), nullptr);
    EXPECT_EQ(m_row->previewing(), std::nullopt);
    EXPECT_EQ(m_row->read(), std::nullopt);
    // The pass count is unchanged, so removing the chip caused no rebuild.
    EXPECT_EQ(m_gate->passes(), passes);

    // A row gone before its build ends is left alone.
    m_gate->release();
    // Wait until every released pass has drained before the next part starts.
    ASSERT_TRUE(waitUntil([&] { return m_gate->held() == 0; }));
    // An empty draft brings the commands chip back, as the check below shows.
    m_tab->setContextDraft(AssistantContextDraft());
    ASSERT_TRUE(m_row->chipView(Kind::commands));
    m_gate->close();
    click(Kind::commands);
    ASSERT_TRUE(waitUntil([&] { return m_gate->held() == 1; }));
    // The row is deleted while its build is held; the expired limit must then create nothing in
    // the host.
    delete m_row.data();
    m_clock.advance(m_workspace->assistantRedactionTimeout);
    settleEvents();
    EXPECT_TRUE(m_host.findChildren<AssistantContextPreview *>().isEmpty());
}

TEST_F(ContextChips, ACommandEndingClearsTheSizesAndClosesThePreview)
{
    click(Kind::commands);
    ASSERT_TRUE(waitForPopover(Kind::commands));
    ASSERT_TRUE(m_row->read());
    // The row key changes once another block finishes, which is what makes the earlier build
    // stale.
    const QString key = m_row->rowKey();
    run(QStringLiteral("echo segundo"));
    EXPECT_NE(m_row->rowKey(), key);
    EXPECT_EQ(m_row->read(), std::nullopt);
    EXPECT_EQ(m_row->previewing(), std::nullopt);
    EXPECT_EQ(m_row->popover(), nullptr);
    EXPECT_EQ(title(Kind::commands), QStringLiteral("2 blocos"));
}

TEST_F(ContextChips, AddScreenShowsTheScreenChipAndHidesTheButton)
{
    QAbstractButton *add = m_row->addScreenButton();
    EXPECT_TRUE(add->isVisible());
    EXPECT_EQ(add->accessibleName(), QStringLiteral("Incluir tudo que está visível"));
    EXPECT_EQ(m_row->chipView(Kind::screen), nullptr);
    int changes = 0;
    // m_host is the context object, so the connection ends with the host.
    QObject::connect(m_tab, &TerminalTab::contextDraftChanged, &m_host, [&] { ++changes; });
    add->click();
    // Adding the screen changes the draft exactly once.
    EXPECT_EQ(changes, 1) << "one change of the draft";
    ASSERT_TRUE(m_row->chipView(Kind::screen));
    EXPECT_FALSE(add->isVisible());
    AssistantContextChipView *screen = m_row->chipView(Kind::screen);
    EXPECT_EQ(screen->removeButton()->toolTip(), QStringLiteral("Não enviar tela visível nesta mensagem"));
    screen->removeButton()->click();
    EXPECT_EQ(m_row->chipView(Kind::screen), nullptr);
    EXPECT_TRUE(add->isVisible()) << "offered again after the screen was removed";
}

TEST_F(ContextChips, RemovingTheContextElsewhereDropsTheChipsAtOnce)
{
    ASSERT_TRUE(m_row->chipView(Kind::commands));
    // What the error remedy "Remover contexto" writes.
    AssistantContextDraft draft = m_tab->contextDraft();
    // The draft with those three kinds removed is written back in one call, and the chips must go
    // at once, with no waiting.
    draft.remove(Kind::commands);
    draft.remove(Kind::screen);
    draft.remove(Kind::selection);
    m_tab->setContextDraft(draft);
    EXPECT_EQ(m_row->chipView(Kind::commands), nullptr);
    EXPECT_EQ(m_row->chipView(Kind::screen), nullptr);
    EXPECT_EQ(m_row->chipView(Kind::selection), nullptr);
    ASSERT_TRUE(m_row->chipView(Kind::directory)) << "the folder still goes";
    // Only the directory and host chips may remain.
    for (const AssistantContextChip &chip : m_row->chips())
        EXPECT_TRUE(chip.kind == Kind::directory || chip.kind == Kind::host);
}

TEST_F(ContextChips, WithoutSecretHidingThePreviewWarnsUnderTheText)
{
    m_preferences.preferences.setRedactSecrets(false);
    click(Kind::commands);
    ASSERT_TRUE(waitForPopover(Kind::commands));
    AssistantContextPreview *popover = m_row->popover();
    ASSERT_TRUE(popover->warningRow()->isVisible());
    EXPECT_EQ(popover->warningLabel()->text(), QStringLiteral("Segredos não estão sendo ocultados (Ajustes › Assistente)."));
    // The warning row's top is below the text view's bottom edge mapped into the popover's
    // coordinates.
    EXPECT_GT(popover->warningRow()->geometry().top(),
              popover->textView()->mapTo(popover, QPoint(0, popover->textView()->height())).y());
    // Turning the preference back on hides the warning on the popover that is already open.
    m_preferences.preferences.setRedactSecrets(true);
    EXPECT_FALSE(popover->warningRow()->isVisible());
}

TEST_F(ContextChips, FollowsTheSelectionOnlyWhileShownAndElidesLongFolders)
{
    // The long folder name is cut in the middle within 150 points.
    const QString name = QStringLiteral("uma-pasta-com-um-nome-muito-longo-para-caber-no-chip-%1").arg(7);
    ASSERT_TRUE(QDir(homePath()).mkpath(name));
    run(QStringLiteral("cd ") + name);
    ElidedLabel *detail = m_row->chipView(Kind::directory)->detailLabel();
    EXPECT_TRUE(detail->fullText().endsWith(name));
    EXPECT_LE(detail->width(), 150);
    EXPECT_TRUE(detail->isElided());
    EXPECT_TRUE(detail->text().endsWith(QStringLiteral("7")));

    TerminalSession &session = m_tab->session();
    session.terminalView()->selectAll();
    ASSERT_TRUE(waitUntil([&] { return session.hasSelection(); }));
    ASSERT_TRUE(m_row->chipView(Kind::selection));
    // Hiding the row clears the session's selection and drops its chip.
    m_row->hide();
    EXPECT_FALSE(session.hasSelection()) << "not followed while the row is hidden";
    EXPECT_EQ(m_row->chipView(Kind::selection), nullptr);
    m_row->show();
    // Once shown again, the selection chip comes back.
    EXPECT_TRUE(waitUntil([&] { return m_row->chipView(Kind::selection) != nullptr; }));
}

} // namespace
