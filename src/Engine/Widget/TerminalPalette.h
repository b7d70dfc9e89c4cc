#pragma once

#include "Engine/Cell.h"
#include "Engine/ColorTable.h"

#include <QColor>

#include <array>
#include <cstdint>

namespace ovix::engine {

// The colours a terminal is painted with: the 256-colour table (16 settable
// entries, the 6x6x6 cube, the grey ramp) and the theme's special colours.
class TerminalPalette
{
public:
    TerminalPalette();

    void setAnsi(const std::array<QColor, 16> &colors);
    QColor indexed(std::uint8_t index) const { return m_table[index]; }

    // The colour a cell asked for; `fallback` stands for the default.
    QColor resolve(Color color, const QColor &fallback) const;

    QColor foreground;
    QColor background;
    QColor caret;
    QColor selectionBackground;
    QColor selectedText; // invalid: keep each cell's own colour

    // Faint (SGR 2) text: its colour half way to the cell's background.
    static QColor faint(const QColor &color, const QColor &background);

    // Packed 0xRRGGBB, as the emulator reports colours to programs.
    static std::uint32_t packed(const QColor &color);
    ThemeColors themeColors() const;
    // This palette with what programs changed over it.
    TerminalPalette withOverrides(const ColorOverrides &overrides) const;

private:
    std::array<QColor, 256> m_table;
};

} // namespace ovix::engine
