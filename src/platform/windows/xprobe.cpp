// xcb_connect waits without limit for the server's reply to its set-up, and
// xcb can neither bound that wait nor take over a connection set up by
// someone else. So the same connection is made here first, without blocking:
// only a server that replied to it is then given to xcb_connect.
#include "platform/windows/xprobe.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace pr::windows {
namespace {
using Clock = std::chrono::steady_clock;

struct Deadline {
    Clock::time_point at;
    int left() const {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now()).count();
        return int(std::max<decltype(ms)>(ms, 0));
    }
    // False when the time is up before `fd` is ready for `events`.
    bool wait(int fd, short events) const {
        pollfd p{fd, events, 0};
        for (;;) {
            const int n = ::poll(&p, 1, left());
            if (n >= 0 || errno != EINTR)
                return n > 0;
        }
    }
};

// The display name as libxcb 1.15 reads it: [protocol/][host]:number[.screen]
// (this libxcb has no form naming a socket's path).
struct DisplayName {
    bool hasProtocol = false;
    std::string protocol, host;
    int number = 0;
};

bool parse(std::string s, DisplayName &n) {
    if (const auto slash = s.rfind('/'); slash != std::string::npos) {
        n.hasProtocol = true;
        n.protocol = s.substr(0, slash);
        s.erase(0, slash + 1);
    }
    const auto colon = s.rfind(':');
    if (colon == std::string::npos)
        return false;
    n.host = s.substr(0, colon);
    const char *digits = s.c_str() + colon + 1;
    char *end = nullptr;
    n.number = int(std::strtoul(digits, &end, 10));
    if (end == digits)
        return false;
    if (*end == '\0')
        return true;
    if (*end != '.')
        return false;
    const char *screen = end + 1;
    std::strtoul(screen, &end, 10);
    return end != screen && *end == '\0';
}

class Socket {
public:
    explicit Socket(int family) : fd_(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

enum class Link { Open, Refused, Silent };

// Refused leaves the cause in errno.
Link open(const Socket &s, const sockaddr *addr, socklen_t len, const Deadline &d) {
    if (s.fd() < 0)
        return Link::Refused;
    while (::connect(s.fd(), addr, len) != 0) {
        if (errno == EAGAIN) { // a Unix socket whose server has not taken the connections before
            if (d.left() == 0)
                return Link::Silent;
            ::poll(nullptr, 0, std::min(d.left(), 20));
            continue;
        }
        if (errno != EINPROGRESS && errno != EINTR)
            return Link::Refused;
        if (!d.wait(s.fd(), POLLOUT))
            return Link::Silent;
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &size);
        errno = error;
        return error ? Link::Refused : Link::Open;
    }
    return Link::Open;
}

constexpr char kCookieName[] = "MIT-MAGIC-COOKIE-1";
constexpr uint16_t kFamilyInternet = 0, kFamilyInternet6 = 6, kFamilyLocal = 256, kFamilyWild = 65535;

// The authority file's cookie for a server known by `family` and `address`.
std::string cookie(uint16_t family, const std::string &address, const std::string &number) {
    std::string path;
    if (const char *file = std::getenv("XAUTHORITY"))
        path = file;
    else if (const char *home = std::getenv("HOME"))
        path = std::string(home) + "/.Xauthority";
    std::ifstream in(path, std::ios::binary);
    const auto u16 = [&](uint16_t &v) {
        unsigned char b[2];
        if (!in.read(reinterpret_cast<char *>(b), 2))
            return false;
        v = uint16_t(b[0] << 8 | b[1]);
        return true;
    };
    const auto field = [&](std::string &s) {
        uint16_t n = 0;
        if (!u16(n))
            return false;
        s.resize(n);
        return bool(in.read(s.data(), n));
    };
    uint16_t f = 0;
    std::string addr, num, name, data;
    while (u16(f) && field(addr) && field(num) && field(name) && field(data))
        if ((f == kFamilyWild || (f == family && addr == address)) && (num.empty() || num == number) &&
            name == kCookieName)
            return data;
    return {};
}

// The cookie xcb_connect would send on this connection: it knows a server on
// this machine by the host's name, another by its address.
std::string cookieFor(int fd, int number) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len) != 0)
        return {};
    uint16_t family = kFamilyLocal;
    std::string address;
    const unsigned char *v4 = nullptr;
    if (peer.ss_family == AF_INET6) {
        const in6_addr &a = reinterpret_cast<const sockaddr_in6 &>(peer).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&a))
            v4 = a.s6_addr + 12;
        else if (!IN6_IS_ADDR_LOOPBACK(&a))
            family = kFamilyInternet6, address.assign(reinterpret_cast<const char *>(a.s6_addr), 16);
    } else if (peer.ss_family == AF_INET) {
        v4 = reinterpret_cast<const unsigned char *>(&reinterpret_cast<const sockaddr_in &>(peer).sin_addr);
    }
    if (v4 && !(v4[0] == 127 && v4[1] == 0 && v4[2] == 0 && v4[3] == 1))
        family = kFamilyInternet, address.assign(reinterpret_cast<const char *>(v4), 4);
    if (family == kFamilyLocal) {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0)
            return {};
        address = host;
    }
    return cookie(family, address, std::to_string(number));
}

struct Ask {
    Deadline deadline;
    const std::function<void()> &answered;
};

// Sends the connection's set-up and waits for the first byte of the reply:
// success, failure or a request to authenticate, all of them an answer.
XServer talk(Link link, const Socket &s, int number, const Ask &ask) {
    if (link == Link::Silent)
        return XServer::Silent;
    const Deadline &d = ask.deadline;
    const std::string data = cookieFor(s.fd(), number);
    const std::string name = data.empty() ? std::string() : std::string(kCookieName);
    const auto padded = [](std::string t) { return t.resize((t.size() + 3) & ~std::size_t(3)), t; };
    std::string setup{'l', 0, 11, 0, 0, 0, char(name.size()), char(name.size() >> 8), char(data.size()),
                      char(data.size() >> 8), 0, 0};
    setup += padded(name) + padded(data);
    for (std::size_t sent = 0; sent < setup.size();) {
        const ssize_t n = ::send(s.fd(), setup.data() + sent, setup.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += std::size_t(n);
        else if (n < 0 && errno == EAGAIN && !d.wait(s.fd(), POLLOUT))
            return XServer::Silent;
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return XServer::Absent; // it hung up
    }
    for (;;) {
        if (!d.wait(s.fd(), POLLIN))
            return XServer::Silent;
        char first = 0;
        const ssize_t n = ::recv(s.fd(), &first, 1, 0);
        if (n == 1) {
            if (ask.answered)
                ask.answered();
            return XServer::Answers;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return XServer::Absent; // closed without a word: so would xcb_connect's be
    }
}

XServer tcp(const DisplayName &n, const Ask &ask) {
    if (n.hasProtocol && n.protocol != "tcp" && n.protocol != "inet" && n.protocol != "inet6")
        return XServer::Absent;
    std::string host = n.host.empty() ? "localhost" : n.host;
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICSERV;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        hints.ai_flags |= AI_NUMERICHOST;
        hints.ai_family = AF_INET6;
    }
    // The name's look-up waits as long as the resolver lets it, as xcb_connect's does.
    addrinfo *list = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(uint16_t(6000 + n.number)).c_str(), &hints, &list) != 0)
        return XServer::Absent;
    XServer result = XServer::Absent;
    for (const addrinfo *a = list; a; a = a->ai_next) {
        const Socket s(a->ai_family);
        const Link link = open(s, a->ai_addr, a->ai_addrlen, ask.deadline);
        if (link != Link::Refused) {
            result = talk(link, s, n.number, ask);
            break;
        }
    }
    ::freeaddrinfo(list);
    return result;
}

XServer local(const DisplayName &n, const Ask &ask) {
    if (n.hasProtocol && n.protocol != "unix")
        return XServer::Absent;
    const std::string file = "/tmp/.X11-unix/X" + std::to_string(n.number);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // First the abstract name, as libxcb does; only an absent or refusing one
    // sends it on to the file.
    std::memcpy(addr.sun_path + 1, file.data(), file.size());
    {
        const Socket s(AF_UNIX);
        const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + file.size());
        const Link link = open(s, reinterpret_cast<const sockaddr *>(&addr), size, ask.deadline);
        if (link != Link::Refused)
            return talk(link, s, n.number, ask);
        if (errno != ENOENT && errno != ECONNREFUSED)
            return XServer::Absent;
    }
    std::memset(addr.sun_path, 0, sizeof addr.sun_path);
    std::memcpy(addr.sun_path, file.data(), file.size());
    const Socket s(AF_UNIX);
    const Link link = open(s, reinterpret_cast<const sockaddr *>(&addr), sizeof addr, ask.deadline);
    if (link != Link::Refused)
        return talk(link, s, n.number, ask);
    // A bare ":N" is also the TCP port of this machine's display N.
    return !n.hasProtocol && n.host.empty() ? tcp(n, ask) : XServer::Absent;
}
} // namespace

XServer probeXServer(const char *display, int timeoutMs, const std::function<void()> &answered) {
    DisplayName n;
    if (!display || !parse(display, n))
        return XServer::Absent;
    const Ask ask{{Clock::now() + std::chrono::milliseconds(timeoutMs)}, answered};
    const bool remote = (!n.hasProtocol || n.protocol != "unix") && !n.host.empty() && n.host != "unix";
    return remote ? tcp(n, ask) : local(n, ask);
}

} // namespace pr::windows
