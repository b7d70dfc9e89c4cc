#include "Engine/Widget/RenderSurface.h"

#include <QDir>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <iterator>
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
    const QString name = rendererName(current);
    // The probe may have met a hardware context where this one falls back.
    if (isSoftwareRenderer(name)) {
        fail(RendererError{RendererFailureKind::NoGpuDevice, {}});
        return;
    }
    m_ready(name);
}

void GlSurface::paintGL()
{
    if (!context() || !context()->isValid())
        return;
    QPainter painter(this);
    m_paint(painter, rect());
}

bool isSoftwareRenderer(const QString &renderer)
{
    static const QLatin1String kSoftware[] = {QLatin1String("llvmpipe"), QLatin1String("softpipe"),
                                              QLatin1String("swrast"), QLatin1String("software rasterizer")};
    return std::any_of(std::begin(kSoftware), std::end(kSoftware),
                       [&](QLatin1String name) { return renderer.contains(name, Qt::CaseInsensitive); });
}

bool hasGpuDeviceNode(const QString &deviceFolder)
{
    const QDir devices(deviceFolder);
    if (!devices.entryList({QStringLiteral("nvidia[0-9]*")}, QDir::System | QDir::Files).isEmpty())
        return true;
    const QDir dri(devices.filePath(QStringLiteral("dri")));
    return !dri.entryList({QStringLiteral("card[0-9]*"), QStringLiteral("renderD[0-9]*")}, QDir::System | QDir::Files)
                .isEmpty();
}

namespace {

GpuProbe probeContext()
{
    GpuProbe probe;
    // The offscreen platform makes contexts through GLX whenever a display is
    // reachable, yet it cannot host a QOpenGLWidget: Qt crashes flushing the
    // window that holds one.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        probe.error = RendererError{RendererFailureKind::GpuFrameworkUnavailable, {}};
        return probe;
    }
    // No device to draw with: the context would be a software rasterizer's,
    // and only loading its driver would tell.
    if (!hasGpuDeviceNode(QStringLiteral("/dev"))) {
        probe.error = RendererError{RendererFailureKind::NoGpuDevice, {}};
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
    const QString name = rendererName(&context);
    context.doneCurrent();
    if (isSoftwareRenderer(name)) {
        probe.error = RendererError{RendererFailureKind::NoGpuDevice, {}};
        return probe;
    }
    probe.deviceName = name;
    return probe;
}

} // namespace

GpuProbe probeGpu()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return GpuProbe{RendererError{RendererFailureKind::GpuFrameworkUnavailable, {}}, {}};
    // One platform per process: its answer holds for the whole run.
    static const GpuProbe probe = probeContext();
    return probe;
}

} // namespace ovix::engine
