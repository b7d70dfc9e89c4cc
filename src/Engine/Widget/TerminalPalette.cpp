/*
 * Holds the 256-entry colour table and the theme's special colours, and turns a cell's Color into
 * a QColor for painting. It converts to and from packed 0xRRGGBB ThemeColors, and layers program
 * overrides over a copy of itself.
 */
#include "Engine/Widget/TerminalPalette.h"

namespace ovix::engine {

// A plain xterm-like set; hosts install their theme over it.
TerminalPalette::TerminalPalette()
{
    const ThemeColors standard;
    for (std::size_t i = 0; i < m_table.size(); ++i)
        m_table[i] = QColor::fromRgb(standard.table[i]);
    foreground = QColor::fromRgb(standard.foreground);
    background = QColor::fromRgb(standard.background);
    caret = QColor::fromRgb(standard.caret);
    selectionBackground = QColor(0x26, 0x4f, 0x78);
}

ThemeColors TerminalPalette::themeColors() const
{
    ThemeColors colors;
    for (std::size_t i = 0; i < m_table.size(); ++i)
        colors.table[i] = packed(m_table[i]);
    colors.foreground = packed(foreground);
    colors.background = packed(background);
    colors.caret = packed(caret);
    return colors;
}

TerminalPalette TerminalPalette::withOverrides(const ColorOverrides &overrides) const
{
    // The overrides go on a copy, so this palette keeps the theme underneath.
    TerminalPalette shown = *this;
    for (std::size_t i = 0; i < m_table.size(); ++i) {
        if (overrides.table[i])
            shown.m_table[i] = QColor::fromRgb(*overrides.table[i]);
    }
    if (overrides.foreground)
        shown.foreground = QColor::fromRgb(*overrides.foreground);
    if (overrides.background)
        shown.background = QColor::fromRgb(*overrides.background);
    if (overrides.caret)
        shown.caret = QColor::fromRgb(*overrides.caret);
    return shown;
}

// Only the first 16 entries change; the cube and grey ramp stay as built.
void TerminalPalette::setAnsi(const std::array<QColor, 16> &colors)
{
    for (std::size_t i = 0; i < colors.size(); ++i)
        m_table[i] = colors[i].toRgb();
}

// Default gives the caller's fallback, so each use chooses foreground or background. Indexed reads
// the table, and Rgb builds the colour directly.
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
    // Adding 1 rounds halves up: white text over black becomes 128 in each channel.
    return QColor((color.red() + background.red() + 1) / 2, (color.green() + background.green() + 1) / 2,
                  (color.blue() + background.blue() + 1) / 2);
}

std::uint32_t TerminalPalette::packed(const QColor &color)
{
    // The mask drops the alpha byte that QColor::rgb carries.
    return std::uint32_t(color.rgb()) & 0xffffffu;
}

} // namespace ovix::engine
