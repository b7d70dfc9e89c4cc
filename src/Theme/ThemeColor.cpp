/*
 * Implements sRGB colour values: parsing and printing the six-digit hex form, blending two colours
 * channel by channel, and WCAG luminance and contrast. contrast() rests on relativeLuminance(),
 * which rests on linearChannel(). readableOn() and ensuringContrast() use those to pick black,
 * white or the least-changed blend that meets a ratio. In JSON a colour is its hex string, and a
 * string that fails to parse is reported as corrupt data.
 */
#include "Theme/ThemeColor.h"

#include "Support/Json.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace ovix {

namespace {

// Tabs and the Unicode space separators; line breaks are not trimmed, so a
// colour followed by a newline is not a colour.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Returns 0 to 15 for a hex digit in either case, or -1 for any other character, which fromHex
// treats as a rejection.
int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

double linearChannel(std::uint8_t channel)
{
    const double s = channel / 255.0;
    // Undoes the sRGB transfer curve: small values scale linearly and the rest follow the 2.4
    // power, so 0 maps to 0 and 255 maps to 1.
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

std::uint8_t mixChannel(std::uint8_t from, std::uint8_t to, double fraction)
{
    const int difference = int(to) - int(from);
    // The difference is an int so it may be negative. Rounding goes half away from zero, so 0
    // toward 255 at 0.5 gives 128, and 255 toward 0 at 0.5 also gives 128.
    return std::uint8_t(std::round(fraction * difference + from));
}

double worstContrast(const ThemeColor &color, std::span<const ThemeColor> against)
{
    // Starts at the highest possible ratio, so an empty `against` reports 21 and any ratio up to
    // 21 counts as met.
    double worst = 21.0;
    for (const ThemeColor &other : against)
        worst = std::min(worst, color.contrast(other));
    return worst;
}

} // namespace

std::optional<ThemeColor> ThemeColor::fromHex(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(text[end - 1]))
        --end;
    // For example, a leading space and a trailing tab are trimmed from "#1A2b3C", the '#' is
    // dropped, and six digits remain.
    QStringView digits = text.sliced(begin, end - begin);
    if (digits.startsWith(u'#'))
        digits = digits.sliced(1);
    if (digits.size() != 6)
        return std::nullopt;

    std::uint32_t value = 0;
    for (QChar c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | std::uint32_t(digit);
    }
    // Each digit shifts in four bits, so "1A2b3C" builds 0x1a2b3c and yields red 26, green 43 and
    // blue 60.
    return ThemeColor(std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value));
}

QString ThemeColor::hex() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    QString text(7, u'#');
    const std::uint8_t channels[] = {red, green, blue};
    // Each channel becomes two digits, high nibble first, so 200 gives "c8".
    for (int i = 0; i < 3; ++i) {
        text[1 + 2 * i] = QLatin1Char(kDigits[channels[i] >> 4]);
        text[2 + 2 * i] = QLatin1Char(kDigits[channels[i] & 0xf]);
    }
    return text;
}

ThemeColor ThemeColor::mixed(const ThemeColor &other, double fraction) const
{
    // NaN compares false both ways; treat it as "no change" rather than let it
    // reach the integer conversion.
    const double t = fraction > 0.0 ? std::min(fraction, 1.0) : 0.0;
    return ThemeColor(mixChannel(red, other.red, t), mixChannel(green, other.green, t),
                      mixChannel(blue, other.blue, t));
}

double ThemeColor::relativeLuminance() const
{
    return 0.2126 * linearChannel(red) + 0.7152 * linearChannel(green)
        + 0.0722 * linearChannel(blue);
}

double ThemeColor::contrast(const ThemeColor &other) const
{
    const double a = relativeLuminance();
    const double b = other.relativeLuminance();
    // The lighter luminance goes on top, so the order of the two colours doesn't matter. White
    // against black gives 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

ThemeColor ThemeColor::readableOn() const
{
    const double luminance = relativeLuminance();
    const double withBlack = (luminance + 0.05) / 0.05;
    const double withWhite = 1.05 / (luminance + 0.05);
    // Uses the same ratios as contrast(), with black's luminance 0 and white's 1 filled in. A
    // colour of luminance 0.5 gets 11 with black and about 1.9 with white, so it gets black.
    return withWhite >= withBlack ? white : black;
}

ThemeColor ThemeColor::ensuringContrast(double ratio, std::span<const ThemeColor> against) const
{
    if (ratio <= worstContrast(*this, against))
        return *this;
    const ThemeColor target =
        worstContrast(white, against) >= worstContrast(black, against) ? white : black;
    // Linear on purpose: the first step that reaches the ratio is the
    // least-changed colour, which a bisection would not guarantee.
    for (int step = 1; step <= 50; ++step) {
        const ThemeColor candidate = mixed(target, step / 50.0);
        if (ratio <= worstContrast(candidate, against))
            return candidate;
    }
    // Reached only when even step 50, which equals the target, falls short; the target is returned
    // anyway.
    return target;
}

ThemeColor ThemeColor::ensuringContrast(double ratio,
                                        std::initializer_list<ThemeColor> against) const
{
    return ensuringContrast(ratio, std::span<const ThemeColor>(against.begin(), against.size()));
}

QJsonValue ThemeColor::toJson() const
{
    return hex();
}

Expected<ThemeColor, DecodeError> ThemeColor::fromJson(const QJsonValue &value)
{
    auto text = decodeString(value);
    if (!text)
        return Unexpected(std::move(text).error());
    if (const std::optional<ThemeColor> color = fromHex(*text))
        return *color;
    return Unexpected(DecodeError::dataCorrupted(QStringLiteral("Not a #rrggbb color: ") + *text));
}

size_t qHash(const ThemeColor &color, size_t seed) noexcept
{
    return qHashMulti(seed, color.red, color.green, color.blue);
}

} // namespace ovix
