#include "Support/StartupTrace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>

#include <ctime>
#include <utility>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcStartup, "dev.ovix.terminal.startup", QtInfoMsg)

namespace ovix::StartupTrace {

namespace {

// The process's start in CLOCK_BOOTTIME milliseconds (field 22 of
// /proc/self/stat, in clock ticks); none where /proc is not there.
double processStartMs()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name may hold spaces; the fields after it do not.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // Field 22 of the whole line is the 20th after the name.
    constexpr int kStartTimeAfterName = 19;
    if (fields.size() <= kStartTimeAfterName)
        return -1;
    const double ticks = fields[kStartTimeAfterName].toDouble();
    return ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

double bootTimeMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

class FirstFrameWatch final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && !std::exchange(m_exposed, true))
            mark("first expose");
        if (event->type() == QEvent::Paint && !std::exchange(m_painted, true))
            mark("first paint");
        if (m_exposed && m_painted)
            deleteLater();
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_exposed = false;
    bool m_painted = false;
};

} // namespace

double sinceProcessStart()
{
    static const double start = processStartMs();
    return start < 0 ? -1 : bootTimeMs() - start;
}

void mark(const char *what)
{
    if (lcStartup().isDebugEnabled())
        qCDebug(lcStartup, "%7.1f ms %s", sinceProcessStart(), what);
}

void watchFirstFrame()
{
    if (!lcStartup().isDebugEnabled() || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(new FirstFrameWatch(QCoreApplication::instance()));
}

} // namespace ovix::StartupTrace
