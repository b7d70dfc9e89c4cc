/*
 * Keeps one session's blocks in step with the shell's events: a GroupOpened sets the candidate
 * group, a PromptReady turns it into a new prompting block at the end, an OutputStarted arms that
 * block, a Began makes it running with its command, and a Completed finishes the newest running
 * block of the same nonce. Each handler returns whether it changed the list, and apply() then goes
 * through changed(), which bumps the revision and calls onChange only while active.
 * m_lastPromptIDs holds the last accepted prompt number per nonce, so older prompts are dropped
 * and equal ones move the prompting block to a new group.
 */
#include "Blocks/BlockTracker.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace ovix {

namespace {

Block promptingBlock(std::uint64_t id, const BlockEvent::PromptReady &report)
{
    Block block;
    block.id = id;
    block.nonce = report.nonce;
    block.isLocal = report.isLocal;
    block.shell = report.shell;
    block.promptID = report.promptID;
    block.cwd = report.directory;
    block.host = report.host;
    return block;
}

} // namespace

BlockTracker::BlockTracker(int capacity) : m_capacity(std::max(capacity, 1)) {}

void BlockTracker::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // told() is called directly because changed() stays silent while inactive, and switching off
    // must still be announced; with no blocks nothing visible changes.
    if (!m_blocks.isEmpty())
        told();
}

const QList<Block> &BlockTracker::blocks() const
{
    // A function-local static gives a lasting empty list to return by reference while inactive.
    static const QList<Block> none;
    return m_active ? m_blocks : none;
}

void BlockTracker::apply(const BlockEvent &event)
{
    const bool accepted = std::visit(
        [this](const auto &e) -> bool {
            using Case = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<Case, BlockEvent::GroupOpened>) {
                // A group opening is not a change by itself: the group becomes a block only when a
                // PromptReady claims it.
                m_candidate = e.group;
                return false;
            } else if constexpr (std::is_same_v<Case, BlockEvent::OutputStarted>) {
                const qsizetype at = index(e.group);
                // An output mark arms Began only for a group whose block is still prompting; any
                // other group clears the armed one, so a later Began is dropped.
                m_awaitingBegin = at >= 0 && m_blocks[at].isPrompting() ? std::optional(e.group) : std::nullopt;
                return false;
            } else if constexpr (std::is_same_v<Case, BlockEvent::PromptReady>) {
                return promptReady(e);
            } else if constexpr (std::is_same_v<Case, BlockEvent::Began>) {
                return began(e);
            } else if constexpr (std::is_same_v<Case, BlockEvent::Completed>) {
                return completed(e);
            } else {
                static_assert(std::is_same_v<Case, BlockEvent::Reset>);
                return reset();
            }
        },
        event.value());
    if (accepted)
        changed();
}

bool BlockTracker::promptReady(const BlockEvent::PromptReady &report)
{
    const auto last = m_lastPromptIDs.constFind(report.nonce);
    // Prompt numbers are compared only when the report has one and its nonce already has one
    // recorded: with 7 recorded, a report of 6 is dropped.
    if (report.promptID && last != m_lastPromptIDs.cend()) {
        if (*report.promptID < *last)
            return false;
        if (*report.promptID == *last) {
            // The shell drew the same prompt again under a new group: the
            // prompting block moves to that group.
            if (!m_candidate)
                return false;
            // The search runs from the newest block for the prompting block of this nonce and
            // prompt number.
            const auto redrawn = std::find_if(m_blocks.rbegin(), m_blocks.rend(), [&](const Block &b) {
                return b.isPrompting() && b.nonce == report.nonce && b.promptID == report.promptID;
            });
            // A redraw needs both that block and a candidate group no block already uses.
            if (redrawn == m_blocks.rend() || index(*m_candidate) >= 0)
                return false;
            *redrawn = promptingBlock(*m_candidate, report);
            m_candidate.reset();
            m_awaitingBegin.reset();
            return true;
        }
    }

    // A prompt needs an unclaimed group; a candidate that already names a block is refused in the
    // same way.
    if (!m_candidate || index(*m_candidate) >= 0)
        return false;
    if (report.promptID)
        m_lastPromptIDs.insert(report.nonce, *report.promptID);
    const std::uint64_t id = *m_candidate;
    m_candidate.reset();
    m_awaitingBegin.reset();
    // A prompt left without a command never becomes a block of its own. Only
    // the last block can be prompting: every new block is appended after
    // this removal.
    while (!m_blocks.isEmpty() && m_blocks.constLast().isPrompting())
        m_blocks.removeLast();
    m_blocks.append(promptingBlock(id, report));
    // The oldest blocks go from the front: with capacity 3 and a fourth block appended, the block
    // at index 0 is removed.
    if (m_blocks.size() > m_capacity)
        m_blocks.remove(0, m_blocks.size() - m_capacity);
    return true;
}

bool BlockTracker::began(const BlockEvent::Began &report)
{
    if (!m_awaitingBegin)
        return false;
    const qsizetype at = index(*m_awaitingBegin);
    // Began applies only to the armed block while it is still prompting and from the same nonce;
    // on any mismatch the block stays armed.
    if (at < 0 || !m_blocks[at].isPrompting() || m_blocks[at].nonce != report.nonce)
        return false;
    m_awaitingBegin.reset();
    Block &block = m_blocks[at];
    // A blank command is kept as none, which the accessibility label reads as "Comando sem texto".
    block.command = report.command.trimmed().isEmpty() ? std::nullopt : std::optional(report.command);
    block.cwd = report.directory;
    block.host = report.host;
    block.startedAt = report.at;
    block.phase = Block::Phase::running();
    return true;
}

bool BlockTracker::completed(const BlockEvent::Completed &report)
{
    // With several running blocks of one nonce, only the newest is finished; with none, the report
    // is ignored.
    const auto running = std::find_if(m_blocks.rbegin(), m_blocks.rend(), [&](const Block &b) {
        return b.isRunning() && b.nonce == report.nonce;
    });
    if (running == m_blocks.rend())
        return false;
    running->phase = Block::Phase::finished(report.exit);
    running->finishedAt = report.at;
    return true;
}

bool BlockTracker::reset()
{
    const bool hadBlocks = !m_blocks.isEmpty();
    m_blocks.clear();
    m_candidate.reset();
    m_awaitingBegin.reset();
    m_lastPromptIDs.clear();
    return hadBlocks;
}

void BlockTracker::sessionEnded(std::optional<std::int32_t> exitCode)
{
    // Prompting blocks are dropped because no command will follow; running blocks are finished
    // only with a code from 0 to 255 and otherwise stay running.
    const qsizetype removed = m_blocks.removeIf([](const Block &b) { return b.isPrompting(); });
    bool finished = false;
    if (exitCode && *exitCode >= 0 && *exitCode <= 255) {
        for (Block &block : m_blocks) {
            if (block.isRunning()) {
                block.phase = Block::Phase::finished(*exitCode);
                finished = true;
            }
        }
    }
    m_candidate.reset();
    m_awaitingBegin.reset();
    if (removed > 0 || finished)
        changed();
}

void BlockTracker::prune(const std::function<bool(const Block &)> &keeping)
{
    // Only a removal counts as a change, so a prune that keeps every block tells nothing.
    if (m_blocks.removeIf([&](const Block &b) { return !keeping(b); }) > 0)
        changed();
}

std::optional<Block> BlockTracker::block(std::uint64_t id) const
{
    if (!m_active)
        return std::nullopt;
    const qsizetype at = index(id);
    return at >= 0 ? std::optional(m_blocks[at]) : std::nullopt;
}

qsizetype BlockTracker::index(std::uint64_t id) const
{
    // The scan runs from the end, so when two blocks share an id the newer one is found; it costs
    // time proportional to the list, at most the capacity.
    for (qsizetype at = m_blocks.size() - 1; at >= 0; --at) {
        if (m_blocks[at].id == id)
            return at;
    }
    return -1;
}

void BlockTracker::changed()
{
    if (m_active)
        told();
}

void BlockTracker::told()
{
    ++m_revision; // unsigned: wraps on overflow
    // A copy, so that a callback which replaces or clears `onChange` does not
    // destroy the function while it runs.
    if (const std::function<void()> callback = onChange)
        callback();
}

} // namespace ovix
