// Latencies of the history database on a seeded file of 100,000 rows in one
// profile: the inline suggestion's lookups (across contexts and in one), the
// recent list, a browser page with its count, and the two ways of recording.
// Each lookup is timed on the calling thread over the same database object
// the store's worker runs, so queueing and the suggestion's debounce are left
// out.

#include "History/HistoryDatabase.h"
#include "History/HistoryStore.h"
#include "History/SqliteConnection.h"
#include "common/SeededRandom.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace ovix;

namespace {

constexpr int kEntries = 100000;
constexpr int kFolders = 50;
constexpr int kDistinctCommands = 30000;
constexpr int kLookups = 600;
constexpr int kSuggestionLimit = 30;
constexpr int kRecentLimit = 100;
constexpr int kPages = 20;
constexpr int kRecords = 2000;
constexpr int kSyncRecords = 32;
constexpr int kSyncRuns = 60;
constexpr double kFirstUse = 1.70e9;
constexpr double kSpan = 3.0e7; // about a year

const QUuid kProfile = QUuid::fromString(QStringLiteral("{5A1D3C2B-0000-4000-8000-00000000B0B0}"));

class Random : public bench::SeededRandom
{
public:
    using SeededRandom::SeededRandom;
    double unit() { return below(1u << 30) / double(1u << 30); }
    // Small indexes far more often than large ones, as in real use.
    std::uint32_t skewed(std::uint32_t n) { return std::uint32_t(double(n) * unit() * unit() * unit()); }
    QUuid uuid()
    {
        std::array<std::uint8_t, 16> bytes;
        for (auto &byte : bytes)
            byte = std::uint8_t(below(256));
        bytes[6] = std::uint8_t((bytes[6] & 0x0F) | 0x40);
        bytes[8] = std::uint8_t((bytes[8] & 0x3F) | 0x80);
        return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char *>(bytes.data()), 16));
    }
};

const std::array<HistoryContext, 6> kContexts = {
    HistoryContext::local(),
    HistoryContext::remote(QStringLiteral("web1.example.com")),
    HistoryContext::remote(QStringLiteral("db-primary")),
    HistoryContext::remote(QStringLiteral("build")),
    HistoryContext::legacy(QStringLiteral("laptop")),
    HistoryContext::legacy(QStringLiteral("old-box")),
};

QStringList folders()
{
    const QStringList bases = {QStringLiteral("/home/ana"), QStringLiteral("/home/ana/src"), QStringLiteral("/srv/app"),
                               QStringLiteral("/var/log"), QStringLiteral("/tmp")};
    QStringList out;
    for (int i = 0; out.size() < kFolders; ++i)
        out.append(bases[i % bases.size()] + QStringLiteral("/p%1").arg(i));
    out[0] = QStringLiteral("/home/ana");
    return out;
}

// Command lines the way people type them: a program (a few far more common
// than the rest), often a subcommand, then arguments.
// Each command comes with the program it runs.
struct PooledCommand {
    QString text;
    int program = 0;
};

QList<PooledCommand> commandPool(Random &rnd)
{
    static const char *const programs[] = {
        "git",    "cd",      "ls",      "vim",     "make",  "docker",  "kubectl", "ssh",  "grep",   "cat",
        "python3", "npm",    "cargo",   "sudo",    "systemctl", "journalctl", "tail", "less", "rm", "cp",
        "mv",     "mkdir",   "find",    "curl",    "ps",    "htop",    "tar",     "scp",  "man",    "echo",
        "export", "./build.sh", "go",   "pip",     "ninja", "ctest",   "gdb",     "cmake", "ip",    "df",
        "du",     "kill",    "watch",   "rg",      "sed",   "awk",     "chmod",   "ln",   "top",    "psql"};
    static const char *const subcommands[] = {
        "status", "commit", "push", "pull", "log", "diff", "checkout", "run", "build", "test", "install",
        "get", "describe", "apply", "logs", "exec", "restart", "start", "stop", "-la", "-rf", "-n", "--help"};
    static const char *const words[] = {
        "src", "main.cpp", "README.md", "build", "release", "origin", "master", "pods", "deploy", "nginx",
        "/etc/hosts", "-v", "--follow", "HEAD~1", "app.py", "config.yaml", "*.log", "fix", "feature/login", "."};
    QSet<QString> seen;
    QList<PooledCommand> pool;
    while (pool.size() < kDistinctCommands) {
        const int program = int(rnd.skewed(std::size(programs)));
        QString command = QString::fromLatin1(programs[program]);
        if (rnd.below(3) != 0)
            command += QLatin1Char(' ') + QString::fromLatin1(subcommands[rnd.below(std::size(subcommands))]);
        const int arguments = int(rnd.below(4));
        for (int i = 0; i < arguments; ++i) {
            command += QLatin1Char(' ');
            if (rnd.below(3) == 0)
                command += QString::number(rnd.below(10000));
            else
                command += QString::fromLatin1(words[rnd.below(std::size(words))]);
        }
        if (!seen.contains(command)) {
            seen.insert(command);
            pool.append({command, program});
        }
    }
    return pool;
}

struct Corpus {
    QStringList commands; // each stored row's command, for drawing prefixes
    QStringList folders;
};

// Fills the file through the store's own schema in one transaction.
Corpus seed(sqlite::Connection &connection)
{
    Random rnd(16);
    Corpus corpus;
    corpus.folders = folders();
    const QList<PooledCommand> pool = commandPool(rnd);
    if (!connection.execute("BEGIN IMMEDIATE;")) {
        std::fprintf(stderr, "cannot begin the seeding transaction\n");
        std::exit(1);
    }
    auto insert = connection.prepare("INSERT OR IGNORE INTO commands(id,profile,host,context,directory,command,"
                                     "last_used,exit_code,uses) VALUES(?,?,?,?,?,?,?,?,?)");
    if (!insert) {
        std::fprintf(stderr, "%s\n", qPrintable(insert.error().description()));
        std::exit(1);
    }
    while (corpus.commands.size() < kEntries) {
        const int index = int(rnd.skewed(pool.size()));
        // Most programs are run mostly in one context of their own (a
        // prefix common in one context is rare in another); some run anywhere.
        const std::uint32_t where = rnd.below(10);
        const HistoryContext &context =
            kContexts[where < 6 ? pool[index].program % 6 : where < 8 ? index % 6 : rnd.below(6)];
        const QString &command = pool[index].text;
        insert->reset();
        insert->bind(1, rnd.uuid());
        insert->bind(2, kProfile);
        insert->bind(3, context.host().isEmpty() ? QStringLiteral("box") : context.host());
        insert->bind(4, context.storageKey());
        insert->bind(5, corpus.folders[int(rnd.skewed(kFolders))]);
        insert->bind(6, command);
        insert->bind(7, kFirstUse + kSpan * rnd.unit());
        insert->bind(8, rnd.below(8) == 0 ? std::optional<std::int32_t>(1) : std::optional<std::int32_t>(0));
        insert->bindInt64(9, 1 + rnd.skewed(40));
        if (insert->step() != SQLITE_DONE) {
            std::fprintf(stderr, "%s\n", qPrintable(connection.lastError().description()));
            std::exit(1);
        }
        if (connection.changes() == 1)
            corpus.commands.append(command);
    }
    *insert = sqlite::Statement();
    if (!connection.execute("COMMIT;")) {
        std::fprintf(stderr, "cannot commit the seeded rows\n");
        std::exit(1);
    }
    return corpus;
}

// Prefixes of 1 to 6 characters of stored commands; one in ten starts with a
// character no command has.
QStringList prefixes(const Corpus &corpus, Random &rnd)
{
    QStringList out;
    for (int i = 0; i < kLookups; ++i) {
        const int length = 1 + int(rnd.below(6));
        if (rnd.below(10) == 0)
            out.append((QStringLiteral("#zq%1").arg(rnd.below(1000))).left(length));
        else
            out.append(corpus.commands[int(rnd.below(corpus.commands.size()))].left(length));
    }
    return out;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The nearest-rank percentile.
double percentile(std::vector<double> samples, double p)
{
    std::sort(samples.begin(), samples.end());
    const auto rank = std::size_t(std::max(1.0, std::ceil(p / 100.0 * double(samples.size()))));
    return samples[std::min(rank, samples.size()) - 1];
}

template <class T>
void check(const Expected<T, HistoryError> &result)
{
    if (!result) {
        std::fprintf(stderr, "%s\n", qPrintable(result.error().description()));
        std::exit(1);
    }
}

void printLatencies(const char *name, const char *countName, int count, const std::vector<double> &samples)
{
    std::printf("bench=%s %s=%d p50_ms=%.3f p99_ms=%.3f\n", name, countName, count, percentile(samples, 50),
                percentile(samples, 99));
    std::fflush(stdout);
}

std::vector<double> timeEach(int runs, const std::function<void(int)> &run)
{
    std::vector<double> samples;
    samples.reserve(std::size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run(i);
        samples.push_back(millisecondsSince(start));
    }
    return samples;
}

} // namespace

// With a folder as argument the file is made there and kept, to look into.
int main(int argc, char **argv)
{
#if defined(__SANITIZE_ADDRESS__)
    std::fprintf(stderr, "note: built with sanitizers; the figures are not representative\n");
#endif
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString path = argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("history.sqlite"))
                                  : folder.filePath(QStringLiteral("history.sqlite"));
    if (QFile::exists(path)) {
        std::fprintf(stderr, "%s exists already\n", qPrintable(path));
        return 1;
    }
    // The store's own opening, so the file has its schema and indexes.
    {
        auto store = HistoryStore::open(path);
        check(store);
    }
    Corpus corpus;
    {
        auto seeding = sqlite::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX);
        check(seeding);
        // Room for the indexes being filled, on this connection only.
        check(seeding->execute("PRAGMA cache_size=-262144;"));
        const auto seedStart = std::chrono::steady_clock::now();
        corpus = seed(*seeding);
        std::fprintf(stderr, "note: seeded %d rows in %.0f ms\n", kEntries, millisecondsSince(seedStart));
    }
    // Measured over a connection opened as the store opens its own.
    auto connection = sqlite::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX);
    check(connection);
    HistoryDatabase database(std::move(*connection), [](std::int64_t) {});

    Random rnd(7);
    const QStringList drawn = prefixes(corpus, rnd);
    std::vector<int> contexts;
    std::vector<int> directories;
    for (int i = 0; i < kLookups; ++i) {
        contexts.push_back(int(rnd.below(kContexts.size())));
        directories.push_back(int(rnd.skewed(kFolders)));
    }

    for (const bool across : {true, false}) {
        const auto samples = timeEach(kLookups, [&](int i) {
            check(database.suggestions(drawn[i], kProfile, kContexts[std::size_t(contexts[std::size_t(i)])],
                                       corpus.folders[directories[std::size_t(i)]], kSuggestionLimit, across));
        });
        printLatencies(across ? "suggest_across" : "suggest_context", "entries", kEntries, samples);
    }

    printLatencies("recent", "entries", kEntries, timeEach(kLookups, [&](int i) {
                       check(database.recent(kProfile, kContexts[std::size_t(contexts[std::size_t(i)])],
                                             kRecentLimit));
                   }));

    printLatencies("entries_page", "entries", kEntries, timeEach(kPages, [&](int i) {
                       const int offset = (i % 4) * HistoryStore::kMaxPage;
                       check(database.entries(kProfile, QString(), HistoryStore::kMaxPage, offset));
                       check(database.entryCount(kProfile, QString()));
                   }));

    double now = kFirstUse + kSpan;
    const auto recordStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kRecords; ++i) {
        now += 1;
        check(database.record(CommandRecord{rnd.uuid(), kProfile, corpus.commands[int(rnd.below(corpus.commands.size()))],
                                            corpus.folders[int(rnd.skewed(kFolders))], QStringLiteral("box"),
                                            kContexts[rnd.below(kContexts.size())], Timestamp::fromUnixSeconds(now),
                                            0}));
    }
    std::printf("bench=record entries=%d per_s=%.0f\n", kEntries, kRecords / (millisecondsSince(recordStart) / 1000.0));
    std::fflush(stdout);

    printLatencies("record_sync", "records", kSyncRecords, timeEach(kSyncRuns, [&](int) {
                       QList<CommandRecord> records;
                       for (int i = 0; i < kSyncRecords; ++i) {
                           now += 1;
                           records.append(CommandRecord{rnd.uuid(), kProfile,
                                                        corpus.commands[int(rnd.below(corpus.commands.size()))],
                                                        corpus.folders[int(rnd.skewed(kFolders))],
                                                        QStringLiteral("box"), kContexts[rnd.below(kContexts.size())],
                                                        Timestamp::fromUnixSeconds(now), std::nullopt});
                       }
                       check(HistoryStore::recordSynchronously(records, path));
                   }));
    return 0;
}
