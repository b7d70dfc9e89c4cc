#pragma once

#include "Platform/UserDefaults.h"
#include "Support/RawValue.h"

#include <QString>

namespace ovix {

// The case whose raw value is stored under `key`, read afresh at every call;
// `fallback` when nothing, another type or an unknown text is stored. An
// unknown value stays in the store: only the settings pane writes these keys.
template <class E>
E storedChoice(const UserDefaults &defaults, const char *key, E fallback)
{
    const auto text = defaults.string(QString::fromLatin1(key));
    if (!text)
        return fallback;
    return fromRawValue<E>(*text).value_or(fallback);
}

} // namespace ovix
