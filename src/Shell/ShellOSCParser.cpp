#include "Shell/ShellOSCParser.h"

#include "Shell/ShellText.h"

#include <algorithm>
#include <cstring>

namespace ovix {

namespace {
constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
} // namespace

ShellOSCParser::ShellOSCParser(qsizetype maximum)
    : m_maximum(std::max<qsizetype>(maximum, 0))
{
}

void ShellOSCParser::collect(char byte)
{
    // A payload of exactly `maximum` bytes is still read; one more and the
    // whole sequence is skipped up to its terminator, so output such as a
    // binary file with a stray ESC ] never holds more than the limit.
    if (qsizetype(m_payload.size()) >= m_maximum) {
        dropPayload();
        m_state = State::discard;
        return;
    }
    m_payload.push_back(byte);
}

std::optional<ShellEvent> ShellOSCParser::finish()
{
    const QByteArrayView bytes(m_payload.data(), qsizetype(m_payload.size()));
    std::optional<ShellEvent> event;
    if (shelltext::isValidUtf8(bytes))
        event = ShellEvent::decode(QString::fromUtf8(bytes));
    dropPayload();
    return event;
}

std::vector<ShellStreamElement> ShellOSCParser::feedOrdered(QByteArrayView chunk)
{
    std::vector<ShellStreamElement> elements;
    // The current run is always a slice of this chunk: it is flushed before
    // every event and at the end of the chunk.
    qsizetype runStart = 0;
    const qsizetype size = chunk.size();
    const auto emitEvent = [&](qsizetype terminatorAt) {
        if (auto event = finish()) {
            elements.emplace_back(chunk.sliced(runStart, terminatorAt + 1 - runStart));
            elements.emplace_back(std::move(*event));
            runStart = terminatorAt + 1;
        }
    };

    for (qsizetype i = 0; i < size; ++i) {
        if (m_state == State::text) {
            // Nearly every byte is text: skip to the next ESC in one step.
            const auto *escape =
                static_cast<const char *>(std::memchr(chunk.data() + i, kEsc, std::size_t(size - i)));
            if (!escape)
                break;
            i = escape - chunk.data();
            m_state = State::escape;
            continue;
        }
        const char byte = chunk[i];
        switch (m_state) {
        case State::text:
            break;
        case State::escape:
            if (byte == kEsc) {
                // stays: ESC ESC ] still opens a sequence
            } else if (byte == ']') {
                dropPayload();
                m_state = State::payload;
            } else {
                m_state = State::text;
            }
            break;
        case State::payload:
            if (byte == kEsc) {
                m_state = State::payloadEscape;
            } else if (byte == kBel) {
                m_state = State::text;
                emitEvent(i);
            } else {
                collect(byte);
            }
            break;
        case State::payloadEscape:
            if (byte == '\\') {
                m_state = State::text;
                emitEvent(i);
            } else if (byte == ']') {
                dropPayload();
                m_state = State::payload;
            } else {
                dropPayload();
                m_state = State::text;
            }
            break;
        case State::discard:
            if (byte == kEsc)
                m_state = State::discardEscape;
            else if (byte == kBel)
                m_state = State::text;
            break;
        case State::discardEscape:
            m_state = byte == '\\' ? State::text : State::discard;
            break;
        }
    }
    if (runStart < size)
        elements.emplace_back(chunk.sliced(runStart));
    return elements;
}

} // namespace ovix
