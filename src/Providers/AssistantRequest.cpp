/*
 * Looks a header up by a linear scan over the list; when a name was set twice, the first one set
 * wins.
 */
#include "Providers/AssistantRequest.h"

namespace ovix {

std::optional<QByteArray> AssistantRequest::header(QByteArrayView name) const
{
    for (const Header &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return std::nullopt;
}

} // namespace ovix
