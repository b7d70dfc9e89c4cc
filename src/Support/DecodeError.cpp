/*
 * Builds DecodeError values for each kind and grows their key path as an error passes outward
 * through nested objects, so message can show where in a document the fault lies.
 */
#include "Support/DecodeError.h"

namespace ovix {

DecodeError DecodeError::under(const QString &key) const &
{
    // The lvalue overload copies and delegates to the rvalue one, so both prepend in the same way.
    DecodeError copy = *this;
    return std::move(copy).under(key);
}

DecodeError DecodeError::under(const QString &key) &&
{
    // Each call adds one key in front, building the path outermost first: an error made for
    // provider, then passed under assistant, reads assistant.provider.
    path.prepend(key);
    return std::move(*this);
}

QString DecodeError::message() const
{
    if (path.isEmpty())
        return description;
    // Example: path a, 0 and description D give "a.0: D"; an empty path gives D alone.
    return path.join(u'.') + QStringLiteral(": ") + description;
}

DecodeError DecodeError::keyNotFound(const QString &key)
{
    return {DecodeErrorKind::KeyNotFound, {key}, QStringLiteral("Chave obrigatória ausente.")};
}

DecodeError DecodeError::valueNotFound(const QString &key)
{
    return {DecodeErrorKind::ValueNotFound, {key}, QStringLiteral("Valor nulo onde se esperava um valor.")};
}

DecodeError DecodeError::typeMismatch(const QString &expected, QStringList path)
{
    return {DecodeErrorKind::TypeMismatch, std::move(path),
            QStringLiteral("Tipo errado: esperava %1.").arg(expected)};
}

DecodeError DecodeError::dataCorrupted(const QString &description, QStringList path)
{
    return {DecodeErrorKind::DataCorrupted, std::move(path), description};
}

} // namespace ovix
