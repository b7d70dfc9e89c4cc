#pragma once

#include "Engine/Widget/RendererError.h"

#include <QOpenGLWidget>
#include <QWidget>

#include <functional>
#include <optional>

namespace ovix::engine {

// Paints the terminal into whatever surface shows it.
using SurfacePaintFunction = std::function<void(QPainter &, const QRect &)>;

// The CPU renderer: a raster child widget.
class RasterSurface final : public QWidget
{
public:
    RasterSurface(SurfacePaintFunction paint, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SurfacePaintFunction m_paint;
};

// The GPU renderer: the same painting on an OpenGL surface.
class GlSurface final : public QOpenGLWidget
{
public:
    // `ready` gets the GL_RENDERER string once the context exists;
    // `failed` is told, once, when the surface cannot draw.
    GlSurface(SurfacePaintFunction paint, std::function<void(const QString &)> ready,
              std::function<void(QWidget *surface, const RendererError &)> failed, QWidget *parent);

protected:
    bool event(QEvent *event) override;
    void initializeGL() override;
    void paintGL() override;

private:
    void fail(const RendererError &error);

    SurfacePaintFunction m_paint;
    std::function<void(const QString &)> m_ready;
    std::function<void(QWidget *, const RendererError &)> m_failed;
    bool m_failureReported = false;
};

struct GpuProbe {
    std::optional<RendererError> error;
    QString deviceName; // GL_RENDERER when a context could be made current
};

// Whether a GL_RENDERER string names a software rasterizer (Mesa's llvmpipe,
// softpipe or swrast). Drawing through one costs far more processor time than
// the raster path, so it counts as no GPU at all.
bool isSoftwareRenderer(const QString &renderer);

// Whether the device folder (/dev) holds a node that hardware OpenGL goes
// through: a DRM card or render node, or NVIDIA's own driver's node. Without
// one every OpenGL context is a software rasterizer's.
bool hasGpuDeviceNode(const QString &deviceFolder);

// Tries to create and use an OpenGL context off screen, before any surface
// depends on one; refuses a platform that cannot host an OpenGL surface, a
// machine with no GPU device node, and a context that only a software
// rasterizer draws. Probes once per process: the answer cannot change while
// it runs, and loading the GL driver is the dearest part of a start.
GpuProbe probeGpu();

} // namespace ovix::engine
