/*
 * Checks HistoryContext, whose three cases are local, remote with a host and legacy with a host.
 * storageKey writes "local", or "remote:" or "legacy:" followed by the host, and fromStorageKey
 * accepts only those exact forms. displayName gives a label per case, and hashing keeps every case
 * apart in both QHash and std::unordered_set. The JSON form is an object with exactly one known
 * case key, whose value is an object.
 */
#include "Models/HistoryContext.h"
#include "support/JsonText.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QJsonObject>

#include <optional>
#include <unordered_set>

using namespace ovix;

namespace {

TEST(HistoryContextStorageKey, WritesAndParsesEveryCaseBothWays)
{
    struct Case {
        HistoryContext context;
        QString key;
    };
    // Everything after the prefix is the host. So hosts with colons or brackets, an empty host and
    // a host that itself looks like a key all survive both ways.
    const Case cases[] = {
        {HistoryContext::local(), "local"},
        {HistoryContext::remote("build"), "remote:build"},
        {HistoryContext::remote(""), "remote:"},
        {HistoryContext::remote("ana@[::1]:22"), "remote:ana@[::1]:22"},
        {HistoryContext::remote("local"), "remote:local"},
        {HistoryContext::legacy(""), "legacy:"},
        {HistoryContext::legacy("remote:x"), "legacy:remote:x"},
        {HistoryContext::legacy("máquina"), "legacy:máquina"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(c.context.storageKey(), c.key);
        EXPECT_EQ(HistoryContext::fromStorageKey(c.key), c.context);
    }
}

TEST(HistoryContextStorageKey, OtherTextsNameNoContext)
{
    // Matching is exact and case-sensitive: "local:" is not local, and "remote" or "legacy"
    // without a colon names nothing.
    for (const char *text : {"", "Local", "LOCAL", "locaL", " local", "local ", "local:", "remote", "legacy",
                             "Remote:x", "remote-x", " remote:x"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(HistoryContext::fromStorageKey(QString::fromUtf8(text)), std::nullopt);
    }
}

TEST(HistoryContext, DisplayNameForEachCase)
{
    struct Case {
        HistoryContext context;
        QString label;
    };
    // A remote context shows its host alone, a legacy one shows its host with a suffix, and a
    // legacy context with an empty host gets a label of its own.
    const Case cases[] = {
        {HistoryContext::local(), "Local"},
        {HistoryContext::remote("build.example"), "build.example"},
        {HistoryContext::legacy(""), "Antigo"},
        {HistoryContext::legacy("servidor"), "servidor (antigo)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(c.context.displayName(), c.label);
    }
}

TEST(HistoryContext, TellsCasesApartAsKeysOfMaps)
{
    // remote("") against legacy("") and remote("a") against legacy("a") show that the case, not
    // just the host, goes into both hash and equality.
    const HistoryContext contexts[] = {HistoryContext::local(), HistoryContext::remote(""),
                                       HistoryContext::legacy(""), HistoryContext::remote("a"),
                                       HistoryContext::legacy("a")};
    QHash<HistoryContext, int> qtMap;
    std::unordered_set<HistoryContext> stdSet;
    for (const auto &context : contexts) {
        qtMap.insert(context, 0);
        stdSet.insert(context);
    }
    EXPECT_EQ(qtMap.size(), 5);
    EXPECT_EQ(stdSet.size(), 5u);
    EXPECT_TRUE(qtMap.contains(HistoryContext::remote("a")));
}

TEST(HistoryContextJson, RoundTripsEachCase)
{
    for (const auto &context : {HistoryContext::local(), HistoryContext::remote("h:1"), HistoryContext::legacy("")}) {
        SCOPED_TRACE(context.storageKey().toStdString());
        const QJsonObject object = context.toJson();
        // Each case is written as an object with exactly one key.
        EXPECT_EQ(object.size(), 1);
        EXPECT_EQ(HistoryContext::fromJson(object).value(), context);
    }
    EXPECT_EQ(HistoryContext::local().toJson(), jsonText(R"({"local": {}})").toObject());
}

TEST(HistoryContextJson, ReadsExactlyOneKnownKey)
{
    const QString oneKey = QStringLiteral("Invalid number of keys found, expected one.");
    struct Case {
        const char *json;
        std::optional<HistoryContext> context; // none: must fail
        DecodeErrorKind kind = DecodeErrorKind::TypeMismatch;
        QStringList path = {};
        QString description = {};
    };
    // Extra members inside the case object, and unknown keys beside a single known one, are
    // ignored. No known key, or two of them, fails at the empty path with the fixed description. A
    // bad host is reported under the case key, and a non-object case value or document is
    // rejected.
    const Case cases[] = {
        {R"({"local": {}})", HistoryContext::local()},
        {R"({"local": {"host": "ignored", "x": 1}})", HistoryContext::local()},
        {R"({"local": {}, "other": 1})", HistoryContext::local()},
        {R"({"remote": {"host": "a:b:c", "extra": true}})", HistoryContext::remote("a:b:c")},
        {R"({"legacy": {"host": ""}})", HistoryContext::legacy("")},
        {R"({})", std::nullopt, DecodeErrorKind::TypeMismatch, {}, oneKey},
        {R"({"other": {}})", std::nullopt, DecodeErrorKind::TypeMismatch, {}, oneKey},
        {R"({"local": {}, "remote": {"host": "h"}})", std::nullopt, DecodeErrorKind::TypeMismatch, {}, oneKey},
        {R"({"remote": {"host": "h"}, "legacy": {"host": "h"}})", std::nullopt, DecodeErrorKind::TypeMismatch, {}, oneKey},
        {R"({"remote": {}})", std::nullopt, DecodeErrorKind::KeyNotFound, {"remote", "host"}},
        {R"({"legacy": {"host": 5}})", std::nullopt, DecodeErrorKind::TypeMismatch, {"legacy", "host"}},
        {R"({"remote": {"host": null}})", std::nullopt, DecodeErrorKind::ValueNotFound, {"remote", "host"}},
        {R"({"remote": "h"})", std::nullopt, DecodeErrorKind::TypeMismatch, {"remote"}},
        {R"({"local": true})", std::nullopt, DecodeErrorKind::TypeMismatch, {"local"}},
        {R"({"local": null})", std::nullopt, DecodeErrorKind::ValueNotFound, {"local"}},
        {R"("local")", std::nullopt, DecodeErrorKind::TypeMismatch},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const auto read = HistoryContext::fromJson(jsonText(c.json));
        ASSERT_EQ(read.hasValue(), c.context.has_value()) << (read ? "" : read.error().message().toStdString());
        if (c.context) {
            EXPECT_EQ(*read, *c.context);
            continue;
        }
        EXPECT_EQ(read.error().kind, c.kind);
        EXPECT_EQ(read.error().path, c.path);
        if (!c.description.isEmpty()) {
            EXPECT_EQ(read.error().description, c.description);
        }
    }
}

} // namespace
