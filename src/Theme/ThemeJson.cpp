// Coding of Theme to and from its file format.
#include "Theme/Theme.h"

#include "Support/Json.h"

#include <QJsonArray>

namespace ovix {

namespace {

// Decodes an array of any length into colours. The first element that fails stops decoding, and
// its error is tagged with that element's index, so a bad third entry reports under "2".
Expected<QList<ThemeColor>, DecodeError> decodeColorList(const QJsonValue &value)
{
    auto array = decodeArray(value);
    if (!array)
        return Unexpected(std::move(array).error());
    QList<ThemeColor> colors;
    colors.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        auto color = ThemeColor::fromJson(array->at(i));
        if (!color)
            return Unexpected(std::move(color).error().under(QString::number(i)));
        colors.append(*color);
    }
    return colors;
}

Theme::Palette toPalette(const QList<ThemeColor> &colors)
{
    Theme::Palette palette;
    // Copies into a fixed array of eight. fromJson checks the count before calling this, since a
    // longer list would write past the palette.
    std::copy(colors.begin(), colors.end(), palette.begin());
    return palette;
}

// Writes one hex string per slot, in palette order.
QJsonArray paletteJson(const Theme::Palette &palette)
{
    QJsonArray array;
    for (const ThemeColor &color : palette)
        array.append(color.toJson());
    return array;
}

QByteArray quoted(const QString &text)
{
    // A text holds no number, so it always has a JSON form.
    return compactJson(text).value().toUtf8();
}

// Builds the palette as one line of JSON text, like ["#rrggbb", "#rrggbb", ...], with each colour
// quoted and entries separated by a comma and a space.
QByteArray paletteText(const Theme::Palette &palette)
{
    QByteArray text = "[";
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += quoted(palette[i].hex());
    }
    return text + ']';
}

} // namespace

// Each field is decoded in turn and the first failure is returned, so a file with several faults
// reports only one. The palettes come first, then id, name, appearance, the three colours and
// source.
Expected<Theme, DecodeError> Theme::fromJson(const QJsonValue &value)
{
    auto object = decodeObject(value);
    if (!object)
        return Unexpected(std::move(object).error());

    auto normal = decodeField(*object, u"normal", decodeColorList);
    if (!normal)
        return Unexpected(std::move(normal).error());
    auto bright = decodeField(*object, u"bright", decodeColorList);
    if (!bright)
        return Unexpected(std::move(bright).error());
    // Both lists are decoded before their sizes are checked, and a wrong count in either one is
    // reported under the path "normal".
    if (normal->size() != 8 || bright->size() != 8)
        return Unexpected(DecodeError::dataCorrupted(
            QStringLiteral("Expected 8 normal and 8 bright colors"), {QStringLiteral("normal")}));

    auto id = requireString(*object, u"id");
    if (!id)
        return Unexpected(std::move(id).error());
    auto name = requireString(*object, u"name");
    if (!name)
        return Unexpected(std::move(name).error());
    auto appearance = decodeField(*object, u"appearance", decodeRawValue<Appearance>);
    if (!appearance)
        return Unexpected(std::move(appearance).error());
    auto accent = decodeField(*object, u"accent", ThemeColor::fromJson);
    if (!accent)
        return Unexpected(std::move(accent).error());
    auto background = decodeField(*object, u"background", ThemeColor::fromJson);
    if (!background)
        return Unexpected(std::move(background).error());
    auto foreground = decodeField(*object, u"foreground", ThemeColor::fromJson);
    if (!foreground)
        return Unexpected(std::move(foreground).error());
    // A missing source is not a failure, but an error here ends decoding like any required key.
    auto source = optionalString(*object, u"source");
    if (!source)
        return Unexpected(std::move(source).error());

    // The value is built only after every field has succeeded, so a failed decode never yields a
    // partial theme.
    return Theme(*id, *name, *appearance, *accent, *background, *foreground, toPalette(*normal),
                 toPalette(*bright), *source);
}

Expected<Theme, DecodeError> Theme::fromFileText(const QByteArray &text)
{
    // Malformed JSON text returns the parser's error unchanged. Valid JSON of the wrong shape
    // fails later, in fromJson.
    auto value = parseJson(text);
    if (!value)
        return Unexpected(std::move(value).error());
    return fromJson(*value);
}

QJsonObject Theme::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("appearance"), rawValueJson(appearance)},
        {QStringLiteral("accent"), accent.toJson()},
        {QStringLiteral("background"), background.toJson()},
        {QStringLiteral("foreground"), foreground.toJson()},
        {QStringLiteral("normal"), paletteJson(normal)},
        {QStringLiteral("bright"), paletteJson(bright)},
    };
    // Left out entirely when absent, matching the file form.
    if (source)
        object.insert(QStringLiteral("source"), *source);
    return object;
}

QByteArray Theme::toFileText() const
{
    // Built by hand because QJsonObject keeps its keys sorted. This list fixes the file's key
    // order to the field order.
    QList<std::pair<const char *, QByteArray>> entries = {
        {"id", quoted(id)},
        {"name", quoted(name)},
        {"appearance", quoted(rawValue(appearance))},
        {"accent", quoted(accent.hex())},
        {"background", quoted(background.hex())},
        {"foreground", quoted(foreground.hex())},
        {"normal", paletteText(normal)},
        {"bright", paletteText(bright)},
    };
    if (source)
        entries.append({"source", quoted(*source)});

    // Each entry becomes a line "key": value, indented by two spaces. Every line but the last ends
    // in a comma, so with no source "bright" is last and gets none.
    QByteArray text = "{\n";
    for (qsizetype i = 0; i < entries.size(); ++i) {
        text += "  \"";
        text += entries[i].first;
        text += "\": ";
        text += entries[i].second;
        text += i + 1 < entries.size() ? ",\n" : "\n";
    }
    return text + "}\n";
}

} // namespace ovix
