/*
 * Parses bytes with QJsonDocument and turns any parse error into a JsonReadFailure whose detail
 * holds the offset and Qt's error text.
 */
#include "Providers/ProviderJson.h"

#include <QJsonParseError>

namespace ovix {

Expected<QJsonDocument, ProviderError> readProviderJson(const QByteArray &bytes)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return Unexpected(ProviderError(JsonReadFailure{
            QStringLiteral("JSON inválido na posição %1: %2.").arg(error.offset).arg(error.errorString())}));
    return document;
}

} // namespace ovix
