#include "Engine/Widget/RenderSurface.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPaintEvent>
#include <QPainter>

namespace ovix::engine {

namespace {

// Events go to the terminal widget underneath; the surface only shows.
void configureSurface(QWidget *surface)
{
    surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    surface->setFocusPolicy(Qt::NoFocus);
}

QString rendererName(QOpenGLContext *context)
{
    const auto *name = reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER));
    return name ? QString::fromUtf8(name) : QString();
}

} // namespace

RasterSurface::RasterSurface(SurfacePaintFunction paint, QWidget *parent)
    : QWidget(parent), m_paint(std::move(paint))
{
    configureSurface(this);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RasterSurface::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    m_paint(painter, event->rect());
}

GlSurface::GlSurface(SurfacePaintFunction paint, std::function<void(const QString &)> ready,
                     std::function<void(const RendererError &)> failed, QWidget *parent)
    : QOpenGLWidget(parent), m_paint(std::move(paint)), m_ready(std::move(ready)), m_failed(std::move(failed))
{
    configureSurface(this);
}

void GlSurface::initializeGL()
{
    QOpenGLContext *current = context();
    if (!current || !current->isValid()) {
        m_failed(RendererError{RendererFailureKind::NoGpuDevice, {}});
        return;
    }
    m_ready(rendererName(current));
}

void GlSurface::paintGL()
{
    if (!context() || !context()->isValid())
        return;
    QPainter painter(this);
    m_paint(painter, rect());
}

GpuProbe probeGpu()
{
    GpuProbe probe;
    if (!QGuiApplication::instance()) {
        probe.error = RendererError{RendererFailureKind::GpuFrameworkUnavailable, {}};
        return probe;
    }
    QOpenGLContext context;
    if (!context.create()) {
        probe.error = RendererError{RendererFailureKind::NoGpuDevice, {}};
        return probe;
    }
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid()) {
        probe.error = RendererError{RendererFailureKind::GpuFrameworkUnavailable, {}};
        return probe;
    }
    if (!context.makeCurrent(&surface)) {
        probe.error = RendererError{RendererFailureKind::NoGpuDevice, {}};
        return probe;
    }
    probe.deviceName = rendererName(&context);
    context.doneCurrent();
    return probe;
}

} // namespace ovix::engine
