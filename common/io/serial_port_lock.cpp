#include "common/io/serial_port_lock.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#if defined(__unix__)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace bb {

std::string SerialLockFileName(std::string_view devicePath)
{
    std::string name(devicePath);
    if (name.rfind("/dev/", 0) == 0)
        name.erase(0, 5);
    for (char& c : name)
        if (c == '/')
            c = '_';
    return "LCK.." + name;
}

std::vector<std::string> SerialLockDirectories()
{
    std::vector<std::string> dirs{"/var/lock", "/run/lock",       "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                  "/tmp",      "/var/lock/lockdev", "/var/tmp"};
    // QSerialPort also looks in the user's temporary directory.
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) {
        std::string t(tmp);
        while (t.size() > 1 && t.back() == '/')
            t.pop_back();
        bool known = false;
        for (const auto& d : dirs)
            known = known || d == t;
        if (!known)
            dirs.push_back(t);
    }
    return dirs;
}

std::optional<long> ParseSerialLockPid(std::span<const char> content)
{
    // ASCII: blanks, the digits, then the end of the line (Qt's form has more lines).
    std::size_t i = 0;
    while (i < content.size() && (content[i] == ' ' || content[i] == '\t'))
        ++i;
    const std::size_t first = i;
    long pid = 0;
    while (i < content.size() && content[i] >= '0' && content[i] <= '9' && i - first < 10) {
        pid = pid * 10 + (content[i] - '0');
        ++i;
    }
    const bool lineEnds = i == content.size() || content[i] == '\n' || content[i] == '\r';
    if (i > first && lineEnds && pid > 0 && pid <= INT_MAX)
        return pid;
    // Binary: exactly one int. Pids stay below 2^22 (Linux's highest pid_max), so
    // the top byte of a binary lock is 0 and it never reads as an ASCII one; four
    // bytes of text give no pid below that bound either.
    constexpr int kPidLimit = 1 << 22;
    if (content.size() == sizeof(int)) {
        int binary = 0;
        std::memcpy(&binary, content.data(), sizeof binary);
        if (binary > 0 && binary < kPidLimit)
            return binary;
    }
    return std::nullopt;
}

bool ProcessRunning(long pid)
{
#if defined(__unix__)
    if (pid <= 0 || pid > INT_MAX)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#else
    (void)pid;
    return false;
#endif
}

std::optional<long> SerialLockHolder(std::string_view devicePath)
{
#if defined(__unix__)
    const std::string name = SerialLockFileName(devicePath);
    for (const std::string& dir : SerialLockDirectories()) {
        const std::string path = dir + '/' + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buf[128];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        ::close(fd);
        if (n <= 0)
            continue;
        const auto pid = ParseSerialLockPid(std::span<const char>(buf, static_cast<std::size_t>(n)));
        if (pid && *pid != ::getpid() && ProcessRunning(*pid))
            return pid;
    }
#else
    (void)devicePath;
#endif
    return std::nullopt;
}

}  // namespace bb
