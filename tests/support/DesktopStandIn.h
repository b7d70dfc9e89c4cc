#pragma once

// The session's desktop as the views see it, for one test: PATH holds only a
// folder of the test's own, with an xdg-open that notes what it was handed
// and then succeeds or fails, or with no xdg-open at all. PATH comes back
// when it goes.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace ovix::test {

class DesktopStandIn
{
public:
    enum class Opener { none, succeeds, fails };

    explicit DesktopStandIn(Opener opener)
    {
        if (opener != Opener::none) {
            const QString script = m_folder.filePath(QStringLiteral("xdg-open"));
            QFile file(script);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            // xdg-open's own status for "the action failed".
            QTextStream(&file) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log() << "'\nexit "
                               << (opener == Opener::fails ? 4 : 0) << "\n";
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", m_folder.path().toLocal8Bit());
    }

    ~DesktopStandIn() { qputenv("PATH", m_previous); }

    DesktopStandIn(const DesktopStandIn &) = delete;
    DesktopStandIn &operator=(const DesktopStandIn &) = delete;

    // What xdg-open was handed, one call a line.
    QStringList opened() const
    {
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // No opener runs any more: each has ended and so has reported.
    static bool settled()
    {
        for (const QProcess *process : QCoreApplication::instance()->findChildren<QProcess *>()) {
            if (process->state() != QProcess::NotRunning)
                return false;
        }
        return true;
    }

private:
    QString log() const { return m_folder.filePath(QStringLiteral("opened.log")); }

    QTemporaryDir m_folder;
    QByteArray m_previous = qgetenv("PATH");
};

} // namespace ovix::test
