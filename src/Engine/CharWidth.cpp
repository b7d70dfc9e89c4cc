#include "Engine/CharWidth.h"

#include <array>
#include <locale.h>
#include <string>
#include <unordered_map>
#include <vector>
#include <wchar.h>

namespace ovix::engine {

namespace {

constexpr char32_t kLast = 0x10ffff;
constexpr int kBlockBits = 8;
constexpr std::size_t kBlock = std::size_t(1) << kBlockBits;
constexpr std::size_t kBlocks = (std::size_t(kLast) + 1) >> kBlockBits;

// The C library's Unicode tables, read once into blocks of 256 code points;
// identical blocks (most of them) are stored once.
struct WidthTable {
    std::array<std::uint16_t, kBlocks> index{};
    std::vector<std::array<std::uint8_t, kBlock>> blocks;

    WidthTable()
    {
        // The width functions follow the thread's locale: a UTF-8 one is set
        // for this thread only while the table is read.
        const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        const locale_t previous = utf8 ? uselocale(utf8) : locale_t(nullptr);
        std::unordered_map<std::string, std::uint16_t> seen;
        for (std::size_t b = 0; b < kBlocks; ++b) {
            std::array<std::uint8_t, kBlock> block{};
            for (std::size_t i = 0; i < kBlock; ++i) {
                const auto c = wchar_t((b << kBlockBits) | i);
                const int w = utf8 ? ::wcwidth(c) : 1;
                block[i] = std::uint8_t(w == 0 || w == 2 ? w : 1);
            }
            const auto [it, added] = seen.try_emplace(std::string(block.begin(), block.end()),
                                                      std::uint16_t(blocks.size()));
            if (added)
                blocks.push_back(block);
            index[b] = it->second;
        }
        if (utf8) {
            uselocale(previous);
            freelocale(utf8);
        }
    }
};

const WidthTable &table()
{
    static const WidthTable t;
    return t;
}

} // namespace

int tableCharWidth(char32_t c)
{
    if (c > kLast)
        return 1;
    const WidthTable &t = table();
    return t.blocks[t.index[c >> kBlockBits]][c & (kBlock - 1)];
}

} // namespace ovix::engine
