#include "History/HistoryStore.h"

namespace ovix {

Expected<std::shared_ptr<HistoryStore>, HistoryError> HistoryStore::open(const QString &,
                                                                        std::function<void(std::int64_t)>)
{
    return std::shared_ptr<HistoryStore>();
}

Expected<void, HistoryError> HistoryStore::recordSynchronously(const QList<CommandRecord> &, const QString &)
{
    return {};
}

} // namespace ovix
