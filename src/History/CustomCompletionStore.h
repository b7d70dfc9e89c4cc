#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

namespace ovix {

// One command of the user's own, suggested before anything from history.
struct CustomCompletion {
    QUuid id;
    QString command; // as entered; only its normalized first line is matched
    QString note;
    friend bool operator==(const CustomCompletion &, const CustomCompletion &) = default;
};

// The user's manual commands, kept in "custom-completions.json" in the data
// folder. Main thread only; one shared store for the application. A failure
// shows in `error`, never as an exception.
class CustomCompletionStore final : public QObject
{
    Q_OBJECT

public:
    static inline const QString kFileName = QStringLiteral("custom-completions.json");

    // Loads the file at `path` at once.
    explicit CustomCompletionStore(QString path, QObject *parent = nullptr);
    // The application's store, over the data folder.
    static CustomCompletionStore &shared();

    const QList<CustomCompletion> &entries() const { return m_entries; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &path() const { return m_path; }

    QUuid add(const QString &command, const QString &note);
    void update(const CustomCompletion &completion);
    void remove(const QSet<QUuid> &ids);
    // Appends the one-line commands not listed yet; answers (added, skipped).
    std::pair<int, int> addMissing(const QStringList &commands);

    // The first entry, in list order, whose normalized command is longer
    // than the draft and starts with it; none for an empty draft.
    std::optional<QString> bestMatch(const QString &draft) const;
    // Outer white space removed, then the first line.
    static QString normalized(const QString &command);

signals:
    void entriesChanged();
    void errorChanged();

private:
    void load();
    void save();
    void setEntries(QList<CustomCompletion> entries);
    void setError(std::optional<QString> error);

    QString m_path;
    QList<CustomCompletion> m_entries;
    std::optional<QString> m_error;
    bool m_readFailed = false;
};

} // namespace ovix
