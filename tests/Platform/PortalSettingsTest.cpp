// The desktop's settings come from the portal once and then from its change
// signal, on a private bus with a stand-in portal.
#include "Platform/Appearance.h"
#include "Platform/PortalSettings.h"
#include "support/EventLoop.h"
#include "support/SessionBus.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPalette>
#include <QThread>

#include <atomic>
#include <memory>

using namespace ovix;
using namespace ovix::test;

namespace {

// The service name, object path and interface under which PortalStandIn is registered and reached.
// The last four constants name the two followed settings as namespace and key pairs.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimations = QStringLiteral("enable-animations");

// The portal's Settings.Read over a table, counting the calls. It answers on
// a thread of its own, since the reader waits for the reply on the main
// thread. Values go out wrapped twice, as the portal's Read sends them.
class PortalStandIn : public QDBusVirtualObject
{
public:
    // The key joins namespace and key with a newline, the same form handleMessage builds from a
    // Read's two arguments. The mutex is needed because the test thread calls set while m_thread
    // may be answering a Read.
    void set(const QString &space, const QString &key, const QVariant &value)
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(space + u'\n' + key, value);
    }
    // Compared against the number of settings to show that PortalSettings caches what it read.
    int reads() const { return m_reads; }

    // Claims only a Read on kInterface with exactly two arguments; anything else returns false, so
    // the connection treats it as unhandled. A missing key gets a NotFound error reply rather than
    // an empty value.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QList<QVariant> arguments = message.arguments();
        if (message.interface() != kInterface || message.member() != QLatin1String("Read") || arguments.size() != 2)
            return false;
        // Counted before the lookup, so a Read of a missing setting counts too: the last test
        // expects two reads although both fail.
        ++m_reads;
        QMutexLocker lock(&m_mutex);
        const auto value = m_values.constFind(arguments.at(0).toString() + u'\n' + arguments.at(1).toString());
        if (value == m_values.constEnd()) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("no such setting")));
        } else {
            // The inner QDBusVariant holds the stored value and the outer one is the reply's
            // single argument, so 1u leaves as a variant inside a variant.
            const QDBusVariant inner(*value);
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
        }
        return true;
    }
    // Empty introspection, because the tests reach the object only through direct Read calls.
    QString introspect(const QString &) const override { return {}; }

private:
    QMutex m_mutex;
    QHash<QString, QVariant> m_values;
    // Atomic because handleMessage increments it on m_thread while the test reads it on the main
    // thread without taking the mutex.
    std::atomic<int> m_reads = 0;
};

// Each test gets its own private bus with two connections. m_client is the one PortalSettings
// reads through. m_service carries PortalStandIn and sends the SettingChanged signals.
class Portal : public ::testing::Test
{
protected:
    // Skips rather than fails when no private bus can be started. The object is registered at
    // kPath here, but the service name is claimed only by startPortal, so a test can read first
    // with no portal on the bus and bring one up later.
    void SetUp() override
    {
        if (auto why = SessionBus::unavailableReason())
            GTEST_SKIP() << qPrintable(*why);
        auto bus = SessionBus::start();
        ASSERT_TRUE(bus) << qPrintable(bus.error());
        m_bus = std::move(bus).value();
        // Named connections, so TearDown can close them by name; the two distinct names keep
        // client and service from sharing one connection.
        m_client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_bus->address(), kClientName));
        m_service = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_bus->address(), kServiceName));
        ASSERT_TRUE(m_client->isConnected() && m_service->isConnected());
        m_thread.start();
        m_standIn = new PortalStandIn;
        m_standIn->moveToThread(&m_thread);
        ASSERT_TRUE(m_service->registerVirtualObject(kPath, m_standIn, QDBusConnection::SingleNode));
    }
    // The order matters. The settings, built over *m_client, go first, and then both connections
    // close. The thread is stopped before m_standIn is deleted, so no Read can still be answered
    // by a deleted object.
    void TearDown() override
    {
        m_settings.reset();
        m_client.reset();
        m_service.reset();
        // Resetting the unique_ptr drops only this QDBusConnection handle; disconnectFromBus
        // releases the named connection itself.
        QDBusConnection::disconnectFromBus(kClientName);
        QDBusConnection::disconnectFromBus(kServiceName);
        m_thread.quit();
        m_thread.wait();
        delete m_standIn;
    }

    // Claims the portal's well-known name; until this succeeds, calls to kService have no
    // destination.
    bool startPortal() { return m_service->registerService(kService); }

    // PortalSettings is built on first use, so each test decides whether a portal exists when it
    // is constructed. Every changed emission increments m_changes, which the tests wait on.
    PortalSettings &settings()
    {
        if (!m_settings) {
            m_settings = std::make_unique<PortalSettings>(*m_client);
            QObject::connect(m_settings.get(), &PortalSettings::changed, [this] { ++m_changes; });
        }
        return *m_settings;
    }

    // The value is wrapped once here, unlike Read's reply, matching the signal's namespace, key
    // and variant arguments.
    void announce(const QString &space, const QString &key, const QVariant &value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        signal << space << key << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(m_service->send(signal));
    }

    static inline const QString kClientName = QStringLiteral("ovix-portal-client");
    static inline const QString kServiceName = QStringLiteral("ovix-portal-stand-in");
    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<QDBusConnection> m_client;
    std::unique_ptr<QDBusConnection> m_service;
    QThread m_thread;
    PortalStandIn *m_standIn = nullptr;
    std::unique_ptr<PortalSettings> m_settings;
    int m_changes = 0;
};

// Three rounds of readings followed by a count of only two Reads show that each setting is fetched
// once and then served from memory.
TEST_F(Portal, EachSettingIsReadOnceThenFollowsTheChangeSignal)
{
    m_standIn->set(kAppearance, kColorScheme, QVariant::fromValue(1u));
    m_standIn->set(kGnomeInterface, kAnimations, true);
    ASSERT_TRUE(startPortal());

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(settings().colorScheme(), 1u);
        EXPECT_TRUE(Appearance::systemIsDark(settings()));
        EXPECT_EQ(settings().animationsEnabled(), true);
    }
    EXPECT_EQ(m_standIn->reads(), 2) << "one call per setting, whatever the number of readings";

    announce(kAppearance, kColorScheme, QVariant::fromValue(2u));
    // waitUntil gives the signal time to arrive; the new value is checked only after changed has
    // fired.
    ASSERT_TRUE(waitUntil([&] { return m_changes == 1; }));
    EXPECT_EQ(settings().colorScheme(), 2u);
    EXPECT_FALSE(Appearance::systemIsDark(settings()));

    // The same value again, and a setting nobody follows, change nothing; the
    // last announcement is the marker that the earlier ones were seen.
    announce(kAppearance, kColorScheme, QVariant::fromValue(2u));
    announce(kAppearance, QStringLiteral("accent-color"), QVariant::fromValue(1u));
    announce(kGnomeInterface, kAnimations, false);
    // The test waits on the animations value rather than on m_changes. If the repeated value or
    // accent-color wrongly emitted, m_changes could pass 2 before this announcement is handled,
    // and the exact check below would then not prove that just one emission happened.
    ASSERT_TRUE(waitUntil([&] { return settings().animationsEnabled() == false; }));
    EXPECT_EQ(m_changes, 2);
    EXPECT_EQ(m_standIn->reads(), 2) << "changes arrive without a call";
}

// Without a portal the desktop's palette decides, without asking the bus at
// every reading; a portal that starts later is followed from its first
// announcement.
TEST_F(Portal, WithoutAPortalThePaletteDecidesUntilOneAnnouncesAScheme)
{
    const QPalette desktop = QGuiApplication::palette();
    struct Case {
        QColor window;
        bool dark;
    } cases[] = {{QColor(30, 30, 30), true}, {QColor(240, 240, 240), false}};
    for (const Case &c : cases) {
        QPalette palette = desktop;
        palette.setColor(QPalette::Window, c.window);
        QGuiApplication::setPalette(palette);
        // This first settings() call constructs PortalSettings before any portal exists, so
        // colorScheme is nullopt in both cases.
        EXPECT_EQ(settings().colorScheme(), std::nullopt);
        EXPECT_EQ(Appearance::systemIsDark(settings()), c.dark);
    }
    // Restores the saved palette so later tests see the desktop's own colours.
    QGuiApplication::setPalette(desktop);

    m_standIn->set(kAppearance, kColorScheme, QVariant::fromValue(1u));
    ASSERT_TRUE(startPortal());
    EXPECT_EQ(settings().colorScheme(), std::nullopt) << "no portal answered the one reading";
    // Zero reads after the portal owns its name shows the earlier absence is remembered and not
    // retried.
    EXPECT_EQ(m_standIn->reads(), 0);
    // Only the signal brings the scheme in, and the reads() check after it shows no Read followed
    // the announcement.
    announce(kAppearance, kColorScheme, QVariant::fromValue(1u));
    ASSERT_TRUE(waitUntil([&] { return m_changes == 1; }));
    EXPECT_EQ(settings().colorScheme(), 1u);
    EXPECT_TRUE(Appearance::systemIsDark(settings()));
    EXPECT_EQ(m_standIn->reads(), 0);
}

// A portal that has no such setting (an older desktop) leaves the palette in
// charge, and is not asked again.
TEST_F(Portal, APortalWithoutTheSettingIsAskedOnce)
{
    // The portal runs with an empty table, so both Reads get NotFound errors.
    ASSERT_TRUE(startPortal());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(settings().colorScheme(), std::nullopt);
        EXPECT_EQ(settings().animationsEnabled(), std::nullopt);
    }
    // Two reads across three rounds: a NotFound answer is remembered just as a value is.
    EXPECT_EQ(m_standIn->reads(), 2);
}

} // namespace
