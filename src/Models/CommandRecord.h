#pragma once

#include "Models/HistoryContext.h"
#include "Models/Timestamp.h"
#include "Support/DecodeError.h"
#include "Support/Result.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace ovix {

// One command as run in a tab: made when it is submitted or its start is
// reported, handed on with its exit code once it has finished.
struct CommandRecord {
    QUuid id;        // identity of this run
    QUuid profileID; // the profile of the tab it ran in
    QString command;
    QString directory; // working folder when it ran
    QString host;      // as the session knew it when the record was made
    HistoryContext context;
    Timestamp timestamp; // when the record was made
    std::optional<std::int32_t> exitCode = std::nullopt; // none until the command has finished

    // "exitCode" is left out when there is none and reads as none when
    // absent or null; every other key is required.
    QJsonObject toJson() const;
    static Expected<CommandRecord, DecodeError> fromJson(const QJsonValue &value);

    friend bool operator==(const CommandRecord &, const CommandRecord &) = default;
};

} // namespace ovix
