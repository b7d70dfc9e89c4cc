/*
 * Writes a window label to the JSON object kept in the saved window state and reads it back.
 * Reading accepts anything and falls back part by part.
 */
#include "Workspace/WindowLabel.h"

#include "Workspace/LabelName.h"

namespace ovix {

QJsonObject WindowLabel::toJson() const
{
    QJsonObject object;
    if (title)
        object.insert(QStringLiteral("title"), *title);
    if (color)
        object.insert(QStringLiteral("color"), rawValue(*color));
    object.insert(QStringLiteral("size"), rawValue(size));
    return object;
}

WindowLabel WindowLabel::fromJson(const QJsonValue &value)
{
    WindowLabel label;
    // Any value that is not an object, including null, gives the default label: no title, no
    // colour, default size.
    if (!value.isObject())
        return label;
    const QJsonObject object = value.toObject();
    // A field that is missing or not a string counts as absent, so {"title": 5} gives no title.
    const auto text = [&](const char *key) -> std::optional<QString> {
        const QJsonValue field = object.value(QLatin1String(key));
        if (!field.isString())
            return std::nullopt;
        return field.toString();
    };
    label.title = LabelName::normalized(text("title"));
    // An unknown colour name leaves the label without a colour.
    if (const auto color = text("color"))
        label.color = fromRawValue<LabelColor>(*color);
    // A missing size keeps the default set on the label above; an unknown size string also gives
    // the default.
    if (const auto size = text("size"))
        label.size = fromRawValue<TitleSize>(*size).value_or(kDefaultTitleSize);
    return label;
}

} // namespace ovix
