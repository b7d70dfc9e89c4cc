#pragma once

#include "Support/Clock.h"
#include "Support/Coroutine.h"

#include <QRegularExpression>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace ovix {

// Masks secrets in terminal text before it leaves the machine: private
// keys, cloud and token formats, authorization credentials, password and
// key assignments, the password arguments of well-known programs, and the
// passwords, signatures and webhook secrets of URLs. Every masked secret
// becomes "[segredo oculto]"; rules 7 to 14 keep the name in front of it.
namespace SecretRedactor {

inline constexpr QStringView kMask = u"[segredo oculto]";

struct Rule {
    QString pattern;   // PCRE2, matched with Unicode properties
    QString keep;      // "" or "$1": what stays in front of the mask
    QRegularExpression::PatternOptions options;
};

// Characters [start, end) of a pass's input.
struct Span {
    qsizetype start = 0;
    qsizetype end = 0;
    friend bool operator==(const Span &, const Span &) = default;
};

struct Result {
    QString text;
    int count = 0; // matches replaced over all rules
    // The characters of the input that the masks hide, in order, apart from
    // one another. A pass that does not tell leaves it empty; two results are
    // the same when their texts and counts are.
    std::vector<Span> hidden = {};
    friend bool operator==(const Result &a, const Result &b) { return a.text == b.text && a.count == b.count; }
};

// The fourteen rules in the order they apply; each sees the output of the
// ones before it.
const std::vector<Rule> &rules();

// One pass of all rules. Pure, any thread; the compiled rules are kept per
// thread. The three rules whose name may start up to 64 characters before
// their keyword, the token shape rule and the URL password rule are only tried where
// their keyword, a token prefix or "://" stands, with the same results as a
// scan of every position.
Result redact(const QString &text);
// The same pass with every expression scanning the whole text: the
// reference the fast pass is checked against.
Result redactScanningEverywhere(const QString &text);

// The characters [from, to) of `text`, each hidden span that overlaps them
// given as one mask: a part of a text masked whole, so that what names a
// secret outside the part still hides the secret's share inside it.
QString maskedPart(QStringView text, const std::vector<Span> &hidden, qsizetype from, qsizetype to);

using Pass = std::function<Result(const QString &)>;

// Runs `pass` on a worker of a pool of its own and waits at most `timeout`
// on the current Clock; none when the time ran out first. The first to
// finish wins; a late worker runs to its end and its result is dropped.
// Awaited on the main thread.
QCoro::Task<std::optional<Result>> redact(QString text, Duration timeout, Pass pass);

} // namespace SecretRedactor

} // namespace ovix
