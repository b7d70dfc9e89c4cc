#include "Platform/UserDefaults.h"

#include "Support/Log.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace ovix {

namespace {

bool readJson(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (!document.isObject()) {
        // An unreadable file is reported and left as it is.
        qCWarning(lcPreferences) << "preferences file not readable:" << error.errorString();
        return false;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), it.value().toVariant());
    return true;
}

bool writeJson(QIODevice &device, const QSettings::SettingsMap &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format jsonFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
}

} // namespace

UserDefaults::UserDefaults(const QString &filePath) : m_settings(filePath, jsonFormat())
{
}

QString UserDefaults::standardPath()
{
    QString base = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/OVIX/preferences.json");
}

UserDefaults &UserDefaults::standard()
{
    static UserDefaults defaults(standardPath());
    return defaults;
}

bool UserDefaults::contains(const QString &key) const
{
    return m_settings.contains(key);
}

QVariant UserDefaults::value(const QString &key) const
{
    return m_settings.value(key);
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const QVariant stored = m_settings.value(key);
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    return stored.toString();
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    m_settings.setValue(key, value);
}

void UserDefaults::remove(const QString &key)
{
    m_settings.remove(key);
}

void UserDefaults::sync()
{
    m_settings.sync();
}

} // namespace ovix
