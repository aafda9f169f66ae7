// The ports the tests' own servers take: CTest runs test processes side by side, and a port one
// of them was handed must never be handed to another while the first lives.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ports.hpp"

namespace qm::test {
namespace {

// Two processes taking ports at once, each far more than a test takes, so that the kernel hands
// each some port the other has just let go of: none is given to both.
TEST(TestPorts, TwoProcessesTakingPortsAtOnceNeverShareOne) {
    constexpr int kEach = 600;
    int pipes[2][2];
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(::pipe(pipes[c]), 0);
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            ::close(pipes[c][0]);
            std::string out;
            for (int i = 0; i < kEach; ++i) out += std::to_string(free_port()) + "\n";
            // Reported only once all are taken, and held until the parent has read both lists.
            (void)!::write(pipes[c][1], out.data(), out.size());
            ::close(pipes[c][1]);
            ::pause();
            ::_exit(0);
        }
        ::close(pipes[c][1]);
    }
    std::vector<std::set<int>> taken(2);
    for (int c = 0; c < 2; ++c) {
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = ::read(pipes[c][0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
        ::close(pipes[c][0]);
        for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
            taken[c].insert(std::stoi(text.substr(at, nl - at)));
    }
    // A child's claims are seen from here while it lives.
    const int one_of_first = taken[0].empty() ? 0 : *taken[0].begin();
    const bool seen_held = one_of_first != 0 && port_claimed_elsewhere(one_of_first);
    for (pid_t child : children) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
    }
    ASSERT_EQ(taken[0].size(), static_cast<std::size_t>(kEach));
    ASSERT_EQ(taken[1].size(), static_cast<std::size_t>(kEach));
    std::vector<int> both;
    std::ranges::set_intersection(taken[0], taken[1], std::back_inserter(both));
    EXPECT_TRUE(both.empty()) << both.size() << " ports handed to both, such as " << both.front();
    EXPECT_TRUE(seen_held);
    // The claims went with the processes.
    EXPECT_FALSE(port_claimed_elsewhere(one_of_first));
}

// A port handed out is one the kernel does not pick by itself meanwhile: for another process's
// server bound to port 0 (the program under test's own servers, a test's helper servers) or an
// outgoing connection's own end. One of those found free a moment ago could be taken so before
// the test's server binds it (the web inspector failed to start so, "Address already in use").
TEST(TestPorts, NoPortTheKernelPicksByItselfIsOneHandedOut) {
    std::set<int> handed;
    for (int i = 0; i < 200; ++i) handed.insert(free_port());
    const auto loopback = [](int port) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        return addr;
    };
    const auto own_port = [](int fd) {
        sockaddr_in own{};
        socklen_t len = sizeof own;
        return ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &len) == 0 ? ntohs(own.sin_port) : -1;
    };
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_in at = loopback(0);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(server, 4096), 0);
    at = loopback(own_port(server));
    std::vector<int> held;
    std::vector<int> taken;
    for (int i = 0; i < 1500; ++i) {
        // A server of port 0's choosing, and a connection.
        const int bound = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(bound, 0);
        ASSERT_GE(client, 0);
        held.push_back(bound);
        held.push_back(client);
        sockaddr_in any = loopback(0);
        ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&any), sizeof any), 0) << i;
        ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0) << i;
        for (int fd : {bound, client})
            if (handed.contains(own_port(fd))) taken.push_back(own_port(fd));
    }
    // Closed at once, without leaving the connections' ports waiting for other tests'.
    const linger now{1, 0};
    for (int fd : held) {
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        ::close(fd);
    }
    ::close(server);
    EXPECT_TRUE(taken.empty()) << taken.size() << " ports handed out were picked by the kernel, such as " << taken.front();
}

}  // namespace
}  // namespace qm::test
