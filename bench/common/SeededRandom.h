#pragma once

#include <cstdint>

namespace ovix::bench {

// A small linear congruential generator: the same seed gives the same
// payload on every machine and library version, so runs compare.
class SeededRandom
{
public:
    explicit SeededRandom(std::uint64_t seed) : m_state(seed) {}

    // Uniform in [0, n).
    std::uint32_t below(std::uint32_t n)
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return std::uint32_t((m_state >> 33) % n);
    }

private:
    std::uint64_t m_state;
};

} // namespace ovix::bench
