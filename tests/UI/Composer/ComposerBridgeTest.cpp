/*
 * Tests how ComposerBridge installs a ComposerActions set into a ComposerTextView's closures, and
 * how NativeComposer hosts the editor of a ComposerSession. The bridge counts a new installation
 * only when the editor or the set of present optional actions changes. Its installed closures call
 * the actions from the latest update and do nothing once the bridge is destroyed. The
 * NativeComposer tests show that the editor belongs to its document: views take it in configure
 * and let it go when destroyed or when the document closes. Handing the keyboard back and
 * measuring height after a resize both wait for the next event-loop turn.
 */
#include "UI/Composer/ComposerBridge.h"

#include "ComposerTestSupport.h"
#include "UI/Composer/NativeComposer.h"
#include "Workspace/ComposerSession.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace ovix;
using namespace ovix::test;

namespace {

TEST(ComposerBridge, ReinstallsOnlyForANewEditorOrShape)
{
    ComposerSession first(ComposerLabels::terminal);
    ComposerSession second(ComposerLabels::assistant);
    ComposerTextView &editor = ComposerTextView::of(first);
    ComposerRecorder recorder;
    ComposerBridge bridge;

    // Each step gives the editor and the present-action mask passed to update, and the
    // installation count expected after that step (a running total).
    struct Step {
        const char *name;
        ComposerTextView *editor;
        unsigned present;
        int installations;
    };
    // The count rises only for a new mask or a new editor: the second and fourth steps repeat the
    // previous shape with fresh closures, so the count stays at 1 and then at 2.
    const Step steps[] = {
        {"first", &editor, kAllOptional, 1},
        {"newClosuresSameShape", &editor, kAllOptional, 1},
        {"sendControlGone", &editor, kAllOptional & ~kSendControl, 2},
        {"sameAgain", &editor, kAllOptional & ~kSendControl, 2},
        {"anotherEditor", &ComposerTextView::of(second), kAllOptional & ~kSendControl, 3},
        {"submitNowGone", &ComposerTextView::of(second), kAllOptional & ~(kSendControl | kSubmitNow), 4},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        bridge.update(recorder.actions(step.present), *step.editor, nullptr);
        EXPECT_EQ(bridge.installations(), step.installations);
        // An absent optional action leaves the matching editor closure empty, so its bool value
        // follows the mask bit.
        EXPECT_EQ(bool(step.editor->sendControl), bool(step.present & kSendControl));
        EXPECT_EQ(bool(step.editor->submitNow), bool(step.present & kSubmitNow));
    }

    // The installed closures call the latest actions.
    QStringList latest;
    // This is the same mask as the last step, so update must reuse the installation (the count
    // stays 4) while still routing submit to this new lambda.
    ComposerActions actions = recorder.actions(kAllOptional & ~(kSendControl | kSubmitNow));
    actions.submit = [&latest] { latest << QStringLiteral("latest submit"); };
    ComposerTextView &current = ComposerTextView::of(second);
    bridge.update(actions, current, nullptr);
    EXPECT_EQ(bridge.installations(), 4);
    current.submit();
    EXPECT_EQ(latest, QStringList{"latest submit"});

    // A closure whose action went absent does nothing.
    actions.submit = nullptr;
    bridge.update(actions, current, nullptr);
    current.submit();
    EXPECT_EQ(latest.size(), 1);
}

TEST(ComposerBridge, ClosuresOutlivingTheBridgeDoNothing)
{
    ComposerSession document(ComposerLabels::terminal);
    ComposerTextView &editor = ComposerTextView::of(document);
    ComposerRecorder recorder;
    {
        // The bridge lives in an inner scope so that it is destroyed while the editor's closures
        // still exist.
        ComposerBridge bridge;
        bridge.update(recorder.actions(kAllOptional), editor, nullptr);
        EXPECT_TRUE(editor.sendControl(0x03));
    }
    // The recorder is cleared here so the check below sees only calls made after the bridge is
    // gone.
    recorder.calls.clear();
    editor.submit();
    // With the bridge gone, the closures return false or do nothing, and none of them reach the
    // recorder.
    EXPECT_FALSE(editor.sendControl(0x03));
    EXPECT_FALSE(editor.answerCommand());
    EXPECT_TRUE(recorder.calls.isEmpty());
}

TEST(NativeComposer, TheContainerGoesTheEditorStays)
{
    ComposerSession document(ComposerLabels::terminal);
    ComposerRecorder recorder;
    auto window = std::make_unique<QWidget>();
    auto *view = new NativeComposer(window.get());
    // configure parents the document's single editor to this view.
    view->configure(document, {}, recorder.actions(kAllOptional));
    ComposerTextView &editor = ComposerTextView::of(document);
    EXPECT_EQ(editor.parentWidget(), view);
    window->show();
    // didMount is recorded only once the window is shown, not at configure.
    EXPECT_EQ(recorder.calls, QStringList{"didMount"}) << "shown in a window";

    // Resetting the window destroys the view, but the editor survives unparented, because the
    // document owns it.
    window.reset();
    EXPECT_EQ(document.editor(), &editor) << "the editor lives on with its document";
    EXPECT_EQ(editor.parentWidget(), nullptr);
    document.replace(QStringLiteral("still here"));
    EXPECT_EQ(editor.toPlainText(), "still here");
}

TEST(NativeComposer, ASecondViewTakesTheEditorAndTheFirstLetsGoOnlyOfItsOwn)
{
    ComposerSession document(ComposerLabels::terminal);
    ComposerRecorder recorder;
    QWidget window;
    auto *first = new NativeComposer(&window);
    auto *second = new NativeComposer(&window);
    first->configure(document, {}, recorder.actions(kAllOptional));
    ComposerTextView &editor = ComposerTextView::of(document);
    // Configuring a second view on the same document moves the editor to that view.
    second->configure(document, {}, recorder.actions(kAllOptional));
    EXPECT_EQ(editor.parentWidget(), second);
    EXPECT_EQ(second->hosted(), &editor);

    // The first view no longer hosts the editor, so its destructor must leave the editor's parent
    // alone.
    delete first;
    EXPECT_EQ(editor.parentWidget(), second) << "the first view let go of nothing it no longer held";

    NativeComposer::Properties properties;
    properties.fontSize = 20;
    properties.suggestedCommand = QStringLiteral("git status");
    properties.arrowsBrowseHistory = true;
    // New properties reach the editor, while the same editor and mask keep the bridge at one
    // installation.
    second->configure(document, properties, recorder.actions(kAllOptional));
    EXPECT_EQ(editor.font().pixelSize(), 20);
    EXPECT_EQ(editor.suggestedCommand(), "git status");
    EXPECT_TRUE(editor.arrowsBrowseHistory);
    EXPECT_EQ(second->bridge().installations(), 1);

    // After close, configure hosts nothing and unparents the editor.
    document.close();
    second->configure(document, properties, recorder.actions(kAllOptional));
    EXPECT_EQ(second->hosted(), nullptr) << "a closed document is shown as nothing";
    EXPECT_EQ(editor.parentWidget(), nullptr);
}

TEST(NativeComposer, TurningEditableHandsTheKeyboardBackOnTheNextTurn)
{
    ComposerSession document(ComposerLabels::terminal);
    ComposerRecorder recorder;
    NativeComposer view;
    NativeComposer::Properties properties;
    // With acceptsInput false the editor becomes read-only, and no didMount follows even after
    // events are processed.
    properties.acceptsInput = false;
    view.configure(document, properties, recorder.actions(kAllOptional));
    EXPECT_FALSE(ComposerTextView::of(document).isEditable());
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.calls.isEmpty());

    properties.acceptsInput = true;
    view.configure(document, properties, recorder.actions(kAllOptional));
    // Two configures in the same turn with acceptsInput true queue a single hand-back, which runs
    // only when events are processed.
    view.configure(document, properties, recorder.actions(kAllOptional));
    EXPECT_TRUE(recorder.calls.isEmpty()) << "not at once";
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.calls, QStringList{"didMount"}) << "exactly once";
}

TEST(NativeComposer, AResizeMeasuresOnTheNextTurn)
{
    ComposerSession document(ComposerLabels::terminal);
    ComposerRecorder recorder;
    NativeComposer view;
    view.resize(600, 60);
    view.show();
    view.configure(document, {}, recorder.actions(kAllOptional));
    // At 600 px, 100 characters take fewer lines than at 200 px, and the new height is measured
    // only after processEvents runs.
    document.replace(QString(100, QLatin1Char('x')));
    const int wide = document.measuredHeight();
    view.resize(200, 60);
    QCoreApplication::processEvents();
    EXPECT_GT(document.measuredHeight(), wide) << "the narrower text wraps onto more lines";
}

} // namespace
