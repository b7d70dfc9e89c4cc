// The graphic rendition (SGR): the pen the next characters are written with.
#include "Engine/EmulatorState.h"

#include <optional>

namespace ovix::engine {

namespace {

std::optional<Color> rgbColor(int r, int g, int b)
{
    // A component above 255 rejects the whole colour, while a negative one is clamped to 0:
    // rgb(-3, 10, 20) gives (0, 10, 20), and rgb(1, 2, 300) gives nothing.
    if (r > 255 || g > 255 || b > 255)
        return std::nullopt;
    return Color::rgb(std::uint8_t(std::max(r, 0)), std::uint8_t(std::max(g, 0)), std::uint8_t(std::max(b, 0)));
}

std::optional<Color> indexedColor(int index)
{
    // An index outside 0 to 255 gives no colour, so the caller leaves the pen as it was.
    if (index < 0 || index > 255)
        return std::nullopt;
    return Color::indexed(std::uint8_t(index));
}

// One parameter with the sub-parameters joined to it by ':'.
struct Group {
    int first = 0; // index of the parameter
    int count = 1; // it and its sub-parameters
};

// The colour of 38, 48 or 58 at `g`, and how many parameters it took: in the
// form with ':' only its own group, in the form with ';' (5;n or 2;r;g;b)
// the parameters after it, as many as there are up to what the form needs.
int colorAt(const ControlSequence &s, Group g, std::optional<Color> *color)
{
    auto at = [&s](int i) { return s.arg(i, 0); };
    const int i = g.first;
    // This is the ':' form. The group's own length decides the layout: six or more members mean a
    // colour-space slot before r, g and b. The whole group is consumed even when no colour could
    // be read.
    if (g.count > 1) {
        // A missing kind reads as -1, so it matches no form.
        const int kind = s.arg(i + 1, -1);
        if (kind == 5 && g.count >= 3)
            *color = indexedColor(at(i + 2));
        else if (kind == 2 && g.count >= 6)
            *color = rgbColor(at(i + 3), at(i + 4), at(i + 5)); // 2:colourspace:r:g:b
        else if (kind == 2 && g.count == 5)
            *color = rgbColor(at(i + 2), at(i + 3), at(i + 4));
        return g.count;
    }
    // These are the parameters after the code. For "38;5", paramCount is 2 and i is 0, so left is
    // 1 and the function returns 2 without setting a colour.
    const int left = s.paramCount - i - 1;
    if (left < 1)
        return 1;
    const int kind = s.arg(i + 1, -1);
    if (kind == 5) {
        if (left < 2)
            return 1 + left;
        // For "38;5;" with an empty index, no colour is set, but all three parameters are still
        // consumed.
        if (!s.missing(i + 2))
            *color = indexedColor(at(i + 2));
        return 3;
    }
    if (kind == 2) {
        // For "38;2;1;2", left is 3, so 4 parameters are consumed and the partial colour is not
        // applied.
        if (left < 4)
            return 1 + left;
        *color = rgbColor(at(i + 2), at(i + 3), at(i + 4));
        return 5;
    }
    // An unknown kind consumes only the code and the kind.
    return 2;
}

} // namespace

void Emulator::State::sgr(const ControlSequence &s)
{
    // An SGR with no parameters acts as SGR 0.
    if (s.paramCount == 0) {
        pen = Cell();
        underlineColor = Color();
        return;
    }
    for (int i = 0; i < s.paramCount;) {
        Group g{i, 1};
        // The group grows while a ':' joins its last member to the next one, and it never runs
        // past paramCount.
        while (s.hasColonAfter(g.first + g.count - 1) && g.first + g.count < s.paramCount)
            ++g.count;
        // By default the whole group is consumed, so "4:3" counts as one step. Only the colour
        // codes change this.
        int used = g.count;
        const int code = s.arg(i, 0);
        switch (code) {
        case 0:
            pen = Cell();
            underlineColor = Color();
            break;
        case 1: pen.bold = 1; break;
        case 2: pen.faint = 1; break;
        case 3: pen.italic = 1; break;
        case 4: {
            // A sub-parameter picks the underline style. A style outside 0 to 5 falls back to
            // Single.
            const int kind = g.count > 1 ? s.arg(i + 1, 1) : 1;
            pen.underline = std::uint32_t(kind >= 0 && kind <= 5 ? Underline(kind) : Underline::Single);
            break;
        }
        case 5: pen.blink = 1; break;
        case 7: pen.reverse = 1; break;
        case 9: pen.strike = 1; break;
        case 21: pen.underline = std::uint32_t(Underline::Double); break;
        case 22: pen.bold = pen.faint = 0; break;
        case 23: pen.italic = 0; break;
        case 24: pen.underline = 0; break;
        case 25: pen.blink = 0; break;
        case 27: pen.reverse = 0; break;
        case 29: pen.strike = 0; break;
        case 38:
        case 48:
        case 58: {
            std::optional<Color> color;
            used = colorAt(s, g, &color);
            // When no colour could be read, the pen keeps its current colours.
            if (color && code == 38)
                pen.setFg(*color);
            else if (color && code == 48)
                pen.setBg(*color);
            else if (color) {
                underlineColor = *color;
                // A default colour clears the flag, so sgrReport then leaves out 58.
                pen.underlineColored = color->isDefault() ? 0 : 1;
            }
            break;
        }
        case 39: pen.setFg(Color()); break;
        case 49: pen.setBg(Color()); break;
        case 53: pen.overline = 1; break;
        case 55: pen.overline = 0; break;
        case 59:
            underlineColor = Color();
            pen.underlineColored = 0;
            break;
        default:
            // 30 to 37 map to indices 0 to 7, and 90 to 97 map to 8 to 15. For example, 94 gives
            // 12.
            if (code >= 30 && code <= 37)
                pen.setFg(Color::indexed(std::uint8_t(code - 30)));
            else if (code >= 40 && code <= 47)
                pen.setBg(Color::indexed(std::uint8_t(code - 40)));
            else if (code >= 90 && code <= 97)
                pen.setFg(Color::indexed(std::uint8_t(code - 90 + 8)));
            else if (code >= 100 && code <= 107)
                pen.setBg(Color::indexed(std::uint8_t(code - 100 + 8)));
            break;
        }
        // Stepping at least one parameter ensures the loop always advances.
        i += std::max(1, used);
    }
}

// The pen as SGR parameters, for DECRQSS.
QByteArray Emulator::State::sgrReport() const
{
    // The leading "0" makes a replay of the report reset the pen before applying the rest.
    QByteArray out = "0";
    auto add = [&out](const QByteArray &p) { out += ';' + p; };
    if (pen.bold)
        add("1");
    if (pen.faint)
        add("2");
    if (pen.italic)
        add("3");
    // Single is reported as a bare 4, and any other style is reported as "4:" followed by its
    // value.
    if (pen.underline == std::uint32_t(Underline::Single))
        add("4");
    else if (pen.underline)
        add("4:" + QByteArray::number(pen.underline));
    if (pen.blink)
        add("5");
    if (pen.reverse)
        add("7");
    if (pen.strike)
        add("9");
    if (pen.overline)
        add("53");
    // base + 8 gives 38, 48 or 58. RGB is written with an empty colour-space slot, so colorAt
    // reads r, g and b from the group's last three members. For example, a foreground of (1, 2, 3)
    // adds ";38:2::1:2:3". Other colour kinds add nothing.
    auto color = [&](Color c, int base) {
        if (c.kind() == Color::Kind::Indexed)
            add(QByteArray::number(base + 8) + ":5:" + QByteArray::number(c.index()));
        else if (c.kind() == Color::Kind::Rgb)
            add(QByteArray::number(base + 8) + ":2::" + QByteArray::number(c.red()) + ':'
                + QByteArray::number(c.green()) + ':' + QByteArray::number(c.blue()));
    };
    color(pen.fg(), 30);
    color(pen.bg(), 40);
    // The underline colour is reported only while the pen marks it as set.
    if (pen.underlineColored)
        color(underlineColor, 50);
    return out;
}

} // namespace ovix::engine
