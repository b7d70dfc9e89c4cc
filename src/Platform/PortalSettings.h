#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace ovix {

// The desktop settings the program follows, from the freedesktop portal
// (org.freedesktop.portal.Settings on the session bus). Each setting is read
// once with a blocking call; from then on the portal's SettingChanged signal
// keeps it current, so asking again never waits on D-Bus. A setting that no
// portal answered reads as none until a portal announces it.
//
// Main thread only: created there, read there, and the signal is delivered
// there.
class PortalSettings final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kReadTimeoutMs = 500;

    // Over the session bus; lives as long as the process.
    static PortalSettings &shared();
    explicit PortalSettings(const QDBusConnection &bus, QObject *parent = nullptr);

    // org.freedesktop.appearance color-scheme: 1 prefers dark, 2 prefers
    // light, 0 no preference.
    std::optional<uint> colorScheme();
    // org.gnome.desktop.interface enable-animations, which GNOME's portal
    // passes on.
    std::optional<bool> animationsEnabled();

signals:
    // A followed setting took another value.
    void changed();

private slots:
    void settingChanged(const QString &space, const QString &key, const QDBusVariant &value);

private:
    std::optional<QVariant> setting(const QString &space, const QString &key);

    QDBusConnection m_bus;
    // Settings read or announced, keyed by namespace and key; none: the
    // portal gave no value.
    QHash<QString, std::optional<QVariant>> m_values;
};

} // namespace ovix
