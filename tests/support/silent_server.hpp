#pragma once
// A server on 127.0.0.1 that takes every connection and never says a word, for tests of what
// a stalled peer does to a client. It counts the connections it took (each request of an HTTP
// client without a kept connection opens one) and holds them open until it goes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qm::test {

class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 64) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("no silent server");
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) return;  // the listening socket was shut down
                std::lock_guard lock(mutex_);
                held_.push_back(c);
            }
        });
    }
    ~SilentServer() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
        for (int c : held_) ::close(c);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return port_; }
    // How many connections it has taken so far.
    std::size_t connections() {
        std::lock_guard lock(mutex_);
        return held_.size();
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<int> held_;
    std::thread thread_;
};

}  // namespace qm::test
