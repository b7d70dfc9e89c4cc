#pragma once

#include <QString>

namespace ovix {

// One event of a server-sent-event stream.
struct ServerSentEvent {
    QString event; // the event name; empty when the event had no event line
    QString data;  // its data lines joined by line feeds

    friend bool operator==(const ServerSentEvent &, const ServerSentEvent &) = default;
};

} // namespace ovix
