/*
 * Buffers text pieces for one reader: `yield` appends and `finish` marks the end, each waking a
 * parked reader; `next` parks on a fresh one-shot until a piece or the end is present, handing out
 * every piece before the end.
 */
#include "Providers/CodexTextStream.h"

#include "Support/MainThread.h"

namespace ovix {

void CodexTextStream::yield(QString piece)
{
    if (m_end)
        return;
    m_pieces.push_back(std::move(piece));
    wake();
}

void CodexTextStream::finish(std::optional<CodexError> error)
{
    if (m_end)
        return;
    m_end.emplace(std::move(error));
    wake();
}

void CodexTextStream::wake()
{
    if (!m_reader)
        return;
    // Clearing the slot means a second write before the reader runs posts nothing more.
    const OneShot<bool> reader = *std::exchange(m_reader, std::nullopt);
    postToMainThread([reader] { reader.completeIfPending(true); });
}

QCoro::Task<CodexTextStream::Item> CodexTextStream::next()
{
    while (m_pieces.empty() && !m_end) {
        OneShot<bool> woken;
        m_reader = woken;
        co_await woken;
    }
    Item item;
    if (!m_pieces.empty()) {
        item.piece = std::move(m_pieces.front());
        m_pieces.pop_front();
    } else {
        item.error = *m_end;
    }
    co_return item;
}

} // namespace ovix
