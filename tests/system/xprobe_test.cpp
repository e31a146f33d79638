// The display check's own look at an X server, against servers of the test's
// own on every address libxcb would use: one that never takes the connection,
// one that replies (any reply), one that hangs up, and names xcb cannot read.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/windows/xprobe.h"

using pr::windows::probeXServer;
using pr::windows::XServer;

namespace {
constexpr int kLimitMs = 400;

enum class Where { Abstract, File, Tcp };
enum class Does { NeverAccepts, Replies, HangsUp };

// A server on one address; a replying one records the set-up it was sent.
class FakeX {
public:
    FakeX(Where where, Does does, char reply = 1) : does_(does), reply_(reply) {
        if (where == Where::Tcp) {
            fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof a;
            if (bind(fd_, reinterpret_cast<sockaddr *>(&a), len) != 0 ||
                getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
                return;
            number_ = ntohs(a.sin_port) - 6000; // ephemeral ports lie far above 6000
        } else {
            // The abstract name is the number's lock among tests running side
            // by side: for a server on the file, a socket bound to it and not
            // listening refuses, as an absent one would, and xcb goes on to the file.
            for (int n = 5200; n < 5400 && fd_ < 0; ++n) {
                const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
                struct stat st {};
                if (stat(name.c_str(), &st) == 0)
                    continue;
                sockaddr_un a{};
                a.sun_family = AF_UNIX;
                std::memcpy(a.sun_path + 1, name.data(), name.size());
                const int lock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (bind(lock, reinterpret_cast<sockaddr *>(&a),
                         socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0) {
                    close(lock);
                    continue;
                }
                number_ = n;
                if (where == Where::Abstract) {
                    fd_ = lock;
                    break;
                }
                lock_ = lock;
                std::memset(a.sun_path, 0, sizeof a.sun_path);
                std::memcpy(a.sun_path, name.data(), name.size());
                fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
                    file_ = name;
                else
                    number_ = -1;
                break;
            }
        }
        if (fd_ < 0 || listen(fd_, 4) != 0) {
            number_ = -1;
            return;
        }
        if (does_ != Does::NeverAccepts)
            server_ = std::thread([this] { serve(); });
    }
    ~FakeX() {
        stop_ = true;
        if (server_.joinable())
            server_.join();
        if (fd_ >= 0)
            close(fd_);
        if (lock_ >= 0)
            close(lock_);
        if (!file_.empty())
            unlink(file_.c_str());
    }
    int number() const { return number_; }
    bool hungUp() const { return hungUp_; }
    std::string received() {
        if (server_.joinable())
            server_.join();
        return received_;
    }

private:
    void serve() {
        pollfd p{fd_, POLLIN, 0};
        int ready = 0;
        for (int i = 0; !stop_ && i < 150 && ready == 0; ++i) // 3 s at most
            ready = poll(&p, 1, 20);
        if (ready <= 0)
            return;
        const int c = accept(fd_, nullptr, nullptr);
        if (does_ == Does::Replies) {
            char buf[512];
            pollfd q{c, POLLIN, 0};
            // The whole request: its 12 bytes and then the padded name and data.
            auto whole = [&] {
                if (received_.size() < 12)
                    return false;
                const auto u16 = [&](int at) {
                    return (unsigned char)received_[at] | (unsigned char)received_[at + 1] << 8;
                };
                return received_.size() >= std::size_t(12 + (u16(6) + 3) / 4 * 4 + (u16(8) + 3) / 4 * 4);
            };
            while (!whole() && poll(&q, 1, 2000) > 0) {
                const ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                received_.append(buf, std::size_t(n));
            }
            (void)!write(c, &reply_, 1);
            poll(&q, 1, 2000); // until the client hangs up
            hungUp_ = true;
        }
        close(c);
    }

    int fd_ = -1;
    int lock_ = -1;
    int number_ = -1;
    std::string file_;
    std::string received_;
    Does does_;
    char reply_;
    std::atomic<bool> stop_{false}, hungUp_{false};
    std::thread server_;
};

struct Case {
    const char *what;
    Where where;
    Does does;
    std::string prefix, suffix; // around the display number
    XServer expected;
};

class Probe : public ::testing::TestWithParam<Case> {};

TEST_P(Probe, AnswersAsTheServerDoesWithinTheLimit) {
    const Case &c = GetParam();
    FakeX server(c.where, c.does);
    ASSERT_GE(server.number(), 0) << "no address to listen on";
    const std::string display = c.prefix + std::to_string(server.number()) + c.suffix;
    const auto start = std::chrono::steady_clock::now();
    // A server that answered is asked on while the probe's connection is open.
    int asked = 0;
    EXPECT_EQ(probeXServer(display.c_str(), kLimitMs,
                           [&] {
                               ++asked;
                               std::this_thread::sleep_for(std::chrono::milliseconds(30));
                               EXPECT_FALSE(server.hungUp()) << display;
                           }),
              c.expected)
        << display;
    EXPECT_EQ(asked, c.expected == XServer::Answers ? 1 : 0) << display;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(kLimitMs + 330)) << display;
    if (c.expected == XServer::Silent) {
        EXPECT_GE(took, std::chrono::milliseconds(kLimitMs - 20)) << display;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, Probe,
    ::testing::Values(
        Case{"SilentAbstract", Where::Abstract, Does::NeverAccepts, ":", "", XServer::Silent},
        Case{"SilentAbstractScreen", Where::Abstract, Does::NeverAccepts, ":", ".0", XServer::Silent},
        Case{"SilentFile", Where::File, Does::NeverAccepts, "unix:", "", XServer::Silent},
        Case{"SilentTcp", Where::Tcp, Does::NeverAccepts, "127.0.0.1:", "", XServer::Silent},
        Case{"RepliesAbstract", Where::Abstract, Does::Replies, "unix:", ".1", XServer::Answers},
        Case{"RepliesFileAfterNoAbstract", Where::File, Does::Replies, ":", "", XServer::Answers},
        Case{"RepliesTcp", Where::Tcp, Does::Replies, "tcp/127.0.0.1:", "", XServer::Answers},
        Case{"RepliesTcpOfABareNumber", Where::Tcp, Does::Replies, ":", "", XServer::Answers},
        Case{"HangsUp", Where::Abstract, Does::HangsUp, ":", "", XServer::Absent},
        // A server there, but not where xcb_connect would look for that name.
        Case{"UnixNumberIsNotTcp", Where::Tcp, Does::Replies, "unix:", "", XServer::Absent},
        Case{"OtherProtocol", Where::Abstract, Does::Replies, "decnet/:", "", XServer::Absent},
        Case{"TcpNameIsNotUnix", Where::Abstract, Does::Replies, "localhost:", "", XServer::Absent},
        Case{"BadScreen", Where::Abstract, Does::Replies, ":", ".x", XServer::Absent},
        Case{"EmptyScreen", Where::Abstract, Does::Replies, ":", ".", XServer::Absent},
        Case{"NoColon", Where::Abstract, Does::Replies, "", "", XServer::Absent}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(Probe, NoNumberAndNoSocketsAreAbsent) {
    for (const char *name : {"", ":", ":x", "/tmp/.X11-unix/X0", "host"})
        EXPECT_EQ(probeXServer(name, kLimitMs), XServer::Absent) << name;
}

// The set-up xcb_connect would send: little-endian protocol 11.0, with the
// authority file's cookie for this host and display when it has one.
TEST(Probe, SendsTheSetUpWithTheCookieForTheDisplay) {
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const std::string cookie = "0123456789abcdef";
    const std::string file = ::testing::TempDir() + "xprobe_Xauthority";
    const auto entry = [](unsigned short family, const std::string &address, const std::string &number,
                          const std::string &name, const std::string &data) {
        std::string e{char(family >> 8), char(family)};
        for (const std::string *s : {&address, &number, &name, &data})
            e += std::string{char(s->size() >> 8), char(s->size())} + *s;
        return e;
    };
    for (const bool known : {false, true}) {
        FakeX server(Where::Abstract, Does::Replies, 2);
        ASSERT_GE(server.number(), 0);
        const std::string number = std::to_string(server.number());
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << entry(256, host, std::to_string(server.number() + 1), "MIT-MAGIC-COOKIE-1", "other display...")
                << entry(256, "another-host", number, "MIT-MAGIC-COOKIE-1", "another host....")
                << entry(256, host, number, "XDM-AUTHORIZATION-1", "xdm key.")
                << (known ? entry(256, host, number, "MIT-MAGIC-COOKIE-1", cookie) : std::string());
        }
        setenv("XAUTHORITY", file.c_str(), 1);
        EXPECT_EQ(probeXServer((":" + number).c_str(), kLimitMs), XServer::Answers);
        unsetenv("XAUTHORITY");
        const std::string expected =
            known ? std::string("l\0\x0b\0\0\0\x12\0\x10\0\0\0", 12) + std::string("MIT-MAGIC-COOKIE-1\0\0", 20) +
                        cookie
                  : std::string("l\0\x0b\0\0\0\0\0\0\0\0\0", 12);
        EXPECT_EQ(server.received(), expected) << "known: " << known;
    }
    std::remove(file.c_str());
}
} // namespace
