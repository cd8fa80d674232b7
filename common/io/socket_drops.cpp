#include "common/io/socket_drops.h"

#if defined(Q_OS_LINUX) && __has_include(<linux/sock_diag.h>)
#include <linux/sock_diag.h>
#include <sys/socket.h>
#define BB_HAS_MEMINFO 1
#endif

namespace bb {

std::optional<std::uint32_t> SocketDropCount(qintptr fd)
{
#if defined(BB_HAS_MEMINFO) && defined(SO_MEMINFO)
    std::uint32_t info[SK_MEMINFO_VARS] = {};
    socklen_t len = sizeof info;
    if (fd >= 0 && ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_MEMINFO, info, &len) == 0 &&
        len > SK_MEMINFO_DROPS * sizeof(std::uint32_t))
        return info[SK_MEMINFO_DROPS];
#else
    Q_UNUSED(fd);
#endif
    return std::nullopt;
}

}  // namespace bb
