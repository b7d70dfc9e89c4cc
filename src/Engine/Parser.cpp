/*
 * Splits the child's output into text, C0 controls, escape and control sequences and control
 * strings, and hands each to a ParserHandler. A table built at compile time gives, for every state
 * and byte, an action and the next state; feed() applies it byte by byte, with three fast paths
 * that skip the table: printable ASCII runs in the ground state, numeric CSI parameters, and
 * string bodies. All state is kept between feed() calls, so a sequence, string or UTF-8 character
 * split across reads is finished by the next call. Decoded characters are buffered and flushed
 * before any other action and at the end of each feed().
 */
#include "Engine/Parser.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ovix::engine {

namespace {

using ParserState = Parser::State;

// What feed() does with a byte before moving to the table's next state.
enum class Action : std::uint8_t {
    None,        // only the state changes
    Ignore,
    Print,       // printable ASCII
    Utf8,        // a byte of a UTF-8 character
    Execute,     // a C0 control
    Clear,       // a new sequence starts
    Collect,     // an intermediate byte
    Param,       // a digit, ';' or ':'
    Leader,      // a private marker
    EscDispatch,
    CsiDispatch,
    Hook,        // a DCS's final byte: its string follows
    Put,         // a byte of a string
    OscStart,
    IgnoredStringStart, // SOS, PM, APC: consumed, never delivered
    StringEsc,   // an ESC inside a string: ST if a backslash follows
    StringEnd,   // BEL ends an OSC
    Abort,       // CAN or SUB: back to ground, dropping what was open
    Drop,        // a byte of 0x80 or more inside a sequence ends it unfinished
};

struct Transition {
    Action action;
    ParserState next;
};

// The end of the run of printable ASCII (0x20 to 0x7e) that starts at `p`.
// Most output is such runs: sixteen bytes are tested at once where the
// processor can.
inline const unsigned char *printableEnd(const unsigned char *p, const unsigned char *end)
{
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(0x1f);
    const __m128i del = _mm_set1_epi8(0x7f);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // As signed bytes, 0x80 and above are negative: not above 0x1f.
        const __m128i printable = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, del), _mm_cmpgt_epi8(bytes, below));
        // Bit i is set when byte i is printable; countr_one counts the printable bytes before the
        // first other one, so "ab" then ESC gives low bits 011 and p + 2.
        const unsigned mask = unsigned(_mm_movemask_epi8(printable));
        if (mask != 0xffffu)
            return p + std::countr_one(mask);
        p += 16;
    }
#endif
    // Finishes the last bytes under sixteen, or the whole run without SSE2.
    while (p < end && *p >= 0x20 && *p < 0x7f)
        ++p;
    return p;
}

using TransitionRow = std::array<Transition, 256>;
using TransitionTable = std::array<TransitionRow, std::size_t(ParserState::Count)>;

// Both ends are inclusive.
constexpr void fill(TransitionRow &row, int from, int to, Action action, ParserState next)
{
    for (int c = from; c <= to; ++c)
        row[std::size_t(c)] = {action, next};
}

// C0 controls other than CAN, SUB and ESC, which act the same in every state.
constexpr void fillC0(TransitionRow &row, Action action, ParserState next)
{
    fill(row, 0x00, 0x17, action, next);
    fill(row, 0x19, 0x19, action, next);
    fill(row, 0x1c, 0x1f, action, next);
}

// Every byte in every state starts as Ignore that keeps the state; the rows below override parts
// of this.
constexpr TransitionTable buildTable()
{
    TransitionTable t{};
    for (std::size_t s = 0; s < t.size(); ++s) {
        const auto self = ParserState(s);
        fill(t[s], 0x00, 0xff, Action::Ignore, self);
    }
    auto row = [&t](ParserState s) -> TransitionRow & { return t[std::size_t(s)]; };

    {
        TransitionRow &r = row(ParserState::Ground);
        fillC0(r, Action::Execute, ParserState::Ground);
        fill(r, 0x20, 0x7e, Action::Print, ParserState::Ground);
        // Bytes of 0x80 and above in the ground state are passed to the UTF-8 decoder.
        fill(r, 0x80, 0xff, Action::Utf8, ParserState::Ground);
    }
    {
        TransitionRow &r = row(ParserState::Escape);
        fillC0(r, Action::Execute, ParserState::Escape);
        fill(r, 0x20, 0x2f, Action::Collect, ParserState::EscapeIntermediate);
        fill(r, 0x30, 0x7e, Action::EscDispatch, ParserState::Ground);
        // These override the EscDispatch just set for the same bytes: ESC [, ESC ] and ESC P open
        // CSI, OSC and DCS.
        r['['] = {Action::Clear, ParserState::CsiEntry};
        r[']'] = {Action::OscStart, ParserState::OscString};
        r['P'] = {Action::Clear, ParserState::DcsEntry};
        r['X'] = r['^'] = r['_'] = {Action::IgnoredStringStart, ParserState::SosPmApcString};
        fill(r, 0x80, 0xff, Action::Drop, ParserState::Ground);
    }
    {
        TransitionRow &r = row(ParserState::EscapeIntermediate);
        fillC0(r, Action::Execute, ParserState::EscapeIntermediate);
        fill(r, 0x20, 0x2f, Action::Collect, ParserState::EscapeIntermediate);
        fill(r, 0x30, 0x7e, Action::EscDispatch, ParserState::Ground);
        fill(r, 0x80, 0xff, Action::Drop, ParserState::Ground);
    }
    for (const ParserState s :
         {ParserState::CsiEntry, ParserState::CsiParam, ParserState::CsiIntermediate, ParserState::CsiIgnore}) {
        TransitionRow &r = row(s);
        fillC0(r, Action::Execute, s);
        // In CsiIgnore the final byte ends the sequence without a dispatch.
        fill(r, 0x40, 0x7e, s == ParserState::CsiIgnore ? Action::None : Action::CsiDispatch, ParserState::Ground);
        fill(r, 0x80, 0xff, Action::Drop, ParserState::Ground);
    }
    {
        TransitionRow &r = row(ParserState::CsiEntry);
        fill(r, 0x20, 0x2f, Action::Collect, ParserState::CsiIntermediate);
        fill(r, 0x30, 0x3b, Action::Param, ParserState::CsiParam);
        // A private marker is taken only as the first byte; later ones (422, 427) send the
        // sequence to CsiIgnore.
        fill(r, 0x3c, 0x3f, Action::Leader, ParserState::CsiParam);
    }
    {
        TransitionRow &r = row(ParserState::CsiParam);
        fill(r, 0x20, 0x2f, Action::Collect, ParserState::CsiIntermediate);
        fill(r, 0x30, 0x3b, Action::Param, ParserState::CsiParam);
        fill(r, 0x3c, 0x3f, Action::None, ParserState::CsiIgnore);
    }
    {
        TransitionRow &r = row(ParserState::CsiIntermediate);
        fill(r, 0x20, 0x2f, Action::Collect, ParserState::CsiIntermediate);
        fill(r, 0x30, 0x3f, Action::None, ParserState::CsiIgnore);
    }
    for (const ParserState s : {ParserState::DcsEntry, ParserState::DcsParam, ParserState::DcsIntermediate}) {
        TransitionRow &r = row(s);
        fill(r, 0x40, 0x7e, Action::Hook, ParserState::DcsPassthrough);
        // High bytes send the DCS to DcsIgnore, whose row ignores all but ESC, CAN and SUB, so the
        // rest is swallowed.
        fill(r, 0x80, 0xff, Action::None, ParserState::DcsIgnore);
    }
    {
        TransitionRow &r = row(ParserState::DcsEntry);
        fill(r, 0x20, 0x2f, Action::Collect, ParserState::DcsIntermediate);
        fill(r, 0x30, 0x3b, Action::Param, ParserState::DcsParam);
        fill(r, 0x3c, 0x3f, Action::Leader, ParserState::DcsParam);
    }
    {
        TransitionRow &r = row(ParserState::DcsParam);
        fill(r, 0x20, 0x2f, Action::Collect, ParserState::DcsIntermediate);
        fill(r, 0x30, 0x3b, Action::Param, ParserState::DcsParam);
        fill(r, 0x3c, 0x3f, Action::None, ParserState::DcsIgnore);
    }
    {
        TransitionRow &r = row(ParserState::DcsIntermediate);
        fill(r, 0x20, 0x2f, Action::Collect, ParserState::DcsIntermediate);
        fill(r, 0x30, 0x3f, Action::None, ParserState::DcsIgnore);
    }
    {
        TransitionRow &r = row(ParserState::DcsPassthrough);
        // Inside a DCS the C0 controls belong to the payload; DEL stays ignored, and CAN, SUB and
        // ESC are overridden below.
        fill(r, 0x00, 0x7e, Action::Put, ParserState::DcsPassthrough);
        fill(r, 0x80, 0xff, Action::Put, ParserState::DcsPassthrough);
        r[0x1b] = {Action::StringEsc, ParserState::Escape};
    }
    row(ParserState::DcsIgnore)[0x1b] = row(ParserState::SosPmApcString)[0x1b] = {Action::StringEsc, ParserState::Escape};
    {
        TransitionRow &r = row(ParserState::OscString);
        // C0 bytes other than BEL, CAN, SUB and ESC are ignored here, so they never reach the OSC
        // payload.
        fill(r, 0x20, 0x7e, Action::Put, ParserState::OscString);
        fill(r, 0x80, 0xff, Action::Put, ParserState::OscString);
        r[0x07] = {Action::StringEnd, ParserState::Ground};
        r[0x1b] = {Action::StringEsc, ParserState::Escape};
    }

    // Anywhere: CAN and SUB cancel, ESC starts over.
    for (std::size_t s = 0; s < t.size(); ++s) {
        // Applied last so it overrides every row, strings included.
        t[s][0x18] = t[s][0x1a] = {Action::Abort, ParserState::Ground};
        // ESC inside a string keeps its StringEsc so a following backslash can end the string.
        if (t[s][0x1b].action != Action::StringEsc)
            t[s][0x1b] = {Action::Clear, ParserState::Escape};
    }
    return t;
}

constexpr TransitionTable kTable = buildTable();

constexpr char32_t kReplacement = 0xfffd;

} // namespace

void Parser::reset()
{
    m_state = ParserState::Ground;
    m_utf8Need = 0;
    m_inString = false;
    m_pendingString = false;
    m_payload = QByteArray();
    m_textCount = 0;
    clearSequence();
}

void Parser::clearSequence()
{
    m_seq.leader = 0;
    m_seq.final = 0;
    m_seq.intermediateCount = 0;
    m_seq.paramCount = 0;
    m_seq.colons = 0;
    m_paramStarted = false;
}

// Reached from the table path for ':', a leading ';' or digit, or a ';' beyond the fast path's
// limit.
void Parser::param(unsigned char c)
{
    auto &s = m_seq;
    if (!m_paramStarted) {
        m_paramStarted = true;
        s.paramCount = 1;
        s.params[0] = -1;
    }
    // paramCount stops one past the limit, which the dispatch checks treat as too many.
    if (s.paramCount > ControlSequence::kMaxParams)
        return; // too many: the sequence is ignored at its end
    // For "CSI 4:3 m" the ':' sets bit 0 of colons and opens params[1], so 4 and 3 are joined by a
    // colon.
    if (c == ';' || c == ':') {
        if (c == ':')
            s.colons |= 1u << (s.paramCount - 1);
        if (++s.paramCount <= ControlSequence::kMaxParams)
            s.params[std::size_t(s.paramCount - 1)] = -1;
        return;
    }
    // -1 marks an empty parameter; max(v, 0) lets its first digit replace it.
    int &v = s.params[std::size_t(s.paramCount - 1)];
    // Large enough for any position or count; no overflow however many digits.
    v = std::min(999999, std::max(v, 0) * 10 + (c - '0'));
}

// For E2 82 AC the lead gives need 2, code 2 and min 0x800; then 2 << 6 | 0x02 = 0x82 and 0x82 <<
// 6 | 0x2c = 0x20ac, which is at least 0x800 and is printed as U+20AC.
void Parser::decodeUtf8(ParserHandler &h, unsigned char c)
{
    if (c < 0xc0) {
        if (m_utf8Need == 0) {
            pushText(h, kReplacement); // a continuation byte with no lead
            return;
        }
        m_utf8Code = m_utf8Code << 6 | (c & 0x3f);
        if (--m_utf8Need > 0)
            return;
        const std::uint32_t cp = m_utf8Code;
        if (cp < m_utf8Min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            pushText(h, kReplacement); // overlong, a surrogate or beyond Unicode: one replacement
        else if (cp >= 0xa0)
            pushText(h, char32_t(cp));
        // U+0080 to U+009F (C1 controls in UTF-8) are dropped.
        return;
    }
    // The unfinished character gets one replacement before the new one starts.
    if (m_utf8Need > 0)
        pushText(h, kReplacement); // a new lead cuts the last character short
    // Five- and six-byte forms are consumed whole and replaced once.
    if (c < 0xe0) {
        m_utf8Need = 1, m_utf8Code = c & 0x1f, m_utf8Min = 0x80;
    } else if (c < 0xf0) {
        m_utf8Need = 2, m_utf8Code = c & 0x0f, m_utf8Min = 0x800;
    } else if (c < 0xf8) {
        // Leads 0xf5 to 0xf7 decode beyond 0x10ffff and are replaced at the check above.
        m_utf8Need = 3, m_utf8Code = c & 0x07, m_utf8Min = 0x10000;
    } else if (c < 0xfc) {
        // No code point reaches this minimum, so the check above always replaces the finished
        // form.
        m_utf8Need = 4, m_utf8Code = c & 0x03, m_utf8Min = 0xffffffff;
    } else if (c < 0xfe) {
        m_utf8Need = 5, m_utf8Code = c & 0x01, m_utf8Min = 0xffffffff;
    } else {
        // 0xfe and 0xff can never begin UTF-8.
        m_utf8Need = 0;
        pushText(h, kReplacement);
    }
}

// A new string starts without overflow, whatever the last one did.
void Parser::startString(StringKind kind)
{
    m_inString = true;
    m_stringKind = kind;
    m_payload.clear();
    m_overflow = false;
}

// Widens bytes to char32_t in chunks of 256: 600 bytes become print calls of 256, 256 and 88.
void ParserHandler::printAscii(const char *bytes, std::size_t count)
{
    std::array<char32_t, 256> chars;
    while (count > 0) {
        const std::size_t n = std::min(count, chars.size());
        std::copy(bytes, bytes + n, chars.begin());
        print(chars.data(), n);
        bytes += n;
        count -= n;
    }
}

void Parser::appendString(const unsigned char *from, const unsigned char *to)
{
    if (m_overflow)
        return;
    const auto n = std::size_t(to - from);
    // With a limit of 10 and 8 bytes held, a run of 3 sets overflow, and every later byte of that
    // string is skipped.
    if (std::size_t(m_payload.size()) + n > m_maxString) {
        // Too long: dropped whole, never cut to a prefix.
        m_overflow = true;
        m_payload = QByteArray();
        return;
    }
    m_payload.append(reinterpret_cast<const char *>(from), qsizetype(n));
}

// An overflowing string ends without a call to the handler; its bytes are released either way.
void Parser::endString(ParserHandler &h, StringEnd end)
{
    m_inString = false;
    if (!m_overflow)
        h.controlString(m_stringKind, m_stringSeq, m_payload, end);
    m_payload = QByteArray();
}

// Called with the first byte after a string's ESC that is neither executed nor ignored.
void Parser::resolvePendingString(ParserHandler &h, unsigned char next)
{
    m_pendingString = false;
    // For SOS, PM, APC or an ignored DCS no string is open, so the backslash only ends it
    // silently.
    if (next == '\\' && m_inString) {
        endString(h, StringEnd::St);
    } else {
        // Any other escape cuts the string short: it is dropped.
        m_inString = false;
        m_payload = QByteArray();
    }
}

void Parser::feed(const char *data, std::size_t length, ParserHandler &h)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *const end = p + length;
    while (p < end) {
        // Runs that need no table: printable ASCII in the ground state and
        // the body of a string.
        if (m_state == ParserState::Ground && m_utf8Need == 0) {
            // A UTF-8 character in progress needs the table path, which replaces it when cut
            // short.
            const auto *q = printableEnd(p, end);
            if (q != p) {
                // Decoded characters before the run go first.
                flushText(h);
                h.printAscii(reinterpret_cast<const char *>(p), std::size_t(q - p));
                p = q;
            }
            if (p == end)
                break;
        } else if (m_state == ParserState::CsiEntry || m_state == ParserState::CsiParam) {
            // Numeric parameters, the bulk of a control sequence, read with
            // the value in a register.
            auto &s = m_seq;
            constexpr int kMax = ControlSequence::kMaxParams;
            // The byte is promoted to int before the subtraction, so bytes below '0' wrap to large
            // unsigned values and fail the test.
            if (!m_paramStarted && (unsigned(*p - '0') < 10u || *p == ';')) {
                m_paramStarted = true;
                s.paramCount = 1;
                s.params[0] = -1;
            }
            // Past the limit the table path handles every byte, and param() ignores them.
            if (m_paramStarted && s.paramCount <= kMax) {
                int count = s.paramCount;
                int value = s.params[std::size_t(count - 1)];
                const auto *const from = p;
                while (p < end) {
                    const unsigned digit = unsigned(*p - '0');
                    if (digit < 10u) {
                        // For "1;;5" the values stored are 1, -1 and 5, with count 3.
                        value = value < 0 ? int(digit) : value * 10 + int(digit);
                        if (value > 999999)
                            value = 999999;
                    } else if (*p == ';' && count < kMax) {
                        s.params[std::size_t(count - 1)] = value;
                        ++count;
                        value = -1;
                    } else {
                        // ':', a private marker, an intermediate or the final byte leave the loop
                        // for the table.
                        break;
                    }
                    ++p;
                }
                s.params[std::size_t(count - 1)] = value;
                s.paramCount = count;
                // Parameters were read, so a CsiEntry continues as CsiParam, as the table would
                // have done.
                if (p != from)
                    m_state = ParserState::CsiParam;
            }
            if (p == end)
                break;
        } else if (m_state == ParserState::OscString || m_state == ParserState::DcsPassthrough) {
            const TransitionRow &row = kTable[std::size_t(m_state)];
            const auto *q = p;
            // Stops at the first byte that ends or interrupts the string, which the table then
            // handles.
            while (q < end && row[*q].action == Action::Put)
                ++q;
            appendString(p, q);
            p = q;
            if (p == end)
                break;
        }

        const unsigned char c = *p++;
        const Transition t = kTable[std::size_t(m_state)][c];
        if (m_state == ParserState::Ground && m_utf8Need > 0 && t.action != Action::Utf8) {
            m_utf8Need = 0;
            pushText(h, kReplacement); // cut short by a byte that is no continuation
        }
        bool stringEnded = false;
        // C0 controls after the ESC are executed while the string's end stays undecided.
        if (m_pendingString && t.action != Action::Execute && t.action != Action::Ignore) {
            // Records that this backslash was consumed as the string's terminator.
            stringEnded = c == '\\';
            resolvePendingString(h, c);
        }
        // Keeps the handler's calls in stream order: text before the control that follows it.
        if (t.action != Action::Print && t.action != Action::Utf8)
            flushText(h);

        switch (t.action) {
        case Action::None:
        case Action::Ignore:
            break;
        case Action::Print:
            pushText(h, c);
            break;
        case Action::Utf8:
            decodeUtf8(h, c);
            break;
        case Action::Execute:
            h.execute(c);
            break;
        case Action::Clear:
            clearSequence();
            break;
        case Action::Collect:
            // The count saturates one past the limit, which marks the sequence as having too many
            // intermediates.
            if (m_seq.intermediateCount < ControlSequence::kMaxIntermediates)
                m_seq.intermediates[std::size_t(m_seq.intermediateCount)] = char(c);
            m_seq.intermediateCount = std::min(m_seq.intermediateCount + 1, ControlSequence::kMaxIntermediates + 1);
            break;
        case Action::Param:
            param(c);
            break;
        case Action::Leader:
            m_seq.leader = char(c);
            break;
        case Action::EscDispatch:
            if (stringEnded)
                break; // the ST of a string, delivered above
            // A sequence with too many intermediates ends without a dispatch.
            if (m_seq.intermediateCount <= ControlSequence::kMaxIntermediates) {
                m_seq.final = char(c);
                h.escDispatch(m_seq);
            }
            break;
        case Action::CsiDispatch:
            if (m_seq.intermediateCount <= ControlSequence::kMaxIntermediates
                && m_seq.paramCount <= ControlSequence::kMaxParams) {
                m_seq.final = char(c);
                h.csiDispatch(m_seq);
            }
            break;
        case Action::Hook:
            m_seq.final = char(c);
            // The DCS's parameters are copied before the string starts so controlString receives
            // them at its end.
            m_stringSeq = m_seq;
            startString(StringKind::Dcs);
            // Too many parameters or intermediates make the whole DCS be swallowed and never
            // delivered.
            if (m_seq.intermediateCount > ControlSequence::kMaxIntermediates
                || m_seq.paramCount > ControlSequence::kMaxParams)
                m_overflow = true;
            break;
        case Action::Put:
            appendString(p - 1, p);
            break;
        case Action::OscStart:
            clearSequence();
            // An OSC has no parameters, so its copy is the empty sequence just cleared.
            m_stringSeq = m_seq;
            startString(StringKind::Osc);
            break;
        case Action::IgnoredStringStart:
            // No string is opened; the table ignores the body until ESC, CAN or SUB.
            break;
        case Action::StringEsc:
            clearSequence();
            // The string's fate waits for the next byte, handled in resolvePendingString.
            m_pendingString = true;
            break;
        case Action::StringEnd:
            endString(h, StringEnd::Bel);
            break;
        case Action::Abort:
            // The open string is dropped without a call to the handler.
            m_inString = false;
            m_payload = QByteArray();
            break;
        case Action::Drop:
            break;
        }
        // The state changes only after the action, so each action runs with the state the byte
        // arrived in.
        m_state = t.next;
    }
    // Text decoded from this call's last bytes reaches the handler before feed() returns.
    flushText(h);
}

} // namespace ovix::engine
