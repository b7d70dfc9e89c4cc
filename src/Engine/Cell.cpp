#include "Engine/Cell.h"

#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ovix::engine {

namespace {

#if defined(__SSE2__)
using Words = std::array<std::uint32_t, 3>;

// The bits of a cell's three words that isBlank() looks at, and the values
// they have in a blank cell. A space and an empty cell differ in one bit of
// the character, which the mask leaves out.
struct BlankBits {
    Words mask;
    Words value;
};

BlankBits blankBits()
{
    Cell mask = std::bit_cast<Cell>(Words{});
    mask.ch = 0x1fffff & ~std::uint32_t(' ');
    mask.width = 3;
    mask.reverse = 1;
    mask.underline = 7;
    mask.strike = 1;
    mask.overline = 1;
    mask.combining = 1;
    mask.bgBits = (0xffu << 24) & ((1u << Color::kBits) - 1); // the colour's kind
    Cell value = std::bit_cast<Cell>(Words{});
    value.width = 1;
    return {std::bit_cast<Words>(mask), std::bit_cast<Words>(value)};
}

// Four cells are three 16-byte words: the pattern of a cell's three words
// repeated over them.
struct GroupBits {
    __m128i mask[3];
    __m128i value[3];
};

GroupBits groupBits()
{
    const BlankBits bits = blankBits();
    GroupBits group;
    for (int v = 0; v < 3; ++v) {
        std::array<std::uint32_t, 4> mask;
        std::array<std::uint32_t, 4> value;
        for (int lane = 0; lane < 4; ++lane) {
            mask[std::size_t(lane)] = bits.mask[std::size_t((v * 4 + lane) % 3)];
            value[std::size_t(lane)] = bits.value[std::size_t((v * 4 + lane) % 3)];
        }
        group.mask[v] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(mask.data()));
        group.value[v] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(value.data()));
    }
    return group;
}
#endif

} // namespace

int Row::trimmedLength() const
{
    // Every line pushed to the history is trimmed, and most of a wide
    // window's row is blank: four cells at a time while all four are.
    std::size_t n = cells.size();
#if defined(__SSE2__)
    static const GroupBits group = groupBits();
    while (n >= 4) {
        const auto *at = reinterpret_cast<const __m128i *>(cells.data() + n - 4);
        __m128i same = _mm_set1_epi32(-1);
        for (int v = 0; v < 3; ++v) {
            const __m128i words = _mm_and_si128(_mm_loadu_si128(at + v), group.mask[v]);
            same = _mm_and_si128(same, _mm_cmpeq_epi32(words, group.value[v]));
        }
        if (_mm_movemask_epi8(same) != 0xffff)
            break;
        n -= 4;
    }
#endif
    while (n > 0 && cells[n - 1].isBlank())
        --n;
    return int(n);
}

} // namespace ovix::engine
