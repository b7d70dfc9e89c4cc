#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace ovix {

// The user's preferences: one JSON file of keys and typed values, so that a
// stored Bool reads back as a Bool and a text as a text. Keys are used as
// they stand ("ovix.cursor.shape"). Main thread only.
//
// A file that cannot be read is reported once and left as it is: nothing is
// written to it for the rest of the run, since a write would replace every
// key it holds with the few this run knows. Changes still read back from
// memory until the run ends.
class UserDefaults
{
public:
    explicit UserDefaults(const QString &filePath);
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    // $XDG_CONFIG_HOME/OVIX/preferences.json (by default under ~/.config).
    static UserDefaults &standard();
    static QString standardPath();
    // Points the standard preferences at standardPath() as it reads now, as
    // a new run would find them. For tests, which give each test its own
    // configuration folder; whoever holds the standard object keeps it.
    static void reopenStandard();

    bool contains(const QString &key) const;
    // Invalid when absent.
    QVariant value(const QString &key) const;
    // The value when it is stored as a text; none for any other type.
    std::optional<QString> string(const QString &key) const;
    // A value equal to the stored one (same type, same value) changes
    // nothing, so the file is not rewritten for it.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Writes pending changes to the file now (they are also written later on
    // their own).
    void sync();
    QString filePath() const { return m_settings->fileName(); }

    // Why the file could not be read, once it was found unreadable in this
    // run (at creation or when it changed on disk before a write); none
    // while it reads. The window shows it as a warning.
    std::optional<QString> readFailure() const;

private:
    void open(const QString &filePath);

    std::unique_ptr<QSettings> m_settings;
};

} // namespace ovix
