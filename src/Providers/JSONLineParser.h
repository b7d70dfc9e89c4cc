#pragma once

#include "Providers/ProviderError.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

namespace ovix {

// Cuts a stream of JSON lines (one object per line) into objects; a partial
// line waits in the buffer for the rest. The buffer holds at most kLimit
// bytes. A value owned by the one reader of its stream.
class JSONLineParser
{
public:
    static constexpr qsizetype kLimit = 33'554'432;

    // The objects of the lines these bytes complete, in order; empty lines
    // are skipped. A line that is not JSON fails with the JSON reading
    // error, one that holds anything but an object with invalidResponse;
    // the objects found before it in the same call are dropped, and the
    // lines read so far stay consumed.
    Expected<QList<QJsonObject>, ProviderError> append(const QByteArray &bytes);

    const QByteArray &buffer() const { return m_buffer; }

private:
    QByteArray m_buffer;
    qsizetype m_scanned = 0; // bytes at the buffer's start known to hold no line feed
};

} // namespace ovix
