#pragma once

#include "Support/Json.h"

#include <QByteArray>
#include <QJsonValue>

#include <stdexcept>

// Test input written as JSON text; a typo in a test's own text stops it loudly.
inline QJsonValue jsonText(const char *text)
{
    auto value = ovix::parseJson(QByteArray(text));
    if (!value)
        throw std::invalid_argument(value.error().message().toStdString());
    return *value;
}
