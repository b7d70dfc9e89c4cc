#include "Engine/core/RandomEscapes.h"

#include "Support/Utf8.h"

#include <array>

namespace ovix::test {


namespace {

constexpr std::array kAccented = {0xE9u, 0xE7u, 0xF1u, 0xFCu, 0xC5u, 0x3B1u, 0x416u, 0x2713u, 0x2500u, 0x2588u};
constexpr std::array kCombining = {0x301u, 0x308u, 0x323u, 0x20D7u, 0x302u, 0x335u};

// A parameter that is usually small and sometimes absent, zero or far out of
// range, as buggy and unusual programs send them.
std::string param(SeededRandom &rnd, int typical)
{
    switch (rnd.below(10)) {
    case 0: return "";
    case 1: return "0";
    case 2: return std::to_string(rnd.between(100, 999));
    default: return std::to_string(rnd.between(1, typical));
    }
}

void sgr(std::string &out, SeededRandom &rnd)
{
    static constexpr std::array kSimple = {0, 1, 3, 4, 5, 7, 9, 21, 22, 23, 24, 25, 27, 29, 39, 49};
    out += "\x1b[";
    // At most three, so at most 15 parameters: libvterm 0.1.4 writes a 17th
    // past its array (ours guards against that; FeedRobustnessTest covers it).
    const int count = rnd.between(1, 3);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ';';
        switch (rnd.below(9)) {
        case 0: out += std::to_string(kSimple[rnd.below(kSimple.size())]); break;
        case 1: out += std::to_string(30 + rnd.between(0, 7)); break;
        case 2: out += std::to_string(40 + rnd.between(0, 7)); break;
        case 3: out += std::to_string(90 + rnd.between(0, 7)); break;
        case 4: out += std::to_string(100 + rnd.between(0, 7)); break;
        case 5: out += (rnd.chance(50) ? "38;5;" : "48;5;") + std::to_string(rnd.below(256)); break;
        case 6:
            out += rnd.chance(50) ? "38;2;" : "48;2;";
            out += std::to_string(rnd.below(256)) + ';' + std::to_string(rnd.below(256)) + ';'
                   + std::to_string(rnd.below(256));
            break;
        case 7: out += "4:" + std::to_string(rnd.between(0, 3)); break;
        default: out += std::to_string(kSimple[rnd.below(kSimple.size())]); break;
        }
    }
    out += 'm';
}

void text(std::string &out, SeededRandom &rnd)
{
    const int n = rnd.between(1, 40);
    for (int i = 0; i < n; ++i) {
        const auto kind = rnd.below(100);
        if (kind < 70)
            out += char(rnd.between(0x20, 0x7E));
        else if (kind < 80)
            appendUtf8(out, kAccented[rnd.below(kAccented.size())]);
        else if (kind < 90)
            appendUtf8(out, 0x4E00 + rnd.below(0x5000)); // CJK, two columns
        else if (kind < 94)
            appendUtf8(out, 0x1F600 + rnd.below(0x40)); // emoji
        else
            for (int m = rnd.between(1, 3); m > 0; --m)
                appendUtf8(out, kCombining[rnd.below(kCombining.size())]);
    }
}

void csi(std::string &out, SeededRandom &rnd)
{
    out += "\x1b[";
    switch (rnd.below(17)) {
    case 0: out += param(rnd, 30) + ';' + param(rnd, 90) + 'H'; break;
    case 1: out += param(rnd, 10) + char('A' + rnd.below(4)); break; // CUU CUD CUF CUB
    case 2: out += param(rnd, 5) + char('E' + rnd.below(3)); break;  // CNL CPL CHA
    case 3: out += param(rnd, 30) + 'd'; break;                      // VPA
    case 4: out += std::to_string(rnd.between(0, 2)) + 'J'; break; // not 3: libvterm 0.1.4 keeps its history
    case 5: out += std::to_string(rnd.between(0, 2)) + 'K'; break;
    case 6: out += param(rnd, 10) + '@'; break;
    case 7: out += param(rnd, 10) + 'P'; break;
    case 8: out += param(rnd, 6) + 'L'; break;
    case 9: out += param(rnd, 6) + 'M'; break;
    case 10: out += param(rnd, 10) + 'X'; break;
    case 11: out += param(rnd, 4) + (rnd.chance(50) ? 'S' : 'T'); break;
    case 12: // DECSTBM, sometimes reset, sometimes inverted or out of range
        if (rnd.chance(25))
            out += 'r';
        else
            out += std::to_string(rnd.between(1, 20)) + ';' + std::to_string(rnd.between(2, 30)) + 'r';
        break;
    case 13: out += param(rnd, 3) + (rnd.chance(50) ? 'I' : 'Z'); break; // CHT CBT
    case 14: out += (rnd.chance(50) ? "0g" : "3g"); break;
    case 15: {
        static constexpr std::array kModes = {1049, 47, 1047, 6, 7, 25, 1049, 7};
        out += '?' + std::to_string(kModes[rnd.below(kModes.size())]) + (rnd.chance(50) ? 'h' : 'l');
        break;
    }
    default: out += rnd.chance(50) ? 's' : 'u'; break;
    }
}

} // namespace

std::string randomEscapeStream(std::uint64_t seed, std::size_t bytes)
{
    SeededRandom rnd(seed);
    std::string out;
    out.reserve(bytes + 64);
    while (out.size() < bytes) {
        const auto kind = rnd.below(100);
        if (kind < 30) {
            text(out, rnd);
        } else if (kind < 42) {
            static constexpr std::array kControls = {'\r', '\n', '\b', '\t', '\n', '\r'};
            out += kControls[rnd.below(kControls.size())];
        } else if (kind < 50) {
            out += "\r\n";
        } else if (kind < 62) {
            sgr(out, rnd);
        } else if (kind < 90) {
            csi(out, rnd);
        } else if (kind < 98) {
            static constexpr std::array kEscapes = {"\x1b" "7", "\x1b" "8", "\x1b" "M", "\x1b" "D",
                                                    "\x1b" "E", "\x1b" "H", "\x1b" "M", "\x1b" "D"};
            out += kEscapes[rnd.below(kEscapes.size())];
        } else if (kind < 99) {
            out += "\x1b#8"; // DECALN
        } else {
            out += "\x1b]0;title ";
            out += std::to_string(rnd.below(1000));
            out += '\x07';
        }
    }
    return out;
}

} // namespace ovix::test
