#pragma once

#include "Engine/CellStorage.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ovix::engine {

// A colour as the program asked for it: the default, an index into the
// 256-colour palette, or direct RGB. Resolved to pixels only when painting.
class Color
{
public:
    enum class Kind : std::uint8_t { Default = 0, Indexed = 1, Rgb = 2 };

    constexpr Color() = default;
    static constexpr Color indexed(std::uint8_t index) { return Color(std::uint32_t(Kind::Indexed) << 24 | index); }
    static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        return Color(std::uint32_t(Kind::Rgb) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b);
    }

    constexpr Kind kind() const { return Kind(m_value >> 24); }
    constexpr bool isDefault() const { return kind() == Kind::Default; }
    constexpr std::uint8_t index() const { return std::uint8_t(m_value); }
    constexpr std::uint8_t red() const { return std::uint8_t(m_value >> 16); }
    constexpr std::uint8_t green() const { return std::uint8_t(m_value >> 8); }
    constexpr std::uint8_t blue() const { return std::uint8_t(m_value); }
    constexpr std::uint32_t raw() const { return m_value; }
    // The inverse of raw(), for cells that keep a colour in a bit-field.
    static constexpr Color fromRaw(std::uint32_t raw) { return Color(raw); }
    static constexpr int kBits = 26; // kind and 24 bits of RGB

    friend constexpr bool operator==(Color, Color) = default;

private:
    constexpr explicit Color(std::uint32_t v) : m_value(v) {}
    std::uint32_t m_value = 0;
};

enum class Underline : std::uint8_t { None = 0, Single = 1, Double = 2, Curly = 3, Dotted = 4, Dashed = 5 };

// One grid cell, packed: rare data (combining marks, links, underline
// colours) live in the row's side tables. A wide character occupies its cell
// (width 2) and the next one (width 0, no character). The two colours need 26
// bits each, which leaves room beside them for the underline.
struct Cell {
    std::uint32_t ch : 21 = 0;   // 0 = nothing written
    std::uint32_t width : 2 = 1;
    std::uint32_t bold : 1 = 0;
    std::uint32_t italic : 1 = 0;
    std::uint32_t faint : 1 = 0;
    std::uint32_t overline : 1 = 0;
    std::uint32_t blink : 1 = 0;
    std::uint32_t reverse : 1 = 0;
    std::uint32_t strike : 1 = 0;
    std::uint32_t protect : 1 = 0;    // DECSCA: kept by selective erase
    std::uint32_t combining : 1 = 0;  // has an entry in the row's combining table

    std::uint32_t fgBits : Color::kBits = 0;
    std::uint32_t underline : 3 = 0;  // an Underline
    std::uint32_t underlineColored : 1 = 0; // has an entry in the row's underline colour table
    std::uint32_t unused1 : 2 = 0; // named, so that every bit has a value when a cell is copied as words

    std::uint32_t bgBits : Color::kBits = 0;
    std::uint32_t unused2 : 6 = 0;

    Color fg() const { return Color::fromRaw(fgBits); }
    Color bg() const { return Color::fromRaw(bgBits); }
    void setFg(Color c) { fgBits = c.raw(); }
    void setBg(Color c) { bgBits = c.raw(); }

    bool isBlank() const
    {
        return (ch == 0 || ch == ' ') && width == 1 && bg().isDefault() && !reverse && !underline && !strike
               && !overline && !combining;
    }
    bool sameStyle(const Cell &o) const
    {
        return bold == o.bold && italic == o.italic && faint == o.faint && overline == o.overline
               && underline == o.underline && blink == o.blink && reverse == o.reverse && strike == o.strike
               && fgBits == o.fgBits && bgBits == o.bgBits;
    }
};
static_assert(sizeof(Cell) == 12, "a cell stays 12 bytes");
static_assert(std::uint32_t(Color::Kind::Rgb) << 24 < 1u << Color::kBits, "a colour fits its bit-field");

struct UnderlineColorEntry {
    std::uint16_t column;
    Color color;
};

struct CombiningEntry {
    std::uint16_t column;
    std::uint32_t marks[5]; // 0-terminated when fewer than five
};

struct LinkSpan {
    std::uint16_t column;
    std::uint16_t length;
    std::uint32_t link; // id in the emulator's link table
};

enum class LineFlag : std::uint8_t {
    DoubleWidth = 1,
    DoubleHeightTop = 2,
    DoubleHeightBottom = 4,
    Wrapped = 8, // continues on the next line (automatic wrap)
};

// One line of the grid. On screen a row holds all its columns; once it has
// scrolled into the history its trailing blanks are dropped.
struct Row {
    std::vector<Cell, CellAllocator<Cell>> cells;
    std::vector<CombiningEntry> combining;
    std::vector<LinkSpan> links;
    std::vector<UnderlineColorEntry> underlineColors;
    std::uint8_t flags = 0;

    bool has(LineFlag f) const { return flags & std::uint8_t(f); }
    void set(LineFlag f, bool on)
    {
        flags = on ? (flags | std::uint8_t(f)) : (flags & ~std::uint8_t(f));
    }
    // Number of cells up to the last non-blank one.
    int trimmedLength() const;
    const CombiningEntry *combiningAt(int column) const
    {
        for (const auto &e : combining)
            if (e.column == column)
                return &e;
        return nullptr;
    }
    // The underline colour of a cell that has one, else the default.
    Color underlineColorAt(int column) const
    {
        for (const auto &e : underlineColors)
            if (e.column == column)
                return e.color;
        return Color();
    }
    std::uint32_t linkAt(int column) const
    {
        for (const auto &s : links)
            if (column >= s.column && column < s.column + s.length)
                return s.link;
        return 0;
    }
};

} // namespace ovix::engine
