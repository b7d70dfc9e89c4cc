#pragma once

#include "Engine/Widget/TerminalDelegate.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace ovix::engine {

// The OSC 5522 clipboard protocol on the terminal's side: reads and
// multi-part writes of typed clipboard content, each decided by the
// delegate. A refused or malformed request gets an error status, never data.
class ClipboardProtocol
{
public:
    // Larger writes are refused (EIO) rather than held in memory.
    static constexpr qsizetype kMaxWriteBytes = 64 * 1024 * 1024;
    // Raw bytes per DATA packet, before Base64.
    static constexpr qsizetype kChunkBytes = 4096;

    // `payload` is what followed "5522;". Returns the replies to send.
    QList<QByteArray> handle(const QByteArray &payload, TerminalDelegate &delegate);

private:
    struct Request {
        QByteArray type;
        QByteArray id;
        std::optional<QByteArray> mime; // still Base64
        ClipboardLocation location = ClipboardLocation::Clipboard;
        QByteArray data; // still Base64
    };
    struct PendingWrite {
        ClipboardLocation location = ClipboardLocation::Clipboard;
        QByteArray id;
        ClipboardContent content;
        QList<std::pair<QString, QStringList>> aliases;
        qsizetype bytes = 0;
        bool failed = false;
    };

    static std::optional<Request> parse(const QByteArray &payload);
    QList<QByteArray> read(const Request &request, TerminalDelegate &delegate);
    QList<QByteArray> writeData(const Request &request, TerminalDelegate &delegate);
    QList<QByteArray> finishWrite(TerminalDelegate &delegate);
    QByteArray failWrite(const QByteArray &status);

    std::optional<PendingWrite> m_write;
};

} // namespace ovix::engine
