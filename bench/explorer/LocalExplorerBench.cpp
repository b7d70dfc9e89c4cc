// The local explorer's reads: a listing of 10,000 files, sorting included
// (the goal is under 200 ms), and a preview of 1 MiB of text. Best of three
// runs each, in milliseconds.

#include "Explorer/ExplorerReader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace ovix;

namespace {

constexpr int kEntries = 10000;
constexpr qsizetype kPreviewBytes = 1048576;
constexpr int kRuns = 3;

// Milliseconds for the best run; -1 when a run failed.
double best(const std::function<bool()> &operation)
{
    double fastest = -1;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (!operation())
            return -1;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        fastest = fastest < 0 ? ms : std::min(fastest, ms);
    }
    return fastest;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    for (int i = 0; i < kEntries; ++i) {
        QFile file(folder.filePath(QStringLiteral("arquivo %1.txt").arg(i)));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
    }
    QTemporaryDir textFolder;
    const QString text = textFolder.filePath(QStringLiteral("texto"));
    {
        QFile file(text);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(kPreviewBytes, 'x')) != kPreviewBytes)
            return 1;
    }
    const double listing = best([&] {
        const auto result = ExplorerReader::entries(folder.path(), false);
        return result && result->size() == kEntries;
    });
    const double preview = best([&] {
        const auto result = ExplorerReader::preview(QUrl::fromLocalFile(text));
        return result && result->size() == kPreviewBytes;
    });
    std::printf("bench=local_list entries=%d ms=%.1f\n", kEntries, listing);
    std::printf("bench=local_preview bytes=%lld ms=%.1f\n", static_cast<long long>(kPreviewBytes), preview);
    return listing < 0 || preview < 0 ? 1 : 0;
}
