#include "ports.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <stdexcept>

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

}  // namespace

int free_port() {
    // A port handed out once is not handed out again by this process: the kernel may give a
    // released port to the next bind, and two servers of one test (the program's bridge and its
    // automation endpoint) would then race for one port, the loser never listening.
    static std::mutex lock;
    static std::set<int> given;
    std::lock_guard hold(lock);
    for (;;) {
        int port = 0;
        ::close(bind_loopback(port));
        if (given.insert(port).second) return port;
    }
}

RefusingPort::RefusingPort() : fd_(bind_loopback(port_)) {}

RefusingPort::~RefusingPort() { ::close(fd_); }

}  // namespace qm::test
