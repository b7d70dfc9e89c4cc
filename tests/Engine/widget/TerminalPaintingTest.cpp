#include "WidgetTestSupport.h"

#include "Engine/Widget/RenderSurface.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace ovix::engine::test {
namespace {

QColor pixelAt(TerminalWidget &widget, QPoint point)
{
    const QImage image = widget.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(QPoint(int(point.x() * ratio), int(point.y() * ratio)));
}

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
    t->setAnsiPalette(ansi);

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
    t->setHostCaretStyle(CaretStyle::SteadyBlock);
    t->feed("\x1b[41m  \x1b[0m");

    EXPECT_EQ(pixelAt(*t, t.cellCenter(5, 10)).rgb(), background.rgb());
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 0)).rgb(), t->colors().indexed(1).rgb());
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 2)).rgb(), caret.rgb()) << "caret after the two cells";

    t->setCaretHidden(true);
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 2)).rgb(), background.rgb());
    t->setCaretHidden(false);
    t->feed("\x1b[?25l");
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 2)).rgb(), background.rgb()) << "the program hid it";
    t->feed("\x1b[?25h");

    // Without focus the caret becomes a hollow block: its centre shows the
    // cell, its edge the caret colour.
    t->setCaretFollowsFocus(true);
    ASSERT_FALSE(t->hasFocus());
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 2)).rgb(), background.rgb());
    const QSize cell = t->cellSize();
    EXPECT_EQ(pixelAt(*t, QPoint(2 * cell.width(), cell.height() / 2)).rgb(), caret.rgb());
}

TEST(TerminalPainting, ScrolledBackViewShowsHistoryWithoutCaret)
{
    Terminal t(40, 5);
    const QColor caret(0x00, 0xee, 0x00);
    t->setCaretColor(caret);
    t->setCaretFollowsFocus(false);
    t->setHostCaretStyle(CaretStyle::SteadyBlock);
    t->feed("\x1b[42m  \x1b[0m\r\n");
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
    t->feed("\x1b[41m  \x1b[0mout\r\n\x1b]133;A\x1b\\\x1b[42m  \x1b[0m$ ");
    const QColor red = t->colors().indexed(1);
    const QColor green = t->colors().indexed(2);
    EXPECT_EQ(pixelAt(*t, t.cellCenter(1, 0)).rgb(), green.rgb());

    t->setInputBarActive(true);
    EXPECT_EQ(pixelAt(*t, t.cellCenter(1, 0)).rgb(), t->colors().background.rgb());
    EXPECT_EQ(pixelAt(*t, t.cellCenter(0, 0)).rgb(), red.rgb()) << "output above the prompt stays";

    // Once the command's output starts, the line is shown again.
    t->feed("\x1b]133;C\x1b\\");
    EXPECT_EQ(pixelAt(*t, t.cellCenter(1, 0)).rgb(), green.rgb());
}

TEST(TerminalPainting, RendererSwitchFallsBackWithoutOpenGL)
{
    Terminal t;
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

// With an X display around, the offscreen platform makes OpenGL contexts
// through GLX, yet a window holding a QOpenGLWidget crashes there: the switch
// must refuse before any surface exists.
TEST(TerminalPainting, OffscreenPlatformRefusesTheGpuEvenWithADisplay)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    const QString display = QStringLiteral(":%1").arg(200 + QCoreApplication::applicationPid() % 600);
    QProcess server;
    server.start(xvfb, {display, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted());
    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + display.mid(1);
    ASSERT_TRUE(ovix::test::waitUntil([&] { return QFileInfo::exists(socket); })) << "Xvfb did not start";
    const std::optional<QByteArray> savedDisplay =
        qEnvironmentVariableIsSet("DISPLAY") ? std::optional(qgetenv("DISPLAY")) : std::nullopt;
    qputenv("DISPLAY", display.toLatin1());

    Terminal t;
    t->show();
    const std::optional<RendererError> error = t->setGpuRendering(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(error, (RendererError{RendererFailureKind::GpuFrameworkUnavailable, {}}));
    EXPECT_FALSE(t->isGpuRendering());

    if (savedDisplay)
        qputenv("DISPLAY", *savedDisplay);
    else
        qunsetenv("DISPLAY");
    server.terminate();
    server.waitForFinished();
}

} // namespace
} // namespace ovix::engine::test
