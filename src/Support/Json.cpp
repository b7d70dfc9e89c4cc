/*
 * Reads and writes JSON for stored documents. Every encoder first rejects NaN and infinity, giving
 * the path to them. canonicalJson hands objects or arrays to Qt's indented writer. compactJson
 * writes its own text: keys sorted by UTF-8 bytes, integral numbers below 1e15 as plain integers,
 * and lone surrogates escaped. Decoding accepts any single top-level value by wrapping it in an
 * array. The decode, require and optional helpers each check one JSON type and report a mismatch
 * as a DecodeError that names the type found.
 */
#include "Support/Json.h"

#include "Support/Uuid.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace ovix {

namespace {

// Integral doubles below this magnitude are written as integers. 1e15 is below 2^53, so every such
// value is exact in a double and converts to qint64 without loss.
constexpr double kLargestPlainInteger = 1e15;

// Portuguese names of the found type for mismatch descriptions; Undefined falls out of the switch
// to "indefinido".
QString jsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("nulo");
    case QJsonValue::Bool:
        return QStringLiteral("booleano");
    case QJsonValue::Double:
        return QStringLiteral("número");
    case QJsonValue::String:
        return QStringLiteral("texto");
    case QJsonValue::Array:
        return QStringLiteral("lista");
    case QJsonValue::Object:
        return QStringLiteral("objeto");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("indefinido");
}

DecodeError mismatch(const QString &expected, const QJsonValue &found)
{
    DecodeError error = DecodeError::typeMismatch(expected);
    // Example: expecting "texto" and finding 3 gives the typeMismatch description followed by
    // "Encontrado: número."
    error.description += QStringLiteral(" Encontrado: %1.").arg(jsonTypeName(found));
    return error;
}

// Shortest text that reads back as the same double, always recognisable as
// floating point: Qt's 'g' prints some large integral values digit by digit
// ("123456789012345680"), which would read back as an integer literal.
QByteArray floatingPointText(double number)
{
    QByteArray text = QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
    // A text with neither a point nor an exponent is redone in 'e' form, which always carries an
    // exponent.
    if (!text.contains('.') && !text.contains('e'))
        text = QByteArray::number(number, 'e', QLocale::FloatingPointShortest);
    return text;
}

void appendNumber(QString &out, double number)
{
    // Example: 3.0 becomes 3 and -42.0 becomes -42, while 2.5 and 1e15 (not below the bound) take
    // the floating-point text.
    if (std::round(number) == number && std::fabs(number) < kLargestPlainInteger)
        out += QString::number(static_cast<qint64>(number));
    else
        out += QString::fromLatin1(floatingPointText(number));
}

void appendString(QString &out, const QString &text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSurrogate()) {
            // A valid high-low pair is copied as its two UTF-16 units, and i skips over the low
            // half.
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                out += c;
                out += text[++i];
            } else {
                // A lone one (a byte kept from a name that is not UTF-8):
                // escaped, as UTF-8 cannot carry it and the reader restores it.
                out += QStringLiteral("\\u");
                for (int shift = 12; shift >= 0; shift -= 4)
                    out += QLatin1Char(kHex[(c.unicode() >> shift) & 0xF]);
            }
            continue;
        }
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\b':
            out += QStringLiteral("\\b");
            break;
        case u'\f':
            out += QStringLiteral("\\f");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20) {
                out += QStringLiteral("\\u00");
                out += QLatin1Char(kHex[c.unicode() >> 4]);
                out += QLatin1Char(kHex[c.unicode() & 0xF]);
            } else {
                out += c;
            }
        }
    }
    out += u'"';
}

void appendValue(QString &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    // Undefined, which Qt returns for a missing object key, is written as null, the same as Null.
    case QJsonValue::Undefined:
        out += QStringLiteral("null");
        return;
    case QJsonValue::Bool:
        out += value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return;
    case QJsonValue::Double:
        appendNumber(out, value.toDouble());
        return;
    case QJsonValue::String:
        appendString(out, value.toString());
        return;
    case QJsonValue::Array: {
        out += u'[';
        bool first = true;
        // Array elements keep their order; only object keys are reordered.
        for (const QJsonValue element : value.toArray()) {
            if (!first)
                out += u',';
            first = false;
            appendValue(out, element);
        }
        out += u']';
        return;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        // Code-point order is UTF-8 byte order; QString's own order is
        // UTF-16's, which puts characters beyond U+FFFF before U+E000.
        std::sort(keys.begin(), keys.end(),
                  [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
        out += u'{';
        bool first = true;
        for (const QString &key : keys) {
            if (!first)
                out += u',';
            first = false;
            appendString(out, key);
            out += u':';
            // Each value is written recursively, so nested objects are sorted as well and equal
            // data always gives the same text.
            appendValue(out, object.value(key));
        }
        out += u'}';
        return;
    }
    }
}

} // namespace

// Same joining as DecodeError::message: the path with dots, then the description.
QString EncodeError::message() const
{
    if (path.isEmpty())
        return description;
    return path.join(u'.') + QStringLiteral(": ") + description;
}

// Walks arrays and objects depth-first and returns the first NaN or infinity found. Its path is
// built from the innermost index or key outward as the recursion unwinds. Example: {"a":[1,inf]}
// gives the path a.1.
std::optional<EncodeError> nonFiniteNumber(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::isfinite(number))
            return std::nullopt;
        // Only the leaf sets the description; the callers above it add only path entries.
        return EncodeError{{}, QStringLiteral("O número %1 não cabe em JSON.")
                                   .arg(QString::number(number, 'g', QLocale::FloatingPointShortest))};
    }
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (auto error = nonFiniteNumber(array.at(i))) {
                error->path.prepend(QString::number(i));
                return error;
            }
        }
        return std::nullopt;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (auto error = nonFiniteNumber(it.value())) {
                error->path.prepend(it.key());
                return error;
            }
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

Expected<QByteArray, EncodeError> canonicalJson(const QJsonObject &object)
{
    // Non-finite numbers are rejected before Qt's writer sees them, with the path to the first
    // one.
    if (auto error = nonFiniteNumber(object))
        return Unexpected(std::move(*error));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

Expected<QByteArray, EncodeError> canonicalJson(const QJsonArray &array)
{
    if (auto error = nonFiniteNumber(array))
        return Unexpected(std::move(*error));
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

// Turns integral doubles below 1e15 into qint64-backed values, recursively through arrays and
// objects, so a later write prints them as integers. Every other value comes back unchanged.
QJsonValue withCanonicalNumbers(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::round(number) == number && std::fabs(number) < kLargestPlainInteger)
            return QJsonValue(static_cast<qint64>(number));
        return QJsonValue(number);
    }
    case QJsonValue::Array: {
        QJsonArray array;
        for (const QJsonValue element : value.toArray())
            array.append(withCanonicalNumbers(element));
        return array;
    }
    case QJsonValue::Object: {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            *it = withCanonicalNumbers(*it);
        return object;
    }
    default:
        return value;
    }
}

Expected<QString, EncodeError> compactJson(const QJsonValue &value)
{
    // The same non-finite check as canonicalJson, so no NaN or infinity reaches appendNumber.
    if (auto error = nonFiniteNumber(value))
        return Unexpected(std::move(*error));
    QString out;
    appendValue(out, value);
    return out;
}

Expected<QJsonValue, DecodeError> parseJson(const QByteArray &text)
{
    // QJsonDocument takes only arrays and objects at the top, so the text is
    // read as the single element of an array. A text that is not exactly one
    // value either breaks the array's syntax or gives another element count.
    QByteArray wrapped;
    // Two extra bytes for the brackets added around the text.
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The offset is reported against the caller's text: one is taken off for the added
        // bracket, and the result is clamped to 0..text.size(). Example: offset 5 in the wrapped
        // text is position 4 of the original.
        const qsizetype offset = std::clamp<qsizetype>(parseError.offset - 1, 0, text.size());
        return Unexpected(DecodeError{DecodeErrorKind::InvalidJson, {},
                                      QStringLiteral("JSON inválido na posição %1: %2.")
                                          .arg(offset)
                                          .arg(parseError.errorString())});
    }
    const QJsonArray array = document.array();
    // Example: empty text parses as [] with no element, and 1,2 as [1,2] with two; both are
    // rejected here as not a single value.
    if (array.size() != 1)
        return Unexpected(DecodeError{DecodeErrorKind::InvalidJson, {},
                                      QStringLiteral("JSON inválido: esperava um único valor.")});
    return array.first();
}

Expected<QJsonObject, DecodeError> parseJsonObject(const QByteArray &text)
{
    auto value = parseJson(text);
    if (!value)
        return Unexpected(std::move(value).error());
    // A value that parses but is not an object fails as a type mismatch that names the type found.
    return decodeObject(*value);
}

Expected<QJsonObject, DecodeError> decodeObject(const QJsonValue &value)
{
    if (!value.isObject())
        return Unexpected(mismatch(QStringLiteral("objeto"), value));
    return value.toObject();
}

Expected<QJsonArray, DecodeError> decodeArray(const QJsonValue &value)
{
    if (!value.isArray())
        return Unexpected(mismatch(QStringLiteral("lista"), value));
    return value.toArray();
}

Expected<QString, DecodeError> decodeString(const QJsonValue &value)
{
    if (!value.isString())
        return Unexpected(mismatch(QStringLiteral("texto"), value));
    return value.toString();
}

Expected<bool, DecodeError> decodeBool(const QJsonValue &value)
{
    if (!value.isBool())
        return Unexpected(mismatch(QStringLiteral("booleano"), value));
    return value.toBool();
}

Expected<double, DecodeError> decodeDouble(const QJsonValue &value)
{
    if (!value.isDouble())
        return Unexpected(mismatch(QStringLiteral("número"), value));
    return value.toDouble();
}

Expected<QUuid, DecodeError> decodeUuid(const QJsonValue &value)
{
    // A non-string fails as a type mismatch; a string that parseUuid rejects fails as
    // DataCorrupted, with the text quoted.
    auto text = decodeString(value);
    if (!text)
        return Unexpected(std::move(text).error());
    if (auto uuid = parseUuid(*text))
        return *uuid;
    return Unexpected(DecodeError::dataCorrupted(QStringLiteral("UUID inválido: \"%1\".").arg(*text)));
}

Expected<qint64, DecodeError> decodeInteger(const QJsonValue &value, qint64 minimum, qint64 maximum)
{
    // Any non-number fails as a type mismatch naming "número inteiro"; range problems are reported
    // as DataCorrupted instead.
    if (!value.isDouble())
        return Unexpected(mismatch(QStringLiteral("número inteiro"), value));
    const auto outOfRange = [&](const QString &shown) {
        return Unexpected(DecodeError::dataCorrupted(
            QStringLiteral("O número %1 não é um inteiro entre %2 e %3.").arg(shown).arg(minimum).arg(maximum)));
    };
    // Qt keeps integers it read exactly as 64-bit values; everything else is
    // a double that must equal an integer.
    const QVariant exact = value.toVariant();
    if (exact.typeId() == QMetaType::LongLong) {
        const qint64 n = exact.toLongLong();
        if (n < minimum || n > maximum)
            return outOfRange(QString::number(n));
        return n;
    }
    const double d = value.toDouble();
    // 2^63 as a double: the first value above every qint64.
    constexpr double kPastInt64 = 9223372036854775808.0;
    // A fraction, NaN, infinity, or a value outside qint64 fails before the cast, which would be
    // undefined for them. Example: 2.5 fails trunc, and 1e19 is at or above 2^63.
    if (!std::isfinite(d) || std::trunc(d) != d || d >= kPastInt64 || d < -kPastInt64)
        return outOfRange(QString::number(d, 'g', QLocale::FloatingPointShortest));
    const qint64 n = static_cast<qint64>(d);
    // The range test runs on the integer after the exact-double test, so 4.0 with bounds 0..3
    // reports 4 as out of range.
    if (n < minimum || n > maximum)
        return outOfRange(QString::number(n));
    return n;
}

// A key that is present but holds JSON null comes back as a null value, not an error; only an
// absent key gives KeyNotFound.
Expected<QJsonValue, DecodeError> requireValue(const QJsonObject &object, QStringView key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return Unexpected(DecodeError::keyNotFound(key.toString()));
    return QJsonValue(*it);
}

Expected<QJsonObject, DecodeError> requireObject(const QJsonObject &object, QStringView key)
{
    // Each require helper passes one decode function to decodeField, so each one accepts exactly
    // one JSON type.
    return decodeField(object, key, decodeObject);
}

Expected<QString, DecodeError> requireString(const QJsonObject &object, QStringView key)
{
    return decodeField(object, key, decodeString);
}

Expected<bool, DecodeError> requireBool(const QJsonObject &object, QStringView key)
{
    return decodeField(object, key, decodeBool);
}

Expected<double, DecodeError> requireDouble(const QJsonObject &object, QStringView key)
{
    return decodeField(object, key, decodeDouble);
}

Expected<QUuid, DecodeError> requireUuid(const QJsonObject &object, QStringView key)
{
    return decodeField(object, key, decodeUuid);
}

Expected<std::optional<QString>, DecodeError> optionalString(const QJsonObject &object, QStringView key)
{
    // The optional helpers pair the same decode functions with decodeOptionalField instead.
    return decodeOptionalField(object, key, decodeString);
}

Expected<std::optional<bool>, DecodeError> optionalBool(const QJsonObject &object, QStringView key)
{
    return decodeOptionalField(object, key, decodeBool);
}

} // namespace ovix
