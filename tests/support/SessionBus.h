#pragma once

#include "Support/Result.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace ovix::test {

// A private D-Bus session bus for one test: its own dbus-daemon, listening
// in a temporary folder and stopped with the object. Nothing of the user's
// own session is touched.
//
//     if (auto why = SessionBus::unavailableReason())
//         GTEST_SKIP() << qPrintable(*why);
//     auto bus = SessionBus::start();
//     ASSERT_TRUE(bus) << qPrintable(bus.error());
//     auto connection = QDBusConnection::connectToBus((*bus)->address(), "test");
class SessionBus
{
public:
    static constexpr const char *kDaemon = "/usr/bin/dbus-daemon";

    // Why no bus can run here (dbus-daemon is not installed), or none.
    static std::optional<QString> unavailableReason();
    // Starts the daemon and waits for its address; the text says why not.
    static Expected<std::unique_ptr<SessionBus>, QString> start();

    ~SessionBus();
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    QString address() const { return m_address; }

private:
    SessionBus() = default;

    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

} // namespace ovix::test
