/*
 * Splits buffered bytes into lines at line feeds and hands each to `takeLine`, which gathers event
 * and data fields until a blank line emits an event; the unfinished tail stays buffered for the
 * next `append`.
 */
#include "Providers/SSEParser.h"

#include "Shell/ShellText.h"

namespace ovix {

Expected<QList<ServerSentEvent>, AssistantFailure> SSEParser::append(const QByteArray &bytes)
{
    // Checked before the bytes are kept, so the buffer never grows past it.
    if (bytes.size() > kLimit - m_buffer.size())
        return Unexpected(AssistantFailure::invalidResponse());
    m_buffer.append(bytes);

    QList<ServerSentEvent> events;
    qsizetype start = 0;
    qsizetype newline = m_buffer.indexOf('\n', m_scanned);
    while (newline >= 0) {
        QByteArrayView line(m_buffer.constData() + start, newline - start);
        // A CRLF line ending counts as a single line end.
        if (line.endsWith('\r'))
            line.chop(1);
        auto taken = takeLine(line, events);
        if (!taken)
            return Unexpected(std::move(taken).error());
        start = newline + 1;
        newline = m_buffer.indexOf('\n', start);
    }
    m_buffer.remove(0, start);
    // The whole remaining tail holds no line feed, so the next search starts after it.
    m_scanned = m_buffer.size();
    return events;
}

Expected<void, AssistantFailure> SSEParser::takeLine(QByteArrayView line, QList<ServerSentEvent> &events)
{
    if (!shelltext::isValidUtf8(line))
        return Unexpected(AssistantFailure::invalidResponse());
    // A blank line dispatches; an event with no data lines is dropped, though its name is still
    // reset.
    if (line.isEmpty()) {
        if (!m_dataLines.isEmpty())
            events.append(ServerSentEvent{m_eventName, m_dataLines.join(u'\n')});
        m_eventName.clear();
        m_dataLines.clear();
        m_dataBytes = 0;
        return {};
    }
    if (line.startsWith(':'))
        return {};
    const qsizetype colon = line.indexOf(':');
    const QByteArrayView field = colon < 0 ? line : line.first(colon);
    QByteArrayView value = colon < 0 ? QByteArrayView() : line.sliced(colon + 1);
    // Only one space is removed: "data:  x" keeps " x".
    if (value.startsWith(' '))
        value = value.sliced(1);
    if (field == "event") {
        m_eventName = QString::fromUtf8(value);
    } else if (field == "data") {
        // The bound counts value bytes of the current event, without the joining line feeds.
        if (value.size() > kLimit - m_dataBytes)
            return Unexpected(AssistantFailure::invalidResponse());
        m_dataBytes += value.size();
        m_dataLines.append(QString::fromUtf8(value));
    }
    return {};
}

} // namespace ovix
