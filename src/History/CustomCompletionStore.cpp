#include "History/CustomCompletionStore.h"

#include "Support/OVIXPaths.h"

#include <QDir>

namespace ovix {

CustomCompletionStore::CustomCompletionStore(QString path, QObject *parent)
    : QObject(parent)
    , m_path(std::move(path))
{
}

CustomCompletionStore &CustomCompletionStore::shared()
{
    static auto *store = new CustomCompletionStore(QDir(OVIXPaths::support()).filePath(kFileName));
    return *store;
}

std::optional<QString> CustomCompletionStore::bestMatch(const QString &draft) const
{
    if (draft.isEmpty())
        return std::nullopt;
    for (const CustomCompletion &entry : m_entries) {
        const QString command = normalized(entry.command);
        if (command.size() > draft.size() && command.startsWith(draft))
            return command;
    }
    return std::nullopt;
}

QString CustomCompletionStore::normalized(const QString &command)
{
    return command.trimmed().section(QLatin1Char('\n'), 0, 0);
}

} // namespace ovix
