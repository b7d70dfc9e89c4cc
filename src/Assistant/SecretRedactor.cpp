#include "Assistant/SecretRedactor.h"

#include <QRegularExpressionMatchIterator>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

namespace ovix {

namespace {

using Option = QRegularExpression::PatternOption;

constexpr auto kSensitive = QRegularExpression::PatternOptions(Option::UseUnicodePropertiesOption);
constexpr auto kInsensitive =
    QRegularExpression::PatternOptions(Option::UseUnicodePropertiesOption | Option::CaseInsensitiveOption);

// A value already masked by an earlier rule is not masked again.
#define OVIX_NOT_MASKED R"((?!\[segredo oculto\]))"
// A quoted value without line breaks (quotes included): a double-quoted
// one may hold quotes escaped with a backslash, as in JSON and the shells.
#define OVIX_QUOTED                                                                                                    \
    R"("(?:[^"\\\n\r\x0B\x0C\x{85}\x{2028}\x{2029}]++|\\[^\n\r\x0B\x0C\x{85}\x{2028}\x{2029}])*+")"                           \
    R"(|"[^"\n\r\x0B\x0C\x{85}\x{2028}\x{2029}]*"|'[^'\n\r\x0B\x0C\x{85}\x{2028}\x{2029}]*')"
// A bare run: it ends before a blank or a quote, and before what ends a
// shell command (";", "&&", "|" with a blank or the end after them), which
// stays after the mask.
#define OVIX_BARE R"((?:[^\s"';&|]++|;(?![;\s]|\z)|&(?![&\s]|\z)|\|(?![|\s]|\z))++)"
// A quoted value, or a bare run.
#define OVIX_VALUE "(?:" OVIX_QUOTED "|" OVIX_BARE ")"
// The name of a password setting or field. Names ending in _pwd or _pass
// only with a word before them: PWD and OLDPWD hold folders. ";Pwd=" is the
// ODBC connection string's.
#define OVIX_PASSWORD_NAME                                                                                             \
    R"([A-Za-z0-9_]{0,64}(?:password|passwd|passphrase|senha|sshpass|rediscli_auth|(?<=[A-Za-z0-9]_)(?:pwd|pass)|(?<=;)pwd))"
// Between a field's name and its value: "=", ":", a hash's "=>" or ":=".
#define OVIX_FIELD_SEPARATOR R"(\h*+(?:=>|:=|[=:])\h*+)"
// What the passwd family of programs says at the start of a line: its name,
// ":" and words of a message, not a setting.
#define OVIX_PASSWD_MESSAGE R"((?-i:(?<![^\r\n])[a-z]{0,8}passwd:\h++[A-Za-z]++\h++[A-Za-z]))"
// Blanks between the words of a command, a continued line included.
#define OVIX_GAP R"((?:\h|\\\r?\n)++)"
// The words of a command before the flag: at most 8, on its line.
#define OVIX_ARGS R"((?:(?:\h|\\\r?\n)++[^\s|;&]++){0,8}?)" OVIX_GAP
#define OVIX_TOKEN_NAME R"([A-Za-z0-9_-]{0,64}(?:token|secret|key)[A-Za-z0-9_-]{0,64})"
#define OVIX_FEW_ARGS R"((?:(?:\h|\\\r?\n)++[^\s|;&]++){0,2}?)" OVIX_GAP
// A credential, not a word of prose: it holds a digit or one of ~ + / =,
// or a capital letter after its first character (checked with case), or it
// ends its line.
#define OVIX_TOKEN_LIKE R"((?-i:(?=.[a-z._-]*+[A-Z0-9~+/=]|[A-Za-z0-9._~+/=-]++(?:["'\v]|\z))))"

enum RuleIndex : std::size_t {
    kPrivateKey,
    kAws,
    kGitHub,
    kGitHubFineGrained,
    kProviderKey,
    kTokenShape,
    kAuthorization,
    kPassword,
    kPasswordOption,
    kPasswordArgument,
    kSecondPassphrase,
    kTokenAssignment,
    kSecretSetting,
    kUrlPassword,
    kUrlSecret,
    kRuleCount
};

// What a setting's name ends with when its value is a secret of any length:
// secret, token, auth, or a key named for what it opens (an API key, an
// access key, ...), or an environment variable's _KEY. Plain "key" is left
// out: it names map keys, sort keys and idempotency keys.
QString secretSettingPattern()
{
    static const char *const keyKinds[] = {"api", "access", "secret", "private", "auth", "client", "signing",
                                           "encryption", "master", "app", "account", "service", "subscription",
                                           "license", "licence", "session", "shared", "deploy", "admin", "consumer",
                                           "webhook", "integration", "hmac", "storage"};
    QStringList kinds;
    for (const char *kind : keyKinds) {
        for (const char *joiner : {"", "_", "-"})
            kinds << QString::fromLatin1(kind) + QString::fromLatin1(joiner) + QStringLiteral("key");
    }
    // The kind is looked behind only once "key" has matched.
    const QString word = QStringLiteral(R"((?:secret|token|auth|key(?<=%1)|(?-i:KEY(?<=[A-Z0-9]_KEY))))")
                             .arg(kinds.join(u'|'));
    const QString name = QStringLiteral(R"([A-Za-z0-9_-]{0,64})") + word;
    // An option ("--api-key x") may take its value after a blank; a setting
    // needs "=" or ":". The value is a credential, or 12 characters or more,
    // and no variable, placeholder or type.
    return QStringLiteral(R"((?<![A-Za-z0-9_-])((?(?=--))") + name + QStringLiteral(R"((?:=|\h+)|)") + name
        + QStringLiteral(R"(["']?\h*[=:]\h*)["']?))") + QStringLiteral(OVIX_NOT_MASKED)
        + QStringLiteral(R"((?=[^\s"'`<>$,;&(){}\[\]\\]{12}|)") + QStringLiteral(R"((?-i:.[a-z._-]*+[^\sa-z._\-"'`<>$,;&(){}\[\]\\])))")
        + QStringLiteral(R"([^\s"'`<>$,;&(){}\[\]\\]{6,})");
}

// The programs whose password flags the password argument rule knows, and
// what stands between a program's name and the password: "ARGS" the words
// before the flag, "GAP" blanks, "SPACED" "=" or blanks or nothing, and for
// a user and password in one argument the user and the character that ends
// it.
struct Command {
    std::initializer_list<QStringView> names;
    QStringView flag;
};
const Command kCommands[] = {
    {{u"mysql", u"mysqldump", u"mysqladmin", u"mysqlimport", u"mysqlcheck", u"mysqlshow", u"mysqlpump", u"mysqlsh",
      u"mariadb", u"mariadb-dump", u"mariadb-admin", u"mariadbdump", u"mariadbadmin", u"7z", u"7za", u"7zz", u"rar",
      u"unrar"},
     uR"(-p(?=\S))"},
    {{u"xfreerdp", u"wlfreerdp"}, u"/p:"},
    {{u"docker", u"podman", u"nerdctl", u"buildah", u"skopeo", u"oras", u"helm", u"crane", u"finch", u"az"},
     u"loginARGS-pSPACED"},
    {{u"sshpass", u"rdesktop", u"mongo", u"mongosh", u"mongodump", u"mongorestore", u"mongoexport", u"mongoimport"},
     u"-pSPACED"},
    {{u"redis-cli"}, u"(?:-a|--pass)(?:=|GAP)"},
    {{u"zip", u"zipcloak", u"unzip", u"sqlcmd", u"bcp", u"mosquitto_pub", u"mosquitto_sub", u"mosquitto_rr"},
     u"-PSPACED"},
    {{u"ldapsearch", u"ldapadd", u"ldapmodify", u"ldapdelete", u"ldapwhoami", u"ldappasswd", u"ldapcompare",
      u"ldapmodrdn"},
     u"-wSPACED"},
    {{u"curl"}, uR"((?:-u|--user|-U|--proxy-user)SPACED["']?[^\s:"']*:)"},
    {{u"http", u"https", u"xh", u"xhs"}, uR"((?:-a|--auth)SPACED["']?[^\s:"']*:)"},
    {{u"skopeo", u"podman", u"buildah"}, uR"(--(?:src-|dest-)?credsSPACED["']?[^\s:"']*:)"},
    {{u"smbclient", u"rpcclient", u"smbget", u"smbmap"}, uR"((?:-U|--user)SPACED["']?[^\s%"']*%)"},
    {{u"lftp"}, uR"(-uGAP["']?[^\s,"']*,)"},
    // Key tools: ssh-keygen's old and new passphrases (an empty one hides
    // nothing), openssl enc's password and raw key.
    {{u"ssh-keygen"}, uR"(-[PN]SPACED(?!''|""))"},
    {{u"openssl"}, u"-[kK]GAP"},
};

// Where a match of the password argument rule may begin, besides the
// programs: a .netrc entry and the program-independent flags.
constexpr std::array<QStringView, 11> kArgumentWords{
    u"machine", u"default", u"-storepass", u"-keypass", u"-srcstorepass", u"-deststorepass",
    u"-srckeypass", u"-destkeypass", u"-pass", u"-passin", u"-passout",
};

// Passwords that well-known programs take as an argument, and the password
// of a .netrc entry. A flag counts only after its program on the same
// command line: "-p" is a port or a path elsewhere. Each entry is the
// program's names and what stands before the password ("" for the flag's
// value, or a user and the character that ends it).
QStringList passwordArgumentAlternatives()
{
    const QString gap = QStringLiteral(OVIX_GAP);
    const QString args = QStringLiteral(OVIX_ARGS);
    const QString spaced = QStringLiteral("(?:=|") + gap + QStringLiteral(")?");
    QStringList alternatives;
    for (const Command &command : kCommands) {
        QStringList names;
        for (const QStringView name : command.names)
            names << QRegularExpression::escape(name.toString());
        QString flag = command.flag.toString();
        flag.replace(QStringLiteral("GAP"), gap).replace(QStringLiteral("ARGS"), args);
        flag.replace(QStringLiteral("SPACED"), spaced);
        // "login" comes right after the program and its few global flags.
        const QString before = flag.startsWith(QStringLiteral("login")) ? QStringLiteral(OVIX_FEW_ARGS) : args;
        alternatives << QStringLiteral(R"(\b(?:%1))").arg(names.join(u'|')) + before + flag;
    }
    // A .netrc entry: its words may stand on one line or on several.
    alternatives << QStringLiteral(R"(\b(?:machine\s+\S+|default)(?:\s+(?:login|account|port)\s+\S+)*+\s+password\s+)");
    // keytool's and openssl's password flags, whatever the program.
    alternatives << QStringLiteral(R"((?<![^\s"'])-(?:store|key|srcstore|deststore|srckey|destkey)pass)") + gap;
    alternatives << QStringLiteral(R"((?<![^\s"'])-pass(?:in|out)?)") + gap + QStringLiteral("pass:");
    return alternatives;
}

// The rule made of some of the alternatives above, in their order.
QString passwordArgumentPattern(const QStringList &alternatives)
{
    return QStringLiteral("(") + alternatives.join(u'|') + QStringLiteral(")") + QStringLiteral(OVIX_NOT_MASKED)
        + QStringLiteral(OVIX_VALUE);
}

const std::array<SecretRedactor::Rule, kRuleCount> &ruleTable()
{
    static const std::array<SecretRedactor::Rule, kRuleCount> table{{
        // PEM blocks, and the four-dash blocks of SSH2 key files.
        {QStringLiteral(R"(-{4,5} ?BEGIN[A-Z0-9 ]*PRIVATE KEY ?-{4,5}[\s\S]*?)"
                        R"((?:-{4,5} ?END[A-Z0-9 ]*PRIVATE KEY ?-{4,5}|\z))"),
         QString(), kSensitive},
        // The prefixes of access keys and of tokens that nothing else starts
        // with count also glued to the word before them: a command that fills
        // its row, read joined to the next, puts its last word in front.
        {QStringLiteral(R"((?:\b(?:AGPA|AIDA|AROA)|AKIA|ASIA)[A-Z0-9]{16}\b)"), QString(), kSensitive},
        {QStringLiteral(R"(\bgh[pousr]_[A-Za-z0-9]{20,}|gh[pousr]_[A-Za-z0-9]{36}(?![A-Za-z0-9]))"), QString(), kSensitive},
        {QStringLiteral(R"(github_pat_[A-Za-z0-9_]{20,})"), QString(), kSensitive},
        // Not a name made of a few lowercase words joined by dashes (a
        // package's, say): a key's random body holds capitals or digits.
        {QStringLiteral(R"(\bsk-(?![a-z]{1,24}+(?:-[a-z]{1,24}+){1,8}+(?![A-Za-z0-9_-]))[A-Za-z0-9_-]{16,})"
                        R"(|sk-(?:ant|proj|svcacct|admin)-[A-Za-z0-9_-]{16,})"),
         QString(), kSensitive},
        // Tokens whose issuers document a distinctive shape: Slack, Google API
        // keys, Stripe live and restricted keys, npm, GitLab (with the dotted
        // parts of its routable tokens), JSON Web Tokens, PGP private key
        // blocks, age secret keys, the private lines of a PuTTY key file, and
        // the tokens of secret managers: HashiCorp Vault's service, batch and
        // recovery tokens, Doppler's and 1Password's service tokens. Before
        // the assignment rules, which would take a JWT's first part only.
        {QStringLiteral(R"(xox[abpr]-[A-Za-z0-9-]{10,})"
                        R"(|\bAIza[A-Za-z0-9_-]{35}(?![A-Za-z0-9_-]))"
                        R"(|[rs]k_live_[A-Za-z0-9]{16,})"
                        R"(|npm_[A-Za-z0-9]{36}(?![A-Za-z0-9]))"
                        R"(|glpat-[A-Za-z0-9_-]{20,}(?:\.[A-Za-z0-9_-]+)*)"
                        R"(|\beyJ[A-Za-z0-9_-]+\.eyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)"
                        R"(|-----BEGIN PGP PRIVATE KEY BLOCK-----[\s\S]*?(?:-----END PGP PRIVATE KEY BLOCK-----|\z))"
                        R"(|\bAGE-SECRET-KEY-1[0-9A-Z]{58}\b)"
                        R"(|\bPrivate-Lines:\h*\d+(?:\r?\n[A-Za-z0-9+/=]++(?=\r?\n|\z))++)"
                        R"(|hv[sbr]\.[A-Za-z0-9_-]{24,})"
                        R"(|\bdp\.(?:(?:ct|pt|sa|said|scim|audit)\.|st\.(?:[a-z0-9_-]{2,35}\.)?)[A-Za-z0-9]{40,})"
                        R"(|\bops_eyJ[A-Za-z0-9+/=_-]{20,})"),
         QString(), kSensitive},
        // A credential after an authorization header's scheme, whatever it
        // is; after a bare Bearer or Basic only when it reads as one.
        {QStringLiteral(R"(\b((?:proxy-)?authorization["']?\h*[:=]\h*["']?(?:bearer|basic|token|negotiate|ntlm)\h+)"
                        R"(|(?:bearer|basic)\h+)" OVIX_TOKEN_LIKE R"())" OVIX_NOT_MASKED R"([A-Za-z0-9._~+/=-]{8,})"),
         QStringLiteral("$1"), kInsensitive},
        // A password setting or field, in the forms of shells, configuration
        // files and structured text: an element's content (<password>x<),
        // a quoted name and its separator ("password": "x", 'password' =>
        // 'x'), a bare name (not an element's) and its separator. A quoted
        // name's bare value ends where the structure goes on; an empty quoted
        // value, JSON's literals and a nested object hide nothing.
        {QStringLiteral(R"((?<![A-Za-z0-9_])(?|(?<=<)()" OVIX_PASSWORD_NAME R"(>))" OVIX_NOT_MASKED
                        R"([^<\n\r\x0B\x0C\x{85}\x{2028}\x{2029}]++(?=</))"
                        R"(|(?<=["'])()" OVIX_PASSWORD_NAME R"(["'])" OVIX_FIELD_SEPARATOR R"())"
                        OVIX_NOT_MASKED R"((?!""|''|(?:true|false|null)\b)(?:)" OVIX_QUOTED R"(|[^\s"',;{}\[\]]++))"
                        R"(|(?<!<)(?!)" OVIX_PASSWD_MESSAGE R"()()" OVIX_PASSWORD_NAME OVIX_FIELD_SEPARATOR R"())" OVIX_NOT_MASKED
                            OVIX_VALUE R"())"),
         QStringLiteral("$1"), kInsensitive},
        // A password option, also as the quoted item of an argument list
        // ["--password", "x"], and an option whose name ends in one
        // (--db-password, --admin-pass). A name going on after the word
        // (--password-file) or one that turns a password off or asks for it
        // (--no-password, --ask-pass) takes no password.
        {QStringLiteral(R"((--(?!(?:no|ask|skip|prompt|without|empty)[-_]))"
                        R"((?:(?:[A-Za-z0-9]++[-_]){0,4}+[A-Za-z0-9]*?(?:password|passwd|passphrase|senha))"
                        R"(|(?:[A-Za-z0-9]++[-_]){1,4}+(?:pass|pwd)))"
                        R"((?:=|\h|["']\h*+,)\h*))" OVIX_NOT_MASKED OVIX_VALUE),
         QStringLiteral("$1"), kInsensitive},
        {passwordArgumentPattern(passwordArgumentAlternatives()), QStringLiteral("$1"), kSensitive},
        // ssh-keygen takes the old and the new passphrase (-P, -N) in one
        // command: the rule before masks the first, this one the other.
        {QStringLiteral(R"(\b(ssh-keygen)" OVIX_ARGS R"(-[PN](?:=|)" OVIX_GAP R"()?(?!''|"")))" OVIX_NOT_MASKED
                            OVIX_VALUE),
         QStringLiteral("$1"), kSensitive},
        // A long value after a name holding token, secret or key. After a
        // blank alone the name must be an identifier ("api_key x"), not a
        // word of prose ("primary key x"); a UUID is an identifier.
        {QStringLiteral(R"((?<![A-Za-z0-9_-])((?(?=[A-Za-z0-9]*+[_-]))" OVIX_TOKEN_NAME R"((?:["']?\h*[=:]\h*|\h+))"
                        R"(|)" OVIX_TOKEN_NAME R"(["']?\h*[=:]\h*)["']?))" OVIX_NOT_MASKED
                        R"((?![0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}(?![A-Za-z0-9+/=_-])))"
                        R"([A-Za-z0-9+/=_-]{32,})"),
         QStringLiteral("$1"), kInsensitive},
        {secretSettingPattern(), QStringLiteral("$1"), kInsensitive},
        // A password in a URL's user part: scheme, "://", user and ":" stay.
        // The user may hold "@" and the password "/", "?" or "#": the
        // password runs to the last "@" of the address. A port is no
        // password.
        {QStringLiteral(R"(\b([a-z][a-z0-9+.-]{0,31}://[^\s:/?#\[\]"'<>]{0,128}:))"
                        R"((?!\d{1,5}(?:[/?#"'<>]|\s|\z)))" OVIX_NOT_MASKED R"([^\s"'<>]{1,256}(?=@))"),
         QStringLiteral("$1"), kInsensitive},
        // Signatures and keys in a URL's query, and the webhook addresses
        // whose path is the secret.
        {QStringLiteral(R"(((?:[?&](?:sig|signature|x-amz-signature|x-goog-signature|x-amz-security-token)"
                        R"(|token|access_token|api_key|apikey|key|auth)=)"
                        R"(|://(?:hooks\.slack\.com/(?:services|workflows|triggers)/)"
                        R"(|(?:[a-z0-9-]+\.)?discord(?:app)?\.com/api/webhooks/)"
                        R"(|[a-z0-9-]+\.webhook\.office\.com/webhookb2/|outlook\.office(?:365)?\.com/webhook/)"
                        R"(|hooks\.zapier\.com/hooks/catch/|api\.telegram\.org/bot)"
                        R"(|maker\.ifttt\.com/trigger/[^/\s]+/with/key/))))" OVIX_NOT_MASKED R"([^\s"'<>&#]+)"),
         QStringLiteral("$1"), kInsensitive},
    }};
    return table;
}

#undef OVIX_TOKEN_LIKE
#undef OVIX_ARGS
#undef OVIX_FEW_ARGS
#undef OVIX_TOKEN_NAME
#undef OVIX_GAP
#undef OVIX_VALUE
#undef OVIX_BARE
#undef OVIX_QUOTED
#undef OVIX_PASSWORD_NAME
#undef OVIX_FIELD_SEPARATOR
#undef OVIX_PASSWD_MESSAGE
#undef OVIX_NOT_MASKED

constexpr qsizetype kNameLimit = 64;
constexpr qsizetype kSchemeLimit = 32;
// From "://" to the "@" after a URL's password: the user's 128 characters
// at most, ":" and the password's 256.
constexpr qsizetype kUserInfoReach = 3 + 128 + 1 + 256;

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
using Keywords = std::initializer_list<QStringView>;
constexpr Keywords kPasswordWords{u"pass", u"senha", u"sshpass", u"rediscli_auth", u"pwd"};
constexpr Keywords kTokenWords{u"token", u"secret", u"key"};
constexpr Keywords kSettingWords{u"token", u"secret", u"key", u"auth"};
constexpr Keywords kAuthorizationWords{u"proxy-authorization", u"authorization", u"bearer", u"basic"};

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

// Finds the keywords of a rule. Most positions start no keyword, so a
// table of the ASCII pairs that begin one turns them away; a position
// holding a letter that folds onto "s" or "k", or followed by a character
// outside ASCII, is checked word by word.
class KeywordFinder
{
public:
    explicit KeywordFinder(Keywords words) : m_words(words)
    {
        const auto cases = [](char16_t c) {
            return std::array<char16_t, 2>{c, (c >= u'a' && c <= u'z') ? char16_t(c & ~0x20) : c};
        };
        for (const QStringView word : m_words) {
            for (const char16_t first : cases(word[0].unicode())) {
                for (const char16_t second : cases(word[1].unicode()))
                    m_pairs[first][second] = true;
            }
        }
    }

    struct Hit {
        qsizetype at = -1;
        qsizetype length = 0;
    };

    // The next keyword at or after `from`; `at` is -1 when none is left.
    Hit next(QStringView text, qsizetype from) const
    {
        const char16_t *data = text.utf16();
        const qsizetype size = text.size();
        for (qsizetype i = from; i + 1 < size; ++i) {
            const char16_t c = data[i];
            if (c < 0x80) {
                const char16_t second = data[i + 1];
                if (second < 0x80 && !m_pairs[c][second])
                    continue;
            } else if (!isFoldedAsciiLetter(c)) {
                continue;
            }
            const char16_t first = foldedLetter(c);
            for (const QStringView word : m_words) {
                if (first == word[0].unicode() && wordAt(text, i, word))
                    return {i, word.size()};
            }
        }
        return {};
    }

private:
    Keywords m_words;
    std::array<std::array<bool, 128>, 128> m_pairs{};
};

// The rules, compiled once per thread: a
// compiled expression is then never shared between threads.
struct Compiled {
    std::array<QRegularExpression, kRuleCount> rules;
    // The password argument rule cut into its alternatives, each alone: at
    // a program's name only its own can match, and a small expression is
    // much quicker to try than all of them.
    std::vector<QRegularExpression> arguments;

    Compiled()
    {
        for (std::size_t i = 0; i < kRuleCount; ++i) {
            rules[i] = QRegularExpression(ruleTable()[i].pattern, ruleTable()[i].options);
            rules[i].optimize();
        }
        for (const QString &alternative : passwordArgumentAlternatives()) {
            arguments.emplace_back(passwordArgumentPattern({alternative}), ruleTable()[kPasswordArgument].options);
            arguments.back().optimize();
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
bool isNameChar(char16_t c)
{
    return isAsciiAlnum(c) || c == u'_' || c == u'-' || isFoldedAsciiLetter(c);
}

bool isLongValueChar(char16_t c)
{
    return isAsciiAlnum(c) || c == u'+' || c == u'/' || c == u'=' || c == u'_' || c == u'-' || isFoldedAsciiLetter(c);
}

// A blank or a quote between a name and its value: anything outside ASCII
// may be a blank, except the letters that fold onto ASCII ones.
bool mayBeSeparatorBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'"' || c == u'\'' || (c >= 0x80 && !isFoldedAsciiLetter(c));
}

// Whether the run of name characters going on from `at` may be followed by
// a separator and a value of 32 characters: where not, the token
// assignment rule cannot match.
bool longValueMayFollow(QStringView text, qsizetype at)
{
    const qsizetype size = text.size();
    const auto valueFrom = [&](qsizetype from) {
        qsizetype end = from;
        while (end < size && end - from < 32 && isLongValueChar(text[end].unicode()))
            ++end;
        return end - from >= 32;
    };
    // The name goes on for at most 64 characters after its keyword.
    qsizetype p = at;
    while (p < size && isNameChar(text[p].unicode())) {
        if (++p - at > kNameLimit)
            return false;
    }
    while (p < size && mayBeSeparatorBlank(text[p].unicode()))
        ++p;
    if (valueFrom(p))
        return true;
    if (p == size || (text[p] != u'=' && text[p] != u':'))
        return false;
    ++p;
    while (p < size && mayBeSeparatorBlank(text[p].unicode()))
        ++p;
    return valueFrom(p);
}

// What must follow a keyword for its rule to match there.
enum class After { Anything, Separator, LongValue };

std::vector<Found> scanNearKeywords(const QRegularExpression &rule, const KeywordFinder &words, bool allowDash,
                                    After after, const QString &text)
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
        const KeywordFinder::Hit hit = words.next(text, from);
        const qsizetype at = hit.at;
        if (at < 0)
            break;
        from = at + 1;
        // Where the keyword must end the name, it is followed by the
        // separator: a quote, "=", ":" or a blank.
        if (after == After::Separator && at + hit.length < text.size()) {
            const char16_t next = text[at + hit.length].unicode();
            if (next != u'=' && next != u':' && !mayBeSeparatorBlank(next))
                continue;
        }
        if (after == After::LongValue && !longValueMayFollow(text, at + hit.length))
            continue;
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

// Every match of `rule` at the places `nextAt(from)` gives (negative when
// there are no more), in order, each place once.
template<typename NextAt>
std::vector<Found> scanAtPlaces(const QRegularExpression &rule, const QString &text, NextAt nextAt)
{
    std::vector<Found> all;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = nextAt(from);
        if (at < 0)
            break;
        const QRegularExpressionMatch match = matchAt(rule, text, at);
        from = at + 1;
        if (!match.hasMatch())
            continue;
        all.push_back(found(match, true));
        from = std::max(from, match.capturedEnd(0));
    }
    return all;
}

// The authorization rule: every match begins with one of its words.
std::vector<Found> scanAtKeywords(const QRegularExpression &rule, const KeywordFinder &words, const QString &text)
{
    return scanAtPlaces(rule, text, [&](qsizetype from) { return words.next(text, from).at; });
}

// A rule whose every match begins with `word`, case included.
std::vector<Found> scanAtWord(const QRegularExpression &rule, QStringView word, const QString &text)
{
    return scanAtPlaces(rule, text, [&](qsizetype from) { return QStringView(text).indexOf(word, from); });
}

// Where each token shape begins, case included: every match of its rule
// starts with one of these, and no two share their first two characters.
constexpr std::array<QStringView, 13> kTokenPrefixes{
    u"xox",  u"AIza", u"sk_live_", u"rk_live_", u"npm_", u"glpat-", u"eyJ", u"-----BEGIN PGP PRIVATE KEY BLOCK-----",
    u"AGE-SECRET-KEY-1", u"Private-Lines:", u"hv", u"dp.", u"ops_eyJ",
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
    qsizetype nextAt = -1; // the first "@" at or after `from`, once looked for
    while (true) {
        const qsizetype at = view.indexOf(u"://", from);
        if (at < 0)
            break;
        from = at + 1;
        // The password ends at an "@" no further than the user's and the
        // password's longest runs allow: without one, no match.
        if (nextAt < at)
            nextAt = view.indexOf(u'@', at);
        if (nextAt < 0)
            break;
        if (nextAt - at > kUserInfoReach)
            continue;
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

// The password argument rule: every match begins with a program's name, a
// .netrc word or a flag, as a whole run of name characters or the part of
// one after a dash, followed by a character outside the run. Only there is
// the expression tried, in order, each start once, so the matches are the
// scan's.
std::vector<Found> scanNearCommands(const std::vector<QRegularExpression> &alternatives, const QString &text)
{
    // Each word with the alternatives that begin with it, in the rule's
    // order: the first of them that matches is the rule's match.
    using Entry = std::pair<QStringView, std::vector<std::size_t>>;
    static const auto entries = [] {
        std::vector<Entry> all;
        const auto add = [&all](QStringView word, std::size_t alternative) {
            const auto it = std::find_if(all.begin(), all.end(), [word](const Entry &e) { return e.first == word; });
            if (it == all.end())
                all.push_back({word, {alternative}});
            else
                it->second.push_back(alternative);
        };
        std::size_t index = 0;
        for (const Command &command : kCommands) {
            for (const QStringView name : command.names)
                add(name, index);
            ++index;
        }
        for (const QStringView word : kArgumentWords) {
            // The .netrc entry, then keytool's flags, then openssl's.
            const std::size_t last = word == u"machine" || word == u"default" ? index
                : word.startsWith(u"-pass")                                   ? index + 2
                                                                              : index + 1;
            add(word, last);
        }
        std::sort(all.begin(), all.end(), [](const Entry &a, const Entry &b) { return a.first < b.first; });
        return all;
    }();
    static const auto words = [] {
        std::vector<QStringView> all;
        for (const Entry &entry : entries)
            all.push_back(entry.first);
        return all;
    }();
    constexpr qsizetype kLongest = 16;
    // The words by length, first and last character: most candidates are
    // turned away there before the words are searched.
    static const auto shapes = [] {
        std::vector<bool> all((kLongest + 1) * 128 * 128);
        for (const QStringView word : words)
            all[(word.size() * 128 + word.front().unicode()) * 128 + word.back().unicode()] = true;
        return all;
    }();
    const auto isRunChar = [](char16_t c) { return isAsciiAlnum(c) || c == u'_' || c == u'-'; };
    // The alternatives a word begins, or none.
    const auto alternativesOf = [](QStringView candidate) -> const std::vector<std::size_t> * {
        if (candidate.size() > kLongest
            || !shapes[(candidate.size() * 128 + candidate.front().unicode()) * 128 + candidate.back().unicode()])
            return nullptr;
        const auto it = std::lower_bound(words.begin(), words.end(), candidate);
        return it != words.end() && *it == candidate ? &entries[std::size_t(it - words.begin())].second : nullptr;
    };
    std::vector<Found> all;
    const QStringView view(text);
    qsizetype runStart = 0;
    const char16_t *data = view.utf16();
    // The next "-" or "/" and the next end of a command line ("|", ";",
    // "&" or a line break not continued), looked for once each.
    qsizetype nextFlag = -1;
    qsizetype nextEnd = -1;
    const auto flagFollows = [&](qsizetype from) {
        const auto find = [&](qsizetype &next, auto isWanted) {
            if (next >= from || next == view.size())
                return;
            next = from;
            while (next < view.size() && !isWanted(next))
                ++next;
        };
        find(nextFlag, [&](qsizetype i) { return data[i] == u'-' || data[i] == u'/'; });
        find(nextEnd, [&](qsizetype i) {
            const char16_t c = data[i];
            if (c == u'|' || c == u';' || c == u'&')
                return true;
            if (c != u'\n')
                return false;
            const qsizetype before = i > 0 && data[i - 1] == u'\r' ? i - 2 : i - 1;
            return before < 0 || data[before] != u'\\';
        });
        return nextFlag < nextEnd;
    };
    for (qsizetype j = 0; j < view.size(); ++j) {
        if (isRunChar(data[j]))
            continue;
        const qsizetype runEnd = j;
        const qsizetype start = runStart;
        runStart = j + 1;
        // A name is followed by a blank or a continued line.
        const char16_t after = data[j];
        if (runEnd == start || (after < 0x80 && after != u' ' && after != u'\t' && after != u'\\' && after != u'\n'
                                && after != u'\r' && after != u'\f' && after != u'\v'))
            continue;
        for (qsizetype k = std::max(start, runEnd - kLongest); k + 1 < runEnd; ++k) {
            if (k != start && view[k - 1] != u'-')
                continue;
            const QStringView word = view.sliced(k, runEnd - k);
            const std::vector<std::size_t> *tried = alternativesOf(word);
            if (!tried)
                continue;
            // A program's flag starts with "-" or "/" on its command line.
            if (word.front() != u'-' && word != u"machine" && word != u"default" && !flagFollows(runEnd))
                continue;
            QRegularExpressionMatch match;
            for (const std::size_t alternative : *tried) {
                match = matchAt(alternatives[alternative], text, k);
                if (match.hasMatch())
                    break;
            }
            if (!match.hasMatch())
                continue;
            all.push_back(found(match, true));
            // A password runs to a blank or a quote: the next run starts
            // where the match ends.
            j = match.capturedEnd(0) - 1;
            runStart = match.capturedEnd(0);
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

// Where the pieces of the text between rules come from in the input: runs
// copied from it, and masks with the input characters they hide. Its work
// grows with the masks, not with the text.
class Origins
{
public:
    explicit Origins(qsizetype size) : m_size(size) { m_pieces.push_back({0, size, 0, size, false}); }

    // The rule replaced [keptEnd, end) of each match by the mask.
    void replace(const std::vector<Found> &matches)
    {
        const qsizetype maskSize = SecretRedactor::kMask.size();
        std::vector<Piece> out;
        out.reserve(m_pieces.size() + 2 * matches.size());
        std::size_t i = 0;
        qsizetype shift = 0;
        const auto keep = [&](Piece piece) {
            piece.at += shift;
            out.push_back(piece);
        };
        for (const Found &f : matches) {
            while (i < m_pieces.size() && m_pieces[i].end() <= f.keptEnd)
                keep(m_pieces[i++]);
            if (i < m_pieces.size() && m_pieces[i].at < f.keptEnd)
                keep(split(m_pieces[i], f.keptEnd));
            const qsizetype from = i < m_pieces.size() ? m_pieces[i].origin : m_size;
            qsizetype to = from;
            while (i < m_pieces.size() && m_pieces[i].end() <= f.end)
                to = std::max(to, m_pieces[i++].originEnd);
            if (i < m_pieces.size() && m_pieces[i].at < f.end)
                to = std::max(to, split(m_pieces[i], f.end).originEnd);
            out.push_back({f.keptEnd + shift, maskSize, from, to, true});
            shift += maskSize - (f.end - f.keptEnd);
        }
        while (i < m_pieces.size())
            keep(m_pieces[i++]);
        m_pieces = std::move(out);
    }

    std::vector<SecretRedactor::Span> hidden() const
    {
        std::vector<SecretRedactor::Span> all;
        for (const Piece &piece : m_pieces) {
            if (!piece.mask)
                continue;
            if (!all.empty() && piece.origin <= all.back().end)
                all.back().end = std::max(all.back().end, piece.originEnd);
            else
                all.push_back({piece.origin, piece.originEnd});
        }
        return all;
    }

private:
    // [at, at + size) of the current text: a copy of [origin, originEnd) of
    // the input, or (part of) a mask hiding it.
    struct Piece {
        qsizetype at;
        qsizetype size;
        qsizetype origin;
        qsizetype originEnd;
        bool mask;
        qsizetype end() const { return at + size; }
    };

    // Cuts `piece` at `at` (inside it): returns the part before, leaves the rest.
    static Piece split(Piece &piece, qsizetype at)
    {
        Piece before = piece;
        before.size = at - piece.at;
        if (!piece.mask) {
            before.originEnd = piece.origin + before.size;
            piece.origin = before.originEnd;
        }
        piece.size -= before.size;
        piece.at = at;
        return before;
    }

    qsizetype m_size;
    std::vector<Piece> m_pieces;
};

// Each rule sees the output of the ones before it. Two buffers take turns,
// so a long text is not allocated afresh for every rule that masks.
template <class Scan>
SecretRedactor::Result apply(const QString &input, Scan &&scan)
{
    SecretRedactor::Result result{validUtf16(input), 0, {}};
    Origins origins(input.size());
    QString spare;
    for (std::size_t i = 0; i < kRuleCount; ++i) {
        const std::vector<Found> matches = scan(i, result.text);
        if (matches.empty())
            continue;
        replaceInto(spare, result.text, matches);
        std::swap(result.text, spare);
        result.count += int(matches.size());
        origins.replace(matches);
    }
    if (result.count > 0)
        result.hidden = origins.hidden();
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
        case kPassword: {
            static const KeywordFinder words(kPasswordWords);
            return scanNearKeywords(c.rules[i], words, false, After::Anything, current);
        }
        case kTokenAssignment: {
            static const KeywordFinder words(kTokenWords);
            return scanNearKeywords(c.rules[i], words, true, After::LongValue, current);
        }
        case kSecretSetting: {
            static const KeywordFinder words(kSettingWords);
            return scanNearKeywords(c.rules[i], words, true, After::Separator, current);
        }
        case kAuthorization: {
            static const KeywordFinder words(kAuthorizationWords);
            return scanAtKeywords(c.rules[i], words, current);
        }
        case kPasswordArgument: return scanNearCommands(c.arguments, current);
        case kSecondPassphrase: return scanAtWord(c.rules[i], u"ssh-keygen", current);
        case kUrlPassword: return scanNearSchemes(c.rules[i], current);
        default: return scanEverywhere(c.rules[i], !ruleTable()[i].keep.isEmpty(), current);
        }
    });
}

QString SecretRedactor::maskedPart(QStringView text, const std::vector<Span> &hidden, qsizetype from, qsizetype to)
{
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    QString part;
    part.reserve(to - from);
    qsizetype at = from;
    const auto first = std::partition_point(hidden.begin(), hidden.end(), [from](const Span &s) { return s.end <= from; });
    for (auto it = first; it != hidden.end() && it->start < to; ++it) {
        if (it->end <= it->start)
            continue;
        part.append(text.sliced(at, std::max(at, it->start) - at));
        part.append(kMask);
        at = std::min(std::max(at, it->end), to);
    }
    part.append(text.sliced(at, to - at));
    return part;
}

SecretRedactor::Result SecretRedactor::redactScanningEverywhere(const QString &text)
{
    const Compiled &c = compiled();
    return apply(text, [&c](std::size_t i, const QString &current) {
        return scanEverywhere(c.rules[i], !ruleTable()[i].keep.isEmpty(), current);
    });
}

} // namespace ovix
