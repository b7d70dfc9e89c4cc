/*
 * Converts a command record to and from a JSON object. Identifiers are written as UUID text, the
 * nested history context goes through its own toJson and fromJson, and the timestamp is written as
 * a number of seconds. Decoding checks each key in turn and stops at the first failure.
 */
#include "Models/CommandRecord.h"

#include "Support/Json.h"
#include "Support/Uuid.h"

namespace ovix {

namespace {

// Reads a JSON number as the timestamp's seconds since the reference date; any value decodeDouble
// rejects fails with its error.
Expected<Timestamp, DecodeError> decodeTimestamp(const QJsonValue &value)
{
    auto seconds = decodeDouble(value);
    if (!seconds)
        return Unexpected(std::move(seconds).error());
    return Timestamp{*seconds};
}

} // namespace

QJsonObject CommandRecord::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("profileID"), uuidText(profileID)},
        {QStringLiteral("command"), command},
        {QStringLiteral("directory"), directory},
        {QStringLiteral("host"), host},
        {QStringLiteral("context"), context.toJson()},
        {QStringLiteral("timestamp"), timestamp.secondsSinceReferenceDate},
    };
    // The key is written only when a code is set, so a record of a command still running reads
    // back with no exit code.
    if (exitCode)
        object.insert(QStringLiteral("exitCode"), *exitCode);
    return object;
}

Expected<CommandRecord, DecodeError> CommandRecord::fromJson(const QJsonValue &value)
{
    auto object = decodeObject(value);
    if (!object)
        return Unexpected(std::move(object).error());
    auto id = requireUuid(*object, u"id");
    if (!id)
        return Unexpected(std::move(id).error());
    auto profileID = requireUuid(*object, u"profileID");
    if (!profileID)
        return Unexpected(std::move(profileID).error());
    auto command = requireString(*object, u"command");
    if (!command)
        return Unexpected(std::move(command).error());
    auto directory = requireString(*object, u"directory");
    if (!directory)
        return Unexpected(std::move(directory).error());
    auto host = requireString(*object, u"host");
    if (!host)
        return Unexpected(std::move(host).error());
    auto context = decodeField(*object, u"context", HistoryContext::fromJson);
    if (!context)
        return Unexpected(std::move(context).error());
    auto timestamp = decodeField(*object, u"timestamp", decodeTimestamp);
    if (!timestamp)
        return Unexpected(std::move(timestamp).error());
    // A missing exitCode is no error here. The outer result fails only on a value that is present
    // but bad, and otherwise holds an optional.
    auto exitCode = optionalInt<std::int32_t>(*object, u"exitCode");
    if (!exitCode)
        return Unexpected(std::move(exitCode).error());
    // Fields are passed positionally in declaration order, so adding or reordering a struct member
    // means updating this initialisation too.
    return CommandRecord{*id, *profileID, *command, *directory, *host, *context, *timestamp, *exitCode};
}

} // namespace ovix
