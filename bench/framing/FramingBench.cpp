// The JSON-line framing of the Codex program's output fed one long line in
// small pieces, as a pipe hands it over: one object holding a megabyte of
// text, then four megabytes, each cut into 16-byte pieces. The time should
// grow with the size, not with its square. Best of three passes per size,
// in megabytes (10^6 bytes) per second.

#include "Providers/JSONLineParser.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace ovix;

namespace {

constexpr qsizetype kPiece = 16;
constexpr int kRuns = 3;

QByteArray longLine(qsizetype textBytes)
{
    return "{\"delta\":\"" + QByteArray(textBytes, 'x') + "\"}\n";
}

// Seconds for one pass; -1 when the parser did not give back the one object.
double feedOnce(const QByteArray &line)
{
    JSONLineParser parser;
    qsizetype objects = 0;
    const auto start = std::chrono::steady_clock::now();
    for (qsizetype at = 0; at < line.size(); at += kPiece) {
        const auto found = parser.append(QByteArray::fromRawData(line.constData() + at, std::min(kPiece, line.size() - at)));
        if (!found)
            return -1;
        objects += found->size();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return objects == 1 ? elapsed.count() : -1;
}

} // namespace

int main()
{
    for (const qsizetype megabytes : {qsizetype(1), qsizetype(4)}) {
        const QByteArray line = longLine(megabytes << 20);
        double best = -1;
        for (int run = 0; run < kRuns; ++run) {
            const double seconds = feedOnce(line);
            if (seconds < 0) {
                std::fprintf(stderr, "the line did not come back as one object\n");
                return 1;
            }
            best = best < 0 ? seconds : std::min(best, seconds);
        }
        std::printf("bench=jsonlines line_MiB=%lld piece=%lld seconds=%.4f MBps=%.1f\n", static_cast<long long>(megabytes),
                    static_cast<long long>(kPiece), best, double(line.size()) / 1e6 / best);
    }
    return 0;
}
