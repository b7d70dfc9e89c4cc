#pragma once

#include "Models/AssistantProvider.h"
#include "Support/DecodeError.h"
#include "Support/Result.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace ovix {

// A profile's assistant choice, stored inside the profile.
struct AssistantConfiguration {
    AssistantProvider provider;
    QString model; // the provider's model identifier; empty when none was chosen

    // {"provider": raw value, "model": text}; both keys are required.
    QJsonObject toJson() const;
    static Expected<AssistantConfiguration, DecodeError> fromJson(const QJsonValue &value);

    friend bool operator==(const AssistantConfiguration &, const AssistantConfiguration &) = default;
};

} // namespace ovix
