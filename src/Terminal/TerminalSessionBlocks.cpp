// The session's operations on its blocks, the waits for a finished block,
// and what the assistant may read of the terminal.
#include "Terminal/TerminalSession.h"

#include "Blocks/BlockTextReader.h"
#include "Engine/Emulator.h"
#include "Engine/EmulatorLogicalLines.h"
#include "Support/MainThread.h"
#include "Support/RawText.h"
#include "Terminal/OVIXTerminalView.h"

#include <QGuiApplication>

#include <algorithm>

namespace ovix {

namespace {

QClipboard &clipboardOrDefault(QClipboard *clipboard)
{
    return clipboard ? *clipboard : *QGuiApplication::clipboard();
}

// Clears the clipboard, writes `text` as plain text and tells whether it
// holds it now.
bool writePlainText(QClipboard &clipboard, const QString &text)
{
    clipboard.clear();
    clipboard.setText(text);
    return clipboard.text() == text;
}

const BlockSpan *spanOf(const BlockSnapshot &snapshot, std::uint64_t id)
{
    const auto found = std::find_if(snapshot.spans.begin(), snapshot.spans.end(),
                                     [id](const BlockSpan &span) { return span.id == id; });
    return found == snapshot.spans.end() ? nullptr : &*found;
}

} // namespace

// --- block state ---------------------------------------------------------------

void TerminalSession::applyBlocks(bool enabled)
{
    if (m_blocksEnabled == enabled)
        return;
    m_blocksEnabled = enabled;
    emit blocksEnabledChanged();
    // Switching off hides the tracker's blocks and on shows them again; it
    // reports either change.
    m_blockTracker.setActive(enabled);
    if (onTerminalFrame)
        onTerminalFrame();
}

void TerminalSession::blocksChanged()
{
    const QList<Block> &blocks = m_blockTracker.blocks();
    QSet<std::uint64_t> ids;
    ids.reserve(blocks.size());
    for (const Block &block : blocks)
        ids.insert(block.id);
    // Blocks switched off are still followed: their folds and notes wait for
    // them to show again.
    QSet<std::uint64_t> tracked;
    tracked.reserve(m_blockTracker.trackedBlocks().size());
    for (const Block &block : m_blockTracker.trackedBlocks())
        tracked.insert(block.id);

    // Only the newest block can be prompting: one look at the end answers.
    assign(m_hasCommandBlock, blocks.size() > 1 || (!blocks.isEmpty() && !blocks.constLast().isPrompting()),
           &TerminalSession::hasCommandBlockChanged);
    ++m_blocksRevision;
    emit blocksRevisionChanged();
    if (m_focusedBlockID && !ids.contains(*m_focusedBlockID))
        assign(m_focusedBlockID, std::optional<std::uint64_t>(), &TerminalSession::focusedBlockIDChanged);
    QSet<std::uint64_t> collapsed = m_collapsedBlockIDs;
    collapsed.intersect(tracked);
    assign(m_collapsedBlockIDs, collapsed, &TerminalSession::collapsedBlockIDsChanged);
    if (m_blockSearchSummary && !ids.contains(m_blockSearchSummary->block))
        assign(m_blockSearchSummary, std::optional<BlockSearchSummary>(), &TerminalSession::blockSearchSummaryChanged);
    QMap<std::uint64_t, QString> notes = m_agentNotes;
    notes.removeIf([&tracked](const auto &entry) { return !tracked.contains(entry.key()); });
    assign(m_agentNotes, notes, &TerminalSession::agentNotesChanged);

    resolveBlockWaiters(false);
    if (onBlocksChanged)
        onBlocksChanged();
}

std::vector<engine::LineFold> TerminalSession::foldedLines(const engine::ScreenReader &reader) const
{
    if (m_collapsedBlockIDs.isEmpty() || !m_view)
        return {};
    // The view asks at every frame: the folds are worked out again only when
    // the buffer, the blocks or the collapsed set changed.
    const std::uint64_t bufferRevision = m_view->bufferRevision();
    if (m_foldCache && m_foldCache->bufferRevision == bufferRevision
        && m_foldCache->trackerRevision == m_blockTracker.revision() && m_foldCache->collapsed == m_collapsedBlockIDs)
        return m_foldCache->folds;
    const BlockMarkSet marks(BlockReads::scan(reader));
    std::vector<engine::LineFold> folds;
    for (const FoldedRows &rows :
         BlockGeometry::folds(BlockGeometry::spans(m_blockTracker.blocks(), marks), m_collapsedBlockIDs, marks))
        folds.push_back({std::uint64_t(rows.first), std::uint64_t(rows.last)});
    m_foldCache = FoldCache{bufferRevision, m_blockTracker.revision(), m_collapsedBlockIDs, folds};
    return folds;
}

BlockSnapshot TerminalSession::blockSnapshot() const
{
    BlockSnapshot snapshot;
    snapshot.blocks = m_blockTracker.blocks();
    if (m_view)
        snapshot.marks = BlockReads::readBlockMarks(m_view->emulator());
    snapshot.spans = BlockGeometry::spans(snapshot.blocks, snapshot.marks);
    return snapshot;
}

// --- navigation and selection ----------------------------------------------------

bool TerminalSession::canNavigateBlocks() const
{
    return m_blocksEnabled && !m_isAlternateScreenActive && m_hasCommandBlock;
}

BlockNavigation::Target TerminalSession::navigateBlocks(BlockDirection direction)
{
    if (!canNavigateBlocks() || !m_view)
        return BlockNavigation::Target::nothing();
    const BlockSnapshot snapshot = blockSnapshot();
    // The row on top of the view, folds taken into account.
    const BufferRow top = BufferRow(m_view->viewLayout().topLine());
    const BlockNavigation::Target target = direction == BlockDirection::next
        ? BlockNavigation::next(m_focusedBlockID, top, snapshot.spans)
        : BlockNavigation::previous(m_focusedBlockID, top, snapshot.spans);
    switch (target.kind) {
    case BlockNavigation::Target::Kind::block: {
        const BlockSpan *span = spanOf(snapshot, target.block);
        if (!span)
            return BlockNavigation::Target::nothing();
        assign(m_focusedBlockID, std::optional<std::uint64_t>(target.block), &TerminalSession::focusedBlockIDChanged);
        m_view->scrollAnnouncing(std::uint64_t(std::max<BufferRow>(span->firstRow, 0)));
        break;
    }
    case BlockNavigation::Target::Kind::bottom:
        assign(m_focusedBlockID, std::optional<std::uint64_t>(), &TerminalSession::focusedBlockIDChanged);
        m_view->scrollAnnouncing(std::nullopt);
        break;
    case BlockNavigation::Target::Kind::none:
        break;
    }
    if (onBlocksChanged)
        onBlocksChanged();
    return target;
}

void TerminalSession::selectBlock(std::uint64_t id, bool outputOnly)
{
    if (m_isAlternateScreenActive || !m_view)
        return;
    const BlockSnapshot snapshot = blockSnapshot();
    const BlockSpan *span = spanOf(snapshot, id);
    if (!span)
        return;
    BufferRow last = span->lastRow;
    const BlockText::Position outputStart = BlockText::outputStart(*span, snapshot.marks, id);
    BufferRow first = outputOnly ? outputStart.row : span->firstRow;
    if (first < last) {
        // A block usually ends on an empty row before the next prompt.
        const auto lengths = BlockReads::trimmedLengths(m_view->emulator(), {last});
        const auto found = lengths.find(last);
        if (found == lengths.end() || found->second == 0)
            --last;
    }
    first = std::max(first, snapshot.marks.linesTop);
    if (last < first)
        return;
    // The same start as a copy of the output.
    const int column = outputOnly ? outputStart.column : 0;
    assign(m_focusedBlockID, std::optional<std::uint64_t>(id), &TerminalSession::focusedBlockIDChanged);
    m_view->selectRows(std::uint64_t(first), std::uint64_t(last), column);
    if (onBlocksChanged)
        onBlocksChanged();
}

// --- copy, rerun, collapse, find, notes ------------------------------------------------

bool TerminalSession::canRerun(std::uint64_t id) const
{
    if (m_presentation != TerminalPresentation::prompt)
        return false;
    const std::optional<Block> block = m_blockTracker.block(id);
    if (!block || !block->command || !m_shells.activeNonce || *m_shells.activeNonce != block->nonce)
        return false;
    return blockRerunAvailable && blockRerunAvailable();
}

bool TerminalSession::copyCommand(std::uint64_t id, QClipboard *clipboard)
{
    const std::optional<Block> block = m_blockTracker.block(id);
    if (!block || !block->command || block->command->isEmpty())
        return false;
    return writePlainText(clipboardOrDefault(clipboard), *block->command);
}

BlockCopyOutcome TerminalSession::copyOutput(std::uint64_t id, QClipboard *clipboard)
{
    if (m_isAlternateScreenActive)
        return {};
    const std::optional<BlockText::Excerpt> excerpt = blockText(id, false);
    if (!excerpt || excerpt->text.isEmpty())
        return {};
    return {writePlainText(clipboardOrDefault(clipboard), excerpt->text), excerpt->isPartial};
}

void TerminalSession::toggleCollapse(std::uint64_t id)
{
    if (!m_blockTracker.block(id))
        return;
    QSet<std::uint64_t> collapsed = m_collapsedBlockIDs;
    if (!collapsed.remove(id))
        collapsed.insert(id);
    assign(m_collapsedBlockIDs, collapsed, &TerminalSession::collapsedBlockIDsChanged);
    if (onBlocksChanged)
        onBlocksChanged();
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> TerminalSession::blockFindRange(std::uint64_t id) const
{
    const BlockSnapshot snapshot = blockSnapshot();
    const BlockSpan *span = spanOf(snapshot, id);
    if (!span)
        return std::nullopt;
    const BufferRow lower = std::max(span->firstRow, snapshot.marks.linesTop);
    const BufferRow upper = std::max(span->lastRow, lower);
    return std::pair(std::uint64_t(lower), std::uint64_t(upper));
}

void TerminalSession::searchInBlock(std::uint64_t id)
{
    if (m_isAlternateScreenActive || !m_view || !blockFindRange(id))
        return;
    assign(m_focusedBlockID, std::optional<std::uint64_t>(id), &TerminalSession::focusedBlockIDChanged);
    const QPointer<TerminalSession> self(this);
    m_view->setFindRowRangeProvider([self, id]() -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
        return self ? self->blockFindRange(id) : std::nullopt;
    });
    m_view->setFindSummaryCallback([self, id](const QString &query, int index, int total) {
        if (!self)
            return;
        const std::optional<BlockSearchSummary> summary =
            query.isEmpty() ? std::nullopt : std::optional<BlockSearchSummary>(BlockSearchSummary{id, index, total});
        self->assign(self->m_blockSearchSummary, summary, &TerminalSession::blockSearchSummaryChanged);
        if (self->onBlocksChanged)
            self->onBlocksChanged();
    });
    m_view->showFindBar();
    if (onBlocksChanged)
        onBlocksChanged();
}

void TerminalSession::setAgentNote(const QString &note, std::uint64_t id)
{
    if (!m_blockTracker.block(id))
        return;
    if (const auto found = m_agentNotes.constFind(id); found != m_agentNotes.cend() && *found == note)
        return;
    QMap<std::uint64_t, QString> notes = m_agentNotes;
    notes.insert(id, note);
    assign(m_agentNotes, notes, &TerminalSession::agentNotesChanged);
    if (onBlocksChanged)
        onBlocksChanged();
}

void TerminalSession::pruneBlocks(const BlockMarkSet &marks)
{
    // A finished block goes with its marks, except the newest one whose marks
    // scrolled out: the tail of its output is still held and readable.
    m_blockTracker.prune([&marks](const Block &block) {
        return !block.isFinished() || marks.opens.contains(block.id) || marks.outputs.contains(block.id)
            || block.id == marks.expiredGroup;
    });
}

// --- the overlay -------------------------------------------------------------------

void TerminalSession::attachOverlay(BlockOverlayOwner *overlay, std::function<void()> onFrame,
                                    std::function<void()> onOutput, std::function<void()> onBlocks)
{
    m_overlayOwner = overlay;
    onTerminalFrame = std::move(onFrame);
    onTerminalOutput = std::move(onOutput);
    onBlocksChanged = std::move(onBlocks);
}

void TerminalSession::detachOverlay(BlockOverlayOwner *overlay)
{
    // A newer container may already have put its own overlay in place.
    if (overlay != m_overlayOwner)
        return;
    m_overlayOwner = nullptr;
    onTerminalFrame = nullptr;
    onTerminalOutput = nullptr;
    onBlocksChanged = nullptr;
}

// --- waiting for a finished block -----------------------------------------------------

std::optional<Block> TerminalSession::finishedBlock(std::optional<std::uint64_t> after) const
{
    for (const Block &block : m_blockTracker.blocks()) {
        if (after && block.id <= *after)
            continue;
        // Blocks behind an unfinished one are not looked at.
        return block.isFinished() ? std::optional<Block>(block) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QUuid> TerminalSession::waitForBlock(std::optional<std::uint64_t> after, Duration timeout,
                                                   BlockWaitDone done)
{
    if (std::optional<Block> block = finishedBlock(after)) {
        done(std::move(block));
        return std::nullopt;
    }
    if (m_presentation == TerminalPresentation::exited) {
        done(std::nullopt);
        return std::nullopt;
    }
    const QUuid wait = QUuid::createUuid();
    BlockWaiter waiter{after, std::nullopt, std::move(done), 0};
    for (const Block &block : m_blockTracker.blocks()) {
        if ((!after || block.id > *after) && block.isPrompting()) {
            waiter.prompting = block.id;
            break;
        }
    }
    waiter.timer = Clock::current().schedule(timeout, this, [this, wait] {
        resumeBlockWaiter(wait, std::nullopt, BlockWaitDelivery::now);
    });
    m_blockWaiters.emplace(wait, std::move(waiter));
    return wait;
}

void TerminalSession::cancelBlockWait(const QUuid &wait)
{
    resumeBlockWaiter(wait, std::nullopt, BlockWaitDelivery::now);
}

void TerminalSession::resumeBlockWaiter(const QUuid &wait, std::optional<Block> result, BlockWaitDelivery delivery)
{
    // Removed first: whichever path gets here first answers, the others find nothing.
    const auto found = m_blockWaiters.find(wait);
    if (found == m_blockWaiters.end())
        return;
    BlockWaiter waiter = std::move(found->second);
    m_blockWaiters.erase(found);
    Clock::current().cancel(waiter.timer);
    if (delivery == BlockWaitDelivery::now) {
        waiter.done(std::move(result));
        return;
    }
    // Decided now, delivered once the tracker's change is over: a caller that
    // closes the tab or acts on the blocks must not re-enter the tracker. The
    // answer is due even when the session is gone by then.
    postToMainThread([done = std::move(waiter.done), result = std::move(result)]() mutable { done(std::move(result)); });
}

void TerminalSession::resolveBlockWaiters(bool sessionEnded)
{
    std::vector<std::pair<QUuid, std::optional<Block>>> answers;
    for (const auto &[wait, waiter] : m_blockWaiters) {
        if (std::optional<Block> block = finishedBlock(waiter.after)) {
            answers.emplace_back(wait, std::move(block));
            continue;
        }
        if (sessionEnded) {
            answers.emplace_back(wait, std::nullopt);
            continue;
        }
        if (!waiter.prompting || m_blockTracker.block(*waiter.prompting))
            continue;
        const QList<Block> &blocks = m_blockTracker.blocks();
        const bool started = std::any_of(blocks.begin(), blocks.end(), [&waiter](const Block &block) {
            return (!waiter.after || block.id > *waiter.after) && !block.isPrompting();
        });
        // The prompt the command was typed at is gone and nothing ran after it.
        if (!started)
            answers.emplace_back(wait, std::nullopt);
    }
    // The tracker's change notification calls this; the end of the session does not.
    const BlockWaitDelivery delivery = sessionEnded ? BlockWaitDelivery::now : BlockWaitDelivery::queued;
    for (auto &[wait, result] : answers)
        resumeBlockWaiter(wait, std::move(result), delivery);
}

// --- what the assistant may read ------------------------------------------------------

AssistantContextSource TerminalSession::assistantContextSource()
{
    AssistantContextSource source;
    source.host = m_host;
    // As every view shows it: a name that is not UTF-8 reads as its bytes.
    source.directory = rawtext::shown(m_workingDirectory);
    if (m_blocksEnabled)
        source.blocks = m_blockTracker.blocks();
    source.hasSelection = m_hasSelection;
    source.canReadScreen = !m_isAlternateScreenActive;
    // The readers hold the session weakly; a source outliving it reads nothing.
    const QPointer<TerminalSession> self(this);
    source.readBlock = [self](std::uint64_t id) -> std::optional<BlockText::Excerpt> {
        if (!self || self->m_isAlternateScreenActive)
            return std::nullopt;
        return self->blockText(id, false, BlockText::Rows::joiningWraps);
    };
    // The selection already runs wrapped rows on into the next.
    source.readSelection = [self] { return self ? self->selectedText() : QString(); };
    source.readSelectionInLines = [self] {
        return self ? self->selectedTextInLines(kSecretContextReach) : engine::TextInLines();
    };
    source.readScreen = [self]() -> std::optional<QString> {
        if (!self || self->m_isAlternateScreenActive)
            return std::nullopt;
        return self->visibleText();
    };
    return source;
}

std::optional<QString> TerminalSession::visibleText() const
{
    if (!m_view)
        return std::nullopt;
    // The rows as the view lays them out: folded output is not seen. Rows the
    // terminal wrapped are read as the line they are, the parts of a line cut
    // by the view's edges included, so that what is read does not depend on
    // the window's width.
    const engine::ViewLayout layout = m_view->viewLayout();
    const auto shownRows = [&layout](const engine::ScreenReader &reader) -> std::optional<QString> {
        if (reader.isAlternateScreen())
            return std::nullopt;
        const auto folded = [&layout](std::uint64_t line) {
            return std::any_of(layout.folds().begin(), layout.folds().end(),
                               [line](const engine::LineFold &fold) { return fold.first <= line && line <= fold.last; });
        };
        // Runs of rows shown one under the other, folds between them.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
        for (int row = 0; row < layout.rows(); ++row) {
            const std::optional<engine::ViewLayout::Place> place = layout.rowAt(row);
            if (!place)
                break;
            if (place->folded)
                continue;
            if (!runs.empty() && runs.back().second + 1 == place->line)
                runs.back().second = place->line;
            else
                runs.emplace_back(place->line, place->line);
        }
        // A line running past the view's edges is read whole, up to what the
        // assistant keeps of a piece (131,072 bytes, so as many characters at most).
        const std::uint64_t reach = std::uint64_t(131072 / std::max(1, reader.columns())) + 1;
        QStringList lines;
        for (auto [first, last] : runs) {
            const std::uint64_t start = engine::logicalLineStart(reader, first, reach);
            const std::uint64_t end = engine::logicalLineEnd(reader, last, reach);
            std::uint64_t from = first;
            while (from > start && !folded(from - 1))
                --from;
            std::uint64_t to = last;
            while (to < end && !folded(to + 1))
                ++to;
            lines << reader.textJoiningWraps({from, 0}, {to, reader.columns()});
        }
        return lines.join(QLatin1Char('\n'));
    };
    const std::optional<QString> text = m_view->emulator().read(shownRows);
    if (!text)
        return std::nullopt;
    QStringList lines = text->split(QLatin1Char('\n'));
    for (QString &line : lines) {
        qsizetype end = line.size();
        while (end > 0 && (line.at(end - 1) == u' ' || line.at(end - 1) == u'\t'))
            --end;
        line.truncate(end);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

void TerminalSession::followSelection(bool follow)
{
    if (!m_view)
        return;
    if (follow) {
        const QPointer<TerminalSession> self(this);
        m_view->setSelectionListener([self] {
            if (self)
                self->selectionDidChange();
        });
        selectionDidChange();
        return;
    }
    m_view->setSelectionListener({});
    assign(m_hasSelection, false, &TerminalSession::hasSelectionChanged);
}

void TerminalSession::selectionDidChange()
{
    assign(m_hasSelection, m_view && m_view->hasSelection(), &TerminalSession::hasSelectionChanged);
}

} // namespace ovix
