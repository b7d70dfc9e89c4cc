/*
 * Tests the label vocabulary. For LabelColor and TitleSize it checks menu order, raw string
 * values, display names, swatch colours and font sizes. For LabelName it checks normalisation and
 * the sixty-character cut, counted in characters as the user sees them. For WindowLabel it checks
 * that JSON reading falls back field by field and never fails, and that writing always includes
 * the size.
 */
#include "Workspace/LabelColor.h"
#include "Workspace/LabelName.h"
#include "Workspace/TitleSize.h"
#include "Workspace/WindowLabel.h"

#include "support/JsonText.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>

using namespace ovix;

namespace {

QString repeatedLabelText(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(LabelColor, CasesNamesAndSwatches)
{
    struct Case {
        LabelColor color;
        const char *raw;
        const char *name;
        const char *dark;
        const char *light;
    };
    const Case cases[] = {
        {LabelColor::red, "red", "Vermelho", "#ff453a", "#ff3b30"},
        {LabelColor::orange, "orange", "Laranja", "#ff9f0a", "#ff9500"},
        {LabelColor::yellow, "yellow", "Amarelo", "#ffd60a", "#ffcc00"},
        {LabelColor::green, "green", "Verde", "#30d158", "#34c759"},
        {LabelColor::cyan, "cyan", "Ciano", "#40c8e0", "#30b0c7"},
        {LabelColor::blue, "blue", "Azul", "#0a84ff", "#007aff"},
        {LabelColor::purple, "purple", "Roxo", "#bf5af2", "#af52de"},
        {LabelColor::pink, "pink", "Rosa", "#ff5fa8", "#e0408a"},
        {LabelColor::gray, "gray", "Cinza", "#98989d", "#8e8e93"},
    };
    // Each table row is matched to allCases by index, so reordering the enumeration breaks this
    // test.
    ASSERT_EQ(allCases<LabelColor>().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allCases<LabelColor>()[i], c.color) << "menu order";
        EXPECT_EQ(rawValue(c.color), c.raw);
        EXPECT_EQ(id(c.color), c.raw);
        EXPECT_EQ(fromRawValue<LabelColor>(QString::fromLatin1(c.raw)), c.color);
        EXPECT_EQ(name(c.color), QString::fromUtf8(c.name));
        // The true argument selects the dark swatch and false the light one.
        EXPECT_EQ(swatch(c.color, true).hex(), c.dark);
        EXPECT_EQ(swatch(c.color, false).hex(), c.light);
    }
    // Raw values match case-sensitively, so "Red" is rejected.
    EXPECT_EQ(fromRawValue<LabelColor>(u"Red"), std::nullopt);
}

TEST(TitleSize, CasesTitlesAndFontSizes)
{
    struct Case {
        TitleSize size;
        const char *raw;
        const char *title;
        double tab;
        double window;
    };
    const Case cases[] = {
        {TitleSize::small, "small", "Pequeno", 12, 13},
        {TitleSize::medium, "medium", "Médio", 14, 15},
        {TitleSize::large, "large", "Grande", 18, 21},
    };
    ASSERT_EQ(allCases<TitleSize>().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allCases<TitleSize>()[i], c.size);
        EXPECT_EQ(rawValue(c.size), c.raw);
        EXPECT_EQ(title(c.size), QString::fromUtf8(c.title));
        EXPECT_EQ(tabFontSize(c.size), c.tab);
        EXPECT_EQ(windowFontSize(c.size), c.window);
    }
    EXPECT_EQ(kDefaultTitleSize, TitleSize::medium);
}

TEST(LabelName, NormalizedTitles)
{
    struct Case {
        const char *name;
        std::optional<QString> text;
        std::optional<QString> normalized;
    };
    const QString sixty = repeatedLabelText("a", 60);
    // 59 a's, two spaces and 9 b's make 69 characters; the cut at sixty leaves 59 a's and one
    // space, which the second trim removes.
    const QString spacedAt60 = repeatedLabelText("a", 59) + "  " + repeatedLabelText("b", 9);
    // Each break character becomes its own space, so "\r\n" yields two spaces; blank-only text,
    // including U+2028 and the no-break space U+00A0, normalises to absent.
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt},
        {"only blanks and breaks", " \t\n\r\n\u2028\u00a0 ", std::nullopt},
        {"line break between words", "um\ndois", "um dois"},
        {"every break is one space", "um\r\ndois\u2029tres", "um  dois tres"},
        {"trimmed at both ends", "\t  nome \u3000", "nome"},
        {"inner blanks kept", "a \t b", "a \t b"},
        {"sixty characters", sixty, sixty},
        {"cut, then trimmed again", spacedAt60, repeatedLabelText("a", 59)},
        {"cut after sixty", sixty + "xyz", sixty},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // normalized replaces breaks, trims, cuts at sixty and trims again, giving nullopt when
        // nothing is left.
        EXPECT_EQ(LabelName::normalized(c.text), c.normalized);
    }
}

TEST(LabelName, LengthsCountCharactersAsTheUserSeesThem)
{
    struct Case {
        const char *name;
        QString piece;
    };
    const Case cases[] = {
        {"accented, composed", QString::fromUtf8("é")},
        {"accented, combining mark", QString::fromUtf8("e\u0301")},
        {"emoji outside the basic plane", QString::fromUtf8("😀")},
        {"flag", QString::fromUtf8("🇧🇷")},
        {"skin tone", QString::fromUtf8("👍🏽")},
        {"joined family", QString::fromUtf8("👩‍👩‍👧")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every piece counts as one character however many code units or code points it takes, so
        // sixty pieces are kept whole and a sixty-first is dropped.
        const QString sixty = repeatedLabelText(c.piece, 60);
        EXPECT_EQ(LabelName::limited(sixty), sixty);
        EXPECT_EQ(LabelName::normalized(sixty), sixty);
        EXPECT_EQ(LabelName::limited(sixty + c.piece), sixty);
        EXPECT_EQ(LabelName::normalized(sixty + c.piece), sixty);
    }
}

TEST(LabelName, LimitedOnlyCuts)
{
    // One space, 58 a's and one space make exactly sixty characters.
    const QString sixty = " " + repeatedLabelText("a", 58) + " ";
    // limited neither trims nor replaces breaks: the outer spaces and a lone "\n" survive, and
    // only what passes sixty is cut.
    EXPECT_EQ(LabelName::limited(sixty), sixty);
    EXPECT_EQ(LabelName::limited(sixty + "b c"), sixty);
    EXPECT_EQ(LabelName::limited("\n"), "\n");
    EXPECT_EQ(LabelName::limited(""), "");
}

TEST(WindowLabel, DecodingNeverFailsAndFallsBackPartByPart)
{
    struct Case {
        const char *json;
        WindowLabel label;
    };
    // Each bad field falls back alone: an absent or invalid title or colour becomes absent and the
    // size becomes medium, and input that is not an object gives the default label.
    const Case cases[] = {
        {R"({"title": "Servidores", "color": "blue", "size": "large"})",
         {"Servidores", LabelColor::blue, TitleSize::large}},
        {R"({"size": "huge"})", {}},
        {R"({"color": "magenta", "size": "large"})", {std::nullopt, std::nullopt, TitleSize::large}},
        {R"({"title": "   ", "color": "red"})", {std::nullopt, LabelColor::red, TitleSize::medium}},
        {R"({"title": " dois\nnomes "})", {"dois nomes", std::nullopt, TitleSize::medium}},
        {R"({"title": 7, "color": ["red"], "size": null})", {}},
        {R"({"color": "Red", "size": "Small"})", {}},
        {R"("Servidores")", {}},
        {R"([])", {}},
        {R"(null)", {}},
        {R"({})", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(WindowLabel::fromJson(jsonText(c.json)), c.label);
    }
    // Reading JSON cuts a 70-character title to its first sixty characters.
    const QString longTitle = repeatedLabelText("x", 70);
    QJsonObject object{{"title", longTitle}};
    EXPECT_EQ(WindowLabel::fromJson(object).title, longTitle.first(60));
}

TEST(WindowLabel, EncodingWritesTheSizeAlwaysAndTheRestWhenPresent)
{
    struct Case {
        WindowLabel label;
        const char *json;
    };
    // toJson omits an absent title and colour, but writes the title exactly as held, spaces
    // included.
    const Case cases[] = {
        {{std::nullopt, std::nullopt, TitleSize::small}, R"({"size": "small"})"},
        {{"  como está  ", LabelColor::gray, TitleSize::medium},
         R"({"color": "gray", "size": "medium", "title": "  como está  "})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(c.label.toJson(), jsonText(c.json).toObject());
    }
    const WindowLabel label{"Produção", LabelColor::pink, TitleSize::large};
    // A label holding valid values survives a round trip through JSON unchanged.
    EXPECT_EQ(WindowLabel::fromJson(label.toJson()), label);
}

TEST(WindowLabel, OnlyTitleAndColorMakeALabel)
{
    // The size alone never makes a label non-empty, even a non-default size.
    EXPECT_TRUE(WindowLabel().isEmpty());
    EXPECT_EQ(WindowLabel().size, TitleSize::medium);
    EXPECT_TRUE((WindowLabel{std::nullopt, std::nullopt, TitleSize::large}).isEmpty());
    EXPECT_FALSE((WindowLabel{"a", std::nullopt, TitleSize::medium}).isEmpty());
    EXPECT_FALSE((WindowLabel{std::nullopt, LabelColor::red, TitleSize::medium}).isEmpty());
}

} // namespace
