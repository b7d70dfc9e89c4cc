// On an X server whose OpenGL only Mesa's software rasterizer draws (Xvfb),
// the terminal counts the GPU as absent and paints on the CPU.
#include "Engine/Widget/RenderSurface.h"
#include "Terminal/OVIXTerminalView.h"
#include "Terminal/RenderingPreferences.h"
#include "support/EventLoop.h"

#include <QFontDatabase>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <gtest/gtest.h>

namespace {

using namespace ovix;

// What draws OpenGL here, asked of a context of our own.
QString glRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface))
        return {};
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const QString renderer = name ? QString::fromUtf8(name) : QString();
    context.doneCurrent();
    return renderer;
}

TEST(SoftwareOpenGL, CountsAsNoGpuAndTheCpuDraws)
{
    const QString renderer = glRenderer();
    if (!engine::isSoftwareRenderer(renderer))
        GTEST_SKIP() << "OpenGL here is not a software rasterizer: " << renderer.toStdString();

    EXPECT_EQ(engine::probeGpu().error, (engine::RendererError{engine::RendererFailureKind::NoGpuDevice, {}}));
    EXPECT_EQ(RenderingPreferences::metalDeviceName(), std::nullopt) << "no GPU to name";

    OVIXTerminalView view(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ASSERT_EQ(view.chosenRendering(), TerminalRendering::automatic);
    view.resize(640, 400);
    view.show();
    ASSERT_TRUE(ovix::test::waitUntil([&] { return view.renderingOutcome().has_value(); }));
    EXPECT_EQ(view.renderingOutcome(),
              RenderingOutcome::cpuFallback(QStringLiteral("este computador não tem uma GPU compatível")));
    EXPECT_FALSE(view.isGpuRendering());

    // Asked for the GPU outright, the answer is the same.
    view.applyRendering(TerminalRendering::metal);
    EXPECT_FALSE(view.isGpuRendering());
    EXPECT_EQ(view.renderingOutcome(),
              RenderingOutcome::cpuFallback(QStringLiteral("este computador não tem uma GPU compatível")));
}

} // namespace
