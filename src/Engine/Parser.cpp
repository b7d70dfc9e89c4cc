#include "Engine/Parser.h"

#include <algorithm>

namespace ovix::engine {

namespace {

using State = Parser::State;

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
    State next;
};

using Row = std::array<Transition, 256>;
using Table = std::array<Row, std::size_t(State::Count)>;

constexpr void fill(Row &row, int from, int to, Action action, State next)
{
    for (int c = from; c <= to; ++c)
        row[std::size_t(c)] = {action, next};
}

// C0 controls other than CAN, SUB and ESC, which act the same in every state.
constexpr void fillC0(Row &row, Action action, State next)
{
    fill(row, 0x00, 0x17, action, next);
    fill(row, 0x19, 0x19, action, next);
    fill(row, 0x1c, 0x1f, action, next);
}

constexpr Table buildTable()
{
    Table t{};
    for (std::size_t s = 0; s < t.size(); ++s) {
        const auto self = State(s);
        fill(t[s], 0x00, 0xff, Action::Ignore, self);
    }
    auto row = [&t](State s) -> Row & { return t[std::size_t(s)]; };

    {
        Row &r = row(State::Ground);
        fillC0(r, Action::Execute, State::Ground);
        fill(r, 0x20, 0x7e, Action::Print, State::Ground);
        fill(r, 0x80, 0xff, Action::Utf8, State::Ground);
    }
    {
        Row &r = row(State::Escape);
        fillC0(r, Action::Execute, State::Escape);
        fill(r, 0x20, 0x2f, Action::Collect, State::EscapeIntermediate);
        fill(r, 0x30, 0x7e, Action::EscDispatch, State::Ground);
        r['['] = {Action::Clear, State::CsiEntry};
        r[']'] = {Action::OscStart, State::OscString};
        r['P'] = {Action::Clear, State::DcsEntry};
        r['X'] = r['^'] = r['_'] = {Action::IgnoredStringStart, State::SosPmApcString};
        fill(r, 0x80, 0xff, Action::Drop, State::Ground);
    }
    {
        Row &r = row(State::EscapeIntermediate);
        fillC0(r, Action::Execute, State::EscapeIntermediate);
        fill(r, 0x20, 0x2f, Action::Collect, State::EscapeIntermediate);
        fill(r, 0x30, 0x7e, Action::EscDispatch, State::Ground);
        fill(r, 0x80, 0xff, Action::Drop, State::Ground);
    }
    for (const State s : {State::CsiEntry, State::CsiParam, State::CsiIntermediate, State::CsiIgnore}) {
        Row &r = row(s);
        fillC0(r, Action::Execute, s);
        fill(r, 0x40, 0x7e, s == State::CsiIgnore ? Action::None : Action::CsiDispatch, State::Ground);
        fill(r, 0x80, 0xff, Action::Drop, State::Ground);
    }
    {
        Row &r = row(State::CsiEntry);
        fill(r, 0x20, 0x2f, Action::Collect, State::CsiIntermediate);
        fill(r, 0x30, 0x3b, Action::Param, State::CsiParam);
        fill(r, 0x3c, 0x3f, Action::Leader, State::CsiParam);
    }
    {
        Row &r = row(State::CsiParam);
        fill(r, 0x20, 0x2f, Action::Collect, State::CsiIntermediate);
        fill(r, 0x30, 0x3b, Action::Param, State::CsiParam);
        fill(r, 0x3c, 0x3f, Action::None, State::CsiIgnore);
    }
    {
        Row &r = row(State::CsiIntermediate);
        fill(r, 0x20, 0x2f, Action::Collect, State::CsiIntermediate);
        fill(r, 0x30, 0x3f, Action::None, State::CsiIgnore);
    }
    for (const State s : {State::DcsEntry, State::DcsParam, State::DcsIntermediate}) {
        Row &r = row(s);
        fill(r, 0x40, 0x7e, Action::Hook, State::DcsPassthrough);
        fill(r, 0x80, 0xff, Action::None, State::DcsIgnore);
    }
    {
        Row &r = row(State::DcsEntry);
        fill(r, 0x20, 0x2f, Action::Collect, State::DcsIntermediate);
        fill(r, 0x30, 0x3b, Action::Param, State::DcsParam);
        fill(r, 0x3c, 0x3f, Action::Leader, State::DcsParam);
    }
    {
        Row &r = row(State::DcsParam);
        fill(r, 0x20, 0x2f, Action::Collect, State::DcsIntermediate);
        fill(r, 0x30, 0x3b, Action::Param, State::DcsParam);
        fill(r, 0x3c, 0x3f, Action::None, State::DcsIgnore);
    }
    {
        Row &r = row(State::DcsIntermediate);
        fill(r, 0x20, 0x2f, Action::Collect, State::DcsIntermediate);
        fill(r, 0x30, 0x3f, Action::None, State::DcsIgnore);
    }
    {
        Row &r = row(State::DcsPassthrough);
        fill(r, 0x00, 0x7e, Action::Put, State::DcsPassthrough);
        fill(r, 0x80, 0xff, Action::Put, State::DcsPassthrough);
        r[0x1b] = {Action::StringEsc, State::Escape};
    }
    row(State::DcsIgnore)[0x1b] = row(State::SosPmApcString)[0x1b] = {Action::StringEsc, State::Escape};
    {
        Row &r = row(State::OscString);
        fill(r, 0x20, 0x7e, Action::Put, State::OscString);
        fill(r, 0x80, 0xff, Action::Put, State::OscString);
        r[0x07] = {Action::StringEnd, State::Ground};
        r[0x1b] = {Action::StringEsc, State::Escape};
    }

    // Anywhere: CAN and SUB cancel, ESC starts over.
    for (std::size_t s = 0; s < t.size(); ++s) {
        t[s][0x18] = t[s][0x1a] = {Action::Abort, State::Ground};
        if (t[s][0x1b].action != Action::StringEsc)
            t[s][0x1b] = {Action::Clear, State::Escape};
    }
    return t;
}

constexpr Table kTable = buildTable();

constexpr char32_t kReplacement = 0xfffd;

} // namespace

void Parser::reset()
{
    m_state = State::Ground;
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

void Parser::param(unsigned char c)
{
    auto &s = m_seq;
    if (!m_paramStarted) {
        m_paramStarted = true;
        s.paramCount = 1;
        s.params[0] = -1;
    }
    if (s.paramCount > ControlSequence::kMaxParams)
        return; // too many: the sequence is ignored at its end
    if (c == ';' || c == ':') {
        if (c == ':')
            s.colons |= 1u << (s.paramCount - 1);
        if (++s.paramCount <= ControlSequence::kMaxParams)
            s.params[std::size_t(s.paramCount - 1)] = -1;
        return;
    }
    int &v = s.params[std::size_t(s.paramCount - 1)];
    // Large enough for any position or count; no overflow however many digits.
    v = std::min(999999, std::max(v, 0) * 10 + (c - '0'));
}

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
    if (m_utf8Need > 0)
        pushText(h, kReplacement); // a new lead cuts the last character short
    // Five- and six-byte forms are consumed whole and replaced once.
    if (c < 0xe0) {
        m_utf8Need = 1, m_utf8Code = c & 0x1f, m_utf8Min = 0x80;
    } else if (c < 0xf0) {
        m_utf8Need = 2, m_utf8Code = c & 0x0f, m_utf8Min = 0x800;
    } else if (c < 0xf8) {
        m_utf8Need = 3, m_utf8Code = c & 0x07, m_utf8Min = 0x10000;
    } else if (c < 0xfc) {
        m_utf8Need = 4, m_utf8Code = c & 0x03, m_utf8Min = 0xffffffff;
    } else if (c < 0xfe) {
        m_utf8Need = 5, m_utf8Code = c & 0x01, m_utf8Min = 0xffffffff;
    } else {
        m_utf8Need = 0;
        pushText(h, kReplacement);
    }
}

void Parser::startString(StringKind kind)
{
    m_inString = true;
    m_stringKind = kind;
    m_payload.clear();
    m_overflow = false;
}

void Parser::appendString(const unsigned char *from, const unsigned char *to)
{
    if (m_overflow)
        return;
    const auto n = std::size_t(to - from);
    if (std::size_t(m_payload.size()) + n > m_maxString) {
        // Too long: dropped whole, never cut to a prefix.
        m_overflow = true;
        m_payload = QByteArray();
        return;
    }
    m_payload.append(reinterpret_cast<const char *>(from), qsizetype(n));
}

void Parser::endString(ParserHandler &h)
{
    m_inString = false;
    if (!m_overflow)
        h.controlString(m_stringKind, m_stringSeq, m_payload);
    m_payload = QByteArray();
}

void Parser::resolvePendingString(ParserHandler &h, unsigned char next)
{
    m_pendingString = false;
    if (next == '\\' && m_inString) {
        endString(h);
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
        if (m_state == State::Ground && m_utf8Need == 0) {
            while (p < end && *p >= 0x20 && *p < 0x7f) {
                const auto room = std::min(std::size_t(end - p), kTextBuffer - m_textCount);
                std::size_t n = 0;
                while (n < room && p[n] >= 0x20 && p[n] < 0x7f) {
                    m_text[m_textCount + n] = p[n];
                    ++n;
                }
                m_textCount += n;
                p += n;
                if (m_textCount == kTextBuffer)
                    flushText(h);
            }
            if (p == end)
                break;
        } else if (m_state == State::OscString || m_state == State::DcsPassthrough) {
            const Row &row = kTable[std::size_t(m_state)];
            const auto *q = p;
            while (q < end && row[*q].action == Action::Put)
                ++q;
            appendString(p, q);
            p = q;
            if (p == end)
                break;
        }

        const unsigned char c = *p++;
        const Transition t = kTable[std::size_t(m_state)][c];
        if (m_state == State::Ground && m_utf8Need > 0 && t.action != Action::Utf8) {
            m_utf8Need = 0;
            pushText(h, kReplacement); // cut short by a byte that is no continuation
        }
        bool stringEnded = false;
        if (m_pendingString && t.action != Action::Execute && t.action != Action::Ignore) {
            stringEnded = c == '\\';
            resolvePendingString(h, c);
        }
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
            m_stringSeq = m_seq;
            startString(StringKind::Dcs);
            if (m_seq.intermediateCount > ControlSequence::kMaxIntermediates
                || m_seq.paramCount > ControlSequence::kMaxParams)
                m_overflow = true;
            break;
        case Action::Put:
            appendString(p - 1, p);
            break;
        case Action::OscStart:
            clearSequence();
            m_stringSeq = m_seq;
            startString(StringKind::Osc);
            break;
        case Action::IgnoredStringStart:
            break;
        case Action::StringEsc:
            clearSequence();
            m_pendingString = true;
            break;
        case Action::StringEnd:
            endString(h);
            break;
        case Action::Abort:
            m_inString = false;
            m_payload = QByteArray();
            break;
        case Action::Drop:
            break;
        }
        m_state = t.next;
    }
    flushText(h);
}

} // namespace ovix::engine
