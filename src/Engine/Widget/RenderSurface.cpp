#include "Engine/Widget/RenderSurface.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPaintEvent>
#include <QPainter>

#include <utility>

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
                     std::function<void(QWidget *, const RendererError &)> failed, QWidget *parent)
    : QOpenGLWidget(parent), m_paint(std::move(paint)), m_ready(std::move(ready)), m_failed(std::move(failed))
{
    configureSurface(this);
}

bool GlSurface::event(QEvent *event)
{
    const bool handled = QOpenGLWidget::event(event);
    // Qt sets the context up while handling these two; when it cannot create
    // one it only logs, never calls initializeGL, and the surface stays blank.
    const bool setsUp = event->type() == QEvent::Show || event->type() == QEvent::Resize;
    if (setsUp && isVisible() && !size().isEmpty() && window()->windowHandle()
        && (!context() || !context()->isValid()))
        fail(RendererError{RendererFailureKind::NoGpuDevice, {}});
    return handled;
}

void GlSurface::fail(const RendererError &error)
{
    if (std::exchange(m_failureReported, true))
        return;
    m_failed(this, error);
}

void GlSurface::initializeGL()
{
    QOpenGLContext *current = context();
    if (!current || !current->isValid()) {
        fail(RendererError{RendererFailureKind::NoGpuDevice, {}});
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
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        probe.error = RendererError{RendererFailureKind::GpuFrameworkUnavailable, {}};
        return probe;
    }
    // The offscreen platform makes contexts through GLX whenever a display is
    // reachable, yet it cannot host a QOpenGLWidget: Qt crashes flushing the
    // window that holds one.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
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
