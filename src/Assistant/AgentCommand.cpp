/*
 * Turns an agent command's result into the JSON text the model reads, and cuts long output to a
 * fixed UTF-8 budget. `jsonStringLiteral` escapes each string value. `AgentOutput::cut` keeps a
 * head and a tail of whole scalars around a marker, measuring bytes through textunits.
 */
#include "Assistant/AgentCommand.h"

#include "Assistant/TextUnits.h"

namespace ovix {

QString jsonStringLiteral(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\b': out += QStringLiteral("\\b"); break;
        case u'\f': out += QStringLiteral("\\f"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

QString AgentCommandResult::toolResultText() const
{
    // An error message is returned as plain text, not wrapped in JSON.
    if (errorMessage)
        return *errorMessage;
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // A missing exit code is written as JSON null.
    return QStringLiteral("{\"exit_code\":") + (exitCode ? QString::number(*exitCode) : QStringLiteral("null"))
        + QStringLiteral(",\"output\":") + jsonStringLiteral(output) + QStringLiteral(",\"truncated\":")
        + flag(truncated) + QStringLiteral(",\"still_running\":") + flag(stillRunning)
        + (interrupted ? QStringLiteral(",\"interrupted\":true,\"note\":") + jsonStringLiteral(kRanOnNote) : QString())
        + u'}';
}

AgentOutput::Cut AgentOutput::cut(const QString &output)
{
    if (textunits::utf8Size(output) <= kLimitBytes)
        return {output, false};
    // 16,384 − 4,096 − 26 leaves 12,262 bytes for the tail.
    const qsizetype tailBytes = kLimitBytes - kHeadBytes - textunits::utf8Size(kMarker);

    // Whole scalars only: a surrogate pair goes in or out together.
    qsizetype head = 0;
    qsizetype used = 0;
    while (head < output.size()) {
        // Only a high surrogate followed by a low one is taken as a pair; a lone surrogate counts
        // as one unit.
        const qsizetype width =
            output[head].isHighSurrogate() && head + 1 < output.size() && output[head + 1].isLowSurrogate() ? 2 : 1;
        qsizetype bytes = 0;
        for (qsizetype i = 0; i < width; ++i)
            bytes += textunits::utf8Units(output[head + i]);
        // The head stops at the first scalar that would pass 4,096 bytes, even if a smaller one
        // later would fit.
        if (used + bytes > kHeadBytes)
            break;
        used += bytes;
        head += width;
    }
    qsizetype tail = output.size();
    used = 0;
    // The tail never reaches back past the head, so the two parts never overlap.
    while (tail > head) {
        const qsizetype width =
            output[tail - 1].isLowSurrogate() && tail - 2 >= head && output[tail - 2].isHighSurrogate() ? 2 : 1;
        qsizetype bytes = 0;
        for (qsizetype i = 1; i <= width; ++i)
            bytes += textunits::utf8Units(output[tail - i]);
        if (used + bytes > tailBytes)
            break;
        used += bytes;
        tail -= width;
    }
    // For example, 20,000 bytes of ASCII keep 4,096 characters, then the marker, then the last
    // 12,262 characters: 16,384 bytes in all.
    QString text = output.left(head);
    text += kMarker;
    text += QStringView(output).sliced(tail);
    return {text, true};
}

} // namespace ovix
