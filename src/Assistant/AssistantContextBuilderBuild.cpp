/*
 * Builds the context sent with a message. The chips and blocks are fixed first. Then bytes are
 * reserved for the directory and host lines, and the selection, the screen and the command blocks
 * are redacted and fitted in that order. All three draw on one shrinking UTF-8 budget, so earlier
 * sections take precedence. Every redaction pass runs through the `timed` wrapper, which adds its
 * time to one shared RedactionTime. When any pass finds the time limit spent, the whole build
 * returns the timed-out result with nothing in it. Finally one item per non-empty kind is gathered
 * and a summary is attached.
 */
#include "Assistant/AssistantContextBuilder.h"

#include "Assistant/TextUnits.h"

#include <QSet>
#include <QStringList>

#include <memory>
#include <mutex>

namespace ovix {

// Named outside the anonymous namespace: the build's coroutine frame holds one.
namespace contextbuild {

// The time a build's redactions spent inside the redactor. Added to by the
// workers, read by the build on the main thread; the mutex guards `total`.
struct RedactionTime {
    std::mutex mutex;
    Duration total{};

    void add(Duration spent)
    {
        const std::lock_guard lock(mutex);
        total += spent;
    }
    // This is read before each pass to work out how much of the limit is left. Worker threads may
    // be adding to the total at the same moment.
    Duration spent()
    {
        const std::lock_guard lock(mutex);
        return total;
    }
};

} // namespace contextbuild

namespace {

using contextbuild::RedactionTime;

// One pass of the redactor within what is left of the limit; none when the
// limit ran out.
QCoro::Task<std::optional<SecretRedactor::Result>> redactWithin(QString text, Duration timeout,
                                                                std::shared_ptr<RedactionTime> time,
                                                                SecretRedactor::Pass timed)
{
    // The remaining time is the timeout less what all the build's passes have spent so far. With a
    // 500 ms timeout and 480 ms spent, this pass gets 20 ms. Once the time is spent, the redactor
    // is not called at all.
    const Duration remaining = timeout - time->spent();
    if (remaining <= Duration::zero())
        co_return std::nullopt;
    std::optional<SecretRedactor::Result> result = co_await SecretRedactor::redact(std::move(text), remaining, std::move(timed));
    co_return result;
}

// The characters [from, to) of `text` as they are sent: cut to the piece's
// size, masked with the text around them seen (AssistantContextBuilder::
// cutPiece); none when the limit ran out. Unmasked pieces pass as they are.
QCoro::Task<std::optional<QString>> redactPiece(QString text, qsizetype from, qsizetype to, bool redact,
                                                Duration timeout, std::shared_ptr<RedactionTime> time,
                                                SecretRedactor::Pass timed)
{
    using namespace AssistantContextBuilder;
    // The frame's reference to the full text is dropped before the awaits. From here on, only the
    // window is needed.
    const PieceCut cut = cutPiece(text, from, to);
    text = QString();
    // Without redaction, the kept slice goes out as it is.
    if (!redact)
        co_return std::optional<QString>(cut.window.sliced(cut.from, cut.to - cut.from));
    QString window = cut.window;
    std::optional<SecretRedactor::Result> masked = co_await redactWithin(std::move(window), timeout, time, timed);
    if (!masked)
        co_return std::nullopt;
    const bool whole = cut.from == 0 && cut.to == cut.window.size();
    // The window's pass can be used in three cases: when the window is the kept part, when nothing
    // was masked, or when the pass reports its hidden ranges so sentPart can map them onto [from,
    // to). Otherwise the masked text's positions need not line up with the window.
    if (whole || masked->text == cut.window || !masked->hidden.empty())
        co_return std::optional<QString>(sentPart(cut, *masked));
    // A pass that does not tell what its masks hide: only the kept part goes through it.
    QString kept = cut.window.sliced(cut.from, cut.to - cut.from);
    // This second pass is counted against the same shared time.
    masked = co_await redactWithin(std::move(kept), timeout, time, timed);
    if (!masked)
        co_return std::nullopt;
    co_return std::optional<QString>(std::move(masked->text));
}

// The piece is the whole text, so the window is bounded only by kPieceCapBytes.
QCoro::Task<std::optional<QString>> redactWhole(QString text, bool redact, Duration timeout,
                                                std::shared_ptr<RedactionTime> time, SecretRedactor::Pass timed)
{
    const qsizetype size = text.size();
    return redactPiece(std::move(text), 0, size, redact, timeout, std::move(time), std::move(timed));
}

// The number of mask occurrences in a finished section is what the item reports as its masked
// secrets.
int maskCount(const QString &section)
{
    return int(section.count(SecretRedactor::kMask));
}

// A timed-out build has an empty context, no items and the flag set.
AssistantContextBuild timedOut()
{
    AssistantContextBuild build;
    build.redactionTimedOut = true;
    return build;
}

} // namespace

QCoro::Task<AssistantContextBuild> AssistantContextBuilder::build(AssistantContextMode mode, bool redact,
                                                                  AssistantContextDraft draft,
                                                                  AssistantContextSource source, Duration timeout,
                                                                  SecretRedactor::Pass redactor)
{
    using textunits::utf8Size;
    // The chips come from the same mode, draft and source, so the kinds sent are exactly the chips
    // shown.
    const std::vector<AssistantContextChip> chipList = chips(mode, draft, source);
    QSet<AssistantContextKind> kinds;
    for (const AssistantContextChip &chip : chipList)
        kinds.insert(chip.kind);
    // Fixed at the start, like the chips: later reads may see newer blocks.
    const QList<Block> blocks = kinds.contains(AssistantContextKind::commands)
        ? recentEligibleBlocks(source, commandCount(mode, draft.lastCommandAdded))
        : QList<Block>();

    AssistantContext context;
    if (kinds.contains(AssistantContextKind::directory))
        context.directory = source.directory;
    if (kinds.contains(AssistantContextKind::host))
        context.host = source.host;
    // The "Diretório: " and "Host: " lines are sent whole, so their bytes come out of the budget
    // first. The budget is clamped at 0 so that a very long directory cannot make it negative.
    qsizetype fixed = 0;
    if (!context.directory.isEmpty())
        fixed += utf8Size(QStringLiteral("Diretório: ") + context.directory);
    if (!context.host.isEmpty())
        fixed += utf8Size(QStringLiteral("Host: ") + context.host);
    qsizetype budget = std::max<qsizetype>(0, kBudgetBytes - fixed);

    auto time = std::make_shared<RedactionTime>();
    // The wrapper times each call of `redactor` and adds the time to the shared total. Its copy of
    // the shared pointer keeps RedactionTime alive for as long as a worker holds the wrapper.
    const SecretRedactor::Pass timed = [redactor = std::move(redactor), time](const QString &text) {
        const Instant start = ContinuousClock::now();
        SecretRedactor::Result result = redactor(text);
        time->add(ContinuousClock::now() - start);
        return result;
    };
    QSet<AssistantContextKind> truncated;

    // readSelectionInLines gives the whole lines around the selection, together with its range
    // [from, to), so the redactor sees the text around it. readSelection gives only the selected
    // text, so the range covers all of it. With neither, the selection is empty.
    if (kinds.contains(AssistantContextKind::selection)) {
        engine::TextInLines selection;
        if (source.readSelectionInLines) {
            selection = source.readSelectionInLines();
        } else if (source.readSelection) {
            selection.lines = source.readSelection();
            selection.to = selection.lines.size();
        }
        QString lines = std::move(selection.lines);
        std::optional<QString> masked =
            co_await redactPiece(std::move(lines), selection.from, selection.to, redact, timeout, time, timed);
        if (!masked)
            co_return timedOut();
        // Each section is fitted into what is left of the budget, and only the bytes it kept are
        // taken from it. So the selection comes before the screen, and the screen comes before the
        // commands.
        const Fit fitted = fit(*masked, budget);
        context.selectedText = fitted.text;
        budget -= utf8Size(fitted.text);
        if (fitted.cut)
            truncated.insert(AssistantContextKind::selection);
    }

    if (kinds.contains(AssistantContextKind::screen)) {
        // When there is no screen reader, or it returns nothing, no screen text is sent. This is
        // not counted as a failure.
        const std::optional<QString> screen = source.readScreen ? source.readScreen() : std::nullopt;
        if (screen) {
            QString screenText = *screen;
            std::optional<QString> masked = co_await redactWhole(std::move(screenText), redact, timeout, time, timed);
            if (!masked)
                co_return timedOut();
            const Fit fitted = fit(*masked, budget);
            context.screenText = fitted.text;
            budget -= utf8Size(fitted.text);
            if (fitted.cut)
                truncated.insert(AssistantContextKind::screen);
        }
    }

    QStringList entries; // newest first while taken
    // Blocks are taken newest first and prepended, so the joined text reads oldest first. Older
    // blocks are the ones dropped when the budget runs out.
    for (auto it = blocks.crbegin(); it != blocks.crend(); ++it) {
        QString commandLine = it->command.value_or(QString());
        std::optional<QString> command = co_await redactWhole(std::move(commandLine), redact, timeout, time, timed);
        if (!command)
            co_return timedOut();
        QString head = QStringLiteral("$ ") + *command;
        const std::int32_t exit = it->exitStatus().value_or(0);
        if (exit != 0)
            head += QStringLiteral("\n[código de saída: ") + QString::number(exit) + u']';

        const std::optional<BlockText::Excerpt> excerpt = source.readBlock ? source.readBlock(it->id) : std::nullopt;
        QString outputText = excerpt ? excerpt->text : QString();
        std::optional<QString> output = co_await redactWhole(std::move(outputText), redact, timeout, time, timed);
        if (!output)
            co_return timedOut();

        // The separator is counted only from the second entry on. The newline byte between the
        // head and the output is counted only when there is output. For example, with a budget of
        // 100 and a 20-byte head, the first entry's output gets at most 79 bytes.
        const qsizetype separator = entries.isEmpty() ? 0 : utf8Size(kEntrySeparator);
        const qsizetype room = budget - separator - utf8Size(head);
        const qsizetype newline = output->isEmpty() ? 0 : 1;
        // When even the head does not fit, this block and all older ones are left out, and the
        // commands are marked as truncated.
        if (room - newline < 0) {
            truncated.insert(AssistantContextKind::commands);
            break;
        }
        const Fit fitted = fit(*output, room - newline);
        const QString entry = fitted.text.isEmpty() ? head : head + u'\n' + fitted.text;
        entries.prepend(entry);
        budget -= separator + utf8Size(entry);
        // Once an output is cut, older blocks are not sent, even if some budget is left.
        if (fitted.cut) {
            truncated.insert(AssistantContextKind::commands);
            break;
        }
    }
    context.commandsText = entries.join(kEntrySeparator);

    AssistantContextBuild result;
    // Items follow the order of allCases, and only kinds with a chip and a non-empty section are
    // included. Masks are counted only in terminal text.
    for (const AssistantContextKind kind : allCases<AssistantContextKind>()) {
        if (!kinds.contains(kind))
            continue;
        QString section = context.sectionText(kind);
        if (section.isEmpty())
            continue;
        const bool terminalText = kind == AssistantContextKind::commands || kind == AssistantContextKind::screen
            || kind == AssistantContextKind::selection;
        const qsizetype bytes = utf8Size(section);
        const int masked = terminalText ? maskCount(section) : 0;
        result.items.push_back({kind, std::move(section), bytes, truncated.contains(kind), masked});
    }
    result.context = std::move(context);
    // The summary is made from the items, so it is set only after they are all in place.
    result.context.summary = summary(result);
    co_return result;
}

} // namespace ovix
