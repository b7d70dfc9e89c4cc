#pragma once

#include "Blocks/Block.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace ovix {

// The ordered list of one session's blocks, oldest first, built from the
// engine's semantic-prompt marks and the shell's reports. Main thread only.
//
// Every accepted change adds one to `revision()` (wrapping) and then calls
// `onChange`; events that do not fit the state are dropped without either.
class BlockTracker final
{
public:
    static constexpr int kDefaultCapacity = 10000;

    // A capacity below one is raised to one: the newest block must fit.
    explicit BlockTracker(int capacity = kDefaultCapacity);
    BlockTracker(const BlockTracker &) = delete;
    BlockTracker &operator=(const BlockTracker &) = delete;

    // The blocks shown: none while inactive.
    const QList<Block> &blocks() const;
    // Every block followed, shown or not.
    const QList<Block> &trackedBlocks() const { return m_blocks; }
    std::uint64_t revision() const { return m_revision; }
    int capacity() const { return m_capacity; }

    // Run after every accepted change, once the change is complete.
    std::function<void()> onChange;

    bool isActive() const { return m_active; }
    // Switching off hides the blocks and switching on shows them again, each
    // an accepted change when there is a block. The tracking goes on while
    // off, unseen (neither revision nor onChange), so the blocks come back as
    // the marks and reports left them.
    void setActive(bool active);

    void apply(const BlockEvent &event);
    // Empties the tracker and forgets the pending marks and prompt numbers;
    // whether a block was removed. Neither revision nor onChange: the caller
    // that gets true does both.
    bool reset();
    // The session's process ended (code none when a signal ended it). Acts
    // whether or not the tracker is active.
    void sessionEnded(std::optional<std::int32_t> exitCode);
    // Removes the blocks for which `keeping` is false.
    void prune(const std::function<bool(const Block &)> &keeping);

    // A shown block.
    std::optional<Block> block(std::uint64_t id) const;

private:
    bool promptReady(const BlockEvent::PromptReady &report);
    bool began(const BlockEvent::Began &report);
    bool completed(const BlockEvent::Completed &report);
    // Position of the block with that id, searching from the newest; -1 if none.
    qsizetype index(std::uint64_t id) const;
    // An accepted change: told only while the blocks show.
    void changed();
    void told();

    QList<Block> m_blocks;
    std::uint64_t m_revision = 0;
    bool m_active = true;
    const int m_capacity;
    std::optional<std::uint64_t> m_candidate;     // newest group not yet claimed by a prompt
    std::optional<std::uint64_t> m_awaitingBegin; // prompting block whose output mark was seen
    QHash<QString, std::uint64_t> m_lastPromptIDs;
};

} // namespace ovix
