/*
 * Covers WeakList, the data folder path taken from the environment, and the private file helpers.
 * WeakList is driven through Probe, a QObject that is also an Applier, so destroying a Probe
 * removes it from live(). EnvScope records a variable and restores or unsets it when the scope
 * ends, which lets each case set OVIX_DATA_DIR on top of a fixed XDG_DATA_HOME.
 */
#include "Support/OVIXPaths.h"
#include "Support/PrivateFiles.h"
#include "Support/WeakList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>

using namespace ovix;

namespace {

class Applier
{
public:
    virtual ~Applier() = default;
    virtual int value() const = 0;
};

class Probe : public QObject, public Applier
{
public:
    explicit Probe(int v) : m_value(v) {}
    int value() const override { return m_value; }

private:
    int m_value;
};

TEST(WeakList, HoldsObjectsWeaklyOnceEachInOrder)
{
    WeakList<Applier> list;
    auto first = std::make_unique<Probe>(1);
    auto twin = std::make_unique<Probe>(1); // equal by value, another object
    EXPECT_TRUE(list.insert(first.get()));
    // A second insert of the same pointer returns false and adds nothing; an equal-valued but
    // distinct object is accepted.
    EXPECT_FALSE(list.insert(first.get()));
    EXPECT_TRUE(list.insert(twin.get()));
    EXPECT_EQ(list.live(), (std::vector<Applier *>{first.get(), twin.get()}));

    first.reset();
    auto third = std::make_unique<Probe>(3);
    EXPECT_TRUE(list.insert(third.get()));
    // The insert after first died prunes its dead entry, leaving two entries in insertion order.
    EXPECT_EQ(list.entryCount(), 2u) << "the dead entry was dropped";
    EXPECT_EQ(list.live(), (std::vector<Applier *>{twin.get(), third.get()}));

    twin.reset();
    third.reset();
    EXPECT_TRUE(list.live().empty());
    // Once every object is gone the count reaches zero, with no further insert.
    EXPECT_EQ(list.entryCount(), 0u);
}

struct EnvScope {
    QByteArray name, old;
    bool had;
    // old and had are read before the variable is changed, so the destructor can restore the
    // earlier value, or unset the variable if it was not set.
    EnvScope(const char *n, const QByteArray *value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        if (value)
            qputenv(n, *value);
        else
            qunsetenv(n);
    }
    ~EnvScope()
    {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

TEST(OVIXPaths, DataFolderFromTheEnvironmentOrTheDefault)
{
    const QByteArray xdg = "/xdg/data";
    EnvScope data("XDG_DATA_HOME", &xdg);
    struct Case {
        const char *overrideValue; // nullptr: unset
        QString expected;
    } cases[] = {
        {nullptr, "/xdg/data/OVIX"},
        {"", "/xdg/data/OVIX"},
        {"relative/dir", "relative/dir"},
        {"/does/not/exist", "/does/not/exist"},
    };
    // An empty OVIX_DATA_DIR counts as unset and falls back to XDG_DATA_HOME plus OVIX; any other
    // value, whether relative or missing on disk, is used as it is.
    for (const Case &c : cases) {
        const QByteArray value = c.overrideValue ? QByteArray(c.overrideValue) : QByteArray();
        EnvScope scope("OVIX_DATA_DIR", c.overrideValue ? &value : nullptr);
        EXPECT_EQ(OVIXPaths::support(), c.expected) << (c.overrideValue ? c.overrideValue : "(unset)");
    }
    EXPECT_FALSE(QDir("/does/not/exist").exists()) << "nothing is created";
}

// Returns only the permission bits of path; if stat fails, the zeroed struct gives 0.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

TEST(PrivateFiles, FoldersAndFilesAreCreatedPrivate)
{
    QTemporaryDir root;
    // With umask 0, a mode of 0700 or 0600 must come from the helpers themselves. The old mask is
    // put back afterwards.
    const mode_t oldMask = ::umask(0); // the modes must not depend on the umask
    const QString folder = root.path() + "/a/b";
    // A failure is returned only on error, so false means success; the missing parent a is also
    // created private.
    EXPECT_FALSE(createPrivateFolder(folder));
    EXPECT_EQ(modeOf(root.path() + "/a"), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);

    const QString file = folder + "/state.json";
    EXPECT_FALSE(writePrivateFile(file, "{\"v\": 1}"));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_FALSE(writePrivateFile(file, "{\"v\": 2}"));
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), "{\"v\": 2}");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1) << "no temporary file left behind";
    ::umask(oldMask);

    // Writing into a missing folder fails with ENOENT instead of creating the folder.
    const auto failure = writePrivateFile(root.path() + "/missing/x.json", "x");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error, ENOENT);
    EXPECT_TRUE(createPrivateFolder(file).has_value()) << "a file is not a folder";
}

} // namespace
