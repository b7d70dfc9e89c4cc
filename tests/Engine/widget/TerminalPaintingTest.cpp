/*
 * Checks what the terminal paints by reading pixels back at cell centres: ANSI, 256-colour and
 * direct colours, theme and caret colours, colours a program sets, scrolled-back history, the
 * prompt line behind an input bar, and the switch between CPU and GPU rendering. cellCenter takes
 * a row and a column, and pixelAt samples the widget there, so each check compares rgb() values
 * only. The GPU tests also call the probes isSoftwareRenderer and hasGpuDeviceNode directly, on
 * renderer strings and on device folders built in a temporary directory, and one starts an X
 * server to show the offscreen platform refusing the GPU.
 */
#include "WidgetTestSupport.h"

#include "Engine/Widget/RenderSurface.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ovix::engine::test {
namespace {

// sequence sets the background, or reverse video; expected is the colour the two cells written
// after it must show.
struct BackgroundCase {
    const char *name;
    QByteArray sequence;
    QColor expected;
};

TEST(TerminalPainting, CellBackgroundsFollowTheProgramsColours)
{
    Terminal t;
    const TerminalPalette &palette = t->colors();
    std::array<QColor, 16> ansi;
    for (int i = 0; i < 16; ++i)
        ansi[std::size_t(i)] = palette.indexed(std::uint8_t(i));
    // A theme colour given with 16-bit channels.
    ansi[4] = QColor::fromRgba64(0x1234, 0x5678, 0x9abc);
    // The theme's 16 colours are copied and entry 4 replaced by one with 16-bit channels, so the
    // SGR 44 case checks such a colour survives being set.
    t->setAnsiPalette(ansi);

    // Cube 196 is 16 + 36·5, the pure-red corner of the 6×6×6 cube; grey 244 is step 12 of the
    // ramp that starts at 8 and rises by 10, giving 128. Reverse video with default colours paints
    // the foreground as background.
    const BackgroundCase cases[] = {
        {"indexed 1", "\x1b[41m", palette.indexed(1)},
        {"bright 9", "\x1b[101m", palette.indexed(9)},
        {"themed 4", "\x1b[44m", QColor::fromRgba64(0x1234, 0x5678, 0x9abc)},
        {"cube 196", "\x1b[48;5;196m", QColor(255, 0, 0)},
        {"grey 244", "\x1b[48;5;244m", QColor(128, 128, 128)},
        {"rgb", "\x1b[48;2;10;200;30m", QColor(10, 200, 30)},
        {"reverse", "\x1b[7m", palette.foreground},
    };
    for (const BackgroundCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case clears the screen, homes the cursor, writes two spaces in the colour and
        // resets with SGR 0, so nothing carries over; the cell at row 3 must keep the default
        // background.
        t->feed("\x1b[2J\x1b[H" + c.sequence + "  \x1b[0m");
        EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 0)).rgb(), c.expected.rgb());
        EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 1)).rgb(), c.expected.rgb());
        EXPECT_EQ(pixelAt(*t, t.cellCenter(3, 5)).rgb(), palette.background.rgb()) << "an empty cell";
    }
}

TEST(TerminalPainting, ThemeColoursAndCaret)
{
    Terminal t;
    const QColor background(0x10, 0x20, 0x30);
    const QColor caret(0x00, 0xee, 0x00);
    t->setBackgroundColor(background);
    t->setCaretColor(caret);
    t->setCaretFollowsFocus(false);
    // A steady block with focus-following off paints a solid caret even though the widget has no
    // focus.
    t->setHostCaretStyle(CaretStyle::SteadyBlock);
    t->feed("\x1b[41m  \x1b[0m");

    EXPECT_EQ(pixelAt(*t, t.cellCenter(5, 10)).rgb(), background.rgb());
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 0)).rgb(), t->colors().indexed(1).rgb());
    // The two written cells move the cursor to column 2, where the caret is drawn.
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 2)).rgb(), caret.rgb()) << "caret after the two cells";

    // The host's setCaretHidden and the program's ESC[?25l hide the caret each on their own; the
    // first is undone before the second is tried.
    t->setCaretHidden(true);
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 2)).rgb(), background.rgb());
    t->setCaretHidden(false);
    t->feed("\x1b[?25l");
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 2)).rgb(), background.rgb()) << "the program hid it";
    t->feed("\x1b[?25h");

    // Without focus the caret becomes a hollow block: its centre shows the
    // cell, its edge the caret colour.
    t->setCaretFollowsFocus(true);
    // The hollow-caret check depends on the widget lacking focus here.
    ASSERT_FALSE(t->hasFocus());
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 2)).rgb(), background.rgb());
    const QSize cell = t->cellSize();
    // x = 2 · cell width is the left edge of column 2, at mid-height, where the hollow block's
    // outline lies.
    EXPECT_EQ(pixelAt(*t, QPoint(2 * cell.width(), cell.height() / 2)).rgb(), caret.rgb());
}

// What a program sets with OSC 4, 10, 11 and 12 is painted over the theme
// until it resets it, and a new theme drops it.
TEST(TerminalPainting, ProgramsColoursPaintOverTheTheme)
{
    Terminal t;
    t->setCaretFollowsFocus(false);
    t->setHostCaretStyle(CaretStyle::SteadyBlock);
    const TerminalPalette theme = t->colors();
    // OSC 4 sets palette entry 1, OSC 11 the background (ended with ST, not BEL) and OSC 12 the
    // caret; the red SGR cells then use the program's entry 1.
    t->feed("\x1b]4;1;rgb:12/34/56\x07\x1b]11;#203040\x1b\\\x1b]12;#00ff00\x07\x1b[41m  \x1b[0m");
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 0)).rgb(), QColor(0x12, 0x34, 0x56).rgb());
    EXPECT_EQ(pixelAt(*t, t.cellCenter(4, 9)).rgb(), QColor(0x20, 0x30, 0x40).rgb());
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 2)).rgb(), QColor(0x00, 0xff, 0x00).rgb()) << "the caret";
    // The theme itself is left as it was.
    EXPECT_EQ(t->colors().background.rgb(), theme.background.rgb());

    // OSC 104;1 and OSC 111 reset entry 1 and the background; the caret set by OSC 12 is not reset
    // here.
    t->feed("\x1b]104;1\x07\x1b]111\x07");
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 0)).rgb(), theme.indexed(1).rgb());
    EXPECT_EQ(pixelAt(*t, t.cellCenter(4, 9)).rgb(), theme.background.rgb());
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 2)).rgb(), QColor(0x00, 0xff, 0x00).rgb()) << "still the program's";

    // The program sets colours again, then the theme's background changes; the expectations show
    // every program override, the caret's too, is dropped.
    t->feed("\x1b]4;1;#fff\x07\x1b]11;#fff\x07");
    const QColor newBackground(0x05, 0x06, 0x07);
    t->setBackgroundColor(newBackground);
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 0)).rgb(), theme.indexed(1).rgb());
    EXPECT_EQ(pixelAt(*t, t.cellCenter(4, 9)).rgb(), newBackground.rgb());
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 2)).rgb(), theme.caret.rgb());
}

TEST(TerminalPainting, ScrolledBackViewShowsHistoryWithoutCaret)
{
    // Forty columns by five rows.
    Terminal t(40, 5);
    const QColor caret(0x00, 0xee, 0x00);
    t->setCaretColor(caret);
    t->setCaretFollowsFocus(false);
    t->setHostCaretStyle(CaretStyle::SteadyBlock);
    t->feed("\x1b[42m  \x1b[0m\r\n");
    // Ten more line feeds on a five-row screen push the green line into history, leaving the caret
    // on row 4.
    for (int i = 0; i < 10; ++i)
        t->feed("\r\n");
    const QColor green = t->colors().indexed(2);
    EXPECT_NE(pixelAt(*t, t.cellCenter(0, 0)).rgb(), green.rgb());
    EXPECT_EQ(pixelAt(*t, t.cellCenter(4, 0)).rgb(), caret.rgb());

    t->scrollToLine(0);
    EXPECT_EQ(t.viewportTop(), 0u);
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 0)).rgb(), green.rgb());
    EXPECT_EQ(pixelAt(*t, t.cellCenter(4, 0)).rgb(), t->colors().background.rgb()) << "no caret while scrolled back";

    // Typing brings the view back to the output.
    t->sendText(QStringLiteral("a"));
    EXPECT_EQ(t.viewportTop(), t.screenTop());
}

TEST(TerminalPainting, InputBarLeavesOutThePromptLine)
{
    Terminal t;
    t->setCaretHidden(true);
    // OSC 133;A marks the prompt's start on row 1; the green cells and the prompt text follow it.
    t->feed("\x1b[41m  \x1b[0mout\r\n\x1b]133;A\x1b\\\x1b[42m  \x1b[0m$ ");
    const QColor red = t->colors().indexed(1);
    const QColor green = t->colors().indexed(2);
    EXPECT_EQ(pixelAt(*t, t.cellCenter(1, 0)).rgb(), green.rgb());

    // An active input bar blanks the prompt row, and rows above the mark stay.
    t->setInputBarActive(true);
    EXPECT_EQ(pixelAt(*t, t.cellCenter(1, 0)).rgb(), t->colors().background.rgb());
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 0)).rgb(), red.rgb()) << "output above the prompt stays";

    // Once the command's output starts, the line is shown again.
    t->feed("\x1b]133;C\x1b\\");
    // OSC 133;C marks the command's output start.
    EXPECT_EQ(pixelAt(*t, t.cellCenter(1, 0)).rgb(), green.rgb());
}

TEST(TerminalPainting, RendererSwitchFallsBackWithoutOpenGL)
{
    Terminal t;
    // The test platform is expected to offer no GPU: enabling it must fail with one of the two
    // no-GPU kinds and leave the CPU path on, and turning it off is not an error.
    const std::optional<RendererError> error = t->setGpuRendering(true);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->kind == RendererFailureKind::NoGpuDevice
                || error->kind == RendererFailureKind::GpuFrameworkUnavailable);
    EXPECT_FALSE(error->description().isEmpty());
    EXPECT_FALSE(t->isGpuRendering());
    EXPECT_EQ(t->setGpuRendering(false), std::nullopt);

    // Still painting on the CPU path.
    t->feed("\x1b[41m  ");
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 0)).rgb(), t->colors().indexed(1).rgb());
}

// Mesa's software rasterizers draw OpenGL on the processor, at a far higher
// cost than the raster path: they count as no GPU.
TEST(TerminalPainting, SoftwareRasterizersAreNoGpu)
{
    // Matching ignores case and finds a rasterizer name anywhere, even nested inside another
    // driver's name; an empty string is not software.
    const struct {
        const char *renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"Gallium 0.4 on llvmpipe (LLVM 3.4, 128 bits)", true},
        {"softpipe", true},
        {"Gallium 0.4 on softpipe", true},
        {"Mesa DRI swrast", true},
        {"Software Rasterizer", true},
        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
        {"LLVMPIPE", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
        {"virgl", false},
        {"SVGA3D; build: RELEASE;  LLVM;", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isSoftwareRenderer(QString::fromLatin1(c.renderer)), c.software) << c.renderer;
}

// Hardware OpenGL needs a DRM card or render node, or NVIDIA's own node;
// anything else in the device folder leaves only a software rasterizer, and
// the probe answers without loading one.
TEST(TerminalPainting, GpuDeviceNodesAreDrmCardsRenderNodesOrNvidias)
{
    // Each case creates empty files in a temporary folder standing in for the device directory:
    // numbered card or render nodes must sit under dri/, an unnumbered card or a by-path link does
    // not count, and vendor control nodes need a numbered node beside them.
    const struct {
        QStringList nodes;
        bool gpu;
    } cases[] = {
        {{}, false},
        {{QStringLiteral("dri/card0")}, true},
        {{QStringLiteral("dri/renderD128")}, true},
        {{QStringLiteral("nvidia0"), QStringLiteral("nvidiactl")}, true},
        {{QStringLiteral("nvidiactl"), QStringLiteral("nvidia-modeset")}, false},
        {{QStringLiteral("dri/by-path/pci-0000:00:02.0-card")}, false},
        {{QStringLiteral("dri/card")}, false},
        {{QStringLiteral("card0"), QStringLiteral("renderD128"), QStringLiteral("fb0")}, false},
    };
    for (const auto &c : cases) {
        QTemporaryDir devices;
        ASSERT_TRUE(devices.isValid());
        for (const QString &node : c.nodes) {
            const QString path = devices.filePath(node);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            // Opening for writing creates the empty file; only its name matters to the probe.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(hasGpuDeviceNode(devices.path()), c.gpu) << c.nodes.join(u' ').toStdString();
    }
}

// With an X display around, the offscreen platform makes OpenGL contexts
// through GLX, yet a window holding a QOpenGLWidget crashes there: the switch
// must refuse before any surface exists.
TEST(TerminalPainting, OffscreenPlatformRefusesTheGpuEvenWithADisplay)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    // A display number from 200 to 799 derived from the process id, so parallel test runs rarely
    // collide.
    const QString display = QStringLiteral(":%1").arg(200 + QCoreApplication::applicationPid() % 600);
    QProcess server;
    server.start(xvfb, {display, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted());
    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + display.mid(1);
    // The server is ready once its socket file exists, so the test waits on that file.
    ASSERT_TRUE(ovix::test::waitUntil([&] { return QFileInfo::exists(socket); })) << "Xvfb did not start";
    const std::optional<QByteArray> savedDisplay =
        qEnvironmentVariableIsSet("DISPLAY") ? std::optional(qgetenv("DISPLAY")) : std::nullopt;
    qputenv("DISPLAY", display.toLatin1());

    Terminal t;
    // A window exists before the switch, yet the refusal must still come, as
    // GpuFrameworkUnavailable with an empty second field.
    t->show();
    const std::optional<RendererError> error = t->setGpuRendering(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(error, (RendererError{RendererFailureKind::GpuFrameworkUnavailable, {}}));
    EXPECT_FALSE(t->isGpuRendering());

    if (savedDisplay)
        qputenv("DISPLAY", *savedDisplay);
    else
        qunsetenv("DISPLAY");
    // Stops the server after DISPLAY is restored.
    server.terminate();
    server.waitForFinished();
}

} // namespace
} // namespace ovix::engine::test
