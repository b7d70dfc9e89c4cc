/*
 * Checks CommandRecord's JSON form and the Timestamp it carries. A record is written with toJson,
 * passed through its canonical text and read back with fromJson. exitCode is optional and is left
 * out of the object when absent. Missing or mistyped members, including those of the nested
 * HistoryContext, fail with an error kind and the path of the failing key. Timestamp counts
 * seconds from the start of 2001 UTC.
 */
#include "Models/CommandRecord.h"
#include "Support/Json.h"
#include "support/JsonText.h"

#include <gtest/gtest.h>

#include <QJsonObject>

using namespace ovix;

namespace {

CommandRecord sampleRecord()
{
    // The command holds non-ASCII text and the context is remote, so both the string and the
    // nested context are covered.
    return CommandRecord{QUuid::createUuid(),
                         QUuid::createUuid(),
                         QStringLiteral("ls -la | grep 'ção'"),
                         QStringLiteral("/srv/app"),
                         QStringLiteral("build"),
                         HistoryContext::remote(QStringLiteral("build")),
                         // A fraction that a coarser clock value would round away.
                         Timestamp{767225364.123456789}};
}

// A minimal record that fromJson accepts: an upper-case id, a lower-case profileID, a local
// context and timestamp 0, with no exitCode.
const char *const kValidRecord = R"({
    "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF",
    "profileID": "1b4e28ba-2fa1-11d2-883f-0016d3cca427",
    "command": "make", "directory": "/src", "host": "localhost",
    "context": {"local": {}}, "timestamp": 0
})";

TEST(CommandRecordJson, RoundTripsThroughTheWrittenTextWithAndWithoutExitCode)
{
    CommandRecord running = sampleRecord();
    EXPECT_EQ(running.exitCode, std::nullopt);
    CommandRecord finished = running;
    // The smallest int32_t, written as -2147483647 - 1 because the literal 2147483648 does not fit
    // in an int.
    finished.exitCode = -2147483647 - 1;

    for (const CommandRecord &record : {running, finished}) {
        SCOPED_TRACE(record.exitCode ? "finished" : "running");
        const QJsonObject object = record.toJson();
        EXPECT_EQ(object.contains("exitCode"), record.exitCode.has_value());
        const auto read = CommandRecord::fromJson(parseJsonObject(canonicalJson(object).value()).value());
        ASSERT_TRUE(read) << read.error().message().toStdString();
        EXPECT_EQ(*read, record);
    }
    EXPECT_NE(running, finished);
}

TEST(CommandRecordJson, ReadsAnAbsentOrNullExitCodeAsNone)
{
    QJsonObject object = jsonText(kValidRecord).toObject();
    EXPECT_EQ(CommandRecord::fromJson(object)->exitCode, std::nullopt);
    object.insert("exitCode", QJsonValue::Null);
    EXPECT_EQ(CommandRecord::fromJson(object)->exitCode, std::nullopt);
    // A whole-valued double such as 127.0 reads as the integer 127.
    object.insert("exitCode", 127.0);
    EXPECT_EQ(CommandRecord::fromJson(object)->exitCode, 127);
}

TEST(CommandRecordJson, FailsOnMissingOrMistypedValues)
{
    const QJsonObject valid = jsonText(kValidRecord).toObject();
    expectEveryKeyRequired(valid, [](const QJsonObject &object) { return CommandRecord::fromJson(object); });

    struct Case {
        const char *key;
        const char *value;
        DecodeErrorKind kind;
        QStringList path;
    };
    // exitCode must be whole and within int32_t: 1.5 and 2147483648, one past the maximum, are
    // DataCorrupted. A profileID without dashes is DataCorrupted. Context errors carry the nested
    // path, and two case keys are a TypeMismatch at "context".
    const Case cases[] = {
        {"exitCode", "1.5", DecodeErrorKind::DataCorrupted, {"exitCode"}},
        {"exitCode", "2147483648", DecodeErrorKind::DataCorrupted, {"exitCode"}},
        {"exitCode", R"("0")", DecodeErrorKind::TypeMismatch, {"exitCode"}},
        {"timestamp", R"("2024-01-01T00:00:00Z")", DecodeErrorKind::TypeMismatch, {"timestamp"}},
        {"profileID", R"("1b4e28ba2fa111d2883f0016d3cca427")", DecodeErrorKind::DataCorrupted, {"profileID"}},
        {"host", "null", DecodeErrorKind::ValueNotFound, {"host"}},
        {"context", R"("local")", DecodeErrorKind::TypeMismatch, {"context"}},
        {"context", R"({"remote": {}})", DecodeErrorKind::KeyNotFound, {"context", "remote", "host"}},
        {"context", R"({"local": {}, "legacy": {"host": ""}})", DecodeErrorKind::TypeMismatch, {"context"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        QJsonObject object = valid;
        // insert replaces the valid member, so each case breaks exactly one key.
        object.insert(c.key, jsonText(c.value));
        const auto read = CommandRecord::fromJson(object);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, c.kind);
        EXPECT_EQ(read.error().path, c.path);
    }
}

TEST(Timestamp, CountsFromTheStartOf2001Utc)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(Timestamp::fromDateTime(reference).secondsSinceReferenceDate, 0.0);
    EXPECT_EQ(Timestamp::fromUnixSeconds(0).toDateTime(), QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
    // 86400.5 seconds is one day and 500 milliseconds after the 2001 reference date.
    const Timestamp later{86400.5};
    EXPECT_EQ(later.toDateTime(), reference.addDays(1).addMSecs(500));
}

} // namespace
