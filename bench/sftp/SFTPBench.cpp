// The SFTP client against OpenSSH's sftp-server run directly: a listing of
// 10,000 files (sorting included; the goal is under a second) and a preview
// of 1 MiB of text. Best of three runs each, in milliseconds.

#include "Explorer/SFTPConnection.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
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
const QString kServer = QStringLiteral("/usr/lib/openssh/sftp-server");

// Milliseconds for the best run; -1 when a run failed.
double best(const std::function<bool(SFTPConnection &)> &operation)
{
    double fastest = -1;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        auto connection = SFTPConnection::launch(kServer, {});
        if (!connection || !operation(**connection)) {
            std::fprintf(stderr, "sftp: %s\n",
                         qUtf8Printable(connection ? QStringLiteral("falhou") : connection.error().description()));
            return -1;
        }
        (*connection)->close();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        fastest = fastest < 0 ? ms : std::min(fastest, ms);
    }
    return fastest;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    for (int i = 0; i < kEntries; ++i) {
        QFile file(folder.filePath(QStringLiteral("arquivo %1.txt").arg(i)));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
    }
    const QString text = folder.filePath(QStringLiteral("texto"));
    {
        QFile file(text);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(kPreviewBytes, 'x')) != kPreviewBytes)
            return 1;
    }
    // The text file is listed too.
    const double listing = best([&](SFTPConnection &c) {
        const auto result = c.list(folder.path());
        return result && result->entries.size() == kEntries + 1;
    });
    const double preview = best([&](SFTPConnection &c) {
        const auto result = c.preview(text);
        return result && result->size() == kPreviewBytes;
    });
    std::printf("bench=sftp_list entries=%d ms=%.1f\n", kEntries, listing);
    std::printf("bench=sftp_preview bytes=%lld ms=%.1f\n", static_cast<long long>(kPreviewBytes), preview);
    return listing < 0 || preview < 0 ? 1 : 0;
}
