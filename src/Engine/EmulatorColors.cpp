// Colours programs set and query: the palette (OSC 4, 104), the special
// colours (OSC 5, 105) and the default foreground, background and caret
// (OSC 10 to 12, 110 to 112).
#include "Engine/EmulatorState.h"

namespace ovix::engine {

namespace {

// More pairs than a whole table several times over are not taken from one
// sequence, so that one string cannot ask for megabytes of replies.
constexpr int kMaxColorItems = 2048;

std::optional<int> paletteIndex(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 3)
        return std::nullopt;
    int index = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        index = index * 10 + (c - '0');
    }
    return index <= 255 ? std::optional(index) : std::nullopt;
}

} // namespace

void Emulator::State::reportColor(const QByteArray &what, std::uint32_t rgb, StringEnd end)
{
    reply("\x1b]" + what + ';' + formatColorSpec(rgb) + (end == StringEnd::Bel ? "\x07" : "\x1b\\"));
}

void Emulator::State::colorsChanged()
{
    ++colors.revision;
    touched = true;
}

// OSC 4 ; index ; colour [; index ; colour ...]: "?" asks for the entry. A pair
// with an index past the table or a colour that does not parse is skipped.
void Emulator::State::setPaletteColors(const QByteArray &args, StringEnd end)
{
    const QList<QByteArray> items = args.split(';');
    bool changed = false;
    for (qsizetype i = 0; i + 1 < items.size() && i < kMaxColorItems; i += 2) {
        const auto index = paletteIndex(items[i]);
        if (!index)
            continue;
        const auto at = std::size_t(*index);
        if (items[i + 1] == "?") {
            reportColor("4;" + QByteArray::number(*index), colors.table[at].value_or(theme.table[at]), end);
        } else if (const auto rgb = parseColorSpec(items[i + 1])) {
            colors.table[at] = *rgb;
            changed = true;
        }
    }
    if (changed)
        colorsChanged();
}

// OSC 5 ; which ; colour [; which ; colour ...], which from 0 to 4; one
// never set answers with the foreground, as xterm's default does.
void Emulator::State::setSpecialColors(const QByteArray &args, StringEnd end)
{
    const QList<QByteArray> items = args.split(';');
    bool changed = false;
    for (qsizetype i = 0; i + 1 < items.size() && i < kMaxColorItems; i += 2) {
        const auto index = paletteIndex(items[i]);
        if (!index || *index >= int(colors.special.size()))
            continue;
        const auto at = std::size_t(*index);
        if (items[i + 1] == "?") {
            const std::uint32_t foreground = colors.foreground.value_or(theme.foreground);
            reportColor("5;" + QByteArray::number(*index), colors.special[at].value_or(foreground), end);
        } else if (const auto rgb = parseColorSpec(items[i + 1])) {
            colors.special[at] = *rgb;
            changed = true;
        }
    }
    if (changed)
        colorsChanged();
}

// OSC 105 [; which ...]: without one, all five.
void Emulator::State::resetSpecialColors(const QByteArray &args)
{
    if (args.isEmpty()) {
        colors.special.fill(std::nullopt);
    } else {
        const QList<QByteArray> items = args.split(';');
        for (qsizetype i = 0; i < items.size() && i < kMaxColorItems; ++i) {
            const auto index = paletteIndex(items[i]);
            if (index && *index < int(colors.special.size()))
                colors.special[std::size_t(*index)].reset();
        }
    }
    colorsChanged();
}

// OSC 104 [; index ...]: without an index the whole table.
void Emulator::State::resetPaletteColors(const QByteArray &args)
{
    if (args.isEmpty()) {
        colors.table.fill(std::nullopt);
        colorsChanged();
        return;
    }
    const QList<QByteArray> items = args.split(';');
    for (qsizetype i = 0; i < items.size() && i < kMaxColorItems; ++i) {
        if (const auto index = paletteIndex(items[i]))
            colors.table[std::size_t(*index)].reset();
    }
    colorsChanged();
}

// OSC 10 ; colour [; colour ...]: each further colour goes to the next of the
// foreground, background and caret, as xterm's dynamic colours do.
void Emulator::State::setDynamicColors(int code, const QByteArray &args, StringEnd end)
{
    const QList<QByteArray> items = args.split(';');
    bool changed = false;
    for (qsizetype i = 0; i < items.size() && code + i <= 12; ++i) {
        const int which = int(code + i);
        std::optional<std::uint32_t> &slot = which == 10 ? colors.foreground
                                             : which == 11 ? colors.background
                                                           : colors.caret;
        if (items[i] == "?") {
            const std::uint32_t themed = which == 10 ? theme.foreground : which == 11 ? theme.background : theme.caret;
            reportColor(QByteArray::number(which), slot.value_or(themed), end);
        } else if (const auto rgb = parseColorSpec(items[i])) {
            slot = *rgb;
            changed = true;
        }
    }
    if (changed)
        colorsChanged();
}

void Emulator::State::resetDynamicColor(int code)
{
    (code == 10 ? colors.foreground : code == 11 ? colors.background : colors.caret).reset();
    colorsChanged();
}

void Emulator::State::resetColors()
{
    const std::uint64_t revision = colors.revision;
    colors = ColorOverrides{};
    colors.revision = revision;
    colorsChanged();
}

} // namespace ovix::engine
