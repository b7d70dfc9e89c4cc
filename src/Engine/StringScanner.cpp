/*
 * Splits terminal output ahead of the emulator's parser. Bytes go to Handler::pass in order,
 * except for three kinds of input. Control strings (OSC, DCS, APC, PM, SOS) are collected and
 * handed over whole through string(), or dropped. CSI sequences with more than 15 separators are
 * dropped, and plain SGR and cursor-style sequences are taken out and reported. CSI J forms and
 * ESC c are passed on first and then reported. State carries across calls in m_state, m_held,
 * m_payload and m_heldUtf8, so each scan continues where the last stopped. Within one call `span`
 * marks the first byte not yet passed on, and passUpTo flushes m_held before newer bytes to keep
 * order.
 */
#include "Engine/StringScanner.h"

#include <array>
#include <cstring>

namespace ovix::engine {

namespace {
constexpr char kEsc = 0x1b;
constexpr char kBel = 0x07;
constexpr char kCan = 0x18;
constexpr char kSub = 0x1a;
// An unfinished escape sequence longer than this is not one we take out.
constexpr qsizetype kMaxHeld = 256;

// True for 10xxxxxx bytes, the second to fourth bytes of a UTF-8 character.
bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

// The length a UTF-8 lead byte announces; ASCII, continuation bytes and bytes from 0xf8 up count
// as 1, so they are never held back for completion.
int utf8Length(char lead)
{
    const auto c = static_cast<unsigned char>(lead);
    if (c >= 0xc0 && c <= 0xdf)
        return 2;
    if (c >= 0xe0 && c <= 0xef)
        return 3;
    if (c >= 0xf0 && c <= 0xf7)
        return 4;
    return 1;
}

// Bytes inside a CSI: 0 goes on, 1 is a final byte, 2 ends the sequence
// unfinished (ESC, CAN, SUB, and any byte of a UTF-8 character), 3 separates
// parameters.
constexpr std::uint8_t kCsiGoesOn = 0, kCsiFinal = 1, kCsiCut = 2, kCsiSeparator = 3;
// Bytes 0x40 to 0x7e are finals; ESC, CAN, SUB and every byte from 0x80 up cut; ';' and ':'
// separate; the rest (0x20 to 0x3f, other C0 controls and 0x7f) go on.
constexpr std::array<std::uint8_t, 256> kCsiClass = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0x40; c <= 0x7e; ++c)
        table[std::size_t(c)] = kCsiFinal;
    for (int c = 0x80; c <= 0xff; ++c)
        table[std::size_t(c)] = kCsiCut;
    table[0x1b] = table[0x18] = table[0x1a] = kCsiCut;
    table[';'] = table[':'] = kCsiSeparator;
    return table;
}();

// libvterm 0.1.4 keeps 16 CSI parameters and writes past them when given
// more, so such a sequence is never passed on.
constexpr int kMaxCsiSeparators = 15;

// SGR parameters the emulator reads itself: digits and separators only, no
// private marker or intermediate byte.
bool plainParameters(const char *p, std::size_t n)
{
    // An empty parameter text passes, so a bare CSI m counts as SGR too.
    for (std::size_t i = 0; i < n; ++i) {
        if ((p[i] < '0' || p[i] > '9') && p[i] != ';' && p[i] != ':')
            return false;
    }
    return true;
}

int countSeparators(const char *p, std::size_t n)
{
    int count = 0;
    for (std::size_t i = 0; i < n; ++i)
        count += p[i] == ';' || p[i] == ':';
    return count;
}

// How many bytes at the end of [p, p + n) start a UTF-8 character that the
// next write has to finish.
std::size_t incompleteUtf8Tail(const char *p, std::size_t n)
{
    // Walks back over at most three continuation bytes to the nearest lead, which is incomplete
    // when it announces more bytes than are present. Example: a write ending E2 82 reaches E2 at
    // back=2, and its length 3 exceeds 2, so 2 bytes are held; E2 82 AC reaches E2 at back=3, so
    // 0.
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const char c = p[n - back];
        if (isContinuation(c))
            continue;
        return std::size_t(utf8Length(c)) > back ? back : 0;
    }
    // Three trailing continuation bytes, or a short run of them with no lead, hold nothing back.
    return 0;
}
} // namespace

void StringScanner::scan(const char *p, std::size_t n, Handler &h)
{
    // A character cut by the previous write is completed first from this write's continuation
    // bytes; if another byte comes before it is complete, the partial bytes are passed on as they
    // are. Example: held E2 and a write of only 82 gives held E2 82 and the call returns to wait.
    if (!m_heldUtf8.isEmpty()) {
        const qsizetype need = utf8Length(m_heldUtf8[0]);
        std::size_t taken = 0;
        while (m_heldUtf8.size() < need && taken < n && isContinuation(p[taken]))
            m_heldUtf8.append(p[taken++]);
        if (m_heldUtf8.size() < need && taken == n)
            return; // still not complete
        h.pass(m_heldUtf8.constData(), std::size_t(m_heldUtf8.size()));
        m_heldUtf8.clear();
        p += taken;
        n -= taken;
    }

    std::size_t i = 0;
    std::size_t span = 0;     // first byte of p not yet passed on or dropped
    std::size_t sequence = 0; // where the current escape sequence began in p

    // Passes the held sequence bytes, then p[span, end); later decisions start at `end`.
    auto passUpTo = [&](std::size_t end) {
        if (!m_held.isEmpty()) {
            h.pass(m_held.constData(), std::size_t(m_held.size()));
            m_held.clear();
        }
        if (end > span)
            h.pass(p + span, end - span);
        span = end;
        m_sequenceInHeld = false;
    };
    // Drops the current sequence (up to `end`), passing on what preceded it.
    auto dropSequence = [&](std::size_t end) {
        // A sequence begun in an earlier write lives only in m_held, so dropping it discards
        // m_held; one begun here is skipped by passing only the bytes before `sequence`.
        if (m_sequenceInHeld) {
            m_held.clear();
            m_sequenceInHeld = false;
        } else {
            passUpTo(sequence);
        }
        span = end;
    };
    // The ESC byte stays in the span until a later decision passes or drops it.
    auto startEscape = [&](std::size_t at) {
        if (m_sequenceInHeld) // an unfinished sequence is cut short by a new ESC
            passUpTo(at);
        sequence = at;
        m_state = State::Escape;
    };

    while (i < n) {
        switch (m_state) {
        case State::Ground: {
            // Plain text stays in the span and is passed in one piece later; memchr finds the next
            // ESC.
            const void *esc = std::memchr(p + i, kEsc, n - i);
            if (!esc) {
                i = n;
                break;
            }
            const std::size_t at = std::size_t(static_cast<const char *>(esc) - p);
            // Fast path: a complete CSI that only passes through stays in the span.
            if (at + 1 < n && p[at + 1] == '[') {
                // Scans parameter and intermediate bytes, counting separators, up to the first
                // byte that is neither.
                std::size_t k = at + 2;
                int separators = 0;
                for (; k < n; ++k) {
                    const std::uint8_t kind = kCsiClass[static_cast<unsigned char>(p[k])];
                    if (kind == kCsiSeparator)
                        ++separators;
                    else if (kind != kCsiGoesOn)
                        break;
                }
                // q and J always take the slow path, which can report them; a CSI cut by the end
                // of the write, or by ESC, CAN, SUB or a UTF-8 byte, also falls to the state
                // machine.
                if (k < n && kCsiClass[static_cast<unsigned char>(p[k])] == kCsiFinal && p[k] != 'q' && p[k] != 'J'
                    && separators <= kMaxCsiSeparators) {
                    // A plain SGR is taken out: the bytes before it are passed, the handler gets
                    // the parameters, and span skips the sequence; any other complete CSI is left
                    // in the span.
                    if (p[k] == 'm' && plainParameters(p + at + 2, k - at - 2)) {
                        passUpTo(at);
                        h.sgr(p + at + 2, k - at - 2);
                        span = k + 1;
                    }
                    i = k + 1;
                    break;
                }
            }
            // Everything else goes through the Escape state byte by byte, starting just after the
            // ESC.
            i = at;
            startEscape(i);
            ++i;
            break;
        }
        case State::Escape: {
            const char c = p[i];
            if (c == '[') {
                m_state = State::Csi;
                ++i;
                break;
            }
            switch (c) {
            case ']': m_kind = StringKind::Osc; break;
            case 'P': m_kind = StringKind::Dcs; break;
            case '_': m_kind = StringKind::Apc; break;
            case '^': m_kind = StringKind::Pm; break;
            case 'X': m_kind = StringKind::Sos; break;
            default: break;
            }
            // A string introducer drops ESC and the introducer, along with any held sequence, from
            // the output and starts a fresh, empty payload.
            if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') {
                dropSequence(i + 1);
                m_state = State::String;
                m_payload.clear();
                m_overflow = false;
                ++i;
            } else if (c == kEsc) {
                startEscape(i);
                ++i;
            } else if (c == kCan || c == kSub) {
                m_state = State::Ground;
                ++i;
                if (m_sequenceInHeld)
                    passUpTo(i);
            } else if (static_cast<unsigned char>(c) < 0x20) {
                ++i; // a C0 control inside an escape sequence is executed in place
            } else if (c == 'c') {
                m_state = State::Ground;
                ++i;
                passUpTo(i);
                h.fullReset();
            } else {
                // Any other byte completes a two-byte escape, which passes through unchanged.
                m_state = State::Ground;
                ++i;
                if (m_sequenceInHeld)
                    passUpTo(i);
            }
            break;
        }
        case State::Csi: {
            // If the write ends before a final or cutting byte, the end-of-call code holds the
            // sequence.
            std::size_t j = i;
            while (j < n && (kCsiClass[static_cast<unsigned char>(p[j])] == kCsiGoesOn
                             || kCsiClass[static_cast<unsigned char>(p[j])] == kCsiSeparator))
                ++j;
            if (j == n) {
                i = n;
                break;
            }
            const char c = p[j];
            // Rebuilds the whole parameter text even when the sequence began in an earlier write,
            // from m_held plus the start of this write; mid after '[' drops ESC and '['.
            // Intermediates stay in it, so CSI 2 SP q gives "2 ".
            QByteArray params = m_sequenceInHeld ? m_held + QByteArray(p, qsizetype(j))
                                                 : QByteArray::fromRawData(p + sequence, qsizetype(j - sequence));
            params = params.mid(params.indexOf('[') + 1);
            // More than 15 separators means more than 16 parameters; such a sequence is dropped
            // wherever it ends.
            const bool overlong = countSeparators(params.constData(), std::size_t(params.size())) > kMaxCsiSeparators;
            m_state = State::Ground;
            // An ESC inside a CSI cuts it: the partial sequence is passed on, or dropped if
            // overlong, and the ESC starts a new one.
            if (c == kEsc) {
                if (overlong)
                    dropSequence(j);
                startEscape(j);
                i = j + 1;
                break;
            }
            if (kCsiClass[static_cast<unsigned char>(c)] == kCsiCut) {
                // CAN and SUB are consumed; a UTF-8 byte is text again.
                i = (c == kCan || c == kSub) ? j + 1 : j;
                // The unfinished sequence is dropped when overlong and otherwise passed on,
                // together with a consumed CAN or SUB.
                if (overlong)
                    dropSequence(i);
                else if (m_sequenceInHeld)
                    passUpTo(i);
                break;
            }
            i = j + 1;
            if (overlong) {
                dropSequence(i);
            } else if (c == 'q' && params.endsWith(' ')) {
                params.chop(1);
                bool ok = params.isEmpty();
                const int value = ok ? 0 : params.toInt(&ok);
                if (ok && value >= 0) {
                    dropSequence(i);
                    h.cursorStyle(value);
                } else if (m_sequenceInHeld) {
                    passUpTo(i);
                }
            } else if (c == 'm' && plainParameters(params.constData(), std::size_t(params.size()))) {
                dropSequence(i);
                h.sgr(params.constData(), std::size_t(params.size()));
            } else if (c == 'J' && params == "3") {
                passUpTo(i);
                h.clearHistory();
            } else if (c == 'J' && (params.isEmpty() || params == "0" || params == "1" || params == "2")) {
                passUpTo(i);
                h.erasedDisplay(params.isEmpty() ? 0 : params[0] - '0');
            } else if (m_sequenceInHeld) {
                passUpTo(i);
            }
            break;
        }
        case State::CsiDiscard: {
            // An overlong CSI is dropped up to its end.
            while (i < n && kCsiClass[static_cast<unsigned char>(p[i])] != kCsiFinal
                   && kCsiClass[static_cast<unsigned char>(p[i])] != kCsiCut)
                ++i;
            if (i == n)
                break;
            // ESC starts a new sequence and a UTF-8 byte returns to Ground unconsumed; a final
            // byte, CAN or SUB is swallowed with the rest.
            if (p[i] == kEsc) {
                span = i;
                startEscape(i);
                ++i;
            } else if ((static_cast<unsigned char>(p[i]) & 0x80) != 0) {
                span = i;
                m_state = State::Ground;
            } else {
                m_state = State::Ground;
                span = ++i;
            }
            break;
        }
        case State::String: {
            // Collects up to the next ESC, BEL, CAN or SUB. Once the payload would exceed
            // m_maxString it is freed and the rest of the string is only skipped, never delivered.
            // Example: with a 10-byte limit, 6 bytes then 5 more overflow.
            std::size_t j = i;
            while (j < n && p[j] != kEsc && p[j] != kBel && p[j] != kCan && p[j] != kSub)
                ++j;
            if (!m_overflow) {
                if (std::size_t(m_payload.size()) + (j - i) > m_maxString) {
                    m_overflow = true;
                    m_payload = QByteArray();
                } else {
                    m_payload.append(p + i, qsizetype(j - i));
                }
            }
            i = j;
            if (i == n)
                break;
            const char c = p[i++];
            if (c == kEsc) {
                m_state = State::StringEscape;
            } else if (c == kBel && m_kind == StringKind::Osc) {
                m_state = State::Ground;
                span = i;
                if (!m_overflow)
                    h.string(m_kind, m_payload);
                m_payload = QByteArray();
            } else if (c == kBel) {
                if (!m_overflow && std::size_t(m_payload.size()) < m_maxString)
                    m_payload.append(c);
            } else { // CAN or SUB abort the string
                m_state = State::Ground;
                span = i;
                m_payload = QByteArray();
            }
            // No string byte reaches pass(): span moves to at least the current position.
            span = std::max(span, i);
            break;
        }
        case State::StringEscape: {
            if (p[i] == '\\') {
                ++i;
                m_state = State::Ground;
                span = i;
                if (!m_overflow)
                    h.string(m_kind, m_payload);
                m_payload = QByteArray();
            } else {
                // Any other escape ends the string unfinished: it is dropped and
                // the ESC starts a sequence of its own.
                m_payload = QByteArray();
                // The ESC was consumed inside the string, possibly in an earlier write, so it is
                // rebuilt in m_held, and the current byte is read again in Escape state without
                // advancing i.
                span = i;
                m_held = QByteArray(1, kEsc);
                m_sequenceInHeld = true;
                sequence = i;
                m_state = State::Escape;
            }
            break;
        }
        }
    }

    switch (m_state) {
    case State::Ground: {
        // In Ground all remaining text is passed except a trailing partial UTF-8 character, kept
        // for the next call.
        const std::size_t tail = incompleteUtf8Tail(p + span, n - span);
        passUpTo(n - tail);
        m_heldUtf8 = QByteArray(p + n - tail, qsizetype(tail));
        break;
    }
    case State::String:
    case State::StringEscape:
    case State::CsiDiscard:
        // String and discarded CSI bytes are never passed; only the state carries on.
        span = n;
        break;
    case State::Escape:
    case State::Csi:
        // For an unfinished escape or CSI, the bytes before it are passed and the rest of the
        // write joins m_held, so the next call can decide on the whole sequence.
        if (!m_sequenceInHeld) {
            passUpTo(sequence);
            m_sequenceInHeld = true;
        }
        m_held.append(p + span, qsizetype(n - span));
        span = n;
        // Beyond 256 held bytes the sequence is dropped: a CSI goes on being discarded up to its
        // final byte in CsiDiscard, and an escape simply returns to Ground.
        if (m_held.size() > kMaxHeld) {
            m_held.clear();
            m_sequenceInHeld = false;
            m_state = m_state == State::Csi ? State::CsiDiscard : State::Ground;
        }
        break;
    }
}

} // namespace ovix::engine
