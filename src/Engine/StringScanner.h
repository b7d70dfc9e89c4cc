#pragma once

#include "Engine/Parser.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace ovix::engine {

// Runs ahead of libvterm's parser and takes the control strings (OSC, DCS,
// APC, PM, SOS) out of the stream whole, however the bytes were split across
// writes: libvterm 0.1.4 loses the head of a string that arrives in two
// writes. It also takes the few CSI sequences the emulator answers itself.
// Everything else is passed on unchanged and in order.
class StringScanner
{
public:
    class Handler
    {
    public:
        virtual ~Handler() = default;
        virtual void pass(const char *data, std::size_t length) = 0;
        // A complete string; strings longer than the limit never arrive.
        virtual void string(StringKind kind, const QByteArray &payload) = 0;
        // CSI Ps m whose parameters are only digits, ';' and ':' (the
        // bytes between CSI and m). Not passed on.
        virtual void sgr(const char *params, std::size_t length) = 0;
        // CSI Ps SP q, with Ps (0 when absent). Not passed on.
        virtual void cursorStyle(int param) = 0;
        // CSI J, CSI 0 J, CSI 1 J or CSI 2 J (the mode), after it was passed on.
        virtual void erasedDisplay(int /*mode*/) {}
        // CSI 3 J, after it was passed on.
        virtual void clearHistory() = 0;
        // ESC c, after it was passed on.
        virtual void fullReset() = 0;
    };

    explicit StringScanner(std::size_t maxStringBytes) : m_maxString(maxStringBytes) {}

    void scan(const char *data, std::size_t length, Handler &handler);

private:
    enum class State : std::uint8_t { Ground, Escape, Csi, CsiDiscard, String, StringEscape };

    std::size_t m_maxString;
    State m_state = State::Ground;
    StringKind m_kind = StringKind::Osc;
    QByteArray m_payload;
    bool m_overflow = false;
    // The start of an escape or CSI sequence not yet complete when a write
    // ended; passed on or dropped once the sequence is complete.
    QByteArray m_held;
    bool m_sequenceInHeld = false;
    // The first bytes of a UTF-8 character cut by the end of a write; libvterm
    // 0.1.4 would decode the two halves as two invalid characters.
    QByteArray m_heldUtf8;
};

} // namespace ovix::engine
