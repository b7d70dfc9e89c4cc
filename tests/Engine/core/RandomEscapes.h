#pragma once

#include <cstdint>
#include <string>

namespace ovix::test {

// A small deterministic generator (splitmix64): the same seed gives the same
// stream on every machine and standard library.
class SeededRandom
{
public:
    explicit SeededRandom(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n).
    std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : std::uint32_t(next() % n); }
    // Uniform in [lo, hi].
    int between(int lo, int hi) { return lo + int(below(std::uint32_t(hi - lo + 1))); }
    bool chance(int percent) { return int(below(100)) < percent; }

private:
    std::uint64_t m_state;
};

// A stream of terminal output that a real program could write: text (ASCII,
// accented, wide, emoji, combining marks), C0 controls, cursor movement,
// erase/insert/delete, scroll regions, SGR in every colour form, buffer and
// mode switches, tabs, index/reverse index, DECALN. No queries, so nothing
// expects a reply. Scroll regions it sets fit `rows` rows.
std::string randomEscapeStream(std::uint64_t seed, std::size_t bytes, int rows = 24);

// What a full-screen editor with a line-number column writes while it is used
// (vim with `:set number` and syntax colours): rows drawn as a number, then
// coloured text with wide characters, ended by an erase in the current
// background; lines opened and closed inside a scroll region with insert and
// delete line, scroll up and down with and without margins, reverse index at
// the region's top, origin mode, insertion of characters, a status line at
// the bottom, the cursor placed on either half of a wide character. Made for
// a screen of `rows` by `columns`, both at least 4; begins by entering the
// alternate screen unless `normalScreen`.
std::string randomEditorStream(std::uint64_t seed, std::size_t bytes, int rows, int columns,
                               bool normalScreen = false);

} // namespace ovix::test
