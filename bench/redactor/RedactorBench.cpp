// Throughput of one pass of the secret redactor over a seeded 10 MB log:
// build and server lines, stack traces, Portuguese text with accents, wide
// characters, and about 1% of lines holding each kind of secret. Best of
// three passes, in UTF-8 megabytes (10^6 bytes) per second. Then the
// slowest of a set of 128 KiB texts built to make the rules work hardest,
// best of three passes, in milliseconds.

#include "Assistant/SecretRedactor.h"
#include "common/SeededRandom.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace ovix;

namespace {

constexpr qsizetype kLogBytes = 10'000'000;
constexpr int kRuns = 3;

class Random : public bench::SeededRandom
{
public:
    using SeededRandom::SeededRandom;
    QString word(const char *alphabet, int length)
    {
        const auto size = std::uint32_t(std::strlen(alphabet));
        QString out;
        for (int i = 0; i < length; ++i)
            out += QLatin1Char(alphabet[below(size)]);
        return out;
    }
};

constexpr const char *kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr const char *kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

QString secretLine(Random &random)
{
    switch (random.below(13)) {
    case 0:
        return QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\n") + random.word(kAlnum, 64)
            + QStringLiteral("\n-----END RSA PRIVATE KEY-----");
    case 1: return QStringLiteral("aws_access_key_id AKIA") + random.word(kUpper, 16);
    case 2: return QStringLiteral("remote: using ghp_") + random.word(kAlnum, 36);
    case 3: return QStringLiteral("token github_pat_") + random.word(kAlnum, 40);
    case 4: return QStringLiteral("OPENAI_API_KEY=sk-proj-") + random.word(kAlnum, 40);
    case 5: return QStringLiteral("> Authorization: Bearer ") + random.word(kAlnum, 30);
    case 6: return QStringLiteral("DB_PASSWORD=\"") + random.word(kAlnum, 12) + QStringLiteral("\"");
    case 7: return QStringLiteral("mysql -u root --password=") + random.word(kAlnum, 10) + QStringLiteral(" app");
    case 8: return QStringLiteral("export STRIPE_SECRET_KEY=") + random.word(kAlnum, 40);
    case 9:
        return QStringLiteral("SLACK_BOT=xoxb-") + random.word("0123456789", 12) + QStringLiteral("-")
            + random.word(kAlnum, 24);
    case 10:
        return QStringLiteral("set-cookie: session=eyJhbGciOiJIUzI1NiJ9.eyJ") + random.word(kAlnum, 40)
            + QStringLiteral(".") + random.word(kAlnum, 43);
    case 11: return QStringLiteral("maps: using key AIza") + random.word(kAlnum, 35);
    default:
        return QStringLiteral("DATABASE_URL=postgres://app:") + random.word(kAlnum, 6) + QStringLiteral("@")
            + random.word(kAlnum, 7) + QStringLiteral("@db:5432/app");
    }
}

QString plainLine(Random &random, int n)
{
    switch (random.below(8)) {
    case 0:
        return QStringLiteral("[%1%] Building CXX object src/Engine/CMakeFiles/ovix_engine.dir/Grid%2.cpp.o")
            .arg(random.below(100), 3)
            .arg(n % 97);
    case 1:
        return QStringLiteral("2026-12-14T06:56:%1.%2Z INFO  http: GET /api/v1/users/%3 200 %4ms ip=10.0.%5.%6 "
                              "ua=\"Mozilla/5.0 (X11; Linux x86_64)\" key_count=3")
            .arg(random.below(60), 2, 10, QLatin1Char('0'))
            .arg(random.below(1000), 3, 10, QLatin1Char('0'))
            .arg(random.below(100000))
            .arg(random.below(900))
            .arg(random.below(256))
            .arg(random.below(256));
    case 2:
        return QStringLiteral("    at com.example.service.UserService.findById(UserService.java:%1)").arg(random.below(900));
    case 3:
        return QStringLiteral("  File \"/usr/lib/python3/dist-packages/requests/sessions.py\", line %1, in send")
            .arg(random.below(900));
    case 4:
        return QStringLiteral("Atenção: não foi possível conectar ao serviço de implantação; a operação será "
                              "repetida em %1 segundos (tentativa nº %2).")
            .arg(random.below(30))
            .arg(random.below(9));
    case 5: return QStringLiteral("日本語のログ出力：処理が完了しました 🚀 — 요청이 성공적으로 처리되었습니다 ✓");
    case 6:
        return QStringLiteral("npm WARN deprecated request@2.88.2: see https://github.com/request/request/issues/3142");
    default:
        return QStringLiteral("ok %1 - cache hit for monkey-patch token bucket (%2 secrets rotated)")
            .arg(n)
            .arg(random.below(5));
    }
}

QString seededLog()
{
    Random random(0x5EC12E7);
    QStringList lines;
    qsizetype bytes = 0;
    for (int n = 0; bytes < kLogBytes; ++n) {
        // About 1% of lines hold a secret, of each kind in turn.
        QString line = random.below(100) == 0 ? secretLine(random) : plainLine(random, n);
        bytes += line.toUtf8().size() + 1;
        lines.append(std::move(line));
    }
    return lines.join(u'\n');
}

// 128 KiB texts made of what the rules look for, over and over without the
// rest of a secret: each rule starts everywhere and must still end in time.
QStringList worstCases()
{
    constexpr qsizetype kBytes = 128 * 1024;
    const char *const pieces[] = {
        "key=", "api_key=", "API_KEY: ", "-p", "mysql -p -u ", "mysql ", "docker login -u a ", "curl -u a",
        "://", "a://a:", "http://a:b", "@", ":", "a:@", "password ", "machine m login l ", "Bearer ", "Basic ",
        "Authorization: ", "?sig", "&token", "secret_token_key-", "Private-Lines: 1\nA", "-----BEGIN ",
        "<password>", "<password>a", "\"password\": \"\\", "\"password\":\"\\\"", "'password' => '", "password := ",
        "passwd: a ", "ssh-keygen -P ", "ssh-keygen -P a -N ", "hvs.", "dp.st.", "sk-a-", "{\"a\":",
    };
    QStringList texts;
    for (const char *piece : pieces) {
        QString text;
        while (text.size() < kBytes)
            text += QString::fromUtf8(piece);
        text.truncate(kBytes);
        texts.append(text);
    }
    return texts;
}

} // namespace

int main()
{
    const QString log = seededLog();
    const double megabytes = double(log.toUtf8().size()) / 1e6;
    double best = 0;
    int masked = 0;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const SecretRedactor::Result result = SecretRedactor::redact(log);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        masked = result.count;
        best = std::max(best, megabytes / took.count());
    }
    std::fprintf(stderr, "%.1f MB, %d secrets masked\n", megabytes, masked);
    std::printf("bench=redactor MBps=%.1f\n", best);

    double worst = 0;
    QString worstText;
    for (const QString &text : worstCases()) {
        double fastest = 1e9;
        for (int run = 0; run < kRuns; ++run) {
            const auto start = std::chrono::steady_clock::now();
            SecretRedactor::redact(text);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            fastest = std::min(fastest, took.count());
        }
        if (fastest > worst) {
            worst = fastest;
            worstText = text.left(24);
        }
    }
    std::fprintf(stderr, "slowest 128 KiB text: \"%s...\"\n", worstText.toUtf8().constData());
    std::printf("bench=redactor_worst bytes=131072 ms=%.1f\n", worst);
    return 0;
}
