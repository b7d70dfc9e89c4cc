#include "app/screens/XServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace ovix::test::xserver {

namespace {

// The output of an x11-utils tool; empty when it failed.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

int field(const QString &text, const QString &name)
{
    const QRegularExpression pattern(QStringLiteral("^\\s*%1:\\s*(-?\\d+)").arg(QRegularExpression::escape(name)),
                                     QRegularExpression::MultilineOption);
    return pattern.match(text).captured(1).toInt();
}

} // namespace

std::optional<Window> window(quint32 id)
{
    const QString text = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
    if (text.isEmpty())
        return std::nullopt;
    Window found;
    found.id = id;
    found.geometry = QRect(field(text, QStringLiteral("Absolute upper-left X")),
                           field(text, QStringLiteral("Absolute upper-left Y")), field(text, QStringLiteral("Width")),
                           field(text, QStringLiteral("Height")));
    found.viewable = text.contains(QStringLiteral("Map State: IsViewable"));
    return found;
}

QList<Window> windowsOf(qint64 pid)
{
    QList<Window> found;
    const QString tree = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    static const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-f]+) "), QRegularExpression::MultilineOption);
    for (auto it = child.globalMatch(tree); it.hasNext();) {
        bool ok = false;
        const quint32 id = it.next().captured(1).toUInt(&ok, 16);
        if (!ok)
            continue;
        const QString property =
            runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QStringLiteral("_NET_WM_PID")});
        if (!property.trimmed().endsWith(QStringLiteral("= ") + QString::number(pid)))
            continue;
        std::optional<Window> info = window(id);
        if (!info || !info->viewable)
            continue;
        const QString owner =
            runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QStringLiteral("WM_TRANSIENT_FOR")});
        static const QRegularExpression ownerId(QStringLiteral("window id # (0x[0-9a-f]+)"));
        if (const QRegularExpressionMatch match = ownerId.match(owner); match.hasMatch())
            info->transientFor = match.captured(1).toUInt(nullptr, 16);
        found.append(*info);
    }
    return found;
}

QImage shoot(QWidget &widget, const QString &name)
{
    QWidget &top = *widget.window();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&top)) << name.toStdString();
    QCoreApplication::sendPostedEvents();
    // Painted and handed to the server now; the picture is asked for on the
    // same connection, so the server has drawn it by then.
    top.repaint();
    const QRect frame = top.frameGeometry();
    const QImage image = top.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    const QString folder = QStringLiteral(OVIX_SCREENS_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    return image;
}

bool near(const QColor &actual, const QColor &expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

int countNear(const QImage &image, const QRect &area, const QColor &colour, int tolerance)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (near(image.pixelColor(x, y), colour, tolerance))
                ++count;
        }
    }
    return count;
}

} // namespace ovix::test::xserver
