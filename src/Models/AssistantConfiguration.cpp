/*
 * Stores and reads a profile's provider and model as a two-key JSON object, with the provider
 * written as its raw string value.
 */
#include "Models/AssistantConfiguration.h"

#include "Support/Json.h"

namespace ovix {

QJsonObject AssistantConfiguration::toJson() const
{
    return QJsonObject{
        {QStringLiteral("provider"), rawValueJson(provider)},
        {QStringLiteral("model"), model},
    };
}

Expected<AssistantConfiguration, DecodeError> AssistantConfiguration::fromJson(const QJsonValue &value)
{
    auto object = decodeObject(value);
    if (!object)
        return Unexpected(std::move(object).error());
    auto provider = decodeField(*object, u"provider", decodeRawValue<AssistantProvider>);
    if (!provider)
        return Unexpected(std::move(provider).error());
    auto model = requireString(*object, u"model");
    if (!model)
        return Unexpected(std::move(model).error());
    // The provider is checked before the model, so an object with a bad provider and no model
    // reports the provider.
    return AssistantConfiguration{*provider, *model};
}

} // namespace ovix
