#include "Engine/Widget/TerminalPalette.h"

namespace ovix::engine {

namespace {

// A plain xterm-like set; hosts install their theme over it.
constexpr std::array<QRgb, 16> kDefaultAnsi = {
    0x000000, 0xcd3131, 0x0dbc79, 0xe5e510, 0x2472c8, 0xbc3fbc, 0x11a8cd, 0xe5e5e5,
    0x666666, 0xf14c4c, 0x23d18b, 0xf5f543, 0x3b8eea, 0xd670d6, 0x29b8db, 0xffffff,
};

int cubeLevel(int step)
{
    return step == 0 ? 0 : 55 + 40 * step;
}

} // namespace

TerminalPalette::TerminalPalette()
    : foreground(0xd4, 0xd4, 0xd4)
    , background(0x1e, 0x1e, 0x1e)
    , caret(0xd4, 0xd4, 0xd4)
    , selectionBackground(0x26, 0x4f, 0x78)
{
    for (int i = 0; i < 16; ++i)
        m_table[std::size_t(i)] = QColor::fromRgb(kDefaultAnsi[std::size_t(i)]);
    for (int i = 0; i < 216; ++i)
        m_table[std::size_t(16 + i)] = QColor(cubeLevel(i / 36), cubeLevel(i / 6 % 6), cubeLevel(i % 6));
    for (int i = 0; i < 24; ++i) {
        const int level = 8 + 10 * i;
        m_table[std::size_t(232 + i)] = QColor(level, level, level);
    }
}

void TerminalPalette::setAnsi(const std::array<QColor, 16> &colors)
{
    for (std::size_t i = 0; i < colors.size(); ++i)
        m_table[i] = colors[i].toRgb();
}

QColor TerminalPalette::resolve(Color color, const QColor &fallback) const
{
    switch (color.kind()) {
    case Color::Kind::Default:
        return fallback;
    case Color::Kind::Indexed:
        return m_table[color.index()];
    case Color::Kind::Rgb:
        return QColor(color.red(), color.green(), color.blue());
    }
    return fallback;
}

QColor TerminalPalette::faint(const QColor &color, const QColor &background)
{
    return QColor((color.red() + background.red() + 1) / 2, (color.green() + background.green() + 1) / 2,
                  (color.blue() + background.blue() + 1) / 2);
}

std::uint32_t TerminalPalette::packed(const QColor &color)
{
    return std::uint32_t(color.rgb()) & 0xffffffu;
}

} // namespace ovix::engine
