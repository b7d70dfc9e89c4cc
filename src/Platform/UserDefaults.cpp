#include "Platform/UserDefaults.h"

#include "Support/Json.h"
#include "Support/Log.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

namespace ovix {

namespace {

// Preference files found unreadable in this run, with the reason. QSettings
// writes its whole map even after a failed read, so the format's writer
// refuses these files itself. Any thread may read or write settings.
struct UnreadableFiles {
    QMutex mutex;
    QHash<QString, QString> reasons;
};

UnreadableFiles &unreadableFiles()
{
    static UnreadableFiles files;
    return files;
}

QString fileNameOf(const QIODevice &device)
{
    const auto *file = qobject_cast<const QFileDevice *>(&device);
    return file ? file->fileName() : QString();
}

// Reported once per file and run.
void markUnreadable(const QString &path, const QString &reason)
{
    UnreadableFiles &files = unreadableFiles();
    QMutexLocker lock(&files.mutex);
    if (files.reasons.contains(path))
        return;
    files.reasons.insert(path, reason);
    qCWarning(lcPreferences).noquote() << "preferences file not readable, left untouched and not written in this run:"
                                       << path << "-" << reason;
}

std::optional<QString> unreadableReason(const QString &path)
{
    UnreadableFiles &files = unreadableFiles();
    QMutexLocker lock(&files.mutex);
    const auto it = files.reasons.constFind(path);
    return it == files.reasons.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

bool readJson(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty())
        return true;
    const auto object = parseJsonObject(bytes);
    if (!object) {
        markUnreadable(fileNameOf(device), object.error().message());
        return false;
    }
    for (auto it = object->begin(); it != object->end(); ++it)
        map.insert(it.key(), it.value().toVariant());
    return true;
}

bool writeJson(QIODevice &device, const QSettings::SettingsMap &map)
{
    // Failing leaves the file as it was: QSettings writes through a QSaveFile
    // and commits only what this function accepted.
    if (unreadableReason(fileNameOf(device)))
        return false;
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

UserDefaults::UserDefaults(const QString &filePath)
{
    open(filePath);
}

void UserDefaults::open(const QString &filePath)
{
    m_settings = std::make_unique<QSettings>(filePath, jsonFormat());
    // A file that exists but could not be opened never reached the reader.
    if (m_settings->status() == QSettings::AccessError && QFileInfo::exists(m_settings->fileName()))
        markUnreadable(m_settings->fileName(), QStringLiteral("Não foi possível abrir o arquivo."));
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

void UserDefaults::reopenStandard()
{
    // Changes still pending go to the file it had.
    standard().open(standardPath());
}

bool UserDefaults::contains(const QString &key) const
{
    return m_settings->contains(key);
}

QVariant UserDefaults::value(const QString &key) const
{
    return m_settings->value(key);
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const QVariant stored = m_settings->value(key);
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    return stored.toString();
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    const QVariant stored = m_settings->value(key);
    if (stored.isValid() && stored.typeId() == value.typeId() && stored == value)
        return;
    m_settings->setValue(key, value);
}

void UserDefaults::remove(const QString &key)
{
    if (!m_settings->contains(key))
        return;
    m_settings->remove(key);
}

void UserDefaults::sync()
{
    m_settings->sync();
}

std::optional<QString> UserDefaults::readFailure() const
{
    return unreadableReason(m_settings->fileName());
}

} // namespace ovix
