// The local explorer's reads: a listing of 10,000 files, sorting included
// (the goal is under 200 ms), and a preview of 1 MiB of text. Then its view,
// on the main thread: 20,000 listed entries until the tree shows them (goal
// under 100 ms), and the preview sheet of a 1 MiB single line until shown
// (goal under 50 ms). Best of three runs each, in milliseconds.

#include "Explorer/ExplorerDirectory.h"
#include "Explorer/ExplorerReader.h"
#include "UI/Explorer/ExplorerRow.h"
#include "UI/Explorer/ExplorerTreeModel.h"
#include "UI/Explorer/FilePreviewView.h"

#include <QApplication>
#include <QByteArray>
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
constexpr int kViewEntries = 20000;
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

// Main-thread milliseconds from a listing of `kViewEntries` applied to the
// tree painted with it.
bool viewFill(ExplorerDirectory &root, ExplorerTree &tree, const QString &path, double &ms)
{
    std::chrono::steady_clock::time_point applied;
    const QMetaObject::Connection timing = QObject::connect(&root, &ExplorerDirectory::entriesChanged, &root, [&] {
        if (!root.entries().isEmpty())
            applied = std::chrono::steady_clock::now();
    });
    auto done = root.load(path, false, true);
    while (root.loading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    tree.viewport()->repaint();
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - applied).count();
    QObject::disconnect(timing);
    return tree.model()->rowCount() == kViewEntries;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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

    // The view side: listings made up front, so only the main thread's part
    // is timed. Each run lists another folder, so every row is new.
    QList<ExplorerEntry> listed;
    for (int i = 0; i < kViewEntries; ++i) {
        ExplorerEntry entry;
        entry.url = QUrl::fromLocalFile(QStringLiteral("/pasta/arquivo %1.txt").arg(i, 5, 10, QChar(u'0')));
        entry.id = entry.path();
        listed.append(entry);
    }
    ExplorerDirectory root;
    root.read = [listed](const QString &, bool) -> ExplorerDirectory::Listing { return listed; };
    ExplorerTreeModel model(root);
    ExplorerTree tree(model);
    tree.resize(320, 700);
    tree.show();
    double view = -1;
    for (int run = 0; run < kRuns; ++run) {
        double ms = 0;
        if (!viewFill(root, tree, QStringLiteral("/pasta%1").arg(run), ms)) {
            view = -1;
            break;
        }
        view = view < 0 ? ms : std::min(view, ms);
    }

    const QString line(kPreviewBytes, u'x');
    double sheet = -1;
    for (int run = 0; run < kRuns; ++run) {
        FilePreviewView preview(QUrl::fromLocalFile(text), {}, {});
        preview.show();
        QCoreApplication::processEvents();
        // The file's text as the worker hands it over, then shown.
        const auto start = std::chrono::steady_clock::now();
        preview.finishReading(line, std::nullopt);
        QCoreApplication::processEvents();
        preview.repaint();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (preview.state() != FilePreviewView::State::shown)
            break;
        sheet = sheet < 0 ? ms : std::min(sheet, ms);
    }

    std::printf("bench=local_list entries=%d ms=%.1f\n", kEntries, listing);
    std::printf("bench=local_preview bytes=%lld ms=%.1f\n", static_cast<long long>(kPreviewBytes), preview);
    std::printf("bench=local_view_fill entries=%d main_thread_ms=%.1f\n", kViewEntries, view);
    std::printf("bench=local_preview_sheet bytes=%lld single_line=1 ms=%.1f\n", static_cast<long long>(kPreviewBytes), sheet);
    return listing < 0 || preview < 0 || view < 0 || sheet < 0 ? 1 : 0;
}
