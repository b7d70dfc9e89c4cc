/*
 * Tests ExplorerDirectory's asynchronous loading: which reads are started, which reply wins when
 * reads overlap, and what cancellation, failure or a destroyed loader leaves in the entries. It
 * also checks that slow reads keep Qt's global thread pool free. GatedReader replaces the
 * directory's read function, so each read blocks on a worker until the test hands it a listing or
 * an error, and the test chooses the reply order. Tests call load, release reads by index or by
 * path, then await the returned task before checking state.
 */
#include "Explorer/ExplorerDirectory.h"
#include "ExplorerTestSupport.h"
#include "Support/BackgroundPool.h"
#include "support/Await.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace ovix::test {
namespace {

using Listing = ExplorerDirectory::Listing;

// Only url and id are filled in, with id taken from the entry's path.
QList<ExplorerEntry> listingOf(std::initializer_list<const char *> names)
{
    QList<ExplorerEntry> list;
    for (const char *name : names) {
        ExplorerEntry entry;
        entry.url = QUrl::fromLocalFile(QString::fromUtf8(name));
        entry.id = entry.path();
        list.append(entry);
    }
    return list;
}

// A reader held on latches: read number n (from 0) waits on a worker thread
// until the test releases it with a result, in any order. The state is
// shared with the workers, and a gate still closed when the test ends is
// opened with a failure, so a failed test leaves no worker waiting.
class GatedReader
{
public:
    // Fails every gate not yet released, so a worker still blocked in gate.get() returns instead
    // of waiting forever.
    ~GatedReader()
    {
        const std::lock_guard lock(m_state->mutex);
        for (int call = 0; call < int(m_state->calls.size()); ++call) {
            if (!m_state->released.contains(call))
                m_state->gates[call].set_value(Unexpected(ChainedError::other(0, QStringLiteral("fim do teste"))));
        }
    }

    ExplorerDirectory::Reader reader()
    {
        // The state is captured by shared_ptr, so a read still running on a worker after the
        // GatedReader is gone uses live state.
        return [state = m_state](const QString &path, bool showHidden) {
            std::future<Listing> gate;
            {
                const std::lock_guard lock(state->mutex);
                state->calls.push_back({path, showHidden});
                // The gate index is the arrival position, counting from 0. operator[] reuses a
                // promise that release already created, so a test may release a read before it
                // arrives and the future is simply ready.
                gate = state->gates[int(state->calls.size()) - 1].get_future();
            }
            // The worker notifies after unlocking, then blocks until the test releases this gate.
            state->arrived.notify_all();
            return gate.get();
        };
    }
    void release(int call, Listing listing)
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->released.insert(call);
        // A promise can be set only once, so each call must be released exactly once; released
        // lets the destructor skip these calls.
        m_state->gates[call].set_value(std::move(listing));
    }
    // Releases the oldest read of `path` still held, waiting for it to
    // arrive: reads started together reach their workers in either order.
    void releaseRead(const QString &path, Listing listing)
    {
        std::unique_lock lock(m_state->mutex);
        // Finds the lowest-indexed read of `path` not yet released, or -1.
        const auto held = [&] {
            for (int call = 0; call < int(m_state->calls.size()); ++call) {
                if (m_state->calls[std::size_t(call)].path == path && !m_state->released.contains(call))
                    return call;
            }
            return -1;
        };
        int call = -1;
        // The predicate stores the found index in call. On timeout, ASSERT_TRUE returns from this
        // function early.
        ASSERT_TRUE(m_state->arrived.wait_for(lock, std::chrono::seconds(30), [&] { return (call = held()) >= 0; }))
            << path.toStdString();
        m_state->released.insert(call);
        m_state->gates[call].set_value(std::move(listing));
    }
    // Waits until `count` reads have reached their workers.
    bool waitForCalls(int count)
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->arrived.wait_for(lock, std::chrono::seconds(30),
                                         [&] { return int(m_state->calls.size()) >= count; });
    }
    int calls()
    {
        const std::lock_guard lock(m_state->mutex);
        return int(m_state->calls.size());
    }
    // at throws on an index past the reads seen so far.
    ExplorerDirectory::Key call(int n)
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->calls.at(std::size_t(n));
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable arrived;
        std::vector<ExplorerDirectory::Key> calls;
        // Keyed by call index and created by whichever of reader or release touches the index
        // first.
        std::map<int, std::promise<Listing>> gates;
        std::set<int> released;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

class ExplorerDirectoryTest : public ::testing::Test
{
protected:
    // The gated reader is installed before any test calls load.
    ExplorerDirectoryTest() { directory.read = gated.reader(); }

    GatedReader gated;
    ExplorerDirectory directory;
};

TEST_F(ExplorerDirectoryTest, SameKeyReadsOnceAndForceKeepsTheEntries)
{
    EXPECT_TRUE(directory.entries().isEmpty());
    EXPECT_FALSE(directory.loading());
    EXPECT_FALSE(directory.loaded());
    const QUuid first = directory.requestID();

    auto load = directory.load("/a", false);
    EXPECT_TRUE(directory.loading());
    EXPECT_EQ(directory.path(), QStringLiteral("/a"));
    // Each load that starts a read takes a new requestID.
    EXPECT_NE(directory.requestID(), first);
    gated.release(0, listingOf({"/a/x"}));
    await(load);
    EXPECT_EQ(directory.entries(), listingOf({"/a/x"}));
    EXPECT_EQ(directory.loaded(), (ExplorerDirectory::Key{"/a", false}));
    EXPECT_FALSE(directory.loading());

    const QUuid settled = directory.requestID();
    // Loading the key already loaded neither reads nor changes the requestID.
    await(directory.load("/a", false));
    EXPECT_EQ(gated.calls(), 1) << "the loaded key is not read again";
    EXPECT_EQ(directory.requestID(), settled);

    int call = 1;
    for (const bool showHidden : {false, true}) {
        // A forced reload and a change of showHidden alone keep the list meanwhile.
        const QList<ExplorerEntry> before = directory.entries();
        // The third argument forces a read: the first pass forces the same key, and the second
        // changes only showHidden without forcing. Both keep the old entries until the reply
        // arrives.
        auto again = directory.load("/a", showHidden, !showHidden);
        EXPECT_TRUE(directory.loading());
        EXPECT_FALSE(before.isEmpty());
        EXPECT_EQ(directory.entries(), before);
        gated.release(call, listingOf({"/a/.h", "/a/x"}));
        await(again);
        EXPECT_EQ(gated.call(call++), (ExplorerDirectory::Key{"/a", showHidden}));
        EXPECT_EQ(directory.loaded(), (ExplorerDirectory::Key{"/a", showHidden}));
    }
    EXPECT_EQ(gated.calls(), 3);

    // Another folder starts empty.
    auto other = directory.load("/b", true);
    EXPECT_TRUE(directory.entries().isEmpty());
    EXPECT_FALSE(directory.loaded());
    gated.release(3, listingOf({}));
    await(other);
}

TEST_F(ExplorerDirectoryTest, TheNewestRequestWins)
{
    int loadingChanges = 0;
    // Counts each emission of loadingChanged; the expected 2 are a rise at the first load and a
    // fall when the newest read ends.
    QObject::connect(&directory, &ExplorerDirectory::loadingChanged, [&] { ++loadingChanges; });
    auto a = directory.load("/a", false);
    auto b = directory.load("/b", false);

    // Both reads start together and may reach their workers in either order, so they are released
    // by path, not index.
    gated.releaseRead("/a", listingOf({"/a/x"}));
    await(a);
    EXPECT_TRUE(directory.entries().isEmpty()) << "A's late reply is dropped";
    EXPECT_TRUE(directory.loading()) << "loading until B";
    gated.releaseRead("/b", Unexpected(ChainedError::posix(EACCES)));
    await(b);
    EXPECT_FALSE(directory.loading());
    // The newest read's failure sets error() to the error's description; a bare EACCES does not
    // set privacyDenied.
    EXPECT_EQ(directory.error(), ChainedError::posix(EACCES).description());
    EXPECT_FALSE(directory.privacyDenied());
    EXPECT_EQ(loadingChanges, 2);

    // Now B answers first, then A's older reply.
    auto a2 = directory.load("/a", false);
    auto b2 = directory.load("/b", false);
    EXPECT_FALSE(directory.error()) << "a new request clears the error";
    gated.releaseRead("/b", listingOf({"/b/y"}));
    await(b2);
    // The older request failing after the newer one succeeded changes nothing: no error, and B's
    // entries stay.
    gated.releaseRead("/a", Unexpected(ChainedError::posix(EPERM)));
    await(a2);
    EXPECT_EQ(directory.entries(), listingOf({"/b/y"}));
    EXPECT_FALSE(directory.error());
    EXPECT_FALSE(directory.privacyDenied());
}

TEST_F(ExplorerDirectoryTest, ACancelledNewestRequestOnlyEndsLoading)
{
    auto first = directory.load("/a", false);
    gated.release(0, listingOf({"/a/x"}));
    await(first);

    CancellationSource cancel;
    auto hidden = directory.load("/a", true, false, cancel.token());
    // Cancelling ends only the wait. loading stays true until the read returns, and its result is
    // then dropped, so entries and loaded keep the earlier key.
    cancel.cancel();
    EXPECT_TRUE(directory.loading()) << "the read is not stopped";
    gated.release(1, listingOf({"/a/.h", "/a/x"}));
    await(hidden);
    EXPECT_FALSE(directory.loading());
    EXPECT_EQ(directory.entries(), listingOf({"/a/x"}));
    EXPECT_EQ(directory.loaded(), (ExplorerDirectory::Key{"/a", false}));

    // A cancelled key never became loaded, so loading it again starts a new read.
    auto again = directory.load("/a", true);
    EXPECT_TRUE(directory.loading()) << "the cancelled key reads again";
    gated.release(2, listingOf({"/a/.h", "/a/x"}));
    await(again);
    EXPECT_EQ(gated.calls(), 3);
    EXPECT_EQ(directory.loaded(), (ExplorerDirectory::Key{"/a", true}));
}

TEST_F(ExplorerDirectoryTest, AFailingReloadKeepsTheEntries)
{
    auto first = directory.load("/p", false);
    gated.release(0, listingOf({"/p/x"}));
    await(first);

    struct Case {
        ChainedError failure;
        bool privacyDenied;
    };
    // Only the first case, whose cause chain ends in EPERM, is expected to set privacyDenied.
    const Case cases[] = {
        {ChainedError::other(0, "Não foi possível abrir a pasta", ChainedError::posix(EPERM)), true},
        {ChainedError::posix(EACCES), false},
        {ChainedError::other(0, "sem causa"), false},
    };
    int call = 1;
    for (const Case &c : cases) {
        // A forced reload that fails keeps the entries and the loaded key, and only sets the
        // error.
        auto reload = directory.load("/p", false, true);
        gated.release(call++, Unexpected(c.failure));
        await(reload);
        EXPECT_EQ(directory.entries(), listingOf({"/p/x"}));
        EXPECT_EQ(directory.loaded(), (ExplorerDirectory::Key{"/p", false}));
        EXPECT_EQ(directory.error(), c.failure.description());
        EXPECT_EQ(directory.privacyDenied(), c.privacyDenied) << qPrintable(c.failure.description());
        EXPECT_FALSE(directory.loading());
    }
}

TEST(ExplorerDirectoryLifetimeTest, AReplyAfterTheLoaderIsGoneIsDropped)
{
    GatedReader gated;
    auto directory = std::make_unique<ExplorerDirectory>();
    directory->read = gated.reader();
    auto load = directory->load("/a", false);
    // The directory is destroyed while its read is still blocked; releasing the read afterwards
    // and awaiting the task must then complete.
    directory.reset();
    gated.release(0, listingOf({"/a/x"}));
    await(load);
}

TEST(ExplorerDirectoryLifetimeTest, ALoaderThatGoesEndsTheLoadsItStarted)
{
    // Were the load left waiting for a reply the program's end never
    // delivers, its suspended frame would stay behind.
    GatedReader gated;
    auto directory = std::make_unique<ExplorerDirectory>();
    directory->read = gated.reader();
    auto first = directory->load("/a", false);
    auto second = directory->load("/b", true);
    EXPECT_FALSE(first.isReady());
    directory.reset();
    // Destroying the directory completes every load it started, at once.
    EXPECT_TRUE(first.isReady());
    EXPECT_TRUE(second.isReady());
    // The replies that come later find nothing to do.
    gated.releaseRead("/a", listingOf({"/a/x"}));
    gated.releaseRead("/b", listingOf({"/b/y"}));
    // Lets the released reads finish and delivers their queued replies while this test's objects
    // still exist.
    backgroundPool().waitForDone();
    QCoreApplication::processEvents();
}

// Qt's painter splits a large fill over Qt's own pool and waits for it on
// the main thread: reads that take long, one per worker, must leave that
// pool free, or the window stops painting until they end.
TEST(ExplorerDirectoryLifetimeTest, SlowReadsLeaveThePaintersWorkersFree)
{
    GatedReader gated;
    // One blocked read per global pool thread would fill that pool if reads ran on it.
    const int workers = QThreadPool::globalInstance()->maxThreadCount();
    std::vector<std::unique_ptr<ExplorerDirectory>> directories;
    std::vector<QCoro::Task<>> loads;
    for (int i = 0; i < workers; ++i) {
        directories.push_back(std::make_unique<ExplorerDirectory>());
        directories.back()->read = gated.reader();
        loads.push_back(directories.back()->load(QStringLiteral("/lenta%1").arg(i), false));
    }
    ASSERT_TRUE(gated.waitForCalls(workers));
    // Only a failure waits this long: the painting below would never end.
    std::promise<void> painted;
    std::atomic<bool> rescued = false;
    // If painting has not finished within 60 s, this thread releases every read so painting can go
    // on. The test then fails instead of hanging.
    std::thread rescue([&, done = painted.get_future()] {
        if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready)
            return;
        rescued = true;
        for (int i = 0; i < workers; ++i)
            gated.releaseRead(QStringLiteral("/lenta%1").arg(i), QList<ExplorerEntry>{});
    });
    // A large semi-transparent fill over white is what the painter splits across the pool.
    QImage canvas(2048, 2048, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.fillRect(canvas.rect(), QColor(20, 40, 60, 128));
    }
    painted.set_value();
    rescue.join();
    EXPECT_FALSE(rescued) << "the painting waited for the reads";
    // Blending onto opaque white leaves an opaque pixel, which shows the fill completed.
    EXPECT_EQ(canvas.pixelColor(1000, 1000).alpha(), 255);
    if (!rescued) {
        // In the normal case the test releases the reads itself, so every load finishes.
        for (int i = 0; i < workers; ++i)
            gated.releaseRead(QStringLiteral("/lenta%1").arg(i), QList<ExplorerEntry>{});
    }
    for (auto &load : loads)
        await(load);
}

TEST(ExplorerDirectoryRealTest, ListsARealFolderOffTheMainThread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One visible file and one hidden file; with showHidden false only "b" should be listed.
    for (const char *name : {"b", ".h"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ExplorerDirectory directory;
    await(directory.load(dir.path(), false));
    ASSERT_EQ(directory.entries().size(), 1);
    EXPECT_EQ(directory.entries().front().path(), dir.filePath("b"));

    // For a folder that does not exist, the entries are empty and the error text contains the
    // path.
    await(directory.load(dir.filePath("missing"), false));
    EXPECT_TRUE(directory.entries().isEmpty());
    EXPECT_TRUE(directory.error()->contains(dir.filePath("missing")));
    EXPECT_FALSE(directory.privacyDenied());
}

} // namespace
} // namespace ovix::test
