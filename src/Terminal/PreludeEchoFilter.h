#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <string_view>

namespace ovix {

// Output held back while the integration line typed into a remote shell is
// echoed, so that the echo can be cut out before anyone sees it.
struct PreludeEchoFilter {
    QByteArray held;
    qsizetype scanned = 0; // complete lines before this offset were looked at
    bool echoSeen = false;
    qsizetype readyScanned = 0; // the ready mark does not start before this offset
    bool readySeen = false;

    // Carriage return, then erase the whole line: what the echo leaves behind.
    static constexpr std::string_view clearLine = "\r\x1b[2K";
    // What the prelude prints once echo and line editing are off: from then
    // on the activation line can be typed. No echo holds the escape byte.
    static constexpr std::string_view readyMark = "\x1b]777;ovix-prelude;ready\x07";
    // Words of the activation line that ordinary output rarely has together.
    static constexpr std::array<std::string_view, 7> anchors = {
        "stty", "read", "eval", "unset", "esac", "trap", "__ovix",
    };

    // `held` with its first echo line (line feed included) replaced by
    // `clearLine`; unchanged when no complete line is an echo.
    QByteArray released() const;

    // True the first time a complete held line is the echo: the shell has
    // taken the prelude line. Looks at each line once.
    bool takeEchoSighting();

    // True the first time the ready mark is in `held`, however it was split.
    bool takeReadySighting();

    // Three of the anchors in one line; one alone proves nothing.
    static bool isPreludeEcho(QByteArrayView line);
};

} // namespace ovix
