#pragma once

#include "Shell/ShellEvent.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ovix {

// Either a run of output bytes (never empty) for the terminal engine, or a
// report decoded from the bytes just before it. A run is a view into the
// chunk it came from, valid while that chunk is: the reading path copies
// only what it keeps.
using ShellStreamElement = std::variant<QByteArrayView, ShellEvent>;

// Finds our reports in the child's output without taking a byte out of it:
// the engine must see exactly what the child wrote. One parser lives as long
// as one shell process and is fed from one thread at a time; a report split
// across chunks is recognised in the chunk that holds its terminator.
class ShellOSCParser
{
public:
    enum class State { text, escape, payload, payloadEscape, discard, discardEscape };

    // The stream adapter's limit on one OSC payload.
    static constexpr qsizetype kDefaultMaximum = 262144;

    explicit ShellOSCParser(qsizetype maximum = kDefaultMaximum);

    // The elements for the next chunk, in stream order. The byte runs of all
    // calls, concatenated, are the input; each event follows the run that
    // ends with its terminator, so a consumer that forwards bytes before
    // acting on the next event has always forwarded the whole report.
    std::vector<ShellStreamElement> feedOrdered(QByteArrayView chunk);

    State state() const { return m_state; }
    qsizetype maximum() const { return m_maximum; }

private:
    void collect(char byte);
    std::optional<ShellEvent> finish();
    void dropPayload() { m_payload.clear(); } // keeps its capacity

    State m_state = State::text;
    std::string m_payload;
    qsizetype m_maximum;
};

} // namespace ovix
