// Changes of the policy store made at the same time, from threads and from other processes, are
// all kept: each command's load, change and save is one step under the file's lock.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "features/backup/power_policy.hpp"
#include "features/backup/retention.hpp"
#include "features/backup/throttle.hpp"
#include "temp_env.hpp"

namespace qm::backup {
namespace {

ThrottleRule rule(const std::string& id) { return {id, "", {}, 0, 60, 10, true}; }

TEST(PolicyStore, ConcurrentChangesLoseNothing) {
    test::TempEnv env;
    constexpr int kEach = 15;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int status = 0;
            try {
                for (int i = 0; i < kEach; ++i) upsert_throttle_rule(rule("p" + std::to_string(p) + "-" + std::to_string(i)));
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        children.push_back(child);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                upsert_throttle_rule(rule("t" + std::to_string(t) + "-" + std::to_string(i)));
                // Other lists change at the same time without undoing the rules.
                set_retention_policy({"/r" + std::to_string(t), static_cast<std::uint32_t>(i), 0, 0, 0, 0, 0});
            }
        });
    }
    for (auto& t : threads) t.join();
    for (pid_t c : children) {
        int status = -1;
        ::waitpid(c, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> ids;
    for (const auto& r : list_throttle_rules()) ids.insert(r.id);
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(5 * kEach));
    const auto retention = list_retention_policies();
    ASSERT_EQ(retention.size(), 3u);
    for (const auto& p : retention) EXPECT_EQ(p.keep_last_n, kEach - 1u) << p.repo_path;
}

}  // namespace
}  // namespace qm::backup
