/*
 * Drives OVIXTerminalView through its hooks. FakeRenderer replaces metalSwitch and
 * rendersWithMetal, so switching the GPU off can be refused a set number of times, refused always,
 * or succeed without drawing. The ManualClock installed by ViewFixture makes the retry timer
 * advance only on demand. The tests follow the rendering outcome as the view joins and leaves
 * top-level windows, a GPU failure reaching RenderingPreferences, theme colours reaching the
 * engine and the painted widget, paste and typing routed by the user input flag, the source of
 * paste control bytes, and engine notifications sent from a reader thread.
 */
#include "Engine/LocalProcess.h"
#include "Platform/UserDefaults.h"
#include "Support/Clock.h"
#include "Terminal/OVIXTerminalView.h"
#include "Theme/ThemeCatalog.h"
#include "Theme/ThemeStore.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QStackedWidget>
#include <QFontDatabase>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <string>
#include <thread>

using namespace ovix;
using namespace std::chrono_literals;
using engine::RendererError;
using engine::RendererFailureKind;

namespace {

// A renderer that can be told to refuse being switched off.
struct FakeRenderer {
    // What rendersWithMetal reports; switch calls change it, and tests may also set it directly.
    bool gpu = true;
    // Number of switch-off requests still answered with RendererBusy before one succeeds.
    int busyLeft = 0;
    bool alwaysFail = false;
    bool startsButDoesNotDraw = false;
    int calls = 0;

    void install(OVIXTerminalView &view)
    {
        view.metalSwitch = [this](OVIXTerminalView &, bool on) -> std::optional<RendererError> {
            ++calls;
            // Switching on always succeeds, but with startsButDoesNotDraw the renderer reports no
            // GPU afterwards.
            if (on) {
                gpu = !startsButDoesNotDraw;
                return std::nullopt;
            }
            if (alwaysFail)
                return RendererError{RendererFailureKind::NoFrame, {}};
            if (busyLeft > 0) {
                --busyLeft;
                return RendererError{RendererFailureKind::RendererBusy, {}};
            }
            gpu = false;
            return std::nullopt;
        };
        view.rendersWithMetal = [this](const OVIXTerminalView &) { return gpu; };
    }
};

struct ViewFixture : ::testing::Test {
    ManualClock clock;
    std::unique_ptr<OVIXTerminalView> view;
    FakeRenderer renderer;
    std::vector<std::optional<RenderingOutcome>> outcomes;

    void SetUp() override
    {
        // The clock is installed before the view is built, and TearDown destroys the view before
        // uninstalling the clock, so the view never outlives the clock it was built with.
        Clock::install(&clock);
        view = std::make_unique<OVIXTerminalView>(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        renderer.install(*view);
        // Every outcome change is recorded, so tests can count notifications as well as read the
        // latest outcome.
        view->setOnRenderingOutcomeChanged([this] { outcomes.push_back(view->renderingOutcome()); });
    }
    void TearDown() override
    {
        view.reset();
        Clock::install(nullptr);
    }
};

const QString kBusy = QStringLiteral("o renderizador estava ocupado");

TEST_F(ViewFixture, CpuChoiceRetriesWhileTheRendererIsBusy)
{
    // Two busy refusals, then success. The first attempt happens on show, and by 500ms two retries
    // have run. The first retry gives the same outcome and sends no notification; the second
    // switches to the CPU, for three calls in all.
    renderer.busyLeft = 2;
    view->applyRendering(TerminalRendering::cpu);
    EXPECT_TRUE(outcomes.empty()) << "nothing is chosen before the view is in a window";
    view->show();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], RenderingOutcome::metalKept("GPU", kBusy));
    clock.advance(250ms); // still busy: the same outcome, no notification
    EXPECT_EQ(outcomes.size(), 1u);
    clock.advance(250ms);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1], RenderingOutcome::cpu());
    EXPECT_EQ(renderer.calls, 3);
}

TEST_F(ViewFixture, RetriesStopAfterTheEighthAttempt)
{
    renderer.alwaysFail = true;
    view->applyRendering(TerminalRendering::cpu);
    view->show();
    // Ten seconds covers the whole retry schedule: one attempt plus eight retries, after which the
    // view keeps the GPU and reports the last failure's reason.
    clock.advance(10s);
    EXPECT_EQ(renderer.calls, 9) << "the first attempt and eight retries";
    EXPECT_EQ(view->renderingOutcome(),
              RenderingOutcome::metalKept("GPU", QStringLiteral("o renderizador não conseguiu desenhar um quadro")));
}

TEST_F(ViewFixture, LeavingTheWindowCancelsARetryAndComingBackStartsOver)
{
    renderer.busyLeft = 100;
    view->applyRendering(TerminalRendering::cpu);
    QWidget window;
    view->setParent(&window);
    window.show();
    EXPECT_EQ(renderer.calls, 1);
    // Removing the view from its window cancels the pending busy retry, so no call is made in the
    // next five seconds.
    view->setParent(nullptr);
    EXPECT_FALSE(view->hasWindow());
    clock.advance(5s);
    EXPECT_EQ(renderer.calls, 1);
    view->setParent(&window);
    // Joining a window again restarts the attempts instead of resuming the cancelled count.
    view->show();
    EXPECT_EQ(renderer.calls, 2) << "attempt 0 again";
    view->setParent(nullptr); // the fixture owns the view
}

// A tab put behind another, or a window hidden and shown again, keeps the
// view in its window; only another top-level window is a new mounting.
TEST_F(ViewFixture, JoiningAndLeavingFollowTheTopLevelWindowNotVisibility)
{
    std::vector<std::string> events;
    // Each window change is recorded as join or leave, along with each mounting; a mounting is
    // where the renderer gets applied.
    view->onWindowChanged = [&] { events.push_back(view->hasWindow() ? "join" : "leave"); };
    view->onMounted = [&] { events.push_back("mounted"); };

    QWidget first;
    auto *tabs = new QStackedWidget(&first);
    auto *page = new QWidget;
    view->setParent(page);
    tabs->addWidget(page);
    tabs->addWidget(new QWidget);
    first.show();
    EXPECT_EQ(events, (std::vector<std::string>{"join", "mounted"}));
    EXPECT_EQ(renderer.calls, 1);

    events.clear();
    // Hiding the view's tab page, or hiding the whole window, changes visibility only: no event
    // fires and the renderer is not called again.
    tabs->setCurrentIndex(1);
    EXPECT_FALSE(view->isVisible());
    tabs->setCurrentIndex(0);
    first.hide();
    first.show();
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(renderer.calls, 1) << "the renderer is not applied again";

    // The tab's page moves to another window: one leave, one join.
    QWidget second;
    second.show();
    // Moving the page to the second window makes the view leave the first and join the second, and
    // the renderer is applied once more.
    page->setParent(&second);
    page->show();
    EXPECT_EQ(events, (std::vector<std::string>{"leave", "join", "mounted"}));
    EXPECT_EQ(renderer.calls, 2);

    // The view itself moves back into the first window.
    events.clear();
    // A reparented widget stays hidden until shown, so leave fires at setParent while join and
    // mounted wait for show().
    view->setParent(&first);
    EXPECT_EQ(events, (std::vector<std::string>{"leave"}));
    view->show();
    EXPECT_EQ(events, (std::vector<std::string>{"leave", "join", "mounted"}));
    view->setParent(nullptr); // the fixture owns the view
}

// A GPU surface that fails after the switch succeeded puts the widget back on
// the CPU; the outcome, and so the status line, must say so.
TEST(OVIXTerminalView, GpuFailureAfterASuccessfulSwitchReachesTheStatus)
{
    struct Case {
        TerminalRendering choice;
        int busyLeft;
        RenderingOutcome before;
        RenderingOutcome after;
        QString summary;
    };
    const QString reason = QStringLiteral("este computador não tem uma GPU compatível");
    // First row: the automatic choice lands on the GPU, and a later NoGpuDevice failure gives a
    // CPU fallback whose summary names the reason.
    const Case cases[] = {
        {TerminalRendering::automatic, 0, RenderingOutcome::metal(QStringLiteral("GPU")),
         RenderingOutcome::cpuFallback(reason),
         QStringLiteral("CPU · GPU (OpenGL) indisponível (este computador não tem uma GPU compatível)")},
        // The CPU was asked for while the GPU could not be switched off: its
        // failure ends the retries on the CPU.
        {TerminalRendering::cpu, 100, RenderingOutcome::metalKept(QStringLiteral("GPU"), kBusy),
         RenderingOutcome::cpu(), QStringLiteral("CPU")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.choice).toStdString());
        // Each case builds its own clock, preferences file and view; the inner scope destroys the
        // view before the clock is uninstalled.
        ManualClock clock;
        Clock::install(&clock);
        {
            QTemporaryDir dir;
            UserDefaults defaults(dir.path() + "/preferences.json");
            RenderingPreferences store(defaults);
            store.setRendering(c.choice);
            OVIXTerminalView view(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            FakeRenderer renderer;
            renderer.gpu = true;
            renderer.busyLeft = c.busyLeft;
            renderer.install(view);
            // Registering the view lets RenderingPreferences follow its outcome, which is read
            // back through store.outcome().
            store.registerApplier(&view);
            view.show();
            ASSERT_EQ(store.outcome(), c.before);

            const int calls = renderer.calls;
            renderer.gpu = false;
            emit view.gpuRenderingFailed(RendererError{RendererFailureKind::NoGpuDevice, {}});
            EXPECT_EQ(view.renderingOutcome(), c.after);
            ASSERT_TRUE(store.outcome());
            EXPECT_EQ(store.outcome()->summary().toStdString(), c.summary.toStdString());
            clock.advance(5s);
            // The failure settles the outcome, so the busy retries of the second row stop as well.
            EXPECT_EQ(renderer.calls, calls) << "no retry after the failure";
        }
        Clock::install(nullptr);
    }
}

TEST_F(ViewFixture, GpuRequestedButNotDrawingFallsBackToCpu)
{
    // The GPU is asked for, but the fake turns on without drawing, so the view falls back to the
    // CPU with a not-started reason.
    renderer.gpu = false;
    renderer.startsButDoesNotDraw = true;
    view->applyRendering(TerminalRendering::metal);
    view->show();
    EXPECT_EQ(view->renderingOutcome(), RenderingOutcome::cpuFallback(QStringLiteral("o renderizador não iniciou")));
}

TEST(OVIXTerminalView, RealRendererFallsBackToCpuWithoutOpenGL)
{
    // No fake is installed here, so the view's own renderer hooks run.
    OVIXTerminalView view(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view.show();
    // The offscreen platform has no OpenGL: the automatic choice ends on the CPU.
    ASSERT_TRUE(view.renderingOutcome());
    EXPECT_EQ(view.renderingOutcome()->kind, RenderingOutcome::Kind::cpuFallback);
    EXPECT_FALSE(view.isGpuRendering());
}

TEST(OVIXTerminalView, ThemeColoursReachTheEngine)
{
    OVIXTerminalView view(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view.applyTheme(Theme::fallback(), ThemeTokens::fallback());
    const auto &colors = view.colors();
    const QRgba64 red = colors.indexed(1).rgba64();
    EXPECT_EQ(red.red(), 49858);
    EXPECT_EQ(red.green(), 13878);
    EXPECT_EQ(red.blue(), 8481);
    EXPECT_EQ(colors.foreground, QColor(220, 220, 220));
    EXPECT_EQ(colors.background, QColor(30, 30, 30));
    EXPECT_EQ(colors.caret, QColor(255, 159, 10));
    EXPECT_EQ(colors.selectionBackground, QColor(109, 75, 23));
}

TEST(OVIXTerminalView, SwitchingTheThemeRecoloursTheTerminalAtOnce)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.path() + "/preferences.json");
    const QList<Theme> &catalog = ThemeCatalog::builtIn();
    // ThemeStore gets the built-in catalogue, the stored preferences, a callback that answers
    // false, and one that ignores its argument.
    ThemeStore store({catalog.begin(), catalog.end()}, defaults, [] { return false; }, [](std::optional<bool>) {});
    OVIXTerminalView view(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view.resize(300, 200);
    store.registerApplier(&view);

    auto corner = [&] { return view.grab().toImage().pixelColor(2, 2); };
    // Each useFixed call must repaint at once: the grab right after it already shows the new
    // background, first dark, then light.
    store.useFixed(QStringLiteral("ovix-dark"));
    const QColor dark = corner();
    EXPECT_EQ(dark, view.colors().background);
    EXPECT_LT(dark.lightness(), 100);
    store.useFixed(QStringLiteral("ovix-light"));
    const QColor light = corner();
    EXPECT_GT(light.lightness(), 155);
    EXPECT_EQ(light, view.colors().background);
}

// Records what reaches the child through the delegate.
class SentBytes : public engine::TerminalDelegate
{
public:
    QByteArray sent;
    void send(const QByteArray &bytes) override { sent += bytes; }
};

TEST(OVIXTerminalView, PasteAndTypingFollowTheUserInputFlag)
{
    OVIXTerminalView view(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    SentBytes delegate;
    view.setDelegate(&delegate);
    int imagePastes = 0, userTexts = 0, hostPastes = 0;
    view.onImagePaste = [&] { ++imagePastes; };
    view.onUserText = [&] { ++userTexts; };
    // Only the fourth host handler, the paste one, is set; it counts pastes that reach the host.
    view.setHostInputHandlers({{}, {}, {}, [&](const QMimeData *) { ++hostPastes; }});

    auto *image = new QMimeData;
    image->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(image);
    // Ctrl+Shift+V is the paste key used for every paste in this test.
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(&view, &paste);
    EXPECT_EQ(imagePastes, 1);
    EXPECT_TRUE(delegate.sent.isEmpty()) << "an image-only paste types nothing";

    // A text paste is sent as it is and counts as user text, as does the typed key below.
    QGuiApplication::clipboard()->setText(QStringLiteral("ls"));
    QApplication::sendEvent(&view, &paste);
    EXPECT_EQ(userTexts, 1);
    EXPECT_EQ(delegate.sent, "ls");

    QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&view, &typed);
    EXPECT_EQ(userTexts, 2);

    // Input goes to the input bar: the same paste reaches the host, typing is not the user's text.
    view.setUserInputEnabled(false);
    // The clipboard is emptied first, so the host count shows the paste went to the host, and the
    // unchanged counters show that neither an image nor typed text reached the view.
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
    QApplication::sendEvent(&view, &paste);
    QApplication::sendEvent(&view, &typed);
    EXPECT_EQ(hostPastes, 1);
    EXPECT_EQ(imagePastes, 1);
    EXPECT_EQ(userTexts, 2);
}

class ControlBytesProbe : public OVIXTerminalView
{
public:
    using OVIXTerminalView::OVIXTerminalView;
    QByteArray controlBytes() const { return controlBytesForPaste(); }
};

TEST(OVIXTerminalView, PasteControlBytesComeFromTheChildOrTheApproximateSet)
{
    ControlBytesProbe view(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // With no paste provider, or one returning none, the view uses LocalProcess's approximate set;
    // a provider's bytes replace that set.
    EXPECT_EQ(view.controlBytes(), engine::LocalProcess::approximateControlBytes());
    view.setPasteProvider([] { return std::optional<QByteArray>(); });
    EXPECT_EQ(view.controlBytes(), engine::LocalProcess::approximateControlBytes()) << "no child: the approximate set";
    view.setPasteProvider([] { return std::optional<QByteArray>("\x03"); });
    EXPECT_EQ(view.controlBytes(), QByteArray("\x03"));
}

TEST(OVIXTerminalView, EngineNotificationsArriveOnTheMainThread)
{
    OVIXTerminalView view(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    std::vector<bool> switches;
    std::vector<engine::SemanticPromptEvent> marks;
    view.onAlternateScreenChanged = [&](bool alternate) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        switches.push_back(alternate);
    };
    view.onSemanticPrompt = [&](const engine::SemanticPromptEvent &event) { marks.push_back(event); };
    // The bytes are fed from a separate thread. The callbacks must still run on the application
    // thread, which is checked inside the callback and by waiting on the main loop.
    std::thread reader([&] { view.feed(QByteArray("\x1b]133;A\x07$ \x1b[?1049hx\x1b[?1049l")); });
    reader.join();
    EXPECT_TRUE(test::waitUntil([&] { return switches.size() == 2 && marks.size() == 1; }));
    // The alternate screen is entered and then left, and the single prompt mark opens a group.
    EXPECT_EQ(switches, (std::vector<bool>{true, false}));
    EXPECT_EQ(marks.front().kind, engine::SemanticPromptEvent::Kind::GroupOpened);
}

} // namespace
