#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

namespace ovix::test {

// Whether a process named `name` runs whose parent is a child of this test
// process: the shell's command, seen from /proc.
inline bool grandchildRuns(const QByteArray &name)
{
    const auto parentOf = [](const QString &pid, QByteArray *comm) -> qint64 {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        // "pid (name) state ppid ...": the name may hold spaces.
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            return -1;
        if (comm)
            *comm = text.mid(open + 1, close - open - 1);
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        return fields.size() > 1 ? fields[1].toLongLong() : -1;
    };
    const qint64 self = QCoreApplication::applicationPid();
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QByteArray comm;
        const qint64 parent = parentOf(pid, &comm);
        if (comm == name && parent > 0 && parentOf(QString::number(parent), nullptr) == self)
            return true;
    }
    return false;
}

} // namespace ovix::test
