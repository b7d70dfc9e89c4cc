/*
 * Pins the JSON helpers' contracts case by case: integer decoding by target range, required and
 * optional key lookup, parsing of exactly one value, compact and canonical output, refusal of
 * non-finite numbers, UUID text, and the Expected value/error container. Failures are compared by
 * DecodeErrorKind and by the key path list that also prefixes each error message.
 */
#include "Support/Json.h"
#include "Support/Result.h"
#include "Support/Uuid.h"
#include "support/JsonText.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <limits>
#include <optional>
#include <variant>

using namespace ovix;

namespace {

// One row of the integer table. The error kind is checked only when no value is expected, and it
// defaults to DataCorrupted, so only rows of the wrong JSON type spell out TypeMismatch.
struct IntegerCase {
    const char *json;
    std::optional<std::int64_t> value; // none: must fail
    DecodeErrorKind failure = DecodeErrorKind::DataCorrupted;
};

TEST(JsonIntegers, AcceptOnlyIntegralNumbersWithinTheTargetRange)
{
    // Integral doubles such as 3.0 and -0.0 are accepted, while fractions and numbers one past
    // either int32 bound fail as DataCorrupted; strings, booleans and arrays fail earlier as
    // TypeMismatch.
    const IntegerCase int32Cases[] = {
        {"3", 3},
        {"3.0", 3},
        {"-0.0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648LL},
        {"3.5", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"1e300", std::nullopt},
        {"\"3\"", std::nullopt, DecodeErrorKind::TypeMismatch},
        {"true", std::nullopt, DecodeErrorKind::TypeMismatch},
        {"[3]", std::nullopt, DecodeErrorKind::TypeMismatch},
    };
    for (const auto &c : int32Cases) {
        SCOPED_TRACE(c.json);
        const auto decoded = decodeInt<std::int32_t>(jsonText(c.json));
        // ASSERT ends the whole test on a mismatch, so *decoded and error() below are read only
        // when acceptance matched the row.
        ASSERT_EQ(decoded.hasValue(), c.value.has_value());
        if (c.value) {
            EXPECT_EQ(*decoded, *c.value);
        } else {
            EXPECT_EQ(decoded.error().kind, c.failure);
        }
    }

    // 64-bit bounds: the largest value is kept exactly, one past it is a
    // double that must not wrap around.
    const IntegerCase int64Cases[] = {
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"1e19", std::nullopt},
    };
    for (const auto &c : int64Cases) {
        SCOPED_TRACE(c.json);
        const auto decoded = decodeInt<std::int64_t>(jsonText(c.json));
        ASSERT_EQ(decoded.hasValue(), c.value.has_value());
        if (c.value) {
            EXPECT_EQ(*decoded, *c.value);
        }
    }
}

TEST(JsonKeys, RequiredKeysFailByKindAndNameTheKey)
{
    const QJsonObject object = jsonText(R"({"s": "x", "b": true, "n": 1.5, "z": null, "o": {"inner": 1}})").toObject();
    // Decodes a string under the nested key inner, so an error raised inside decodeField must
    // carry the path o then inner.
    const auto nestedString = [](const QJsonValue &v) { return requireString(v.toObject(), u"inner"); };
    struct Case {
        const char *name;
        DecodeError error;
        DecodeErrorKind kind;
        QStringList path;
    };
    // Each call here is expected to fail. The kinds separate a missing key, a null value, a wrong
    // JSON type, and a right type with bad content, such as 1.5 read as an int or plain text read
    // as a UUID.
    const Case cases[] = {
        {"missing", requireString(object, u"absent").error(), DecodeErrorKind::KeyNotFound, {"absent"}},
        {"null", requireString(object, u"z").error(), DecodeErrorKind::ValueNotFound, {"z"}},
        {"string as bool", requireBool(object, u"s").error(), DecodeErrorKind::TypeMismatch, {"s"}},
        {"bool as number", requireDouble(object, u"b").error(), DecodeErrorKind::TypeMismatch, {"b"}},
        {"number as string", requireString(object, u"n").error(), DecodeErrorKind::TypeMismatch, {"n"}},
        {"fraction as int", requireInt<int>(object, u"n").error(), DecodeErrorKind::DataCorrupted, {"n"}},
        {"object as uuid", requireUuid(object, u"o").error(), DecodeErrorKind::TypeMismatch, {"o"}},
        {"text as uuid", requireUuid(object, u"s").error(), DecodeErrorKind::DataCorrupted, {"s"}},
        {"nested", decodeField(object, u"o", nestedString).error(), DecodeErrorKind::TypeMismatch, {"o", "inner"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.kind, c.kind);
        EXPECT_EQ(c.error.path, c.path);
        // For the nested row the message must start with o.inner followed by a colon and a space.
        EXPECT_TRUE(c.error.message().startsWith(c.path.join('.') + ": ")) << c.error.message().toStdString();
    }
}

TEST(JsonKeys, OptionalKeysTreatAbsentAndNullAsNoneButRejectWrongTypes)
{
    const QJsonObject object = jsonText(R"({"z": null, "s": "x", "n": 7})").toObject();
    // Absent and null both give an empty optional, unlike the required readers, which tell them
    // apart as KeyNotFound and ValueNotFound.
    EXPECT_EQ(optionalString(object, u"absent").value(), std::nullopt);
    EXPECT_EQ(optionalString(object, u"z").value(), std::nullopt);
    EXPECT_EQ(optionalString(object, u"s").value(), QString("x"));
    EXPECT_EQ(optionalInt<int>(object, u"n").value(), 7);

    const auto wrong = optionalBool(object, u"s");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().kind, DecodeErrorKind::TypeMismatch);
    EXPECT_EQ(wrong.error().path, QStringList{"s"});
}

TEST(JsonParse, TakesExactlyOneValueOfAnyType)
{
    struct Case {
        const char *text;
        bool accepted;
    };
    // Any single value is accepted, scalars at top level included; empty or blank input, two
    // values, trailing text and an unclosed container all fail as InvalidJson.
    const Case cases[] = {
        {"5", true},       {" \"x\" ", true}, {"null", true},  {"true", true}, {"[]", true},
        {"{\"a\":[1]}", true},
        {"", false},       {"   ", false},     {"1,2", false},  {"1 2", false},  {"1] [", false},
        {"[1", false},     {"{}x", false},     {"{\"a\"}", false}, {"nul", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseJson(QByteArray(c.text));
        EXPECT_EQ(parsed.hasValue(), c.accepted);
        if (!parsed) {
            EXPECT_EQ(parsed.error().kind, DecodeErrorKind::InvalidJson);
        }
    }
    EXPECT_EQ(parseJson("5")->toInt(), 5);
    EXPECT_FALSE(parseJsonObject("[1]"));
}

TEST(JsonCompact, GivesOneTextPerValueWhateverTheInputSpacingAndOrder)
{
    struct Case {
        const char *input;
        const char *compact;
    };
    // Keys are sorted and integral doubles lose their fraction. 1e14 and 999999999999999 stay
    // plain while 1e15 becomes 1e+15, 123456789012345678 is rounded to seventeen significant
    // digits, and small exponents get two digits.
    const Case cases[] = {
        {R"({ "b" : 1.0, "a" : "x/y" })", R"({"a":"x/y","b":1})"},
        {"-0.0", "0"},
        {"3.0", "3"},
        {"0.5", "0.5"},
        {"1e14", "100000000000000"},
        {"999999999999999", "999999999999999"},
        {"1e15", "1e+15"},
        {"123456789012345678", "1.2345678901234568e+17"},
        {"-2.5e-7", "-2.5e-07"},
        {R"([ {"z": [ {"y":1,"x":2} ], "a": null}, true ])", R"([{"a":null,"z":[{"x":2,"y":1}]},true])"},
        {R"("quote \" back \\ nl \n tab \t bell \u0007 é")", R"("quote \" back \\ nl \n tab \t bell \u0007 é")"},
        // Code-point order puts U+FF00 before U+1F600; UTF-16 order would not.
        {R"({"😀":1,"＀":2,"é":3,"Z":4})", R"({"Z":4,"é":3,"＀":2,"😀":1})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(compactJson(jsonText(c.input)).value(), QString::fromUtf8(c.compact));
    }
}

TEST(JsonCanonical, WritesSortedPrettyTextThatReadsBackEqual)
{
    const QJsonObject object = jsonText(R"({"b": 1.25, "a": {"d": [1, "x"], "c": false}})").toObject();
    const QByteArray text = canonicalJson(object).value();
    // Key a must come before key b, the text must end with a newline, and reading it back must
    // give an object equal to the input.
    EXPECT_LT(text.indexOf("\"a\""), text.indexOf("\"b\""));
    EXPECT_TRUE(text.endsWith('\n'));
    EXPECT_EQ(parseJsonObject(text).value(), object);
}

// Qt writes NaN and the infinities as null, which our own reader refuses:
// the writers must fail and say where, never hand out such a text.
TEST(JsonWriting, RefusesNumbersJsonCannotHoldAndNamesTheirPlace)
{
    const double numbers[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
    for (const double number : numbers) {
        SCOPED_TRACE(number);
        // The bad number sits at index 1 of the array under b.c, so the expected path is b, c, 1,
        // with the array index written as a string.
        const QJsonObject object{{"a", 1}, {"b", QJsonObject{{"c", QJsonArray{2, number}}}}};
        const auto canonical = canonicalJson(object);
        ASSERT_FALSE(canonical) << canonical.value().toStdString();
        EXPECT_EQ(canonical.error().path, QStringList({"b", "c", "1"}));
        EXPECT_EQ(canonical.error().message().left(6), "b.c.1:");

        const QJsonArray array{QJsonObject{{"x", number}}};
        const auto canonicalArray = canonicalJson(array);
        ASSERT_FALSE(canonicalArray);
        EXPECT_EQ(canonicalArray.error().path, QStringList({"0", "x"}));

        const auto compact = compactJson(QJsonValue(number));
        ASSERT_FALSE(compact) << compact.value().toStdString();
        // A bare top-level number has no enclosing key, so its error path is empty.
        EXPECT_TRUE(compact.error().path.isEmpty());
    }
    // Very large but finite values, negative zero, null and the string nan are all passed over;
    // none of them counts as non-finite.
    EXPECT_FALSE(nonFiniteNumber(jsonText(R"({"a": [1e308, -0.0, null, "nan"]})")));
}

TEST(Uuid, ParsesOnlyTheHyphenatedFormAndWritesUpperCase)
{
    const QString upper = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    struct Case {
        const char *text;
        bool accepted;
    };
    // Hex digits may be in any case, but braces, missing or moved hyphens, a body one digit short
    // or long, a non-hex letter, a leading space and empty text are all refused.
    const Case cases[] = {
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF", true},
        {"6f9619ff-8b86-d011-b42d-00c04fc964ff", true},
        {"6f9619FF-8B86-d011-B42D-00c04fc964FF", true},
        {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", false},
        {"6F9619FF8B86D011B42D00C04FC964FF", false},
        {"6F9619FF-8B86-D011-B42D-00C04FC964F", false},
        {"6F9619FF-8B86-D011-B42D-00C04FC964FFF", false},
        {"6F9619F-F8B86-D011-B42D-00C04FC964FF", false},
        {"6F9619FF08B86-D011-B42D-00C04FC964FF", false},
        {"6G9619FF-8B86-D011-B42D-00C04FC964FF", false},
        {" 6F9619FF-8B86-D011-B42D-00C04FC964F", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseUuid(QString::fromLatin1(c.text));
        ASSERT_EQ(parsed.has_value(), c.accepted);
        if (parsed) {
            EXPECT_EQ(uuidText(*parsed), upper);
        }
    }
}

TEST(Expected, KeepsValueAndErrorApartEvenWhenTheyShareAType)
{
    // Both sides are QString, so only construction tells them apart: a plain QString is a value
    // and Unexpected wraps an error.
    const Expected<QString, QString> value = QString("v");
    const Expected<QString, QString> error = Unexpected(QString("e"));
    EXPECT_TRUE(value);
    EXPECT_FALSE(error);
    EXPECT_EQ(error.error(), "e");
    EXPECT_NE(value, error);
    EXPECT_THROW((void)error.value(), std::bad_variant_access);
    EXPECT_EQ(error.valueOr(QString("fallback")), "fallback");

    const Expected<void, QString> failed = Unexpected(QString("e"));
    EXPECT_FALSE(failed);
    // A default-built Expected<void, E> counts as success.
    EXPECT_TRUE((Expected<void, QString>()));
}

} // namespace
