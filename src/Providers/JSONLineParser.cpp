#include "Providers/JSONLineParser.h"

#include "Providers/ProviderJson.h"

namespace ovix {

Expected<QList<QJsonObject>, ProviderError> JSONLineParser::append(const QByteArray &bytes)
{
    // Checked before the bytes are kept, so the buffer never grows past it.
    if (bytes.size() > kLimit - m_buffer.size())
        return Unexpected(ProviderError(AssistantFailure::invalidResponse()));
    m_buffer.append(bytes);

    QList<QJsonObject> objects;
    qsizetype start = 0;
    qsizetype newline = m_buffer.indexOf('\n', m_scanned);
    // Drops the lines read so far. Where the search stopped is known, so a
    // long line fed in small pieces is never searched twice.
    const auto consume = [&] {
        m_buffer.remove(0, start);
        m_scanned = newline < 0 ? m_buffer.size() : newline - start;
    };
    while (newline >= 0) {
        const QByteArray line = m_buffer.sliced(start, newline - start);
        start = newline + 1;
        newline = m_buffer.indexOf('\n', start);
        if (line.isEmpty())
            continue;
        auto document = readProviderJson(line);
        if (!document) {
            consume();
            return Unexpected(std::move(document).error());
        }
        if (!document->isObject()) {
            consume();
            return Unexpected(ProviderError(AssistantFailure::invalidResponse()));
        }
        objects.append(document->object());
    }
    consume();
    return objects;
}

} // namespace ovix
