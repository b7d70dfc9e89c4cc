#pragma once

#include "Support/DecodeError.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

// JSON coding helpers shared by every stored record.
//
// Writing: records build a QJsonObject and hand it to `canonicalJson`, so
// every file we write is pretty-printed with sorted keys. JSON has no NaN or
// infinity: Qt would write them as null, which the strict reader refuses, so
// one such number would make a whole file unreadable. The writers refuse
// them instead (EncodeError); a record that can hold one replaces it with a
// value of its own before it is written.
//
// Reading is strict: a required key must be present and not null, a value
// must have the JSON type of its field, and nothing is ever filled in. Each
// failure is a DecodeError whose path names the key, prefixed with the keys
// of the enclosing objects by `decodeField`.
namespace ovix {

// --- Writing -----------------------------------------------------------

// Why a value cannot be written as JSON: a number that is NaN or infinite.
// `path` names the keys (and array indexes) from the outside in.
struct EncodeError {
    QStringList path;
    QString description;

    // Path and description in one line, for logs and notices.
    QString message() const;

    friend bool operator==(const EncodeError &, const EncodeError &) = default;
};

// The first number of `value` that JSON cannot hold (keys in sorted order,
// arrays in order); none when there is none.
std::optional<EncodeError> nonFiniteNumber(const QJsonValue &value);

// Pretty-printed, keys sorted, ending in a newline: the form of our files.
Expected<QByteArray, EncodeError> canonicalJson(const QJsonObject &object);
Expected<QByteArray, EncodeError> canonicalJson(const QJsonArray &array);

// A number of JSON that equals an integer and lies below 10^15 in magnitude
// as a 64-bit integer, every other number as a double; all numbers pass
// through double first, so integers beyond 2^53 lose precision.
QJsonValue withCanonicalNumbers(const QJsonValue &value);

// One compact text per JSON value, whatever spacing and key order it was
// read with: no blanks, keys sorted by code point, "/" not escaped, numbers
// as `withCanonicalNumbers` holds them (3.0 → "3", -0.0 → "0", 1e15 → "1e+15").
Expected<QString, EncodeError> compactJson(const QJsonValue &value);

// --- Parsing text ------------------------------------------------------

// Any single JSON value, scalars included; surrounding blanks are allowed,
// anything after the value is not.
Expected<QJsonValue, DecodeError> parseJson(const QByteArray &text);
Expected<QJsonObject, DecodeError> parseJsonObject(const QByteArray &text);

// --- Reading one value -------------------------------------------------

Expected<QJsonObject, DecodeError> decodeObject(const QJsonValue &value);
Expected<QJsonArray, DecodeError> decodeArray(const QJsonValue &value);
Expected<QString, DecodeError> decodeString(const QJsonValue &value);
Expected<bool, DecodeError> decodeBool(const QJsonValue &value);
Expected<double, DecodeError> decodeDouble(const QJsonValue &value);
// The 36-character UUID text, either case (see parseUuid).
Expected<QUuid, DecodeError> decodeUuid(const QJsonValue &value);
// A number equal to an integer within [minimum, maximum]; 3.0 counts, 3.5 not.
Expected<qint64, DecodeError> decodeInteger(const QJsonValue &value, qint64 minimum, qint64 maximum);

template <std::integral I>
    requires(sizeof(I) < sizeof(qint64) || (sizeof(I) == sizeof(qint64) && std::is_signed_v<I>))
Expected<I, DecodeError> decodeInt(const QJsonValue &value)
{
    auto n = decodeInteger(value, std::numeric_limits<I>::min(), std::numeric_limits<I>::max());
    if (!n)
        return Unexpected(std::move(n).error());
    return static_cast<I>(*n);
}

// --- Reading keys ------------------------------------------------------

// Decodes the required `key` of `object` with `decode` (any function from
// QJsonValue to Expected<T, DecodeError>). An absent key or a null value
// fails; the error's path is prefixed with `key`.
template <class Decode>
auto decodeField(const QJsonObject &object, QStringView key, Decode &&decode)
    -> std::invoke_result_t<Decode, const QJsonValue &>
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return Unexpected(DecodeError::keyNotFound(key.toString()));
    const QJsonValue value = *it;
    if (value.isNull())
        return Unexpected(DecodeError::valueNotFound(key.toString()));
    auto decoded = std::forward<Decode>(decode)(value);
    if (!decoded)
        return Unexpected(std::move(decoded).error().under(key.toString()));
    return decoded;
}

// Like decodeField, but an absent key and a null value both give none.
template <class Decode>
auto decodeOptionalField(const QJsonObject &object, QStringView key, Decode &&decode)
    -> Expected<std::optional<typename std::invoke_result_t<Decode, const QJsonValue &>::ValueType>, DecodeError>
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || (*it).isNull())
        return std::nullopt;
    auto decoded = std::forward<Decode>(decode)(QJsonValue(*it));
    if (!decoded)
        return Unexpected(std::move(decoded).error().under(key.toString()));
    return std::optional(std::move(decoded).value());
}

// The required key's value as it stands, null included.
Expected<QJsonValue, DecodeError> requireValue(const QJsonObject &object, QStringView key);
Expected<QJsonObject, DecodeError> requireObject(const QJsonObject &object, QStringView key);
Expected<QString, DecodeError> requireString(const QJsonObject &object, QStringView key);
Expected<bool, DecodeError> requireBool(const QJsonObject &object, QStringView key);
Expected<double, DecodeError> requireDouble(const QJsonObject &object, QStringView key);
Expected<QUuid, DecodeError> requireUuid(const QJsonObject &object, QStringView key);

template <std::integral I>
Expected<I, DecodeError> requireInt(const QJsonObject &object, QStringView key)
{
    return decodeField(object, key, decodeInt<I>);
}

Expected<std::optional<QString>, DecodeError> optionalString(const QJsonObject &object, QStringView key);
Expected<std::optional<bool>, DecodeError> optionalBool(const QJsonObject &object, QStringView key);

template <std::integral I>
Expected<std::optional<I>, DecodeError> optionalInt(const QJsonObject &object, QStringView key)
{
    return decodeOptionalField(object, key, decodeInt<I>);
}

} // namespace ovix
