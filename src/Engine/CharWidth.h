#pragma once

#include <cstdint>

namespace ovix::engine {

// Columns a character takes in a cell: 0 for a combining mark (it joins the
// character before it), 2 for wide East Asian characters and emoji, else 1.
// Characters the system knows no width for count as one column.
int tableCharWidth(char32_t c);
inline int charWidth(char32_t c)
{
    return c < 0x300 ? 1 : tableCharWidth(c);
}

} // namespace ovix::engine
