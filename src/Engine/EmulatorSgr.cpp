// The graphic rendition (SGR). libvterm 0.1.4 keeps the pen for what it knows
// (and restores it with the saved cursor); faint, overline, the underline
// colour and the dotted and dashed underlines it does not know, and it would
// read the arguments of SGR 58 as attributes of their own. So every SGR is
// read here first: those parts are applied to our pen, and the rest goes on
// to libvterm.
#include "Engine/EmulatorState.h"

#include <array>
#include <cstring>
#include <optional>

namespace ovix::engine {

namespace {

// The scanner passes at most 16 parameters.
constexpr int kMaxSgrGroups = 16;
constexpr int kMaxSgrValues = 6; // 58:2:cs:r:g:b

// One parameter and the sub-parameters joined to it by ':'.
struct SgrGroup {
    std::size_t begin = 0; // its bytes in the parameter string
    std::size_t end = 0;
    std::array<int, kMaxSgrValues> values{}; // -1 where empty
    int count = 0;

    int value(int i) const { return i < count ? values[std::size_t(i)] : -1; }
};

struct SgrGroups {
    std::array<SgrGroup, kMaxSgrGroups> groups;
    int count = 0;
};

SgrGroups parseSgr(const char *p, std::size_t n)
{
    SgrGroups out;
    if (n == 0)
        return out;
    SgrGroup *group = &out.groups[0];
    out.count = 1;
    int value = -1;
    auto finishValue = [&] {
        if (group->count < kMaxSgrValues)
            group->values[std::size_t(group->count++)] = value;
        value = -1;
    };
    for (std::size_t i = 0; i <= n; ++i) {
        const char c = i < n ? p[i] : ';';
        if (c >= '0' && c <= '9') {
            value = std::min(100000, std::max(0, value) * 10 + (c - '0'));
        } else if (c == ':') {
            finishValue();
        } else {
            finishValue();
            group->end = i;
            if (i == n || out.count == kMaxSgrGroups)
                break;
            group = &out.groups[std::size_t(out.count++)];
            group->begin = i + 1;
        }
    }
    return out;
}

std::optional<Color> rgbColor(int r, int g, int b)
{
    if (r > 255 || g > 255 || b > 255)
        return std::nullopt;
    return Color::rgb(std::uint8_t(std::max(r, 0)), std::uint8_t(std::max(g, 0)), std::uint8_t(std::max(b, 0)));
}

std::optional<Color> indexedColor(int index)
{
    if (index < 0 || index > 255)
        return std::nullopt;
    return Color::indexed(std::uint8_t(index));
}

// A colour given in one group: 58:5:n, 58:2:r:g:b or 58:2:cs:r:g:b.
std::optional<Color> colonColor(const SgrGroup &g)
{
    if (g.value(1) == 5)
        return indexedColor(g.value(2));
    if (g.value(1) == 2 && g.count >= 6)
        return rgbColor(g.value(3), g.value(4), g.value(5));
    if (g.value(1) == 2 && g.count == 5)
        return rgbColor(g.value(2), g.value(3), g.value(4));
    return std::nullopt;
}

// The groups after `at` that are the arguments of 38, 48 or 58 in the form
// with ';' (5;n or 2;r;g;b); the colour they give, if any.
int colorArguments(const SgrGroups &s, int at, std::optional<Color> *color)
{
    const int left = s.count - at - 1;
    if (left < 1)
        return 0;
    const int kind = s.groups[std::size_t(at + 1)].value(0);
    if (kind == 5) {
        if (left < 2)
            return left;
        *color = indexedColor(s.groups[std::size_t(at + 2)].value(0));
        return 2;
    }
    if (kind == 2) {
        if (left < 4)
            return left;
        *color = rgbColor(s.groups[std::size_t(at + 2)].value(0), s.groups[std::size_t(at + 3)].value(0),
                          s.groups[std::size_t(at + 4)].value(0));
        return 4;
    }
    return 0;
}

enum class Route : std::uint8_t { Libvterm, Ours, AsSingleUnderline };

} // namespace

void Emulator::State::sgr(const char *params, std::size_t length)
{
    const SgrGroups s = parseSgr(params, length);
    std::array<Route, kMaxSgrGroups> routes{};
    bool faint = pen.faint;
    bool overline = pen.overline;
    std::optional<Underline> underline;
    std::optional<Color> ulColor;
    bool rewrite = false;
    if (s.count == 0) { // CSI m
        faint = overline = false;
        ulColor = Color();
    }
    for (int i = 0; i < s.count;) {
        const SgrGroup &g = s.groups[std::size_t(i)];
        const int code = std::max(0, g.value(0));
        int used = 1;
        switch (code) {
        case 0:
            faint = overline = false;
            underline = Underline::None;
            ulColor = Color();
            break;
        case 2: faint = true; routes[std::size_t(i)] = Route::Ours; break;
        case 22: faint = false; break;
        case 53: overline = true; routes[std::size_t(i)] = Route::Ours; break;
        case 55: overline = false; routes[std::size_t(i)] = Route::Ours; break;
        case 4: {
            const int style = g.count > 1 ? g.value(1) : 1;
            underline = style >= 0 && style <= 5 ? Underline(style) : Underline::Single;
            if (style == 4 || style == 5)
                routes[std::size_t(i)] = Route::AsSingleUnderline;
            break;
        }
        case 21: underline = Underline::Double; break;
        case 24: underline = Underline::None; break;
        case 38:
        case 48:
            if (g.count == 1) {
                std::optional<Color> unused;
                used += colorArguments(s, i, &unused);
            }
            break;
        case 58: {
            std::optional<Color> color;
            if (g.count > 1)
                color = colonColor(g);
            else
                used += colorArguments(s, i, &color);
            if (color)
                ulColor = color;
            for (int k = i; k < i + used; ++k)
                routes[std::size_t(k)] = Route::Ours;
            break;
        }
        case 59: ulColor = Color(); routes[std::size_t(i)] = Route::Ours; break;
        default: break;
        }
        for (int k = i; k < i + used; ++k)
            rewrite |= routes[std::size_t(k)] != Route::Libvterm;
        i += used;
    }

    if (!rewrite) {
        // The common case, once per colour change of the output: rebuilt on
        // the stack, as libvterm takes the sequence whole.
        std::array<char, 256> small;
        QByteArray large;
        char *whole = small.data();
        if (length + 3 > small.size()) {
            large.resize(qsizetype(length) + 3);
            whole = large.data();
        }
        whole[0] = '\x1b';
        whole[1] = '[';
        std::memcpy(whole + 2, params, length);
        whole[length + 2] = 'm';
        vterm_input_write(vt, whole, length + 3);
    } else {
        QByteArray rest;
        for (int i = 0; i < s.count; ++i) {
            const SgrGroup &g = s.groups[std::size_t(i)];
            if (routes[std::size_t(i)] == Route::Ours)
                continue;
            rest.append(rest.isEmpty() ? "\x1b[" : ";");
            if (routes[std::size_t(i)] == Route::AsSingleUnderline)
                rest.append('4');
            else
                rest.append(params + g.begin, qsizetype(g.end - g.begin));
        }
        // Nothing left must not become CSI m, which resets the pen.
        if (!rest.isEmpty()) {
            rest.append('m');
            vterm_input_write(vt, rest.constData(), std::size_t(rest.size()));
        }
    }

    pen.faint = faint ? 1 : 0;
    pen.overline = overline ? 1 : 0;
    if (underline)
        pen.underline = std::uint32_t(*underline);
    if (ulColor) {
        underlineColor = *ulColor;
        pen.underlineColored = ulColor->isDefault() ? 0 : 1;
    }
}

} // namespace ovix::engine
