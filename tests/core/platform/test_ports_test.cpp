// The ports the tests' own servers take: CTest runs test processes side by side, and a port one
// of them was handed must never be handed to another while the first lives.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

}  // namespace
}  // namespace qm::test
