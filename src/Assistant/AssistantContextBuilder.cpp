/*
 * Pure helpers for the assistant's terminal context. They pick the recent finished blocks and turn
 * the mode and draft into the chips shown above the input bar. They also cut text to UTF-8 byte
 * budgets on grapheme boundaries, prepare the windows handed to the redactor, and word the summary
 * of a build. chips and the asynchronous build both use recentEligibleBlocks with commandCount, so
 * the chip matches what is sent. lastBytes is what fit and cutPiece rely on to shorten text.
 */
#include "Assistant/AssistantContextBuilder.h"

#include "Assistant/TextUnits.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <cmath>

namespace ovix {

const AssistantContextBuild::Item *AssistantContextBuild::item(AssistantContextKind kind) const
{
    // The first item of that kind is returned, or nullptr when the build sent none.
    for (const Item &candidate : items) {
        if (candidate.kind == kind)
            return &candidate;
    }
    return nullptr;
}

QList<Block> AssistantContextBuilder::recentEligibleBlocks(const AssistantContextSource &source, int count)
{
    QList<Block> taken;
    if (count < 1)
        return taken;
    // The blocks are walked from newest to oldest and prepended, so the result is oldest first.
    // Unfinished blocks and blank commands are skipped and do not use up `count`. For example,
    // with count 5 and only 3 eligible blocks, 3 are returned.
    for (auto it = source.blocks.crbegin(); it != source.blocks.crend() && taken.size() < count; ++it) {
        if (it->isFinished() && it->command && !it->command->trimmed().isEmpty())
            taken.prepend(*it);
    }
    return taken;
}

std::vector<AssistantContextChip> AssistantContextBuilder::chips(AssistantContextMode mode,
                                                                 const AssistantContextDraft &draft,
                                                                 const AssistantContextSource &source)
{
    std::vector<AssistantContextChip> chips;
    const QList<Block> blocks = recentEligibleBlocks(source, commandCount(mode, draft.lastCommandAdded));
    // The chip's detail is the newest block's first non-blank line, trimmed, with " · código N"
    // added when its exit status is non-zero. A missing exit status counts as 0.
    if (!blocks.isEmpty() && !draft.removed.contains(AssistantContextKind::commands)) {
        const Block &newest = blocks.constLast();
        QString detail;
        for (const QString &line : newest.command->split(u'\n')) {
            if (!line.trimmed().isEmpty()) {
                detail = line.trimmed();
                break;
            }
        }
        const std::int32_t exit = newest.exitStatus().value_or(0);
        if (exit != 0)
            detail += QStringLiteral(" · código ") + QString::number(exit);
        chips.push_back({AssistantContextKind::commands,
                         blocks.size() == 1 ? QStringLiteral("1 bloco") : QStringLiteral("%1 blocos").arg(blocks.size()),
                         detail, QStringLiteral("terminal")});
    }
    // The screen and selection chips both need canReadScreen. The screen goes when the mode sends
    // it or the user added it, unless the user removed it.
    if (source.canReadScreen) {
        if (!draft.removed.contains(AssistantContextKind::screen) && (sendsScreen(mode) || draft.screenAdded))
            chips.push_back({AssistantContextKind::screen, QStringLiteral("Tela visível"), QString(),
                             QStringLiteral("rectangle.on.rectangle")});
        if (source.hasSelection && !draft.removed.contains(AssistantContextKind::selection))
            chips.push_back({AssistantContextKind::selection, QStringLiteral("Seleção"), QString(),
                             QStringLiteral("text.cursor")});
    }
    // The directory and host chips appear only when the source has a non-empty value. Their detail
    // is that value.
    if (!source.directory.isEmpty() && !draft.removed.contains(AssistantContextKind::directory))
        chips.push_back({AssistantContextKind::directory, QStringLiteral("Pasta"), source.directory,
                         QStringLiteral("folder")});
    if (!source.host.isEmpty() && !draft.removed.contains(AssistantContextKind::host))
        chips.push_back({AssistantContextKind::host, QStringLiteral("Host"), source.host, QStringLiteral("network")});
    return chips;
}

bool AssistantContextBuilder::sendsTerminalText(const std::vector<AssistantContextChip> &chips)
{
    for (const AssistantContextChip &chip : chips) {
        if (chip.kind == AssistantContextKind::commands || chip.kind == AssistantContextKind::screen
            || chip.kind == AssistantContextKind::selection)
            return true;
    }
    return false;
}

QString AssistantContextBuilder::lastBytes(const QString &text, qsizetype count)
{
    // Walk back from the end while the bytes fit; the first unit that would
    // not fit marks where the allowed tail would begin.
    qsizetype start = text.size();
    qsizetype bytes = 0;
    while (start > 0) {
        const qsizetype unit = textunits::utf8Units(text[start - 1]);
        if (bytes + unit > count)
            break;
        bytes += unit;
        --start;
    }
    // A start of 0 means the whole text fits.
    if (start == 0)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(start);
    // When start falls inside a grapheme cluster, it moves forward to the next boundary. This can
    // only shorten the tail, so the result stays within `count`. With no boundary ahead, the
    // result is empty.
    if (!finder.isAtBoundary()) {
        const qsizetype next = finder.toNextBoundary();
        start = next < 0 ? text.size() : next;
    }
    return text.sliced(start);
}

AssistantContextBuilder::PieceCut AssistantContextBuilder::cutPiece(const QString &text, qsizetype from, qsizetype to)
{
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    const QStringView piece = QStringView(text).sliced(from, to - from);
    // A piece over kPieceCapBytes keeps only its last bytes: `from` moves forward to where the
    // kept tail begins.
    if (textunits::utf8Size(piece) > kPieceCapBytes)
        from = to - lastBytes(piece.toString(), kPieceCapBytes).size();
    // The window reaches kMaskingMargin characters past each end, clamped to the text, and the
    // indices become relative to it. For example, with a 1000-character text, a piece [400, 500)
    // and a margin of M, the window is [400−M, 500+M) with from M and to M+100.
    const qsizetype start = std::max<qsizetype>(0, from - kMaskingMargin);
    const qsizetype end = std::min(text.size(), to + kMaskingMargin);
    if (start == 0 && end == text.size())
        return {text, from, to};
    return {text.sliced(start, end - start), from - start, to - start};
}

QString AssistantContextBuilder::sentPart(const PieceCut &cut, const SecretRedactor::Result &masked)
{
    // When the window is exactly the kept part, the pass's text is sent as is. Otherwise
    // maskedPart uses the pass's hidden ranges to mask only where they overlap [from, to).
    if (cut.from == 0 && cut.to == cut.window.size())
        return masked.text;
    return SecretRedactor::maskedPart(cut.window, masked.hidden, cut.from, cut.to);
}

AssistantContextBuilder::Fit AssistantContextBuilder::fit(const QString &text, qsizetype into)
{
    // The marker takes its own bytes out of the room. With into 100 and the 15-byte marker, the
    // tail gets at most 85 bytes. When into cannot hold the marker plus one byte, nothing is kept
    // and the result is still marked as cut.
    if (textunits::utf8Size(text) <= into)
        return {text, false};
    const qsizetype room = into - textunits::utf8Size(kTruncationMarker);
    if (room < 1)
        return {QString(), true};
    return {kTruncationMarker.toString() + lastBytes(text, room), true};
}

QString AssistantContextBuilder::sizeText(qsizetype bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    // Sizes below 1024 are shown in bytes. Larger sizes are rounded to kilobytes, with at least 1:
    // 1024 gives "1 KB" and 1536 gives "2 KB".
    const long long kilobytes = std::max(1LL, std::llround(double(bytes) / 1024.0));
    return QString::number(kilobytes) + QStringLiteral(" KB");
}

QString AssistantContextBuilder::secretsText(int count)
{
    return count == 1 ? QStringLiteral("1 segredo ocultado") : QStringLiteral("%1 segredos ocultados").arg(count);
}

QString AssistantContextBuilder::summary(const AssistantContextBuild &build)
{
    // Names follow the order of the items, and only terminal kinds add to the size. An example:
    // "blocos, pasta · 2 KB · truncado · 1 segredo ocultado".
    if (build.items.empty())
        return QString();
    QStringList names;
    qsizetype terminalBytes = 0;
    bool truncated = false;
    int masked = 0;
    for (const AssistantContextBuild::Item &item : build.items) {
        switch (item.kind) {
        case AssistantContextKind::commands: names << QStringLiteral("blocos"); break;
        case AssistantContextKind::screen: names << QStringLiteral("tela visível"); break;
        case AssistantContextKind::selection: names << QStringLiteral("seleção"); break;
        case AssistantContextKind::directory: names << QStringLiteral("pasta"); break;
        case AssistantContextKind::host: names << QStringLiteral("host"); break;
        }
        if (item.kind == AssistantContextKind::commands || item.kind == AssistantContextKind::screen
            || item.kind == AssistantContextKind::selection)
            terminalBytes += item.bytes;
        truncated = truncated || item.wasTruncated;
        masked += item.maskedSecrets;
    }
    QStringList parts{names.join(QStringLiteral(", "))};
    if (terminalBytes >= 1)
        parts << sizeText(terminalBytes);
    if (truncated)
        parts << QStringLiteral("truncado");
    if (masked > 0)
        parts << secretsText(masked);
    return parts.join(QStringLiteral(" · "));
}

} // namespace ovix
