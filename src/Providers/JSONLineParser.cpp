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
    const auto consume = [&] {
        m_buffer.remove(0, start);
        m_scanned = m_buffer.indexOf('\n') < 0 ? m_buffer.size() : 0;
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
