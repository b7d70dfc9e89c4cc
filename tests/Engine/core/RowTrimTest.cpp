// A row's length without its trailing blanks, checked cell against cell:
// the row is trimmed several cells at a time, and each kind of cell that is
// or is not blank must end the blank tail exactly where isBlank() says.

#include "Engine/Cell.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ovix::test {
namespace {

using engine::Cell;
using engine::Color;
using engine::Row;

// Reference trim: steps back one cell at a time while isBlank holds. row.trimmedLength, which
// trims several cells at a time, must agree with it.
int trimmedCellByCell(const Row &row)
{
    int n = int(row.cells.size());
    while (n > 0 && row.cells[std::size_t(n - 1)].isBlank())
        --n;
    return n;
}

TEST(RowTrim, EndsWhereTheLastCellThatIsNotBlankStands)
{
    // Each kind changes one default cell in one way and states whether isBlank should still hold.
    // Bold, a foreground colour or the coloured-underline flag alone still count as blank; a
    // background, reverse, underline or any character do not.
    struct Kind {
        std::string name;
        std::function<void(Cell &)> make;
        bool blank;
    };
    const std::vector<Kind> kinds = {
        {"letter", [](Cell &c) { c.ch = 'x'; }, false},
        {"space", [](Cell &c) { c.ch = ' '; }, true},
        {"character with the space's bit", [](Cell &c) { c.ch = 0x20 | 0x100; }, false},
        {"wide", [](Cell &c) { c.width = 2; }, false},
        {"continuation", [](Cell &c) { c.width = 0; }, false},
        {"background", [](Cell &c) { c.setBg(Color::indexed(4)); }, false},
        {"true-colour background", [](Cell &c) { c.setBg(Color::rgb(0, 0, 0)); }, false},
        {"reverse", [](Cell &c) { c.reverse = 1; }, false},
        {"underline", [](Cell &c) { c.underline = 3; }, false},
        {"strike", [](Cell &c) { c.strike = 1; }, false},
        {"overline", [](Cell &c) { c.overline = 1; }, false},
        {"combining", [](Cell &c) { c.combining = 1; }, false},
        {"bold, italic, faint, blink, protected",
         [](Cell &c) { c.bold = c.italic = c.faint = c.blink = c.protect = 1; },
         true},
        {"foreground", [](Cell &c) { c.setFg(Color::rgb(255, 0, 0)); }, true},
        {"coloured underline flag", [](Cell &c) { c.underlineColored = 1; }, true},
    };
    for (const Kind &kind : kinds) {
        Cell odd;
        kind.make(odd);
        ASSERT_EQ(odd.isBlank(), kind.blank) << kind.name;
        // Lengths 0 to 13, with the odd cell at each position, cover every alignment of the blank
        // tail against the cells trimmed together, including empty rows.
        for (int length = 0; length <= 13; ++length) {
            for (int at = 0; at < length; ++at) {
                Row row;
                row.cells.assign(std::size_t(length), Cell{});
                row.cells[std::size_t(at)] = odd;
                EXPECT_EQ(row.trimmedLength(), trimmedCellByCell(row))
                    << kind.name << ", row of " << length << ", at " << at;
                EXPECT_EQ(row.trimmedLength(), kind.blank ? 0 : at + 1) << kind.name << ", row of " << length;
            }
        }
    }
    // Only the last non-blank cell counts: with text at columns 3 and 150 of a 200-cell row, the
    // length is 151.
    Row wide;
    wide.cells.assign(200, Cell{});
    wide.cells[3].ch = 'a';
    wide.cells[150].ch = 'b';
    EXPECT_EQ(wide.trimmedLength(), 151);
}

} // namespace
} // namespace ovix::test
