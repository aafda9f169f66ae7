#include "ports.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace qm::test {
namespace {

// A TCP socket bound to a port of the system's choosing on 127.0.0.1; its port in `port`.
int bind_loopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// Test processes run side by side (CTest starts one per core), and the kernel may give a port one
// of them has just released to another's next bind: both would then hand it to a server, and the
// loser never listens ("Address already in use" from the web inspector, a bridge that does not
// answer). A port handed out is claimed for the rest of the process's life by a lock on a file
// named after it in a folder all test processes share; the lock goes with the process, however it
// ends, so nothing is left to clean up.
std::string claim_file(int port) {
    return (std::filesystem::temp_directory_path() / "qm-test-ports" / (std::to_string(port) + ".lock")).string();
}

bool claim_across_processes(int port) {
    const std::string file = claim_file(port);
    const std::string folder = std::filesystem::path(file).parent_path().string();
    if (::mkdir(folder.c_str(), 01777) != 0 && errno != EEXIST) return true;  // no folder: claims within the process only
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;  // another test process holds it
    }
    return true;  // the descriptor stays open, and the lock with it, until the process ends
}

// The ports the kernel hands out by itself (to a bind of port 0 and to every outgoing
// connection's own end) start at the first of ip_local_port_range. A port found free in that
// range can be taken by any process's next connection before the server it was meant for binds
// it (the web inspector failed so, "Address already in use", beside a test's HTTP clients):
// ports are chosen below it, where only a bind naming the port can take one, and every test
// process names its ports through here.
std::pair<int, int> ports_below_the_kernels_own() {
    int first = 32768;
    if (std::FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "re")) {
        int lo = 0, hi = 0;
        if (std::fscanf(f, "%d %d", &lo, &hi) == 2 && lo > 0) first = lo;
        std::fclose(f);
    }
    const int top = first - 1;
    const int bottom = std::max(1024, top - 12000);
    return {bottom, top};
}

// A TCP port on 127.0.0.1 in `range` that nothing has bound; 0 when none was found.
int unbound_port_in(std::pair<int, int> range) {
    if (range.second - range.first < 1000) return 0;
    static std::mt19937 pick(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> in(range.first, range.second);
    for (int tries = 0; tries < 200; ++tries) {
        const int port = in(pick);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return 0;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (bound) return port;
    }
    return 0;
}

}  // namespace

int free_port() {
    // A port handed out once is not handed out again by this process either: two servers of one
    // test (the program's bridge and its automation endpoint) would race for one port.
    static std::mutex lock;
    static std::set<int> given;
    std::lock_guard hold(lock);
    static const std::pair<int, int> range = ports_below_the_kernels_own();
    for (;;) {
        int port = unbound_port_in(range);
        if (port == 0) ::close(bind_loopback(port));  // no room below the kernel's range
        if (given.contains(port)) continue;
        given.insert(port);
        if (claim_across_processes(port)) return port;
    }
}

bool port_claimed_elsewhere(int port) {
    const int fd = ::open(claim_file(port).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

RefusingPort::RefusingPort() : fd_(bind_loopback(port_)) {}

RefusingPort::~RefusingPort() { ::close(fd_); }

}  // namespace qm::test
