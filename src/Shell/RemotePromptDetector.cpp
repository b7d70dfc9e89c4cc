/*
 * Classifies the end of a terminal output stream as a shell prompt, a question waiting for input,
 * or neither, and tells whether a command line opens a remote shell. append keeps only the last
 * kTailLimit bytes; evaluate and asksSecret decode that tail, strip escape sequences with
 * plainText, take the line as it appears last with visibleLastLine, and match it against fixed
 * patterns. Questions are tested before prompts, so "password>" counts as a question although ">"
 * ends prompts. launchesRemoteShell is a separate word-level check of ssh, ssh-clip, mosh and et
 * command lines.
 */
#include "Shell/RemotePromptDetector.h"

#include "Shell/ShellText.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <string>

namespace ovix {

namespace {

const QStringList &promptTerminators()
{
    // Compared with the last grapheme of the trimmed line, so a glyph of more than one code unit
    // still matches whole.
    static const QStringList set{
        QStringLiteral("$"), QStringLiteral("#"), QStringLiteral("%"), QStringLiteral(">"),
        QStringLiteral("\u276F"), QStringLiteral("\u279C"), QStringLiteral("\u03BB"), QStringLiteral("\u00BB"),
        QStringLiteral("\u2192"), QStringLiteral("\u203A"), QStringLiteral("\u2717"),
        QStringLiteral("\uE0B0"), QStringLiteral("\uE0B1"), // Powerline arrows
    };
    return set;
}

const QStringList &leadingPromptGlyphs()
{
    // As the first grapheme of a line of two or more graphemes, one of these sends evaluate to
    // glyphPromptPattern instead of the terminator check.
    static const QStringList set{QStringLiteral("\u279C"), QStringLiteral("\u03BB"), QStringLiteral("\u00BB"),
                                 QStringLiteral("\u203A"), QStringLiteral("\u276F")};
    return set;
}

QRegularExpression pattern(const QString &source)
{
    return QRegularExpression(source, QRegularExpression::UseUnicodePropertiesOption);
}

const QRegularExpression &yesNoPattern()
{
    // Matched on the untrimmed line before anything else, so "(yes/no" or "[y/n]" anywhere makes a
    // question at any length.
    static const auto re = pattern(QStringLiteral(R"((?i)\(yes/no|\[y/n\])"));
    return re;
}

const QRegularExpression &enterChoosePattern()
{
    static const auto re = pattern(QStringLiteral(R"((?i)\b(enter|choose)\s)"));
    return re;
}

const QRegularExpression &secretWordPattern()
{
    // The broad list used by evaluate, "token" and bare "code" included; a match alone is not
    // enough.
    static const auto re = pattern(QStringLiteral(R"((?i)\b(password|passphrase|verification code|pin|otp|token|code)\b)"));
    return re;
}

const QRegularExpression &secretWordArrowPattern()
{
    static const auto re = pattern(QStringLiteral(R"((?i)\b(password|passphrase|verification code|pin|otp|token|code)\b\s*>$)"));
    return re;
}

const QRegularExpression &strictSecretPattern()
{
    // The narrower list for asksSecret: no "token" or bare "code", with "passcode" and "senha"
    // added.
    static const auto re = pattern(QStringLiteral(R"((?i)\b(password|passphrase|passcode|verification code|pin|otp|senha)\b)"));
    return re;
}

const QRegularExpression &glyphPromptPattern()
{
    // A glyph, blanks, then "~", "/" or one path-like word, optionally a "git:(...)" part of up to
    // 80 characters and a final mark; a glyph then " ~/src git:(main)" matches, a glyph then " ls
    // -la" does not.
    static const auto re = pattern(
        QStringLiteral("^[\u279C\u03BB\u00BB\u203A\u276F]\\s+(~|/|[A-Za-z0-9._~/-]+)(\\s+git:\\([^)]{0,80}\\)(\\s+\u2717)?)?\\s*$"));
    return re;
}

bool isScalarIn(char32_t c, char32_t low, char32_t high)
{
    return c >= low && c <= high;
}

} // namespace

void RemotePromptDetector::append(QByteArrayView bytes)
{
    // A chunk at least as long as the limit replaces the tail with its own last kTailLimit bytes;
    // otherwise it is appended and the front trimmed. The cut can split a UTF-8 sequence at the
    // front, which then decodes to U+FFFD.
    if (bytes.size() >= kTailLimit) {
        m_tail = bytes.last(kTailLimit).toByteArray();
        return;
    }
    m_tail.append(bytes);
    if (m_tail.size() > kTailLimit)
        m_tail.remove(0, m_tail.size() - kTailLimit);
}

QString RemotePromptDetector::plainText(QByteArrayView bytes)
{
    // Invalid sequences become U+FFFD in Qt's decoder.
    const std::u32string scalars = QString::fromUtf8(bytes).toStdU32String();
    const std::size_t n = scalars.size();
    std::u32string out;
    out.reserve(n);

    std::size_t i = 0;
    while (i < n) {
        const char32_t c = scalars[i];
        if (c == 0x1B) {
            if (i + 1 >= n)
                break;
            const char32_t next = scalars[i + 1];
            // ESC then P, X, ], ^ or _ opens a string that runs to BEL or ESC \; one still open at
            // the end of the tail stops decoding, so nothing after it is kept.
            if (next == U'P' || next == U'X' || next == U']' || next == U'^' || next == U'_') {
                std::size_t j = i + 2;
                bool ended = false;
                while (j < n) {
                    if (scalars[j] == 0x07) {
                        j += 1;
                        ended = true;
                        break;
                    }
                    if (scalars[j] == 0x1B && j + 1 < n && scalars[j + 1] == U'\\') {
                        j += 2;
                        ended = true;
                        break;
                    }
                    ++j;
                }
                if (!ended)
                    break;
                i = j;
            } else if (next == U'[') {
                std::size_t j = i + 2;
                while (j < n && !isScalarIn(scalars[j], 0x40, 0x7E))
                    ++j;
                if (j >= n)
                    break;
                i = j + 1;
            } else if (isScalarIn(next, 0x20, 0x2F)) {
                std::size_t j = i + 2;
                while (j < n && isScalarIn(scalars[j], 0x20, 0x2F))
                    ++j;
                i = std::min(j + 1, n); // the final byte, when it has arrived
            } else {
                // Any other ESC pair, such as ESC 7, is dropped as two characters.
                i += 2;
            }
            continue;
        }
        // Other C0 controls and DEL are dropped; CR and LF stay because visibleLastLine needs
        // them.
        if (c < 0x20) {
            if (c == U'\n' || c == U'\r')
                out.push_back(c);
        } else if (c != 0x7F) {
            out.push_back(c);
        }
        ++i;
    }
    return QString::fromStdU32String(out);
}

QString RemotePromptDetector::visibleLastLine(const QString &text)
{
    const qsizetype lastLf = text.lastIndexOf(u'\n');
    const QStringView line = QStringView(text).sliced(lastLf + 1);
    // A carriage return lets later text overwrite the line; a trailing one
    // does not blank it.
    const QList<QStringView> pieces = line.split(u'\r', Qt::KeepEmptyParts);
    for (auto it = pieces.crbegin(); it != pieces.crend(); ++it) {
        if (!it->isEmpty())
            return it->toString();
    }
    return {};
}

bool RemotePromptDetector::asksForSecret(const QString &line)
{
    // "Enter" or "choose" followed by a blank is a question on its own; otherwise a secret word
    // must appear and the line must end in ":" or "?", or in the word and ">". "Password:" and
    // "PIN >" are questions, "code review done" is not.
    if (enterChoosePattern().match(line).hasMatch())
        return true;
    if (!secretWordPattern().match(line).hasMatch())
        return false;
    if (line.endsWith(u':') || line.endsWith(u'?'))
        return true;
    return secretWordArrowPattern().match(line).hasMatch();
}

RemotePromptDetector::Verdict RemotePromptDetector::evaluate() const
{
    const QString raw = visibleLastLine(plainText(m_tail));
    if (yesNoPattern().match(raw).hasMatch())
        return Verdict::question;
    const QString line = shelltext::trimmedEnd(raw).toString();
    if (line.isEmpty())
        return Verdict::other;
    if (asksForSecret(line))
        return Verdict::question;
    // Lengths are in graphemes, so a combined character counts once; a line longer than
    // kLongestLine is never a prompt.
    const qsizetype length = shelltext::graphemeCount(line);
    if (length > kLongestLine)
        return Verdict::other;
    // A line that is only one glyph skips the shape check and reaches the terminator check below,
    // where the glyph itself can end a prompt.
    if (length >= 2 && leadingPromptGlyphs().contains(shelltext::firstGrapheme(line))) {
        // Prompts of themes that put the glyph first (and often no "$" at
        // the end) are recognised by their whole shape instead.
        if (length > kLongestGlyphPrompt)
            return Verdict::other;
        return glyphPromptPattern().match(line).hasMatch() ? Verdict::prompt : Verdict::other;
    }
    return promptTerminators().contains(shelltext::lastGrapheme(line)) ? Verdict::prompt : Verdict::other;
}

// Stricter than evaluate's question test: the trimmed line must end in ":" and hold a word from
// the narrow list; yes/no and enter/choose lines do not count.
bool RemotePromptDetector::asksSecret() const
{
    const QString line = shelltext::trimmedEnd(visibleLastLine(plainText(m_tail))).toString();
    return shelltext::graphemeCount(line) <= kLongestLine && line.endsWith(u':')
        && strictSecretPattern().match(line).hasMatch();
}

bool RemotePromptDetector::launchesRemoteShell(QStringView line)
{
    QList<QStringView> words = shelltext::whitespaceWords(line);
    if (!words.isEmpty() && words.front() == u"sudo")
        words.removeFirst();
    if (words.isEmpty())
        return false;

    const QStringView first = words.front();
    const QStringView program = first.sliced(first.lastIndexOf(u'/') + 1);
    if (program != u"ssh" && program != u"ssh-clip" && program != u"mosh" && program != u"et")
        return false;
    // The program must be typed bare or as an absolute path, so "./ssh" or "bin/ssh" give false.
    if (first != program && !first.startsWith(u'/'))
        return false;
    if (program == u"mosh" || program == u"et")
        return true;

    // Options under which ssh opens no interactive shell, and the ones that
    // take a value.
    static constexpr QStringView kNoShell = u"NTGVQOW";
    static constexpr QStringView kValued = u"BbcDEeFIiJLlmOoPpQRSWw";
    // Exactly one positional word means a destination with no remote command: "ssh host" gives
    // true, "ssh host ls" false. After "--" every remaining word is positional.
    qsizetype positional = 0;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QStringView word = words[i];
        if (word == u"--")
            return positional + (words.size() - i - 1) == 1;
        // A no-shell letter rejects the line only when it comes before the first valued letter of
        // its cluster; a valued letter ends the cluster and, when last, consumes the next word, so
        // "-p 22 host" counts one positional. A lone "-" counts as positional.
        if (word.startsWith(u'-') && word.size() > 1) {
            for (qsizetype k = 1; k < word.size(); ++k) {
                const QChar letter = word[k];
                if (kNoShell.contains(letter))
                    return false;
                if (kValued.contains(letter)) {
                    if (k == word.size() - 1)
                        ++i; // the value is the next word
                    break;
                }
            }
            continue;
        }
        ++positional;
    }
    return positional == 1;
}

} // namespace ovix
