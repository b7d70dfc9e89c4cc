/*
 * Parses OSC payloads, a numeric code of up to six digits, then ';' and its arguments, and
 * dispatches them to titles, working directory, hyperlinks, colours, clipboard and semantic
 * prompts, most of them becoming events pushed for the host. Hyperlink targets are interned into
 * `links`, with their ids in `linkIds` and id 0 meaning no link; the id becomes `currentLink` for
 * the cells written after. Prompt marks go into `marks`, tagged with the command `group` that a
 * fresh initial prompt advances.
 */
#include "Engine/EmulatorState.h"

namespace ovix::engine {

namespace {
// Beyond this many distinct link targets new links are shown as plain text,
// so a program cannot grow the table without bound.
constexpr std::size_t kMaxLinks = 65536;
// Once this many are held, the oldest tenth (10000) is dropped before a new mark is added.
constexpr std::size_t kMaxMarks = 100000;

// The "k=" option among the ";"-separated options after the mark's letter.
PromptKind promptKindOf(const QByteArray &args)
{
    // Options start at index 1 because piece 0 is the mark's letter; "A;k=s" gives Secondary,
    // while an unknown value such as "k=x" gives Initial, and the first "k=" option found decides.
    const QList<QByteArray> options = args.split(';');
    for (qsizetype i = 1; i < options.size(); ++i) {
        if (options[i] == "k=r")
            return PromptKind::Right;
        if (options[i] == "k=c")
            return PromptKind::Continuation;
        if (options[i] == "k=s")
            return PromptKind::Secondary;
        if (options[i].startsWith("k="))
            return PromptKind::Initial;
    }
    return PromptKind::Initial;
}
} // namespace

void Emulator::State::handleOsc(const QByteArray &payload, StringEnd end)
{
    int code = 0;
    qsizetype i = 0;
    // With six digits read at most, a seventh fails the ';' test below, so "1234567;x" is dropped,
    // as is a payload with no leading digit; "8" alone gives code 8 with empty arguments.
    while (i < payload.size() && i < 6 && payload[i] >= '0' && payload[i] <= '9')
        code = code * 10 + (payload[i++] - '0');
    if (i == 0 || (i < payload.size() && payload[i] != ';'))
        return;
    const QByteArray args = i < payload.size() ? payload.mid(i + 1) : QByteArray();

    switch (code) {
    case 0:
    case 1:
    case 2: {
        const QString text = QString::fromUtf8(args);
        // Code 0 sets both titles, 1 only the icon title and 2 only the window title, the only one
        // kept in `title`.
        if (code != 1) {
            title = text;
            push({Event::Kind::Title, text, {}, {}, 0, {}});
        }
        if (code != 2)
            push({Event::Kind::IconTitle, text, {}, {}, 0, {}});
        break;
    }
    case 7:
        push({Event::Kind::WorkingDirectory, QString::fromUtf8(args), {}, {}, 0, {}});
        break;
    case 8:
        handleHyperlink(args);
        break;
    case 4:
        setPaletteColors(args, end);
        break;
    case 10:
    case 11:
    case 12:
        setDynamicColors(code, args, end);
        break;
    case 5:
        setSpecialColors(args, end);
        break;
    case 104:
        resetPaletteColors(args);
        break;
    case 105:
        resetSpecialColors(args);
        break;
    case 110:
    case 111:
    case 112:
        // 110 to 112 reset the same dynamic colours 10 to 12 set above.
        resetDynamicColor(code - 100);
        break;
    case 52: {
        // The field before the first ';' names the selections; data "?" asks for the clipboard,
        // and anything else must be valid base64 or nothing is pushed.
        const qsizetype sep = args.indexOf(';');
        if (sep < 0)
            break;
        const QByteArray selections = args.left(sep);
        const QByteArray data = args.mid(sep + 1);
        if (data == "?") {
            push({Event::Kind::ClipboardRead, {}, {}, selections, 0, {}});
            break;
        }
        auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            push({Event::Kind::ClipboardWrite, {}, *decoded, selections, 0, {}});
        break;
    }
    case 133:
        handleSemanticPrompt(args);
        break;
    default:
        // Any other code reaches the host with its raw arguments.
        push({Event::Kind::OtherOsc, {}, args, {}, code, {}});
        break;
    }
}

void Emulator::State::handleHyperlink(const QByteArray &args)
{
    // OSC 8 ; params ; target — an empty target ends the link.
    const qsizetype sep = args.indexOf(';');
    if (sep < 0)
        return;
    // The params field is not used: links are keyed by target alone, so the same target always
    // reuses one id.
    const QString target = QString::fromUtf8(args.mid(sep + 1));
    if (target.isEmpty()) {
        currentLink = 0;
        return;
    }
    auto it = linkIds.constFind(target);
    if (it != linkIds.constEnd()) {
        currentLink = *it;
        return;
    }
    if (links.size() >= kMaxLinks) {
        currentLink = 0;
        return;
    }
    links.push_back(target);
    // Ids count from 1, so id n is at links[n - 1] and 0 stays free for no link.
    currentLink = std::uint32_t(links.size());
    linkIds.insert(target, currentLink);
}

void Emulator::State::addMark(MarkKind kind, std::optional<int> exitCode, PromptKind promptKind)
{
    if (alternateActive)
        return;
    if (marks.size() >= kMaxMarks)
        marks.erase(marks.begin(), marks.begin() + qsizetype(kMaxMarks / 10));
    // The row is offset by the normal screen's top line; negative rows or columns count as 0.
    marks.push_back({normal.screenTopLine() + std::uint64_t(std::max(0, row)), std::max(0, column), kind, group,
                     exitCode, promptKind});
}

void Emulator::State::handleSemanticPrompt(const QByteArray &args)
{
    if (args.isEmpty())
        return;
    const char kind = args[0];
    // The letter must stand alone or be followed by ';', so "AB" is ignored.
    if (args.size() > 1 && args[1] != ';')
        return;
    switch (kind) {
    case 'A':
    case 'P': {
        const PromptKind promptKind = promptKindOf(args);
        // Only a fresh initial prompt starts a new command's group; a right,
        // continuation or secondary prompt (PS2) goes on the open one.
        if (kind == 'A' && promptKind == PromptKind::Initial) {
            // A prompt starts on a line of its own: output that ended without
            // a newline keeps its last line (zsh sees to that itself, bash
            // does not).
            if (!alternateActive && (column > 0 || pendingWrap)) {
                carriageReturn();
                linefeed();
                // Neither call above clears a pending wrap, so it is cleared here or the prompt's
                // first glyph would wrap again.
                pendingWrap = false;
            }
            ++group;
            addMark(MarkKind::PromptStart, std::nullopt);
            push({Event::Kind::SemanticPrompt, {}, {}, {}, 0, {SemanticPromptEvent::Kind::GroupOpened, group}});
        } else {
            addMark(MarkKind::PromptStart, std::nullopt, promptKind);
        }
        break;
    }
    case 'B':
        addMark(MarkKind::CommandStart, std::nullopt);
        break;
    case 'C':
        addMark(MarkKind::OutputStart, std::nullopt);
        push({Event::Kind::SemanticPrompt, {}, {}, {}, 0, {SemanticPromptEvent::Kind::OutputStarted, group}});
        break;
    case 'D': {
        std::optional<int> code;
        // The exit code is the first field after "D;", so "D;127;x" gives 127; a missing or
        // non-numeric field leaves it unset.
        if (args.size() > 2) {
            const QByteArray field = args.mid(2).split(';').front();
            bool ok = false;
            const int value = field.toInt(&ok);
            if (ok)
                code = value;
        }
        addMark(MarkKind::CommandEnd, code);
        break;
    }
    default:
        break;
    }
}

} // namespace ovix::engine
