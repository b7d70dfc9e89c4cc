// Throughput of our emulator next to libvterm's screen layer (with a
// scrollback kept the way a thin wrapper keeps it) and libvterm's state layer
// alone, on the same payloads; then the memory our scrollback takes per cell
// and what re-wrapping a full history to a new width costs.

#include "Engine/Emulator.h"
#include "Support/Utf8.h"
#include "common/SeededRandom.h"

#include <benchmark/benchmark.h>
#include <vterm.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <new>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; g++ ships no header declaring it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
// Every operator new is counted, so that a case can say how many allocations
// it made; the sanitizer keeps its own operator new.
namespace {
std::atomic<std::size_t> g_allocations{0};
}

void *operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void *operator new[](std::size_t size)
{
    return ::operator new(size);
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete[](void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}
#endif

using ovix::appendUtf8;

namespace {

constexpr int kRows = 24;
constexpr int kColumns = 80;
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kPayloadBytes = 32u << 20;
constexpr std::size_t kScrollbackLines = 10000;
constexpr int kRuns = 3;

using Random = ovix::bench::SeededRandom;


void appendWord(std::string &out, Random &rnd)
{
    const int n = 1 + int(rnd.below(9));
    for (int i = 0; i < n; ++i)
        out += char('a' + rnd.below(26));
}

// Log-like output: lines of every length (some wrap), about a third of them
// coloured, scrolling far past a full scrollback.
std::string scrollPayload()
{
    Random rnd(1);
    std::string out;
    out.reserve(kPayloadBytes + 256);
    while (out.size() < kPayloadBytes) {
        const int length = int(rnd.below(8) == 0 ? rnd.below(160) : rnd.below(78));
        const bool coloured = rnd.below(3) == 0;
        std::size_t start = out.size();
        while (out.size() - start < std::size_t(length)) {
            if (coloured && rnd.below(4) == 0) {
                out += "\x1b[";
                out += std::to_string(31 + rnd.below(7));
                out += rnd.below(2) ? ";1m" : "m";
                appendWord(out, rnd);
                out += "\x1b[0m";
            } else {
                appendWord(out, rnd);
            }
            out += ' ';
        }
        out += "\r\n";
    }
    return out;
}

// A full-screen program: coloured writes at addressed positions all over the
// alternate screen.
std::string cursorPayload()
{
    Random rnd(2);
    std::string out = "\x1b[?1049h";
    out.reserve(kPayloadBytes + 256);
    while (out.size() < kPayloadBytes) {
        out += "\x1b[" + std::to_string(1 + rnd.below(kRows)) + ';' + std::to_string(1 + rnd.below(kColumns)) + 'H';
        out += "\x1b[38;5;" + std::to_string(rnd.below(256)) + ";48;5;" + std::to_string(rnd.below(256)) + 'm';
        if (rnd.below(8) == 0)
            out += "\x1b[1;4m";
        appendWord(out, rnd);
        if (rnd.below(16) == 0)
            out += "\x1b[0m";
    }
    return out;
}

// Mixed-script text: ASCII, accented Latin, wide CJK, emoji and combining
// marks, in scrolling lines.
std::string unicodePayload()
{
    Random rnd(3);
    std::string out;
    out.reserve(kPayloadBytes + 256);
    int column = 0;
    while (out.size() < kPayloadBytes) {
        switch (rnd.below(6)) {
        case 0:
        case 1:
            appendWord(out, rnd);
            column += 5;
            break;
        case 2:
            appendUtf8(out, 0xE0 + rnd.below(0x20));
            appendUtf8(out, 0x3B1 + rnd.below(20));
            column += 2;
            break;
        case 3:
            for (int i = 0; i < 3; ++i)
                appendUtf8(out, 0x4E00 + rnd.below(0x5000));
            column += 6;
            break;
        case 4:
            appendUtf8(out, 0x1F600 + rnd.below(0x40));
            column += 2;
            break;
        default:
            out += 'e';
            appendUtf8(out, 0x300 + rnd.below(0x20));
            if (rnd.below(2))
                appendUtf8(out, 0x323);
            column += 1;
            break;
        }
        out += ' ';
        ++column;
        if (column > 60 + int(rnd.below(40))) {
            out += "\r\n";
            column = 0;
        }
    }
    return out;
}

// ---- The three consumers ----

class ScreenLayer
{
public:
    ScreenLayer() : m_vt(vterm_new(kRows, kColumns))
    {
        vterm_set_utf8(m_vt, 1);
        VTermScreen *screen = vterm_obtain_screen(m_vt);
        // What a thin wrapper sets up to know what to repaint: damage kept as
        // a row range and the cursor position, as our emulator keeps them.
        static const VTermScreenCallbacks callbacks = {
            .damage = &ScreenLayer::damage,
            .moverect = &ScreenLayer::moveRect,
            .movecursor = &ScreenLayer::moveCursor,
            .settermprop = nullptr,
            .bell = nullptr,
            .resize = nullptr,
            .sb_pushline = &ScreenLayer::pushLine,
            .sb_popline = nullptr,
        };
        vterm_screen_set_callbacks(screen, &callbacks, this);
        vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCROLL);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
    }
    ~ScreenLayer() { vterm_free(m_vt); }
    void feed(const char *data, std::size_t n) { vterm_input_write(m_vt, data, n); }
    std::size_t kept() const { return m_scrollback.size(); }

private:
    static int damage(VTermRect rect, void *user)
    {
        auto *self = static_cast<ScreenLayer *>(user);
        self->m_damageFirst = std::min(self->m_damageFirst, rect.start_row);
        self->m_damageLast = std::max(self->m_damageLast, rect.end_row - 1);
        return 1;
    }
    static int moveRect(VTermRect dest, VTermRect, void *user) { return damage(dest, user); }
    static int moveCursor(VTermPos pos, VTermPos, int, void *user)
    {
        static_cast<ScreenLayer *>(user)->m_cursor = pos;
        return 1;
    }
    static int pushLine(int columns, const VTermScreenCell *cells, void *user)
    {
        auto *self = static_cast<ScreenLayer *>(user);
        self->m_scrollback.emplace_back(cells, cells + columns);
        if (self->m_scrollback.size() > kScrollbackLines)
            self->m_scrollback.pop_front();
        return 1;
    }

    VTerm *m_vt;
    std::deque<std::vector<VTermScreenCell>> m_scrollback;
    int m_damageFirst = kRows;
    int m_damageLast = -1;
    VTermPos m_cursor{0, 0};
};

class StateLayer
{
public:
    StateLayer() : m_vt(vterm_new(kRows, kColumns))
    {
        vterm_set_utf8(m_vt, 1);
        VTermState *state = vterm_obtain_state(m_vt);
        static const VTermStateCallbacks callbacks = {
            .putglyph = [](VTermGlyphInfo *, VTermPos, void *) { return 1; },
            .movecursor = [](VTermPos, VTermPos, int, void *) { return 1; },
            .scrollrect = [](VTermRect, int, int, void *) { return 1; },
            .moverect = [](VTermRect, VTermRect, void *) { return 1; },
            .erase = [](VTermRect, int, void *) { return 1; },
            .initpen = [](void *) { return 1; },
            .setpenattr = [](VTermAttr, VTermValue *, void *) { return 1; },
            .settermprop = [](VTermProp, VTermValue *, void *) { return 1; },
            .bell = [](void *) { return 1; },
            .resize = [](int, int, VTermPos *, void *) { return 1; },
            .setlineinfo = [](int, const VTermLineInfo *, const VTermLineInfo *, void *) { return 1; },
        };
        vterm_state_set_callbacks(state, &callbacks, nullptr);
        vterm_state_reset(state, 1);
    }
    ~StateLayer() { vterm_free(m_vt); }
    void feed(const char *data, std::size_t n) { vterm_input_write(m_vt, data, n); }

private:
    VTerm *m_vt;
};

template <class Consumer>
double bestMegabytesPerSecond(const std::string &payload)
{
    double best = 0;
    for (int run = 0; run < kRuns; ++run) {
        Consumer consumer;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t pos = 0; pos < payload.size(); pos += kChunk)
            consumer.feed(payload.data() + pos, std::min(kChunk, payload.size() - pos));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(&consumer);
        best = std::max(best, double(payload.size()) / 1e6 / took.count());
    }
    return best;
}

struct Ours {
    ovix::engine::Emulator emulator{kRows, kColumns, int(kScrollbackLines)};
    void feed(const char *data, std::size_t n) { emulator.feed(data, n); }
};

#if !defined(__SANITIZE_ADDRESS__)
// Blocks handed out so far, by operator new and by the rows' cell storage.
std::size_t allocationsSoFar()
{
    return g_allocations.load(std::memory_order_relaxed) + ovix::engine::CellStorage::stats().taken;
}
#endif

// Bytes in use by the allocators, all of them (operator new and malloc
// alike, and the rows' own cell storage).
std::size_t heapInUse()
{
    const std::size_t cells = ovix::engine::CellStorage::stats().bytesInUse;
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes() + cells;
#else
    return mallinfo2().uordblks + cells;
#endif
}

double scrollbackBytesPerCell()
{
    std::string line(kColumns, 'x');
    for (int c = 0; c < kColumns; ++c)
        line[std::size_t(c)] = char('!' + (c * 7) % 90);
    std::string payload;
    for (std::size_t i = 0; i < kScrollbackLines + kRows; ++i)
        payload += line + "\r\n";

    const std::size_t before = heapInUse();
    auto *emulator = new ovix::engine::Emulator(kRows, kColumns, int(kScrollbackLines));
    for (std::size_t pos = 0; pos < payload.size(); pos += kChunk)
        emulator->feed(payload.data() + pos, std::min(kChunk, payload.size() - pos));
    const std::size_t after = heapInUse();
    const auto kept = emulator->read([](const ovix::engine::ScreenReader &r) { return r.screenTopLine() - r.firstLine(); });
    delete emulator;
    if (kept < kScrollbackLines)
        std::fprintf(stderr, "note: the emulator kept only %llu history lines\n", (unsigned long long)kept);
    return double(after - before) / double(kScrollbackLines * kColumns);
}

// A full history of log-like lines (some wrapped at 80 columns) re-wrapped
// to 120 columns and back, again and again: the time and the allocations of
// one reflow.
void reflowCost()
{
    constexpr int kWide = 120;
    constexpr int kRoundTrips = 10;
    Random rnd(4);
    std::string payload;
    for (std::size_t i = 0; i < kScrollbackLines + kRows; ++i) {
        const int length = int(rnd.below(8) == 0 ? rnd.below(160) : rnd.below(78));
        const std::size_t start = payload.size();
        while (payload.size() - start < std::size_t(length)) {
            appendWord(payload, rnd);
            payload += ' ';
        }
        payload += "\r\n";
    }
    ovix::engine::Emulator emulator(kRows, kColumns, int(kScrollbackLines));
    for (std::size_t pos = 0; pos < payload.size(); pos += kChunk)
        emulator.feed(payload.data() + pos, std::min(kChunk, payload.size() - pos));
    const auto history = emulator.read([](const ovix::engine::ScreenReader &r) { return r.screenTopLine() - r.firstLine(); });

    // The first widening grows rows to hold the longer lines; later ones
    // find their storage in place.
    double firstMs = 0;
    std::size_t firstAllocations = 0;
    double best = 1e9;
    double sum = 0;
    std::size_t allocations = 0;
    for (int i = 0; i < 2 * kRoundTrips; ++i) {
#if !defined(__SANITIZE_ADDRESS__)
        const std::size_t allocatedBefore = allocationsSoFar();
#endif
        const auto start = std::chrono::steady_clock::now();
        emulator.resize(kRows, i % 2 == 0 ? kWide : kColumns);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        std::size_t made = 0;
#if !defined(__SANITIZE_ADDRESS__)
        made = allocationsSoFar() - allocatedBefore;
#endif
        if (i == 0) {
            firstMs = took.count();
            firstAllocations = made;
            continue;
        }
        allocations += made;
        best = std::min(best, took.count());
        sum += took.count();
    }
    constexpr int kLater = 2 * kRoundTrips - 1;
    std::printf("reflow_history_lines=%llu columns=%d<->%d first_ms=%.2f first_allocations=%zu best_ms=%.2f "
                "mean_ms=%.2f allocations_per_reflow=%.1f\n",
                (unsigned long long)history, kColumns, kWide, firstMs, firstAllocations, best, sum / kLater,
                double(allocations) / kLater);
}

} // namespace

// With the argument "reflow", only the reflow case runs.
int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "reflow") {
        reflowCost();
        return 0;
    }
#if defined(__SANITIZE_ADDRESS__)
    std::fprintf(stderr, "note: built with sanitizers; the figures are not representative\n");
#endif
    // The goals: how many times libvterm's screen layer our feed must reach.
    const struct {
        const char *name;
        std::function<std::string()> make;
        double goal;
    } payloads[] = {{"scroll", scrollPayload, 4.0}, {"cursor", cursorPayload, 1.5}, {"unicode", unicodePayload, 1.5}};
    constexpr double kScrollbackGoal = 16.0; // bytes per cell, at most

    for (const auto &p : payloads) {
        const std::string payload = p.make();
        const double screen = bestMegabytesPerSecond<ScreenLayer>(payload);
        const double state = bestMegabytesPerSecond<StateLayer>(payload);
        const double ours = bestMegabytesPerSecond<Ours>(payload);
        const double ratio = ours / screen;
        std::printf("payload=%s screen_MBps=%.1f state_MBps=%.1f ours_MBps=%.1f ours_vs_screen=%.2f goal=%.1f %s\n",
                    p.name, screen, state, ours, ratio, p.goal, ratio >= p.goal ? "met" : "MISSED");
        std::fflush(stdout);
    }
    const double perCell = scrollbackBytesPerCell();
    std::printf("scrollback_bytes_per_cell=%.2f goal=%.1f %s\n", perCell, kScrollbackGoal,
                perCell <= kScrollbackGoal ? "met" : "MISSED");
    std::fflush(stdout);
    reflowCost();
    return 0;
}
