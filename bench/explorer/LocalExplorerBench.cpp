// The local explorer's reads: a listing of 10,000 files, sorting included
// (the goal is under 200 ms), and a preview of 1 MiB of text. Then its view,
// on the main thread: 20,000 listed entries until the tree holds them all,
// its steps and the turns of the loop between them included (goal under
// 100 ms), and the preview sheet of a 1 MiB single line until shown
// (goal under 50 ms). Best of three runs each, in milliseconds.
//
// Then a real folder of 100,000 files read and filled into the tree in a
// window: the longest main-thread step from the read's start until every
// row is in (goal at most 50 ms), and the same for 200,000 files while a
// timer types into a line edit and scrolls the tree each frame, and while
// the mouse wheel scrolls it each frame with the pointer over its rows.

#include "Explorer/ExplorerDirectory.h"
#include "Explorer/ExplorerReader.h"
#include "UI/Composer/OverlayScrollers.h"
#include "UI/Explorer/ExplorerRow.h"
#include "UI/Explorer/ExplorerTreeModel.h"
#include "UI/Explorer/FilePreviewView.h"

#include <QApplication>
#include <QByteArray>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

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
    const auto *model = static_cast<ExplorerTreeModel *>(tree.model());
    while (root.loading() || model->filling())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    tree.viewport()->repaint();
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - applied).count();
    QObject::disconnect(timing);
    return tree.model()->rowCount() == kViewEntries;
}

// Times every event the loop hands out; a nested one counts in its outer
// one. The longest is the longest the window went without answering; its
// time on the processor is kept apart too, as on a loaded machine the wall
// clock also counts the time the thread waited for a processor.
class SteppedApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth++ > 0) {
            const bool done = QApplication::notify(receiver, event);
            --m_depth;
            return done;
        }
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        const bool done = QApplication::notify(receiver, event);
        --m_depth;
        longest = std::max(longest, double(clock.nsecsElapsed()) / 1e6);
        longestCpu = std::max(longestCpu, threadCpuMs() - cpuStart);
        return done;
    }

    static double threadCpuMs()
    {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }

    double longest = 0;
    double longestCpu = 0;

private:
    int m_depth = 0;
};

bool makeFiles(const QString &folder, int count)
{
    for (int i = 0; i < count; ++i) {
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/arquivo %1.txt").arg(i));
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

struct WindowFill {
    double longestStep = -1;
    double longestStepCpu = -1;
    double total = -1;
};

// What the user does each frame while the tree fills.
enum class Meanwhile { nothing, typeAndScroll, wheel };

// Reads `folder` of `count` files into a tree shown in a window and waits
// until every row is in, the user doing `meanwhile` each frame.
WindowFill windowFill(SteppedApplication &app, const QString &folder, int count, Meanwhile meanwhile)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *typing = new QLineEdit(&window);
    layout->addWidget(typing);
    ExplorerDirectory root;
    ExplorerTreeModel model(root);
    auto *tree = new ExplorerTree(model, &window);
    layout->addWidget(tree, 1);
    // As in the panel: the scroll bars show while the list moves.
    OverlayScrollerKeeper::keeper(*tree).apply(ScrollerKnob::automatic);
    window.resize(320, 800);
    window.show();
    typing->setFocus();
    QCoreApplication::processEvents();

    QTimer user;
    user.setInterval(16);
    int frame = 0;
    QObject::connect(&user, &QTimer::timeout, &window, [&] {
        ++frame;
        if (meanwhile == Meanwhile::typeAndScroll) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QCoreApplication::sendEvent(typing, &press);
            QScrollBar *bar = tree->verticalScrollBar();
            bar->setValue(frame % 2 ? bar->maximum() : bar->maximum() / 2);
            return;
        }
        // A notch at a time, down for a while and then back up, each its
        // own event as the window system hands them over.
        QWidget *rows = tree->viewport();
        const QPoint inside = rows->rect().center();
        const QPoint global = rows->mapToGlobal(inside);
        QCursor::setPos(global);
        const int notch = frame / 60 % 2 ? 120 : -120;
        QCoreApplication::postEvent(rows, new QWheelEvent(inside, global, QPoint(), QPoint(0, notch), Qt::NoButton,
                                                          Qt::NoModifier, Qt::NoScrollPhase, false));
    });
    if (meanwhile != Meanwhile::nothing)
        user.start();

    app.longest = 0;
    app.longestCpu = 0;
    const auto start = std::chrono::steady_clock::now();
    auto done = root.load(folder, false, true);
    const auto filled = [&] { return !root.loading() && !model.filling() && model.rowCount() == count; };
    while (!filled())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    WindowFill result;
    result.total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // What the last rows left for the loop: their layout and paint.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    tree->viewport()->repaint();
    result.longestStep = app.longest;
    result.longestStepCpu = app.longestCpu;
    user.stop();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SteppedApplication app(argc, argv);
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

    constexpr int kWindowEntries = 100000;
    constexpr int kBusyEntries = 200000;
    QTemporaryDir big;
    QTemporaryDir bigger;
    if (!big.isValid() || !bigger.isValid() || !makeFiles(big.path(), kWindowEntries)
        || !makeFiles(bigger.path(), kBusyEntries))
        return 1;
    const WindowFill fill = windowFill(app, big.path(), kWindowEntries, Meanwhile::nothing);
    const WindowFill busyFill = windowFill(app, bigger.path(), kBusyEntries, Meanwhile::typeAndScroll);
    const WindowFill wheelFill = windowFill(app, bigger.path(), kBusyEntries, Meanwhile::wheel);

    std::printf("bench=local_list entries=%d ms=%.1f\n", kEntries, listing);
    std::printf("bench=local_preview bytes=%lld ms=%.1f\n", static_cast<long long>(kPreviewBytes), preview);
    std::printf("bench=local_view_fill entries=%d main_thread_ms=%.1f\n", kViewEntries, view);
    std::printf("bench=local_preview_sheet bytes=%lld single_line=1 ms=%.1f\n", static_cast<long long>(kPreviewBytes), sheet);
    std::printf("bench=local_window_fill entries=%d longest_main_thread_step_ms=%.1f cpu_ms=%.1f filled_ms=%.1f\n",
                kWindowEntries, fill.longestStep, fill.longestStepCpu, fill.total);
    std::printf("bench=local_window_fill_typing_scrolling entries=%d longest_main_thread_step_ms=%.1f cpu_ms=%.1f "
                "filled_ms=%.1f\n",
                kBusyEntries, busyFill.longestStep, busyFill.longestStepCpu, busyFill.total);
    std::printf("bench=local_window_fill_wheel_scrolling entries=%d longest_main_thread_step_ms=%.1f cpu_ms=%.1f "
                "filled_ms=%.1f\n",
                kBusyEntries, wheelFill.longestStep, wheelFill.longestStepCpu, wheelFill.total);
    return listing < 0 || preview < 0 || view < 0 || sheet < 0 || fill.longestStep < 0 || busyFill.longestStep < 0
                   || wheelFill.longestStep < 0
               ? 1
               : 0;
}
