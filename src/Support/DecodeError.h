#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace ovix {

enum class DecodeErrorKind : std::uint8_t {
    KeyNotFound,   // a required key is absent
    ValueNotFound, // a required value is JSON null
    TypeMismatch,  // the value has another JSON type than the field needs
    DataCorrupted, // right type, unusable content (bad UUID, unknown case, out of range)
    InvalidJson,   // the text is no JSON at all
};

// Why a stored document or value could not be read. `path` names the keys
// from the outermost object inwards, so "assistant.provider" tells which of
// a profile's nested values was wrong.
struct DecodeError {
    DecodeErrorKind kind = DecodeErrorKind::DataCorrupted;
    QStringList path;
    QString description;

    // The same error seen from one object further out.
    DecodeError under(const QString &key) const &;
    DecodeError under(const QString &key) &&;

    // Path and description in one line, for logs and notices.
    QString message() const;

    friend bool operator==(const DecodeError &, const DecodeError &) = default;

    static DecodeError keyNotFound(const QString &key);
    static DecodeError valueNotFound(const QString &key);
    // `expected` names the JSON type the field needs ("texto", "objeto", ...).
    static DecodeError typeMismatch(const QString &expected, QStringList path = {});
    static DecodeError dataCorrupted(const QString &description, QStringList path = {});
};

} // namespace ovix
