/*
 * Converts bytes to QString and back, keeping each byte that is not well-formed UTF-8 as the code
 * unit 0xDC00 + byte, and quotes names for display. decode scans with utf8SequenceLength and hands
 * each valid run to Qt's UTF-8 decoder. encode rejoins surrogate pairs and writes kept bytes back
 * raw. hasRawBytes lets encode skip that work when nothing was kept. shown walks the text by
 * scalar and escapes what hidden() reports.
 */
#include "Support/RawText.h"

#include "Support/Utf8.h"

#include <string>

#include <sys/stat.h>

namespace ovix::rawtext {

namespace {

// Only bytes 0x80..0xFF can be kept, because every byte below 0x80 is already a one-byte sequence.
constexpr char16_t kFirstKept = 0xDC80;
constexpr char16_t kLastKept = 0xDCFF;

} // namespace

qsizetype utf8SequenceLength(const unsigned char *p, qsizetype left)
{
    if (left <= 0)
        return 0;
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return 1;
    int extra = 0;
    // The narrowed second-byte ranges reject overlong forms (E0 needs A0..BF, F0 needs 90..BF),
    // surrogates (ED) and anything above U+10FFFF (F4 needs 80..8F). C0, C1 and F5..FF fall to the
    // final branch.
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
    } else if (lead == 0xE0) {
        extra = 2;
        low = 0xA0;
    } else if (lead == 0xED) {
        extra = 2;
        high = 0x9F; // U+D800..U+DFFF are not scalars
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        extra = 2;
    } else if (lead == 0xF0) {
        extra = 3;
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        extra = 3;
    } else if (lead == 0xF4) {
        extra = 3;
        high = 0x8F;
    } else {
        return 0;
    }
    // left <= extra means the sequence is cut off by the end of the input; later bytes only need
    // to be continuation bytes.
    if (left <= extra || p[1] < low || p[1] > high)
        return 0;
    for (int k = 2; k <= extra; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
    }
    return extra + 1;
}

QString decode(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    QString text;
    text.reserve(n);
    qsizetype run = 0; // start of the well-formed run not yet appended
    qsizetype i = 0;
    while (i < n) {
        const qsizetype length = utf8SequenceLength(p + i, n - i);
        if (length > 0) {
            i += length;
            continue;
        }
        // For "a\xFFb": 'a' passes, 0xFF fails, so "a" is appended, then U+DCFF, and run moves
        // past it to 2; "b" is appended after the loop.
        text += QString::fromUtf8(bytes.sliced(run, i - run));
        text += QChar(char16_t(0xDC00 + p[i]));
        run = ++i;
    }
    // No byte was kept, so the whole input is decoded at once.
    if (run == 0)
        return QString::fromUtf8(bytes);
    text += QString::fromUtf8(bytes.sliced(run));
    return text;
}

QByteArray encode(QStringView text)
{
    if (!hasRawBytes(text))
        return text.toUtf8();
    std::string out;
    // Three bytes per code unit is the most UTF-8 needs, since a pair of units makes only four
    // bytes.
    out.reserve(std::size_t(text.size()) * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            appendUtf8(out, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            ++i;
        } else if (c >= kFirstKept && c <= kLastKept) {
            out += char(c - 0xDC00);
        } else if (QChar::isSurrogate(c)) {
            // Lone surrogates outside the kept range cannot be written as UTF-8, so they become
            // U+FFFD, and such a text does not give back its own bytes.
            appendUtf8(out, QChar::ReplacementCharacter);
        } else {
            appendUtf8(out, c);
        }
    }
    return QByteArray(out.data(), qsizetype(out.size()));
}

bool hasRawBytes(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate())
            continue;
        // A valid pair is skipped; any other surrogate counts, even one outside the kept range.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

namespace {

bool hidden(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Surrogate: // a lone one: a byte kept from a name that is not UTF-8
        return true;
    default:
        return false;
    }
}

template <class Each>
void forEachScalar(QStringView text, Each each)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        each(c);
    }
}

} // namespace

bool hasHiddenCharacters(QStringView text)
{
    bool found = false;
    // Once found is true, the || skips hidden() for the rest of the text.
    forEachScalar(text, [&found](char32_t c) { found = found || hidden(c); });
    return found;
}

QString shown(QStringView text)
{
    if (!hasHiddenCharacters(text))
        return text.toString();
    QString out = QStringLiteral("$'");
    out.reserve(text.size() + 8);
    forEachScalar(text, [&out](char32_t c) {
        switch (c) {
        // Backslash and quote are escaped even though they are not hidden, so the $'…' form reads
        // back unambiguously.
        case U'\n': out += QStringLiteral("\\n"); return;
        case U'\t': out += QStringLiteral("\\t"); return;
        case U'\r': out += QStringLiteral("\\r"); return;
        case U'\\': out += QStringLiteral("\\\\"); return;
        case U'\'': out += QStringLiteral("\\'"); return;
        default: break;
        }
        if (!hidden(c)) {
            out += QString::fromUcs4(&c, 1);
            return;
        }
        // A scalar above U+FFFF is passed as 0, which rawByte rejects; U+DCFF becomes "\xFF".
        if (const int byte = rawByte(QChar(char16_t(c < 0x10000 ? c : 0))); byte >= 0) {
            out += QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
            return;
        }
        const auto hex = [c](int digits) { return QString::number(uint(c), 16).toUpper().rightJustified(digits, u'0'); };
        if (c < 0x100)
            out += QStringLiteral("\\x") + hex(2);
        else if (c < 0x10000)
            out += QStringLiteral("\\u") + hex(4);
        else
            out += QStringLiteral("\\U") + hex(8);
    });
    out += u'\'';
    return out;
}

int rawByte(QChar c)
{
    // U+DC80 gives 0x80, U+DCFF gives 0xFF.
    return c.unicode() >= kFirstKept && c.unicode() <= kLastKept ? int(c.unicode() - 0xDC00) : -1;
}

bool isFolder(const QString &path)
{
    struct stat info {};
    // The path is encoded so kept bytes reach stat unchanged; an empty path is false without
    // calling stat.
    return !path.isEmpty() && ::stat(encode(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace ovix::rawtext
