#include "bench/common/outside_load.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>

#ifndef BUSBENCH_BIN_DIR
#define BUSBENCH_BIN_DIR "."
#endif

namespace outside {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string makeTempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/outside-load-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return ::mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

void removeTree(const std::string& dir)
{
    if (dir.empty())
        return;
    const pid_t p = ::fork();
    if (p == 0) {
        ::execlp("rm", "rm", "-rf", dir.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (p > 0)
        ::waitpid(p, nullptr, 0);
}

bool waitExit(pid_t pid, int timeoutMs)
{
    const auto start = Clock::now();
    while (secondsSince(start) * 1000 < timeoutMs) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        pause(20);
    }
    return false;
}

void endProcess(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    if (!waitExit(pid, 3000)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

// The mapped top-level window of process `pid` that takes WM_DELETE_WINDOW, or 0.
Window windowOf(Display* dpy, pid_t pid)
{
    const Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    const Atom netWmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(dpy, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        bool ours = false;
        if (XGetWindowProperty(dpy, children[i], netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success && data) {
            ours = items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
            XFree(data);
        }
        Atom* list = nullptr;
        int n = 0;
        bool takesDelete = false;
        if (ours && XGetWMProtocols(dpy, children[i], &list, &n)) {
            for (int k = 0; k < n; ++k)
                takesDelete = takesDelete || list[k] == deleteWindow;
            XFree(list);
        }
        if (takesDelete)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

}  // namespace

bool quickMode()
{
    const char* v = std::getenv("BUSBENCH_BENCH_QUICK");
    return v && std::atoi(v) != 0;
}

double loadSeconds(double full)
{
    return quickMode() ? 0.5 : full;
}

std::string binDir()
{
    return BUSBENCH_BIN_DIR;
}

XServer& XServer::instance()
{
    static XServer server;
    return server;
}

XServer::XServer()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // no server left behind by a benchmark that died
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (!number.empty())
        m_display = ":" + number;
}

XServer::~XServer()
{
    endProcess(m_pid);
}

Child::Child(const std::string& program, const std::vector<std::string>& args)
{
    const XServer& x = XServer::instance();
    m_dir = makeTempDir();
    if (!x.ok() || m_dir.empty())
        return;
    m_tally = m_dir + "/tally";
    const std::string log = m_dir + "/output.log";
    m_pid = ::fork();
    if (m_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::setenv("DISPLAY", x.display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("XDG_CONFIG_HOME", (m_dir + "/config").c_str(), 1);
        ::setenv("HOME", m_dir.c_str(), 1);
        ::setenv("BUSBENCH_RECEIVE_TALLY", m_tally.c_str(), 1);
        ::unsetenv("BUSBENCH_BENCH_QUICK");
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
}

Child::~Child()
{
    endProcess(m_pid);
    removeTree(m_dir);
}

double Child::cpuSeconds() const
{
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return -1;
    // Fields after the command name, which is in parentheses and may hold spaces.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::vector<std::string> fields;
    std::size_t pos = close + 2;
    while (pos < line.size()) {
        const std::size_t end = line.find(' ', pos);
        fields.push_back(line.substr(pos, end - pos));
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    // state is field 3 of the file; utime and stime are fields 14 and 15.
    if (fields.size() < 13)
        return -1;
    const double ticks = std::stod(fields[11]) + std::stod(fields[12]);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

unsigned long Child::waitForWindow(int timeoutMs)
{
    Display* dpy = XOpenDisplay(XServer::instance().display().c_str());
    if (!dpy)
        return 0;
    const auto start = Clock::now();
    while (!m_window && secondsSince(start) * 1000 < timeoutMs) {
        m_window = windowOf(dpy, m_pid);
        if (!m_window)
            pause(50);
    }
    XCloseDisplay(dpy);
    return m_window;
}

std::optional<double> Child::waitIdle(double quiet, double slack, int timeoutMs)
{
    constexpr int kStepMs = 100;
    const auto start = Clock::now();
    std::deque<std::pair<Clock::time_point, double>> seen;
    while (secondsSince(start) * 1000 < timeoutMs) {
        const double cpu = cpuSeconds();
        if (cpu < 0)
            return std::nullopt;
        const auto now = Clock::now();
        seen.emplace_back(now, cpu);
        while (seen.size() > 1 && std::chrono::duration<double>(now - seen[1].first).count() >= quiet)
            seen.pop_front();
        if (std::chrono::duration<double>(now - seen.front().first).count() >= quiet &&
            cpu - seen.front().second <= slack)
            return seen.front().second;
        pause(kStepMs);
    }
    return std::nullopt;
}

std::optional<std::pair<long long, long long>> Child::closeAndReadTally(int timeoutMs)
{
    if (m_pid <= 0)
        return std::nullopt;
    if (Display* dpy = XOpenDisplay(XServer::instance().display().c_str())) {
        if (m_window) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = m_window;
            event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(dpy, m_window, False, NoEventMask, &event);
            XFlush(dpy);
        }
        XCloseDisplay(dpy);
    }
    // The tally is written when the window is asked to close; the program's own close
    // handling may then wait on a message box, so it is ended once the tally is there.
    std::optional<std::pair<long long, long long>> tally;
    const auto start = Clock::now();
    while (!tally && secondsSince(start) * 1000 < timeoutMs) {
        std::ifstream in(m_tally);
        std::string word;
        long long bytes = -1, entries = -1;
        while (in >> word) {
            if (word == "bytes")
                in >> bytes;
            else if (word == "entries")
                in >> entries;
        }
        if (bytes >= 0 && entries >= 0)
            tally = std::make_pair(bytes, entries);
        else if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            break;
        else
            pause(20);
    }
    endProcess(m_pid);
    m_pid = -1;
    return tally;
}

PingProbe::PingProbe(const std::string& display, unsigned long window, int periodMs)
{
    m_thread = std::thread([this, display, window, periodMs] { run(display, window, periodMs); });
}

PingProbe::~PingProbe()
{
    stop();
}

void PingProbe::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void PingProbe::run(const std::string& display, unsigned long window, int periodMs)
{
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy)
        return;
    const Window root = DefaultRootWindow(dpy);
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);
    // The answer goes to the root window, to the clients that listen for its structure.
    XSelectInput(dpy, root, StructureNotifyMask | SubstructureNotifyMask);
    XFlush(dpy);
    std::map<long, Clock::time_point> waiting;
    long next = 1000;
    auto due = Clock::now();
    auto stoppedAt = Clock::time_point::max();
    while (true) {
        const auto now = Clock::now();
        if (m_stop && stoppedAt == Clock::time_point::max())
            stoppedAt = now;
        if (stoppedAt != Clock::time_point::max() && (waiting.empty() || now - stoppedAt > std::chrono::seconds(2)))
            break;
        if (stoppedAt == Clock::time_point::max() && now >= due) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(ping);
            event.xclient.data.l[1] = next;
            event.xclient.data.l[2] = static_cast<long>(window);
            waiting[next++] = Clock::now();
            XSendEvent(dpy, window, False, NoEventMask, &event);
            XFlush(dpy);
            due += std::chrono::milliseconds(periodMs);
        }
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type != ClientMessage || event.xclient.message_type != protocols ||
                static_cast<Atom>(event.xclient.data.l[0]) != ping)
                continue;
            const auto it = waiting.find(event.xclient.data.l[1]);
            if (it == waiting.end())
                continue;
            m_roundTripsUs.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - it->second).count());
            waiting.erase(it);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::clamp<long long>(wait, 1, periodMs)));
    }
    m_unanswered = static_cast<int>(waiting.size());
    XCloseDisplay(dpy);
}

double PingProbe::percentileMs(double p)
{
    if (m_roundTripsUs.empty())
        return 0;
    std::sort(m_roundTripsUs.begin(), m_roundTripsUs.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(m_roundTripsUs.size() - 1));
    return static_cast<double>(m_roundTripsUs[i]) / 1000.0;
}

long long blast(const std::function<long(const char*, std::size_t)>& write, long long total, std::size_t piece)
{
    std::vector<char> block(piece, 'x');
    long long sent = 0;
    while (sent < total) {
        const long n = write(block.data(), static_cast<std::size_t>(std::min<long long>(piece, total - sent)));
        if (n <= 0)
            break;
        sent += n;
    }
    return sent;
}

}  // namespace outside
