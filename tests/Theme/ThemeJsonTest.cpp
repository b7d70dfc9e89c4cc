/*
 * Checks Theme's JSON format. fromJson and fromFileText reject malformed input with a DecodeError
 * whose kind, key path and description locate the fault. Extra keys, a null source and loosely
 * written colours are still accepted. toFileText writes keys in field order and round-trips,
 * fallback() is one built-in dark theme, and equality and qHash see every field. validObject
 * builds a known good light theme, which each rejection case edits in one way before decoding.
 */
#include "Theme/Theme.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

using ovix::Theme;
using ovix::ThemeColor;
using ovix::DecodeError;
using Kind = ovix::DecodeErrorKind;

namespace {

// Wraps Latin-1 colour texts in a JSON array of strings, in the given order.
QJsonArray colors(std::initializer_list<const char *> texts)
{
    QJsonArray array;
    for (const char *text : texts)
        array.append(QString::fromLatin1(text));
    return array;
}

// A complete light theme with eight normal and eight bright entries and no source key, so it
// decodes with source as nullopt.
QJsonObject validObject()
{
    return QJsonObject{
        {"id", "teste"},
        {"name", "Teste"},
        {"appearance", "light"},
        {"accent", "#0055aa"},
        {"background", "#fafafa"},
        {"foreground", "#202020"},
        {"normal", colors({"#000000", "#aa0000", "#00aa00", "#aaaa00", "#0000aa", "#aa00aa",
                           "#00aaaa", "#aaaaaa"})},
        {"bright", colors({"#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff",
                           "#55ffff", "#ffffff"})},
    };
}

// On a decode failure this records the failure with the decoder's message but still returns the
// fallback theme. The caller's comparisons then run and fail, rather than dereferencing an error.
Theme decodedTheme(const QJsonObject &object)
{
    const auto decoded = Theme::fromJson(object);
    EXPECT_TRUE(decoded) << decoded.error().message().toStdString();
    return decoded ? *decoded : Theme::fallback();
}

Theme validTheme()
{
    return decodedTheme(validObject());
}

// The array is taken by value, so the caller's copy is untouched and only the returned array has
// entry index replaced.
QJsonArray withEntry(QJsonArray array, int index, const QJsonValue &value)
{
    array[index] = value;
    return array;
}

// path holds the key and then, for array entries, the index as text, such as {"bright", "3"}.
struct RejectCase
{
    const char *what;
    std::function<void(QJsonObject &)> change;
    Kind kind;
    QStringList path;
    const char *description = nullptr; // checked when given
};

TEST(ThemeJsonTest, RejectsMalformedThemes)
{
    // The kind follows from the fault. A missing key gives KeyNotFound and null gives
    // ValueNotFound. A wrong JSON type gives TypeMismatch, and a right type with bad content gives
    // DataCorrupted. Appearance accepts only "light" and "dark" in lower case. A present source
    // must be a string.
    const RejectCase cases[] = {
        {"missing name", [](QJsonObject &o) { o.remove("name"); }, Kind::KeyNotFound, {"name"}},
        {"missing id", [](QJsonObject &o) { o.remove("id"); }, Kind::KeyNotFound, {"id"}},
        {"missing appearance", [](QJsonObject &o) { o.remove("appearance"); }, Kind::KeyNotFound,
         {"appearance"}},
        {"missing accent", [](QJsonObject &o) { o.remove("accent"); }, Kind::KeyNotFound,
         {"accent"}},
        {"missing background", [](QJsonObject &o) { o.remove("background"); },
         Kind::KeyNotFound, {"background"}},
        {"missing foreground", [](QJsonObject &o) { o.remove("foreground"); },
         Kind::KeyNotFound, {"foreground"}},
        {"missing bright", [](QJsonObject &o) { o.remove("bright"); }, Kind::KeyNotFound,
         {"bright"}},
        {"null name", [](QJsonObject &o) { o["name"] = QJsonValue::Null; }, Kind::ValueNotFound,
         {"name"}},
        {"numeric id", [](QJsonObject &o) { o["id"] = 5; }, Kind::TypeMismatch, {"id"}},
        {"accent as object", [](QJsonObject &o) { o["accent"] = QJsonObject{{"red", 1}}; },
         Kind::TypeMismatch, {"accent"}},
        {"normal as text", [](QJsonObject &o) { o["normal"] = "#000000"; }, Kind::TypeMismatch,
         {"normal"}},
        {"numeric colour entry",
         [](QJsonObject &o) { o["normal"] = withEntry(o["normal"].toArray(), 0, 0); },
         Kind::TypeMismatch, {"normal", "0"}},
        {"bad colour entry",
         [](QJsonObject &o) { o["bright"] = withEntry(o["bright"].toArray(), 3, "#12345g"); },
         Kind::DataCorrupted, {"bright", "3"}, "Not a #rrggbb color: #12345g"},
        {"seven normal colours",
         [](QJsonObject &o) {
             // Dropping the last entry leaves seven normal colours.
             QJsonArray normal = o["normal"].toArray();
             normal.removeLast();
             o["normal"] = normal;
         },
         Kind::DataCorrupted, {"normal"}, "Expected 8 normal and 8 bright colors"},
        {"nine bright colours",
         [](QJsonObject &o) {
             // A wrong bright count is still reported at path "normal", together with the normal
             // count.
             QJsonArray bright = o["bright"].toArray();
             bright.append("#ffffff");
             o["bright"] = bright;
         },
         Kind::DataCorrupted, {"normal"}, "Expected 8 normal and 8 bright colors"},
        {"count reported before a missing name",
         [](QJsonObject &o) {
             // The name is gone as well, yet the count error comes back, so the colour counts are
             // checked before the required keys.
             o.remove("name");
             o["normal"] = QJsonArray();
         },
         Kind::DataCorrupted, {"normal"}, "Expected 8 normal and 8 bright colors"},
        {"capitalised appearance", [](QJsonObject &o) { o["appearance"] = "Dark"; },
         Kind::DataCorrupted, {"appearance"}},
        {"unknown appearance", [](QJsonObject &o) { o["appearance"] = "auto"; },
         Kind::DataCorrupted, {"appearance"}},
        {"numeric appearance", [](QJsonObject &o) { o["appearance"] = 1; }, Kind::TypeMismatch,
         {"appearance"}},
        {"five-digit accent", [](QJsonObject &o) { o["accent"] = "#1e1e1"; },
         Kind::DataCorrupted, {"accent"}, "Not a #rrggbb color: #1e1e1"},
        {"double # background", [](QJsonObject &o) { o["background"] = "##1e1e1e"; },
         Kind::DataCorrupted, {"background"}},
        {"numeric source", [](QJsonObject &o) { o["source"] = 3; }, Kind::TypeMismatch,
         {"source"}},
    };
    for (const RejectCase &c : cases) {
        QJsonObject object = validObject();
        // change edits a fresh copy of the valid object, so the cases do not affect each other.
        c.change(object);
        const auto decoded = Theme::fromJson(object);
        ASSERT_FALSE(decoded) << c.what;
        const DecodeError &error = decoded.error();
        EXPECT_EQ(error.kind, c.kind) << c.what;
        EXPECT_EQ(error.path, c.path) << c.what;
        if (c.description) {
            EXPECT_EQ(error.description, QString::fromLatin1(c.description)) << c.what;
        }
        // The same object as file text decodes the same way.
        const auto fromText = Theme::fromFileText(QJsonDocument(object).toJson());
        // Decoding the same object from file text must give an identical error, with the same
        // kind, path and description.
        ASSERT_FALSE(fromText) << c.what;
        EXPECT_EQ(fromText.error(), error) << c.what;
    }
}

TEST(ThemeJsonTest, RejectsDocumentsThatAreNotOneObject)
{
    // Text that does not parse, or holds more than one value, is InvalidJson. Valid JSON that is
    // not an object is TypeMismatch. In both cases the path is empty because the fault lies at the
    // root.
    const struct
    {
        QByteArray text;
        Kind kind;
    } documents[] = {
        {"", Kind::InvalidJson},
        {"{", Kind::InvalidJson},
        {"not json", Kind::InvalidJson},
        {"{} {}", Kind::InvalidJson},
        {"[]", Kind::TypeMismatch},
        {"[{\"id\": \"x\"}]", Kind::TypeMismatch},
        {"\"#1e1e1e\"", Kind::TypeMismatch},
    };
    for (const auto &document : documents) {
        const auto decoded = Theme::fromFileText(document.text);
        ASSERT_FALSE(decoded) << document.text.constData();
        EXPECT_EQ(decoded.error().kind, document.kind) << document.text.constData();
        EXPECT_TRUE(decoded.error().path.isEmpty());
    }
}

TEST(ThemeJsonTest, AcceptsWhatTheFormatAllows)
{
    const Theme base = validTheme();
    EXPECT_EQ(base.appearance, Theme::Appearance::light);
    EXPECT_FALSE(base.isDark());
    EXPECT_EQ(base.source, std::nullopt);
    EXPECT_EQ(base.accent, ThemeColor(0x00, 0x55, 0xaa));
    // ansi() lists the normal colours and then the bright ones, so index 9 is bright[1], #ff5555.
    EXPECT_EQ(base.ansi()[9], ThemeColor(0xff, 0x55, 0x55));

    // Unknown keys of any type are ignored.
    QJsonObject extraKey = validObject();
    extraKey["author"] = "alguém";
    extraKey["version"] = 2;
    EXPECT_EQ(decodedTheme(extraKey), base);

    // A null source decodes the same as an absent one, to nullopt.
    QJsonObject nullSource = validObject();
    nullSource["source"] = QJsonValue::Null;
    EXPECT_EQ(decodedTheme(nullSource), base);

    // The accent has surrounding spaces, upper case and no '#', and normal[1] is in upper case.
    // Both parse to the same colours, so the theme equals base.
    QJsonObject looseColours = validObject();
    looseColours["accent"] = " 0055AA\t";
    looseColours["normal"] = withEntry(looseColours["normal"].toArray(), 1, "#AA0000");
    EXPECT_EQ(decodedTheme(looseColours), base);

    QJsonObject dark = validObject();
    dark["appearance"] = "dark";
    dark["source"] = "OVIX";
    const Theme darkTheme = decodedTheme(dark);
    EXPECT_TRUE(darkTheme.isDark());
    EXPECT_EQ(darkTheme.source, QStringLiteral("OVIX"));
}

TEST(ThemeJsonTest, WritesKeysInFieldOrderAndRoundTrips)
{
    Theme theme = validTheme();
    // Quotes, a backslash and non-ASCII characters must survive the text writer's escaping.
    theme.name = QStringLiteral("Café \"noturno\"\\ 2");
    theme.accent = *ThemeColor::fromHex(u"#ABCDEF");
    const QByteArray withoutSource = theme.toFileText();
    // A nullopt source writes no source key at all, in the text and in toJson alike.
    EXPECT_FALSE(withoutSource.contains("\"source\""));
    // Colours are written in lower case whatever the input.
    EXPECT_TRUE(withoutSource.contains("\"accent\": \"#abcdef\""));
    EXPECT_EQ(*Theme::fromFileText(withoutSource), theme);
    EXPECT_FALSE(theme.toJson().contains(QStringLiteral("source")));
    EXPECT_EQ(decodedTheme(theme.toJson()), theme);

    theme.source = QStringLiteral("OVIX");
    const QByteArray text = theme.toFileText();
    EXPECT_EQ(*Theme::fromFileText(text), theme);
    EXPECT_EQ(decodedTheme(theme.toJson()), theme);
    // previous starts at −1, so the first key may sit anywhere. Each later key must come after the
    // one before it, and a missing key (−1) also fails.
    qsizetype previous = -1;
    for (const char *key : {"\"id\"", "\"name\"", "\"appearance\"", "\"accent\"",
                            "\"background\"", "\"foreground\"", "\"normal\"", "\"bright\"",
                            "\"source\""}) {
        const qsizetype at = text.indexOf(key);
        EXPECT_GT(at, previous) << key;
        previous = at;
    }

    // The fallback theme must survive its own text form unchanged.
    EXPECT_EQ(*Theme::fromFileText(Theme::fallback().toFileText()), Theme::fallback());
}

TEST(ThemeJsonTest, FallbackIsTheBuiltInDarkTheme)
{
    const Theme &fallback = Theme::fallback();
    // Both calls return the same address, so fallback() hands out one shared instance.
    EXPECT_EQ(&fallback, &Theme::fallback());
    EXPECT_EQ(fallback.id, QStringLiteral("ovix-dark"));
    EXPECT_EQ(fallback.name, QStringLiteral("OVIX Escuro"));
    EXPECT_TRUE(fallback.isDark());
    EXPECT_EQ(fallback.source, QStringLiteral("OVIX"));
    EXPECT_EQ(fallback.accent.hex(), QStringLiteral("#ff9f0a"));
    EXPECT_EQ(fallback.background.hex(), QStringLiteral("#1e1e1e"));
    EXPECT_EQ(fallback.foreground.hex(), QStringLiteral("#dcdcdc"));
    const char *ansi[] = {"#000000", "#c23621", "#25bc24", "#adad27", "#664fe6", "#d338d3",
                          "#33bbc8", "#cbcccd", "#818383", "#fc391f", "#31e722", "#eaec23",
                          "#6947ff", "#f935f8", "#14f0f0", "#e9ebeb"};
    // The 16 expected texts are the eight normal colours followed by the eight bright ones.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(fallback.ansi()[i].hex(), QString::fromLatin1(ansi[i])) << i;
}

TEST(ThemeJsonTest, EqualityAndHashCoverEveryField)
{
    const Theme base = validTheme();
    // Each change alters exactly one field.
    const std::function<void(Theme &)> changes[] = {
        [](Theme &t) { t.id += 'x'; },
        [](Theme &t) { t.name += 'x'; },
        [](Theme &t) { t.appearance = Theme::Appearance::dark; },
        [](Theme &t) { t.accent.red ^= 1; },
        [](Theme &t) { t.background.green ^= 1; },
        [](Theme &t) { t.foreground.blue ^= 1; },
        [](Theme &t) { t.normal[7].red ^= 1; },
        [](Theme &t) { t.bright[0].red ^= 1; },
        [](Theme &t) { t.source = QString(); },
    };
    // Two separately decoded equal themes must hash alike under the same seed.
    EXPECT_EQ(qHash(base, 7), qHash(validTheme(), 7));
    for (const auto &change : changes) {
        Theme other = base;
        change(other);
        EXPECT_NE(other, base);
        // Each single-field change must also change the hash, not only break equality.
        EXPECT_NE(qHash(other, 7), qHash(base, 7));
    }
}

} // namespace
