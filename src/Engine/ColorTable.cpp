/*
 * Turns colour text from programs into packed 0xRRGGBB values and back, and builds the default
 * 256-entry palette. parseColorSpec picks a parser by the text's prefix: '#' goes to parseSharp, a
 * case-blind "rgb:" to parseRgb, "rgbi:" to parseRgbi, and anything else to namedColor. Each
 * parser rejects malformed input with an empty optional rather than a partial colour. hexValue is
 * shared by the two hex forms, pack builds every result, and formatColorSpec writes a packed
 * colour back in the 16-bit-a-channel form used in replies.
 */
#include "Engine/ColorTable.h"

#include <QList>

#include <algorithm>

namespace ovix::engine {

namespace {

constexpr std::array<std::uint32_t, 16> kStandardAnsi = {
    0x000000, 0xcd3131, 0x0dbc79, 0xe5e510, 0x2472c8, 0xbc3fbc, 0x11a8cd, 0xe5e5e5,
    0x666666, 0xf14c4c, 0x23d18b, 0xf5f543, 0x3b8eea, 0xd670d6, 0x29b8db, 0xffffff,
};

// Level of one cube axis from 0 to 5: step 0 is black, and the others rise by 40 from 95, so step
// 1 gives 95 and step 5 gives 255.
std::uint32_t cubeLevel(int step)
{
    return step == 0 ? 0 : std::uint32_t(55 + 40 * step);
}

std::uint32_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return r << 16 | g << 8 | b;
}

// Either letter case is accepted; -1 marks any other character, and hexValue rejects the whole
// field on it.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// At most four digits keeps the value below 0x10000, so the scaling in parseRgb cannot overflow;
// an empty field is rejected, not read as zero.
std::optional<std::uint32_t> hexValue(QByteArrayView digits)
{
    if (digits.isEmpty() || digits.size() > 4)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        value = value << 4 | std::uint32_t(d);
    }
    return value;
}

// rgb:r/g/b, each channel scaled from its own number of digits.
std::optional<std::uint32_t> parseRgb(QByteArrayView body)
{
    std::array<std::uint32_t, 3> channels{};
    for (std::size_t i = 0; i < 3; ++i) {
        const qsizetype slash = body.indexOf('/');
        // The first two channels must end at a slash and the last must not, so "1/2" fails, and so
        // does "1/2/3/4" because its last part "3/4" still holds a slash.
        if ((i < 2) != (slash >= 0))
            return std::nullopt;
        const QByteArrayView part = i < 2 ? body.first(slash) : body;
        const auto value = hexValue(part);
        if (!value)
            return std::nullopt;
        // Each channel is scaled by its own field's full value and rounded: one digit "8" has max
        // 15 and gives (2040 + 7) / 15 = 136, while "80" has max 255 and gives 128.
        const std::uint32_t max = (1u << (4 * part.size())) - 1;
        channels[i] = (*value * 255 + max / 2) / max;
        if (i < 2)
            body = body.sliced(slash + 1);
    }
    return pack(channels[0], channels[1], channels[2]);
}

// #rgb to #rrrrggggbbbb: the digits are a channel's high bits.
std::optional<std::uint32_t> parseSharp(QByteArrayView body)
{
    if (body.isEmpty() || body.size() % 3 != 0 || body.size() > 12)
        return std::nullopt;
    const qsizetype n = body.size() / 3;
    std::array<std::uint32_t, 3> channels{};
    for (qsizetype i = 0; i < 3; ++i) {
        const auto value = hexValue(body.sliced(i * n, n));
        if (!value)
            return std::nullopt;
        // The digits become the top bits of a 16-bit channel, and only its high byte is kept, with
        // no rescaling: "#fff" gives f0 per channel (15 << 12 = 0xf000), while "#ffffffffffff"
        // gives ff.
        const std::uint32_t wide = *value << (16 - 4 * n);
        channels[std::size_t(i)] = wide >> 8;
    }
    return pack(channels[0], channels[1], channels[2]);
}

// rgbi:r/g/b, each channel an intensity from 0 to 1, taken as linear in
// the channel's value (no X server's colour characterisation here).
std::optional<std::uint32_t> parseRgbi(QByteArrayView body)
{
    // Exactly three slash-separated parts are allowed; an empty part, as in "1//0", fails the
    // check below.
    const QList<QByteArray> parts = body.toByteArray().split('/');
    if (parts.size() != 3)
        return std::nullopt;
    std::array<std::uint32_t, 3> channels{};
    for (std::size_t i = 0; i < 3; ++i) {
        const QByteArray &part = parts[qsizetype(i)];
        // Plain decimals only: no signs, exponents, "inf" or "nan".
        if (part.isEmpty() || part.size() > 20 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
            return std::nullopt;
        bool ok = false;
        const double value = part.toDouble(&ok);
        if (!ok || value < 0.0 || value > 1.0)
            return std::nullopt;
        // Rounded to the nearest level, so 0.5 gives 128 and 1 gives 255.
        channels[i] = std::uint32_t(value * 255.0 + 0.5);
    }
    return pack(channels[0], channels[1], channels[2]);
}

} // namespace

std::array<std::uint32_t, 256> standardColorTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::size_t i = 0; i < 16; ++i)
        table[i] = kStandardAnsi[i];
    // Index 16 + i splits i into base-6 digits for red, green and blue: i = 215 gives 5,5,5, which
    // puts white at index 231.
    for (int i = 0; i < 216; ++i)
        table[std::size_t(16 + i)] = pack(cubeLevel(i / 36), cubeLevel(i / 6 % 6), cubeLevel(i % 6));
    for (int i = 0; i < 24; ++i) {
        // The grey ramp starts at 8 and rises in steps of 10, so index 232 is 8 and index 255 is
        // 238.
        const auto level = std::uint32_t(8 + 10 * i);
        table[std::size_t(232 + i)] = pack(level, level, level);
    }
    return table;
}

std::optional<std::uint32_t> parseColorSpec(QByteArrayView text)
{
    if (text.startsWith('#'))
        return parseSharp(text.sliced(1));
    // The size test sends a bare "rgb:" on to namedColor, which rejects the colon. A text starting
    // "rgbi:" never matches this test, because its fourth character is 'i'.
    if (text.size() > 4 && QByteArrayView(text.first(4)).compare("rgb:", Qt::CaseInsensitive) == 0)
        return parseRgb(text.sliced(4));
    if (text.size() > 5 && QByteArrayView(text.first(5)).compare("rgbi:", Qt::CaseInsensitive) == 0)
        return parseRgbi(text.sliced(5));
    return namedColor(text);
}

QByteArray formatColorSpec(std::uint32_t rgb)
{
    // 16-bit channels: the byte repeated.
    auto channel = [](std::uint32_t v) { return QByteArray::number(v * 257, 16).rightJustified(4, '0'); };
    // Multiplying by 257 repeats the byte (0x12 gives 0x1212), and the padding keeps small values
    // four digits wide, so 0 gives 0000.
    return "rgb:" + channel((rgb >> 16) & 0xff) + '/' + channel((rgb >> 8) & 0xff) + '/' + channel(rgb & 0xff);
}

} // namespace ovix::engine
