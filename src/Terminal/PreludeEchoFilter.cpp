/*
 * Finds the prelude's echoed line and ready mark in held output and cuts the echo out on release.
 * The two sighting scans resume at saved offsets, so repeated calls after appends look only at new
 * bytes.
 */
#include "Terminal/PreludeEchoFilter.h"

#include <algorithm>

namespace ovix {

bool PreludeEchoFilter::isPreludeEcho(QByteArrayView line)
{
    const std::string_view text(line.data(), std::size_t(line.size()));
    int found = 0;
    for (std::string_view anchor : anchors) {
        if (text.find(anchor) != std::string_view::npos)
            ++found;
    }
    // For example, a line containing "stty", "eval" and "trap" scores three and matches; an anchor
    // repeated in the line still counts once.
    return found >= 3;
}

bool PreludeEchoFilter::takeEchoSighting()
{
    while (!echoSeen) {
        // Only complete lines are judged; a partial last line waits for its line feed.
        const qsizetype end = held.indexOf('\n', scanned);
        if (end < 0)
            return false;
        echoSeen = isPreludeEcho(QByteArrayView(held).sliced(scanned, end - scanned));
        scanned = end + 1;
        if (echoSeen)
            return true;
    }
    return false;
}

bool PreludeEchoFilter::takeReadySighting()
{
    if (readySeen)
        return false;
    const QByteArrayView mark(readyMark.data(), qsizetype(readyMark.size()));
    readySeen = held.indexOf(mark, readyScanned) >= 0;
    // A mark cut at the end of this chunk starts in its last bytes.
    readyScanned = std::max<qsizetype>(0, held.size() - mark.size() + 1);
    return readySeen;
}

QByteArray PreludeEchoFilter::released() const
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = held.indexOf('\n', start);
        if (end < 0)
            return held;
        // Only the first matching line is replaced; later lines are copied unchanged, even if they
        // match too.
        if (isPreludeEcho(QByteArrayView(held).sliced(start, end - start))) {
            QByteArray result;
            result.reserve(held.size() - (end + 1 - start) + qsizetype(clearLine.size()));
            result.append(held.constData(), start);
            result.append(clearLine.data(), qsizetype(clearLine.size()));
            result.append(QByteArrayView(held).sliced(end + 1));
            return result;
        }
        start = end + 1;
    }
}

} // namespace ovix
