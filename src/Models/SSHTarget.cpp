/*
 * Validates a profile's SSH target and walks it by full code points, so a character beyond the BMP
 * is judged as a whole rather than as two surrogates.
 */
#include "Models/SSHTarget.h"

#include <QList>

namespace ovix {

namespace {

bool isForbiddenInTarget(char32_t c)
{
    if (QChar::isSpace(c))
        return true;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

} // namespace

std::optional<QString> SSHTarget::normalized(QStringView raw)
{
    const QStringView target = raw.trimmed();
    if (target.isEmpty() || target.startsWith(u'-'))
        return std::nullopt;
    for (const uint c : target.toUcs4()) {
        if (isForbiddenInTarget(c))
            return std::nullopt;
    }
    // The last "@" separates user from host, so "a@b@c" passes with user "a@b"; a target without
    // "@" passes as an alias.
    const qsizetype at = target.lastIndexOf(u'@');
    if (at == 0 || at == target.size() - 1)
        return std::nullopt;
    return target.toString();
}

} // namespace ovix
