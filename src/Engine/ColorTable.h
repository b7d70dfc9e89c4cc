#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <optional>

namespace ovix::engine {

// Colours here are packed 0xRRGGBB.

// The 256-colour table before any theme: a plain xterm-like set of 16, the
// 6x6x6 cube and the grey ramp.
std::array<std::uint32_t, 256> standardColorTable();

// An X11 colour as xterm takes it from programs: "rgb:r/g/b"
// with one to four hex digits a channel (scaled), "#" with one to four
// digits a channel (the high bits), "rgbi:r/g/b" with intensities from 0
// to 1, or a colour name of the X11 database. Anything else is none.
std::optional<std::uint32_t> parseColorSpec(QByteArrayView text);

// A colour of the X11 database by its name, in any case, spaces and
// "gray" or "grey" as X takes them.
std::optional<std::uint32_t> namedColor(QByteArrayView text);

// How colours are reported back: "rgb:rrrr/gggg/bbbb", 16 bits a channel.
QByteArray formatColorSpec(std::uint32_t rgb);

// The theme's colours, as programs are answered about them.
struct ThemeColors {
    std::array<std::uint32_t, 256> table = standardColorTable();
    std::uint32_t foreground = 0xd4d4d4;
    std::uint32_t background = 0x1e1e1e;
    std::uint32_t caret = 0xd4d4d4;
};

// What programs changed over the theme (OSC 4, 10, 11, 12) until they reset
// it (OSC 104, 110 to 112, RIS) or the theme changes. `revision` goes up with
// every change, so that a painter knows when to look again.
struct ColorOverrides {
    std::array<std::optional<std::uint32_t>, 256> table{};
    std::optional<std::uint32_t> foreground;
    std::optional<std::uint32_t> background;
    std::optional<std::uint32_t> caret;
    // OSC 5: the colours xterm may draw bold, underlined, blinking, reverse
    // and italic text in (kept and answered; the view draws attributes its
    // own way).
    std::array<std::optional<std::uint32_t>, 5> special{};
    std::uint64_t revision = 0;
};

} // namespace ovix::engine
