#pragma once

#include <QString>

#include <cstdint>

namespace ovix {

// One entry of a remote folder as the SFTP client lists it.
struct RemoteEntry {
    QString name; // the server's bytes as UTF-8, invalid sequences replaced
    QString path; // the parent folder joined with `name`
    bool isDirectory = false;
    bool isSymlink = false;
    bool hasLossyName = false; // `name` holds replacement characters
    // `path`, or for a lossy name `path` + U+0000 + the name's bytes in
    // lower-case hex joined by ":", so names that repair alike stay apart.
    QString id;

    friend bool operator==(const RemoteEntry &, const RemoteEntry &) = default;
};

// Why an SFTP operation failed. `message` carries the Portuguese text to
// show, `malformed` is a reply that breaks the protocol; `launch` (the
// system's reason the child did not start) and `cancelled` stand for the
// platform's own errors.
struct RemoteFailure {
    enum class Kind : std::uint8_t { message, malformed, launch, cancelled };

    Kind kind = Kind::malformed;
    QString text;  // message: the text; launch: the system's reason
    int error = 0; // launch: errno

    static RemoteFailure message(QString text) { return {Kind::message, std::move(text), 0}; }
    static RemoteFailure malformed() { return {Kind::malformed, {}, 0}; }
    static RemoteFailure launch(int error, QString reason) { return {Kind::launch, std::move(reason), error}; }
    static RemoteFailure cancelled() { return {Kind::cancelled, {}, 0}; }

    // The messages of the client, word for word.
    static RemoteFailure notConnected();
    static RemoteFailure notVersion3();
    static RemoteFailure sessionEnded();
    static RemoteFailure unavailable();
    static RemoteFailure timedOut();
    static RemoteFailure tooManyEntries();
    static RemoteFailure previewTooLarge();
    static RemoteFailure previewNotText();
    // "SFTP <code>: <text>", the server's status.
    static RemoteFailure status(std::uint32_t code, const QString &text);

    QString description() const;

    friend bool operator==(const RemoteFailure &, const RemoteFailure &) = default;
};

} // namespace ovix
