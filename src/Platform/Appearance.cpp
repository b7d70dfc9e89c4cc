/*
 * Decides light or dark from the portal or the desktop palette, forces a built-in palette on
 * request, and reports appearance changes. The desktop palette is saved before the first override,
 * so both the decision and the restore see the desktop's own colours. Monitor forwards the
 * portal's change signal and folds platform theme changes into one queued signal; systemIsDark and
 * reduceMotion create it on first use.
 */
#include "Platform/Appearance.h"

#include "Platform/PortalSettings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace ovix::Appearance {

namespace {

// The desktop's palette, kept from before the first override.
std::optional<QPalette> g_desktopPalette;

// Once an override is set, the live application palette is a forced one, so the saved palette
// stands in for the desktop.
QPalette desktopPalette()
{
    return g_desktopPalette ? *g_desktopPalette : QGuiApplication::palette();
}

struct PaletteColors {
    QColor window, base, text, disabled, highlight, brightText, link, light, midlight, mid, dark;
};

// Builds a whole palette from the eleven colours; the disabled text of all three text roles takes
// `disabled`, and highlighted text is always white.
QPalette makePalette(const PaletteColors &c)
{
    QPalette p;
    p.setColor(QPalette::Window, c.window);
    p.setColor(QPalette::WindowText, c.text);
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::AlternateBase, c.window);
    p.setColor(QPalette::ToolTipBase, c.base);
    p.setColor(QPalette::ToolTipText, c.text);
    p.setColor(QPalette::PlaceholderText, c.disabled);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::Button, c.window);
    p.setColor(QPalette::ButtonText, c.text);
    p.setColor(QPalette::BrightText, c.brightText);
    p.setColor(QPalette::Highlight, c.highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, c.link);
    p.setColor(QPalette::Light, c.light);
    p.setColor(QPalette::Midlight, c.midlight);
    p.setColor(QPalette::Mid, c.mid);
    p.setColor(QPalette::Dark, c.dark);
    p.setColor(QPalette::Shadow, Qt::black);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.disabled);
    return p;
}

QPalette darkPalette()
{
    const QColor window(0x2b, 0x2d, 0x31), highlight(0x3d, 0x7a, 0xd6);
    return makePalette({window, QColor(0x1f, 0x21, 0x25), QColor(0xe6, 0xe6, 0xe6), QColor(0x80, 0x80, 0x80),
                        highlight, Qt::white, highlight.lighter(130), window.lighter(150), window.lighter(125),
                        window.darker(120), window.darker(150)});
}

QPalette lightPalette()
{
    const QColor window(0xef, 0xef, 0xf1), highlight(0x2a, 0x6f, 0xd6);
    return makePalette({window, Qt::white, QColor(0x1d, 0x1d, 0x1f), QColor(0x9a, 0x9a, 0x9a), highlight, Qt::red,
                        highlight, Qt::white, window.lighter(105), window.darker(130), window.darker(160)});
}

} // namespace

bool systemIsDark()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    // The monitor follows the portal's changes from now on.
    Monitor::shared();
    return systemIsDark(PortalSettings::shared());
}

bool systemIsDark(PortalSettings &portal)
{
    // A scheme of 0, or none at all, leaves the choice to the palette; any other value is dark
    // only when it is 1.
    if (const auto scheme = portal.colorScheme(); scheme && *scheme != 0)
        return *scheme == 1;
    // QColor lightness runs from 0 to 255: a window of 0x2b, 0x2d, 0x31 has lightness 46 and
    // counts as dark, while one of 0xef, 0xef, 0xf1 has 240.
    return desktopPalette().color(QPalette::Window).lightness() < 128;
}

void setAppAppearance(std::optional<bool> dark)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    // Restores only a palette that was saved, so a call with none before any override changes
    // nothing.
    if (!dark) {
        if (g_desktopPalette)
            QGuiApplication::setPalette(*g_desktopPalette);
        g_desktopPalette.reset();
        return;
    }
    // Saved only on the first override, so going from dark to light keeps the desktop's palette
    // and not the forced dark one.
    if (!g_desktopPalette)
        g_desktopPalette = QGuiApplication::palette();
    QGuiApplication::setPalette(*dark ? darkPalette() : lightPalette());
}

Monitor &Monitor::shared()
{
    static Monitor *monitor = new Monitor; // lives as long as the process
    return *monitor;
}

Monitor::Monitor()
{
    if (auto *app = QCoreApplication::instance())
        app->installEventFilter(this);
    connect(&PortalSettings::shared(), &PortalSettings::changed, this, &Monitor::changed);
}

bool Monitor::eventFilter(QObject *watched, QEvent *event)
{
    // The platform theme changed (a desktop without the portal). Every window
    // gets the event: tell once.
    if (event->type() == QEvent::ThemeChange && !m_pending) {
        // m_pending folds the burst of ThemeChange events into one queued emit; it is cleared just
        // before emitting, so a later change signals again.
        m_pending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_pending = false;
                emit changed();
            },
            Qt::QueuedConnection);
    }
    // Returns the base result, so the event still reaches every window.
    return QObject::eventFilter(watched, event);
}

bool reduceMotion()
{
    // The monitor follows the portal's changes from now on.
    Monitor::shared();
    const std::optional<bool> animations = PortalSettings::shared().animationsEnabled();
    // Only an explicit false from the portal asks for less motion.
    return animations && !*animations;
}

} // namespace ovix::Appearance
