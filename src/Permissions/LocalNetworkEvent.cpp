#include "Permissions/LocalNetworkEvent.h"

#include <cerrno>

namespace ovix {

LocalNetworkEvent eventForSocketError(int errnum)
{
    switch (errnum) {
    case EPERM:
    case EACCES:
        return LocalNetworkEvent::failed(true);
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENODEV:
    case EADDRNOTAVAIL:
        return LocalNetworkEvent::waiting(false);
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ENOBUFS:
        return LocalNetworkEvent::setup();
    default:
        return LocalNetworkEvent::failed(false);
    }
}

} // namespace ovix
