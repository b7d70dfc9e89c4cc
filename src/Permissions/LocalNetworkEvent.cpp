#include "Permissions/LocalNetworkEvent.h"

#include <cerrno>

namespace ovix {

LocalNetworkEvent eventForSocketError(int errnum)
{
    switch (errnum) {
    case EPERM:
    case EACCES:
        return LocalNetworkEvent::failed(true);
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ENOBUFS:
        return LocalNetworkEvent::setup();
    // No way out for the question: waiting would only spin until the time-out.
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENODEV:
    case EADDRNOTAVAIL:
    default:
        return LocalNetworkEvent::failed(false);
    }
}

} // namespace ovix
