#pragma once

#include "Providers/AssistantFailure.h"
#include "Providers/ServerSentEvent.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ovix {

// Cuts the bytes of a server-sent-event stream into events. Lines end only
// at a line feed (one carriage return before it is dropped); comments,
// unknown fields and events without data are dropped. Memory is bounded:
// the unread buffer and one event's data each hold at most kLimit bytes.
// A value owned by the one reader of a stream; after a failure the stream
// is over and the parser is dropped.
class SSEParser
{
public:
    static constexpr qsizetype kLimit = 16'777'216;

    // The events these bytes complete, in order. Fails with invalidResponse
    // when a bound would be passed or a line is not UTF-8.
    Expected<QList<ServerSentEvent>, AssistantFailure> append(const QByteArray &bytes);

private:
    Expected<void, AssistantFailure> takeLine(QByteArrayView line, QList<ServerSentEvent> &events);

    QByteArray m_buffer;
    qsizetype m_scanned = 0; // bytes at the buffer's start known to hold no line feed
    QString m_eventName;
    QStringList m_dataLines;
    qsizetype m_dataBytes = 0;
};

} // namespace ovix
