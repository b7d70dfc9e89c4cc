#pragma once

#include "Support/DecodeError.h"
#include "Support/Json.h"
#include "Support/Result.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>

// Enumerations whose cases carry a fixed text ("raw value"). An enumeration
// takes part by declaring, next to itself,
//
//     QString rawValue(MyEnum);                        // the case's text
//     template <> std::span<const MyEnum> allCases();  // every case, in order
//
// and then gets exact-match parsing and its JSON form (the text as a string)
// from the templates below.
namespace ovix {

template <class E>
std::span<const E> allCases();

// The case whose text equals `text` exactly (case-sensitive), else none.
template <class E>
std::optional<E> fromRawValue(QStringView text)
{
    for (const E candidate : allCases<E>()) {
        if (rawValue(candidate) == text)
            return candidate;
    }
    return std::nullopt;
}

template <class E>
QJsonValue rawValueJson(E value)
{
    return QJsonValue(rawValue(value));
}

// A JSON string naming one of the cases; any other string is corrupt data.
template <class E>
Expected<E, DecodeError> decodeRawValue(const QJsonValue &value)
{
    auto text = decodeString(value);
    if (!text)
        return Unexpected(std::move(text).error());
    if (const auto decoded = fromRawValue<E>(*text))
        return *decoded;
    return Unexpected(DecodeError::dataCorrupted(QStringLiteral("Valor desconhecido: \"%1\".").arg(*text)));
}

} // namespace ovix
