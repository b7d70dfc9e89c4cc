#pragma once

#include "Support/Json.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

// Test input written as JSON text; a typo in a test's own text stops it loudly.
inline QJsonValue jsonText(const char *text)
{
    auto value = ovix::parseJson(QByteArray(text));
    if (!value)
        throw std::invalid_argument(value.error().message().toStdString());
    return *value;
}

// Decoding `valid` with any one of its keys taken out fails, naming that key.
template <class Decode>
void expectEveryKeyRequired(const QJsonObject &valid, Decode decode)
{
    for (const QString &key : valid.keys()) {
        SCOPED_TRACE(key.toStdString());
        QJsonObject object = valid;
        object.remove(key);
        const auto read = decode(object);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, ovix::DecodeErrorKind::KeyNotFound);
        EXPECT_EQ(read.error().path, QStringList{key});
    }
}
