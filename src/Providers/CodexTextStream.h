#pragma once

#include "Providers/CodexError.h"
#include "Support/Coroutine.h"
#include "Support/OneShot.h"

#include <QString>

#include <deque>
#include <optional>

namespace ovix {

// The answer of one turn as a stream of text pieces, buffered without limit
// so that the notification handler never waits: `yield` and `finish` write,
// one reader takes the pieces with `next`. Main thread only. The reader is
// woken from the event loop, never from inside the writer's call.
class CodexTextStream
{
public:
    // A piece, or the end: none after a normal end, the error after a failed one.
    struct Item {
        std::optional<QString> piece;
        std::optional<CodexError> error;
    };

    void yield(QString piece);
    // Ends the stream; later calls do nothing.
    void finish(std::optional<CodexError> error);
    bool isFinished() const { return m_end.has_value(); }

    // The next piece, or the end once every piece was taken.
    QCoro::Task<Item> next();

private:
    void wake();

    std::deque<QString> m_pieces;
    std::optional<std::optional<CodexError>> m_end;
    std::optional<OneShot<bool>> m_reader;
};

} // namespace ovix
