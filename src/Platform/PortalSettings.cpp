/*
 * Reads two desktop settings from the portal over D-Bus and keeps them in a cache that the
 * portal's SettingChanged signal keeps current. setting() answers from m_values when the name is
 * there; otherwise it makes one blocking Read call and stores the answer, even an absent one, so
 * each name is asked over the bus at most once. settingChanged() ignores every setting but the two
 * followed, stores the new value and emits changed() only when it differs from the stored one.
 * colorScheme() and animationsEnabled() convert the cached variant, answering none when it is
 * absent or of the wrong kind.
 */
#include "Platform/PortalSettings.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace ovix {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceSpace = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
const QString kInterfaceSpace = QStringLiteral("org.gnome.desktop.interface");
const QString kEnableAnimationsKey = QStringLiteral("enable-animations");

QString settingName(const QString &space, const QString &key)
{
    // The namespace and key joined by a newline, e.g. "org.freedesktop.appearance" and
    // "color-scheme" give one hash key for that pair.
    return space + u'\n' + key;
}

// Only these two pairs enter m_values from the signal, so announcements of unrelated settings
// neither grow the cache nor emit changed().
bool isFollowed(const QString &space, const QString &key)
{
    return (space == kAppearanceSpace && key == kColorSchemeKey)
        || (space == kInterfaceSpace && key == kEnableAnimationsKey);
}

// Read answers with the value wrapped in one or two variants.
QVariant unwrapped(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PortalSettings &PortalSettings::shared()
{
    // Made on the first call and never deleted, so the reference stays valid until the process
    // ends.
    static auto *settings = new PortalSettings(QDBusConnection::sessionBus());
    return *settings;
}

PortalSettings::PortalSettings(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    // The slot's argument type is looked up by name when the signal is
    // connected; unregistered, the signal would never arrive.
    qRegisterMetaType<QDBusVariant>();
    // Subscribed before the first read, so no change falls between the two.
    if (m_bus.isConnected()) {
        m_bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                      SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
}

std::optional<uint> PortalSettings::colorScheme()
{
    const std::optional<QVariant> value = setting(kAppearanceSpace, kColorSchemeKey);
    bool ok = false;
    // An absent value leaves ok false and so answers none; a portal answer of 1 gives 1.
    const uint scheme = value ? value->toUInt(&ok) : 0;
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}

std::optional<bool> PortalSettings::animationsEnabled()
{
    const std::optional<QVariant> value = setting(kInterfaceSpace, kEnableAnimationsKey);
    // Requires a real boolean: a number such as 1 reads as none rather than true.
    if (!value || value->typeId() != QMetaType::Bool)
        return std::nullopt;
    return value->toBool();
}

std::optional<QVariant> PortalSettings::setting(const QString &space, const QString &key)
{
    const QString name = settingName(space, key);
    // A cached none is returned too, so a setting no portal answered is not asked again; only a
    // SettingChanged signal can fill it.
    if (const auto known = m_values.constFind(name); known != m_values.constEnd())
        return *known;
    std::optional<QVariant> value;
    // Asking only a portal that runs: a call to one that is not running
    // would have the bus start it first.
    if (m_bus.isConnected() && m_bus.interface() && m_bus.interface()->isServiceRegistered(kPortalService)) {
        QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                           QStringLiteral("Read"));
        call << space << key;
        // Waits at most kReadTimeoutMs (500 ms); a timeout or error reply leaves value empty, and
        // that empty answer is cached below.
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, kReadTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            value = unwrapped(reply.arguments().constFirst());
    }
    m_values.insert(name, value);
    return value;
}

void PortalSettings::settingChanged(const QString &space, const QString &key, const QDBusVariant &value)
{
    if (!isFollowed(space, key))
        return;
    const QString name = settingName(space, key);
    const std::optional<QVariant> now = unwrapped(value.variant());
    // A signal repeating the stored value emits nothing; the first announcement of a setting never
    // read is stored and does emit.
    if (const auto known = m_values.constFind(name); known != m_values.constEnd() && *known == now)
        return;
    m_values.insert(name, now);
    emit changed();
}

} // namespace ovix
