// The texts of the block scene: durations, folders, the accessibility label,
// the fitting of chips and of the agent's note.

#include "Blocks/BlockScene.h"

#include "Support/RawText.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <chrono>
#include <numeric>

namespace ovix {

namespace {

// Offsets of the character (grapheme) boundaries of a text, 0 and its size
// included, so character k starts at offsets[k].
std::vector<qsizetype> characterBoundaries(const QString &text)
{
    // The leading 0 makes offsets[k] the start of character k and the last entry the text's size,
    // so the character count is size minus one; an empty text returns just {0}, a count of zero.
    std::vector<qsizetype> offsets{0};
    if (text.isEmpty())
        return offsets;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype next = 0;
    // The finder returns -1 once there is no further boundary, which ends the loop.
    while ((next = finder.toNextBoundary()) > 0)
        offsets.push_back(next);
    // This check makes the text's size the last offset even when the finder did not report the end
    // as a boundary.
    if (offsets.back() != text.size())
        offsets.push_back(text.size());
    return offsets;
}

// Only spaces and tabs are dropped from both ends, unlike QString::trimmed, which also drops line
// feeds and other white space.
QStringView trimmedSpacesAndTabs(QStringView text)
{
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

const QString kNoteMark = QStringLiteral("✦ ");
const QString kEllipsis = QStringLiteral("…");

} // namespace

std::optional<QString> BlockScene::fitted(const QString &note, int width, const TextWidth &textWidth)
{
    // The whole note with its mark is measured first, so a note that fits costs one measurement
    // and gets no ellipsis.
    QString full = kNoteMark + note;
    if (textWidth(full) <= width)
        return full;

    const std::vector<qsizetype> boundaries = characterBoundaries(note);
    const int count = int(boundaries.size()) - 1;
    // A cut needs between 1 and count-1 characters, so a note of one character, or none, has no
    // shorter form to offer.
    if (count <= 1)
        return std::nullopt;

    // cut(k) keeps the first k characters, drops their trailing spaces and tabs so the ellipsis
    // sits against text, and adds the mark in front and the ellipsis behind; for the note "ls
    // -la", cut(3) gives "✦ ls…".
    const auto cut = [&](int k) {
        return kNoteMark + trimmedSpacesAndTabs(QStringView(note).first(boundaries[k])).toString() + kEllipsis;
    };
    // Widths grow with the prefix, so the longest prefix that fits is found
    // with a logarithmic number of measurements.
    int lo = 0;
    // lo = 0 stands for "nothing fits", and hi starts at count-1 because the full note has already
    // failed; mid rounds up so that setting lo = mid always moves. For count 10, the first probe
    // is cut(5).
    int hi = count - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (textWidth(cut(mid)) > width)
            hi = mid - 1;
        else
            lo = mid;
    }
    // lo is still 0 only when even cut(1) is too wide.
    if (lo > 0)
        return cut(lo);
    return std::nullopt;
}

std::vector<BlockChip> BlockChips::fit(std::vector<BlockChip> chips, int width)
{
    // stable_sort orders the chips by the enum's declared order, which is their priority, and
    // keeps chips of one kind in their given order.
    std::stable_sort(chips.begin(), chips.end(),
                     [](const BlockChip &a, const BlockChip &b) { return a.kind < b.kind; });
    // The widths are summed as long so that many wide chips do not overflow an int.
    long total = std::accumulate(chips.begin(), chips.end(), 0L,
                                 [](long sum, const BlockChip &chip) { return sum + chip.width; });
    // Chips are dropped from the back, which holds the lowest priority, until the sum fits; for
    // widths 40, 30 and 50 against 80, the total of 120 loses the last chip and 70 remains.
    while (total > width) {
        total -= chips.back().width;
        chips.pop_back();
    }
    return chips;
}

std::optional<QString> BlockFormat::duration(Duration duration)
{
    using namespace std::chrono;
    // Whole tenths and seconds by integer flooring, so 9.96 s reads 9,9 s
    // without floating-point surprises.
    if (duration < seconds(1))
        return std::nullopt;
    if (duration < seconds(10)) {
        // 2.57 s floors to 25 tenths and reads "2,5 s"; 3.0 s has no tenth and reads "3 s".
        const auto tenths = floor<std::chrono::duration<std::int64_t, std::deci>>(duration).count();
        const auto whole = tenths / 10;
        const auto tenth = tenths % 10;
        if (tenth == 0)
            return QStringLiteral("%1 s").arg(whole);
        return QStringLiteral("%1,%2 s").arg(whole).arg(tenth);
    }
    const std::int64_t s = floor<seconds>(duration).count();
    if (s <= 59)
        return QStringLiteral("%1 s").arg(s);
    // 3599 s is the last second under an hour: 245 s gives "4 min 5 s" and 240 s gives "4 min".
    if (s <= 3599) {
        const auto m = s / 60;
        const auto r = s % 60;
        if (r == 0)
            return QStringLiteral("%1 min").arg(m);
        return QStringLiteral("%1 min %2 s").arg(m).arg(r);
    }
    const auto h = s / 3600;
    const auto rest = s % 3600;
    // Seconds past the hour are dropped and minutes floored: 7385 s gives h 2 and rest 185, which
    // reads "2 h 3 min", while a rest under 60 reads just "2 h".
    if (rest <= 59)
        return QStringLiteral("%1 h").arg(h);
    return QStringLiteral("%1 h %2 min").arg(h).arg(rest / 60);
}

QString BlockFormat::directory(const QString &path, const QString &home, int limit)
{
    QString shown = path;
    // A home of "/" is skipped, so the root folder is not shown as "~"; adding '/' to home keeps a
    // sibling folder whose name merely begins with home's name from matching.
    if (!home.isEmpty() && home != QLatin1String("/")) {
        if (path == home)
            shown = QStringLiteral("~");
        else if (path.startsWith(home + QLatin1Char('/')))
            shown = QStringLiteral("~") + path.mid(home.size());
    }
    // Characters are counted on the result of rawtext::shown, not on the raw path.
    shown = rawtext::shown(shown);
    // Limits below 9 return the text whole, however long it is.
    if (limit < 9)
        return shown;
    const std::vector<qsizetype> boundaries = characterBoundaries(shown);
    const int count = int(boundaries.size()) - 1;
    if (count <= limit)
        return shown;
    // Keep both ends: the start says where, the end says which folder.
    const int head = (limit - 1) / 3;
    const int tail = limit - head - 1;
    return shown.first(boundaries[head]) + kEllipsis + shown.sliced(boundaries[count - tail]);
}

QString BlockFormat::accessibilityLabel(const Block &block, int outputRows, bool collapsed)
{
    QStringList parts;
    if (block.command) {
        const qsizetype lineEnd = block.command->indexOf(u'\n');
        // Only the first line of a command with several lines is read out, and an ellipsis marks
        // the rest.
        parts << (lineEnd < 0 ? QStringLiteral("Comando ") + *block.command
                              : QStringLiteral("Comando ") + block.command->first(lineEnd) + kEllipsis);
    } else {
        parts << QStringLiteral("Comando sem texto");
    }

    if (outputRows <= 0)
        parts << QStringLiteral("sem saída");
    else if (outputRows == 1)
        parts << QStringLiteral("saída de 1 linha");
    else
        parts << QStringLiteral("saída de %1 linhas").arg(outputRows);

    // An exit code takes precedence; "em execução" is said only for a running block that has none.
    if (const std::optional<std::int32_t> exit = block.exitStatus())
        parts << QStringLiteral("código %1").arg(*exit);
    else if (block.isRunning())
        parts << QStringLiteral("em execução");

    // duration() gives nothing below one second, so short runs are not mentioned.
    if (const std::optional<Duration> elapsed = block.duration())
        if (const std::optional<QString> text = duration(*elapsed))
            parts << QStringLiteral("durou ") + *text;

    // A remote block without a known host has nothing to name.
    if (!block.isLocal && !block.host.isEmpty())
        parts << QStringLiteral("em ") + block.host;

    if (collapsed)
        parts << QStringLiteral("saída recolhida");
    return parts.join(u", ");
}

} // namespace ovix
