/*
 * Checks and decodes bytes written by a child process and splits or measures its text. UTF-8
 * validation walks whole sequences, Base64 decoding rejects anything outside the standard alphabet
 * and its padding, and the string helpers return views into the caller's text, valid only while
 * that text lives.
 */
#include "Shell/ShellText.h"

#include "Support/RawText.h"

#include <QTextBoundaryFinder>

#include <array>
#include <cstdint>

namespace ovix::shelltext {

bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        // A zero length marks a byte that starts no well-formed sequence, or a sequence cut off by
        // the end; any other length lets the walk jump over the whole sequence.
        const qsizetype length = rawtext::utf8SequenceLength(p + i, n - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

namespace {

// Every byte outside the 64-character alphabet maps to -1, '=' included, so padding is accepted
// only where the length check below places it.
constexpr std::array<std::int8_t, 256> makeBase64Table()
{
    std::array<std::int8_t, 256> table{};
    for (auto &v : table)
        v = -1;
    const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[std::uint8_t(alphabet[i])] = std::int8_t(i);
    return table;
}

constexpr auto kBase64 = makeBase64Table();

} // namespace

std::optional<QByteArray> decodeBase64Strict(QByteArrayView text)
{
    const qsizetype n = text.size();
    if (n % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    // Only the last two characters can count as padding; an '=' anywhere else, or a third one,
    // reaches the table as a data character and fails.
    if (n > 0 && text[n - 1] == '=')
        padding = (n > 1 && text[n - 2] == '=') ? 2 : 1;

    QByteArray out;
    out.reserve(n / 4 * 3);
    for (qsizetype i = 0; i < n; i += 4) {
        const bool last = i + 4 == n;
        const qsizetype dataChars = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (qsizetype k = 0; k < 4; ++k) {
            std::uint32_t value = 0;
            if (k < dataChars) {
                const std::int8_t v = kBase64[std::uint8_t(text[i + k])];
                if (v < 0)
                    return std::nullopt;
                value = std::uint32_t(v);
            }
            // Padding slots add zero bits so the group always holds 24 bits; for "TWE=" the data
            // values 19, 22 and 4 give the bytes 'M' and 'a', and the third byte is skipped
            // because dataChars is 3.
            group = (group << 6) | value;
        }
        out.append(char(group >> 16));
        if (dataChars > 2)
            out.append(char((group >> 8) & 0xFF));
        if (dataChars > 3)
            out.append(char(group & 0xFF));
    }
    return out;
}

QList<QStringView> whitespaceWords(QStringView line)
{
    QList<QStringView> words;
    qsizetype start = -1;
    // Running i one past the end treats the end as white space, so a word that reaches the end is
    // still closed.
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const bool space = i == line.size() || line[i].isSpace();
        if (space) {
            if (start >= 0)
                words.append(line.mid(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    return words;
}

QStringView trimmedEnd(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return text.first(end);
}

qsizetype graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QStringView firstGrapheme(const QString &text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return QStringView(text).first(end < 0 ? text.size() : end);
}

QStringView lastGrapheme(const QString &text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype start = finder.toPreviousBoundary();
    return QStringView(text).sliced(start < 0 ? 0 : start);
}

bool isAsciiDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace ovix::shelltext
