#pragma once

#include "Providers/ProviderError.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QJsonDocument>

namespace ovix {

// Reads what a provider sent the way the providers' readers expect: an
// object or an array at the top, nothing else; anything else is a
// JsonReadFailure.
Expected<QJsonDocument, ProviderError> readProviderJson(const QByteArray &bytes);

} // namespace ovix
