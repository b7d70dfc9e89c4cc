/*
 * Maps each LabelColor to its stored spelling, to its menu name and, through two parallel tables,
 * to its swatch for dark and for light appearances.
 */
#include "Workspace/LabelColor.h"

namespace ovix {

namespace {

// Indexed by case, in declaration order.
constexpr std::array<const char16_t *, 9> kDarkLabelSwatches{
    u"#ff453a", u"#ff9f0a", u"#ffd60a", u"#30d158", u"#40c8e0", u"#0a84ff", u"#bf5af2", u"#ff5fa8", u"#98989d"};
// Same order as the dark table: entry i of either table is the swatch of the case whose underlying
// value is i.
constexpr std::array<const char16_t *, 9> kLightLabelSwatches{
    u"#ff3b30", u"#ff9500", u"#ffcc00", u"#34c759", u"#30b0c7", u"#007aff", u"#af52de", u"#e0408a", u"#8e8e93"};

} // namespace

QString rawValue(LabelColor color)
{
    // These spellings are the values coded in JSON, so changing one changes how stored labels read
    // back.
    switch (color) {
    case LabelColor::red: return QStringLiteral("red");
    case LabelColor::orange: return QStringLiteral("orange");
    case LabelColor::yellow: return QStringLiteral("yellow");
    case LabelColor::green: return QStringLiteral("green");
    case LabelColor::cyan: return QStringLiteral("cyan");
    case LabelColor::blue: return QStringLiteral("blue");
    case LabelColor::purple: return QStringLiteral("purple");
    case LabelColor::pink: return QStringLiteral("pink");
    case LabelColor::gray: return QStringLiteral("gray");
    }
    Q_UNREACHABLE();
}

QString name(LabelColor color)
{
    switch (color) {
    case LabelColor::red: return QStringLiteral("Vermelho");
    case LabelColor::orange: return QStringLiteral("Laranja");
    case LabelColor::yellow: return QStringLiteral("Amarelo");
    case LabelColor::green: return QStringLiteral("Verde");
    case LabelColor::cyan: return QStringLiteral("Ciano");
    case LabelColor::blue: return QStringLiteral("Azul");
    case LabelColor::purple: return QStringLiteral("Roxo");
    case LabelColor::pink: return QStringLiteral("Rosa");
    case LabelColor::gray: return QStringLiteral("Cinza");
    }
    Q_UNREACHABLE();
}

ThemeColor swatch(LabelColor color, bool isDark)
{
    const auto &table = isDark ? kDarkLabelSwatches : kLightLabelSwatches;
    // The enum's underlying value is the table index. The enum and both tables list nine cases in
    // the same order, and at() checks the bound. A text that failed to parse would yield a default
    // ThemeColor through value_or.
    const auto index = static_cast<std::size_t>(color);
    // Every text of both tables is a valid colour (the tests read all of them).
    return ThemeColor::fromHex(QStringView(table.at(index))).value_or(ThemeColor());
}

} // namespace ovix
