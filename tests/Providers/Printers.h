/*
 * Gives GoogleTest printers for Qt text, byte arrays and the two provider error types, so a failed
 * expectation shows quoted text or the error's description instead of raw bytes.
 */
#pragma once

#include "Providers/AssistantFailure.h"
#include "Providers/ProviderError.h"

#include <QByteArray>
#include <QString>

#include <ostream>

// Readable failure messages for texts, bodies and provider errors.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toStdString() << '"';
}

namespace ovix {

// Declared inside ovix so argument-dependent lookup finds these printers for ovix types.
inline void PrintTo(const AssistantFailure &failure, std::ostream *out)
{
    *out << "AssistantFailure(" << failure.errorDescription().toStdString() << ")";
}

inline void PrintTo(const ProviderError &error, std::ostream *out)
{
    *out << "ProviderError(" << error.description().toStdString() << ")";
}

} // namespace ovix
