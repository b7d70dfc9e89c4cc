#pragma once

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>

namespace ovix::engine {

enum class StringKind : std::uint8_t { Osc, Dcs, Apc, Pm, Sos };
// How a control string ended: ST (ESC \) or, for an OSC, BEL. Replies to a
// query end the way the query did.
enum class StringEnd : std::uint8_t { St, Bel };

// One escape, control or device control sequence as the parser collected it.
struct ControlSequence {
    static constexpr int kMaxParams = 32;
    static constexpr int kMaxIntermediates = 2;

    char leader = 0; // the private marker: '<', '=', '>' or '?'
    char final = 0;
    std::array<char, kMaxIntermediates> intermediates{};
    int intermediateCount = 0;
    std::array<int, kMaxParams> params{}; // -1 where a parameter was left out
    int paramCount = 0;
    // Bit i: parameter i is followed by ':', so the next one is its sub-parameter.
    std::uint32_t colons = 0;

    bool missing(int i) const { return i >= paramCount || params[std::size_t(i)] < 0; }
    // The parameter, or `fallback` when it was left out.
    int arg(int i, int fallback) const { return missing(i) ? fallback : params[std::size_t(i)]; }
    // A count: left out or zero both mean one.
    int count(int i) const { return missing(i) || params[std::size_t(i)] == 0 ? 1 : params[std::size_t(i)]; }
    bool hasColonAfter(int i) const { return i < 32 && (colons >> i & 1u); }
    char intermediate() const { return intermediateCount == 1 ? intermediates[0] : 0; }
};

// What the parser found, in stream order. Called on the feeding thread.
class ParserHandler
{
public:
    virtual ~ParserHandler() = default;
    // A run of printable characters, decoded; invalid UTF-8 arrives as U+FFFD.
    virtual void print(const char32_t *chars, std::size_t count) = 0;
    // A run of printable ASCII (0x20 to 0x7e) as it came, the bulk of most
    // output: a handler that can write bytes straight skips the decoding.
    virtual void printAscii(const char *bytes, std::size_t count);
    // A C0 control (BEL, BS, HT, LF, VT, FF, CR, SO, SI, ...).
    virtual void execute(std::uint8_t control) = 0;
    virtual void escDispatch(const ControlSequence &sequence) = 0;
    virtual void csiDispatch(const ControlSequence &sequence) = 0;
    // A complete OSC or DCS string; `sequence` holds a DCS's parameters and
    // final byte. Strings longer than the parser's bound never arrive; APC,
    // PM and SOS strings are consumed and dropped.
    virtual void controlString(StringKind kind, const ControlSequence &sequence, const QByteArray &payload,
                               StringEnd end) = 0;
};

// The VT500-series state machine (ground, escape, CSI, OSC, DCS and
// SOS/PM/APC with their intermediate, parameter and ignore states), driven by
// one table, with UTF-8 decoded in the same pass. Whatever the byte
// boundaries between calls, the handler sees the same calls: an unfinished
// sequence, string or UTF-8 character waits in the parser for the next one.
class Parser
{
public:
    enum class State : std::uint8_t {
        Ground,
        Escape,
        EscapeIntermediate,
        CsiEntry,
        CsiParam,
        CsiIntermediate,
        CsiIgnore,
        OscString,
        DcsEntry,
        DcsParam,
        DcsIntermediate,
        DcsPassthrough,
        DcsIgnore,
        SosPmApcString,
        Count,
    };

    explicit Parser(std::size_t maxStringBytes) : m_maxString(maxStringBytes) {}

    void feed(const char *data, std::size_t length, ParserHandler &handler);
    // Back to the ground state, dropping any unfinished sequence or character.
    void reset();

    State state() const { return m_state; }

private:
    static constexpr std::size_t kTextBuffer = 1024;

    void flushText(ParserHandler &h)
    {
        if (m_textCount > 0) {
            h.print(m_text.data(), m_textCount);
            m_textCount = 0;
        }
    }
    void pushText(ParserHandler &h, char32_t c)
    {
        if (m_textCount == kTextBuffer)
            flushText(h);
        m_text[m_textCount++] = c;
    }
    void decodeUtf8(ParserHandler &h, unsigned char c);
    void clearSequence();
    void param(unsigned char c);
    void startString(StringKind kind);
    void appendString(const unsigned char *from, const unsigned char *to);
    void endString(ParserHandler &h, StringEnd end);
    // The ESC of a possible string terminator was seen: the string ends whole
    // only if a backslash follows.
    void resolvePendingString(ParserHandler &h, unsigned char next);

    std::size_t m_maxString;
    State m_state = State::Ground;
    ControlSequence m_seq;
    bool m_paramStarted = false;

    std::uint32_t m_utf8Code = 0;
    std::uint32_t m_utf8Min = 0;
    int m_utf8Need = 0;

    bool m_inString = false; // OSC or DCS payload being collected
    StringKind m_stringKind = StringKind::Osc;
    ControlSequence m_stringSeq;
    QByteArray m_payload;
    bool m_overflow = false;
    bool m_pendingString = false;

    std::array<char32_t, kTextBuffer> m_text{};
    std::size_t m_textCount = 0;
};

} // namespace ovix::engine
