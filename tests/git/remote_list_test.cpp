#include <gtest/gtest.h>
#include <malloc.h>

#include "git/libgit2.hpp"
#include "git/remote_list.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::git {
namespace {

std::vector<std::string> libgit2_list(git_repository* repo) {
    StrArray list;
    if (git_remote_list(list.get(), repo) != 0) return {};
    return {list.array.strings, list.array.strings + list.array.count};
}

// The same names as libgit2's own list, for the configurations a remote name can come from:
// url and pushurl, both, dots and upper case in the name, an empty name, a repeated url, and
// sections that only look alike.
TEST(RemoteList, SameNamesAsLibgit2) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "r");
    repo.git({"remote", "add", "origin", "https://a.example/x"});
    repo.git({"remote", "add", "Up.Stream", "https://b.example/y"});
    repo.git({"config", "remote.pushonly.pushurl", "https://c.example/z"});
    repo.git({"config", "remote.origin.pushurl", "https://d.example/"});
    repo.git({"config", "remote..url", "https://e.example/"});
    repo.git({"config", "--add", "remote.origin.url", "https://f.example/"});
    repo.git({"config", "remote.fetchonly.fetch", "+refs/heads/*:refs/remotes/x/*"});
    repo.git({"config", "remotes.group.url", "https://g.example/"});
    repo.git({"config", "branch.remote.url", "https://h.example/"});
    Repository r = open_repo(repo.path().string());
    auto ours = list_remotes(r.get());
    ASSERT_TRUE(ours);
    EXPECT_EQ(*ours, libgit2_list(r.get()));
    EXPECT_EQ(*ours, (std::vector<std::string>{"", "Up.Stream", "origin", "pushonly"}));
}

// Listing keeps no memory behind (libgit2's own list kept kilobytes per call).
TEST(RemoteList, KeepsNoMemory) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "r");
    repo.git({"remote", "add", "origin", "https://a.example/x"});
    Repository r = open_repo(repo.path().string());
    (void)list_remotes(r.get());
    const auto before = static_cast<long long>(mallinfo2().uordblks);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(list_remotes(r.get()));
    EXPECT_LT(static_cast<long long>(mallinfo2().uordblks) - before, 64 * 1024);
}

}  // namespace
}  // namespace qm::git
