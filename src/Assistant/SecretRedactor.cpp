#include "Assistant/SecretRedactor.h"

#include <QRegularExpressionMatchIterator>

#include <array>
#include <cstdint>

namespace ovix {

namespace {

using Option = QRegularExpression::PatternOption;

constexpr auto kSensitive = QRegularExpression::PatternOptions(Option::UseUnicodePropertiesOption);
constexpr auto kInsensitive =
    QRegularExpression::PatternOptions(Option::UseUnicodePropertiesOption | Option::CaseInsensitiveOption);

// A value already masked by an earlier rule is not masked again.
#define OVIX_NOT_MASKED R"((?!\[segredo oculto\]))"
// A quoted value without line breaks (quotes included), or a bare run.
#define OVIX_VALUE                                                                                                     \
    R"((?:"[^"\n\r\x0B\x0C\x{85}\x{2028}\x{2029}]*"|'[^'\n\r\x0B\x0C\x{85}\x{2028}\x{2029}]*'|[^\s"']+))"

enum RuleIndex : std::size_t {
    kPrivateKey,
    kAws,
    kGitHub,
    kGitHubFineGrained,
    kProviderKey,
    kTokenShape,
    kBearer,
    kPassword,
    kPasswordOption,
    kTokenAssignment,
    kUrlPassword,
    kRuleCount
};

const std::array<SecretRedactor::Rule, kRuleCount> &ruleTable()
{
    static const std::array<SecretRedactor::Rule, kRuleCount> table{{
        {QStringLiteral(R"(-----BEGIN[A-Z0-9 ]*PRIVATE KEY-----[\s\S]*?(?:-----END[A-Z0-9 ]*PRIVATE KEY-----|\z))"),
         QString(), kSensitive},
        {QStringLiteral(R"(\b(?:AKIA|ASIA|AGPA|AIDA|AROA)[A-Z0-9]{16}\b)"), QString(), kSensitive},
        {QStringLiteral(R"(\bgh[pousr]_[A-Za-z0-9]{20,})"), QString(), kSensitive},
        {QStringLiteral(R"(\bgithub_pat_[A-Za-z0-9_]{20,})"), QString(), kSensitive},
        {QStringLiteral(R"(\bsk-[A-Za-z0-9_-]{16,})"), QString(), kSensitive},
        // Tokens whose issuers document a distinctive shape: Slack, Google API
        // keys, Stripe live and restricted keys, npm, GitLab (with the dotted
        // parts of its routable tokens), JSON Web Tokens and PGP private key
        // blocks. Before the assignment rules, which would take a JWT's
        // first part only.
        {QStringLiteral(R"(\bxox[abpr]-[A-Za-z0-9-]{10,})"
                        R"(|\bAIza[A-Za-z0-9_-]{35}(?![A-Za-z0-9_-]))"
                        R"(|\b[rs]k_live_[A-Za-z0-9]{16,})"
                        R"(|\bnpm_[A-Za-z0-9]{36}(?![A-Za-z0-9]))"
                        R"(|\bglpat-[A-Za-z0-9_-]{20,}(?:\.[A-Za-z0-9_-]+)*)"
                        R"(|\beyJ[A-Za-z0-9_-]+\.eyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)"
                        R"(|-----BEGIN PGP PRIVATE KEY BLOCK-----[\s\S]*?(?:-----END PGP PRIVATE KEY BLOCK-----|\z))"),
         QString(), kSensitive},
        {QStringLiteral(R"(\b(bearer\s+))" OVIX_NOT_MASKED R"([A-Za-z0-9._~+/=-]{8,})"), QStringLiteral("$1"),
         kInsensitive},
        {QStringLiteral(R"((?<![A-Za-z0-9_])([A-Za-z0-9_]{0,64}(?:password|passwd|senha)\s*[=:]\s*))" OVIX_NOT_MASKED
                            OVIX_VALUE),
         QStringLiteral("$1"), kInsensitive},
        {QStringLiteral(R"((--(?:password|passwd|senha)(?:=|\h)\s*))" OVIX_NOT_MASKED OVIX_VALUE), QStringLiteral("$1"),
         kInsensitive},
        {QStringLiteral(R"((?<![A-Za-z0-9_-])([A-Za-z0-9_-]{0,64}(?:token|secret|key)[A-Za-z0-9_-]{0,64})"
                        R"((?:["']?\s*[=:]\s*|\s+)["']?))" OVIX_NOT_MASKED R"([A-Za-z0-9+/=_-]{32,})"),
         QStringLiteral("$1"), kInsensitive},
        // A password in a URL's user part: scheme, "://", user and ":" stay.
        // The password runs to the last "@" before the host, so an "@" inside
        // it is masked with the rest.
        {QStringLiteral(R"(\b([a-z][a-z0-9+.-]{0,31}://[^\s:/@]*:))" OVIX_NOT_MASKED R"([^\s/?#]+(?=@))"),
         QStringLiteral("$1"), kInsensitive},
    }};
    return table;
}

#undef OVIX_VALUE
#undef OVIX_NOT_MASKED

constexpr qsizetype kNameLimit = 64;
constexpr qsizetype kSchemeLimit = 32;

// Letters that match an ASCII letter when case is ignored: long s and the
// Kelvin sign fold to "s" and "k".
bool isFoldedAsciiLetter(char16_t c)
{
    return c == 0x017F || c == 0x212A;
}

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isSchemeChar(char16_t c)
{
    return isAsciiAlnum(c) || c == u'+' || c == u'.' || c == u'-' || isFoldedAsciiLetter(c);
}

bool isSchemeStart(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || isFoldedAsciiLetter(c);
}

// The keywords of the password and token assignment rules, matched as the
// rules match them: ASCII letters in either case, and the long s and the
// Kelvin sign for "s" and "k", which case-insensitive Unicode matching folds
// onto them.
constexpr std::array<QStringView, 3> kPasswordWords{u"password", u"passwd", u"senha"};
constexpr std::array<QStringView, 3> kTokenWords{u"token", u"secret", u"key"};

char16_t foldedLetter(char16_t c)
{
    if (c < 0x80)
        return c | 0x20;
    if (c == 0x017F)
        return u's';
    if (c == 0x212A)
        return u'k';
    return 0;
}

bool wordAt(QStringView text, qsizetype at, QStringView word)
{
    if (at + word.size() > text.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (foldedLetter(text[at + i].unicode()) != word[i].unicode())
            return false;
    }
    return true;
}

// Where the next keyword starts at or after `from`; -1 when none does. Most
// characters start no keyword, so a table of first letters turns them away.
qsizetype nextKeyword(QStringView text, qsizetype from, const std::array<QStringView, 3> &words)
{
    std::array<bool, 128> starts{};
    for (const QStringView word : words) {
        starts[word[0].unicode()] = true;
        starts[word[0].unicode() & ~0x20] = true;
    }
    const bool foldedStarts = starts[u's'] || starts[u'k'];
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 ? !starts[c] : !(foldedStarts && isFoldedAsciiLetter(c)))
            continue;
        const char16_t first = foldedLetter(c);
        for (const QStringView word : words) {
            if (first == word[0].unicode() && wordAt(text, i, word))
                return i;
        }
    }
    return -1;
}

// The rules, compiled once per thread: a
// compiled expression is then never shared between threads.
struct Compiled {
    std::array<QRegularExpression, kRuleCount> rules;

    Compiled()
    {
        for (std::size_t i = 0; i < kRuleCount; ++i) {
            rules[i] = QRegularExpression(ruleTable()[i].pattern, ruleTable()[i].options);
            rules[i].optimize();
        }
    }
};

const Compiled &compiled()
{
    thread_local const Compiled c;
    return c;
}

struct Found {
    qsizetype start;
    qsizetype end;
    qsizetype keptEnd; // the kept prefix is [start, keptEnd)
};

Found found(const QRegularExpressionMatch &match, bool keepsName)
{
    return {match.capturedStart(0), match.capturedEnd(0), keepsName ? match.capturedEnd(1) : match.capturedStart(0)};
}

std::vector<Found> scanEverywhere(const QRegularExpression &rule, bool keepsName, const QString &text)
{
    std::vector<Found> all;
    QRegularExpressionMatchIterator it = rule.globalMatch(text);
    while (it.hasNext())
        all.push_back(found(it.next(), keepsName));
    return all;
}

// The subject was made valid UTF-16 once per pass (see apply), so the
// matcher need not check all of it again on every call.
QRegularExpressionMatch matchAt(const QRegularExpression &rule, const QString &text, qsizetype at)
{
    return rule.match(text, at, QRegularExpression::NormalMatch,
                      QRegularExpression::AnchorAtOffsetMatchOption
                          | QRegularExpression::DontCheckSubjectStringMatchOption);
}

// The password and token assignment rules: a match starts where a run of
// name characters begins (the look-behind) no more than 64 characters
// before its keyword, so only the start of the run before each keyword can
// begin one. The run is measured twice, with and without the letters that
// fold onto ASCII ones, and both starts are tried: the expression decides.
// Keywords are visited in order and each start is tried once, so the
// matches are the scan's.
std::vector<Found> scanNearKeywords(const QRegularExpression &rule, const std::array<QStringView, 3> &words,
                                    bool allowDash, const QString &text)
{
    const auto runStart = [&text, allowDash](qsizetype at, bool folded) {
        qsizetype start = at;
        while (start > 0 && at - start <= kNameLimit) {
            const char16_t c = text[start - 1].unicode();
            if (!(isAsciiAlnum(c) || c == u'_' || (allowDash && c == u'-') || (folded && isFoldedAsciiLetter(c))))
                break;
            --start;
        }
        return start;
    };
    std::vector<Found> all;
    qsizetype from = 0;    // where the next keyword is looked for
    qsizetype matched = 0; // the end of the last match
    qsizetype tried = -1;  // the last start tried
    while (from < text.size()) {
        const qsizetype at = nextKeyword(text, from, words);
        if (at < 0)
            break;
        from = at + 1;
        for (const qsizetype start : {runStart(at, true), runStart(at, false)}) {
            if (at - start > kNameLimit || start < matched || start <= tried)
                continue;
            tried = start;
            const QRegularExpressionMatch match = matchAt(rule, text, start);
            if (!match.hasMatch())
                continue;
            all.push_back(found(match, true));
            matched = match.capturedEnd(0);
            from = std::max(from, matched);
            break;
        }
    }
    return all;
}

// Where each token shape begins, case included: every match of its rule
// starts with one of these, and no two share their first two characters.
constexpr std::array<QStringView, 8> kTokenPrefixes{
    u"xox", u"AIza", u"sk_live_", u"rk_live_", u"npm_", u"glpat-", u"eyJ", u"-----BEGIN PGP PRIVATE KEY BLOCK-----",
};

// The token shape rule, tried only where one of its prefixes stands. The
// first two characters of a prefix are looked up together in one table:
// several prefixes begin with common letters, but their pairs are rare, so
// most positions are turned away without a mispredicted branch. Each
// position is tried once, in order, so the matches are the scan's.
std::vector<Found> scanNearPrefixes(const QRegularExpression &rule, const QString &text)
{
    // For each pair of ASCII characters, the prefix they begin, as its index
    // plus one.
    static const auto prefixOf = [] {
        std::array<std::array<std::uint8_t, 128>, 128> table{};
        for (std::size_t i = 0; i < kTokenPrefixes.size(); ++i)
            table[kTokenPrefixes[i][0].unicode()][kTokenPrefixes[i][1].unicode()] = std::uint8_t(i + 1);
        return table;
    }();
    std::vector<Found> all;
    const char16_t *data = QStringView(text).utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i + 1 < size; ++i) {
        const char16_t c = data[i];
        const char16_t next = data[i + 1];
        if (c >= 128 || next >= 128 || prefixOf[c][next] == 0)
            continue;
        const QStringView prefix = kTokenPrefixes[prefixOf[c][next] - 1];
        if (size - i < prefix.size() || QStringView(data + i, prefix.size()) != prefix)
            continue;
        const QRegularExpressionMatch match = matchAt(rule, text, i);
        if (!match.hasMatch())
            continue;
        all.push_back(found(match, false));
        i = match.capturedEnd(0) - 1;
    }
    return all;
}

// The URL rule: a scheme of at most 32 characters ends right before
// "://", so only the letters of the run before it can begin a match.
std::vector<Found> scanNearSchemes(const QRegularExpression &rule, const QString &text)
{
    std::vector<Found> all;
    const QStringView view(text);
    qsizetype from = 0;
    qsizetype matched = 0;
    while (true) {
        const qsizetype at = view.indexOf(u"://", from);
        if (at < 0)
            break;
        from = at + 1;
        qsizetype start = at;
        while (start > 0 && at - start < kSchemeLimit && isSchemeChar(text[start - 1].unicode()))
            --start;
        for (qsizetype candidate = std::max(start, matched); candidate < at; ++candidate) {
            if (!isSchemeStart(text[candidate].unicode()))
                continue;
            const QRegularExpressionMatch match = matchAt(rule, text, candidate);
            if (!match.hasMatch())
                continue;
            all.push_back(found(match, true));
            matched = match.capturedEnd(0);
            from = std::max(from, matched);
            break;
        }
    }
    return all;
}

// Writes the text with every match replaced by its kept prefix and the
// mask into `out`, reusing its storage when it has it.
void replaceInto(QString &out, const QString &text, const std::vector<Found> &matches)
{
    out.truncate(0);
    out.reserve(text.size() + qsizetype(matches.size()) * SecretRedactor::kMask.size());
    qsizetype copied = 0;
    for (const Found &f : matches) {
        out.append(QStringView(text).sliced(copied, f.keptEnd - copied));
        out.append(SecretRedactor::kMask);
        copied = f.end;
    }
    out.append(QStringView(text).sliced(copied));
}

// A lone surrogate makes the matcher refuse the whole text, which would
// let every secret in it through; it becomes U+FFFD, as it would in UTF-8.
QString validUtf16(const QString &text)
{
    if (text.isValidUtf16())
        return text;
    QString repaired = text;
    for (qsizetype i = 0; i < repaired.size(); ++i) {
        const QChar c = repaired[i];
        if (c.isHighSurrogate() && i + 1 < repaired.size() && repaired[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            repaired[i] = QChar::ReplacementCharacter;
    }
    return repaired;
}

// Each rule sees the output of the ones before it. Two buffers take turns,
// so a long text is not allocated afresh for every rule that masks.
template <class Scan>
SecretRedactor::Result apply(const QString &input, Scan &&scan)
{
    SecretRedactor::Result result{validUtf16(input), 0};
    QString spare;
    for (std::size_t i = 0; i < kRuleCount; ++i) {
        const std::vector<Found> matches = scan(i, result.text);
        if (matches.empty())
            continue;
        replaceInto(spare, result.text, matches);
        std::swap(result.text, spare);
        result.count += int(matches.size());
    }
    return result;
}

} // namespace

const std::vector<SecretRedactor::Rule> &SecretRedactor::rules()
{
    static const std::vector<Rule> all(ruleTable().begin(), ruleTable().end());
    return all;
}

SecretRedactor::Result SecretRedactor::redact(const QString &text)
{
    const Compiled &c = compiled();
    return apply(text, [&c](std::size_t i, const QString &current) {
        switch (i) {
        case kTokenShape: return scanNearPrefixes(c.rules[i], current);
        case kPassword: return scanNearKeywords(c.rules[i], kPasswordWords, false, current);
        case kTokenAssignment: return scanNearKeywords(c.rules[i], kTokenWords, true, current);
        case kUrlPassword: return scanNearSchemes(c.rules[i], current);
        default: return scanEverywhere(c.rules[i], !ruleTable()[i].keep.isEmpty(), current);
        }
    });
}

SecretRedactor::Result SecretRedactor::redactScanningEverywhere(const QString &text)
{
    const Compiled &c = compiled();
    return apply(text, [&c](std::size_t i, const QString &current) {
        return scanEverywhere(c.rules[i], !ruleTable()[i].keep.isEmpty(), current);
    });
}

} // namespace ovix
