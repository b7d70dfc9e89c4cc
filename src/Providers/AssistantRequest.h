#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

namespace ovix {

// One HTTP request to a provider, as a plain value: the transport turns it
// into a network request. Headers keep the order they were set in.
struct AssistantRequest {
    using Header = std::pair<QByteArray, QByteArray>;

    QUrl url;
    QByteArray method = QByteArrayLiteral("GET");
    QList<Header> headers;
    QByteArray body;
    std::chrono::seconds timeout{120};

    // The value of the header named `name` (compared without letter case),
    // or none.
    std::optional<QByteArray> header(QByteArrayView name) const;

    friend bool operator==(const AssistantRequest &, const AssistantRequest &) = default;
};

} // namespace ovix
