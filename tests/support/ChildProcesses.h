#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>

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

// The children of this test process, running or zombie, as "pid (name) state"
// lines read from /proc.
inline QStringList childrenOfThisProcess()
{
    QStringList children;
    const qint64 self = QCoreApplication::applicationPid();
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == self)
            children.append(QString::fromLocal8Bit(text.left(close + 1)) + u' ' + QString::fromLatin1(fields[0]));
    }
    return children;
}

// The children still there once they are all gone or `timeoutMs` passed:
// ended children may take a moment to be reaped by their owners.
inline QStringList childrenLeftAfter(int timeoutMs)
{
    QStringList children = childrenOfThisProcess();
    QElapsedTimer waited;
    waited.start();
    while (!children.isEmpty() && waited.elapsed() < timeoutMs) {
        QThread::msleep(10);
        children = childrenOfThisProcess();
    }
    return children;
}

} // namespace ovix::test
