// Stash names from a real repository's changed files: which files count, how stems are cut,
// sorted and joined, and the day they carry, on a day the test fixes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "command_call.hpp"
#include "features/ai/workflow/stash_name.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

using namespace std::chrono;

// 2026-03-01T23:59:59Z, one second before the next day.
const system_clock::time_point kLate = sys_days{year{2026} / 3 / 1} + hours{23} + minutes{59} + seconds{59};

TEST(StashNames, StemsOfTheChangedFilesAndTheDay) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    const std::string root = repo.path().string();
    // A clean tree, a folder that is no repository: the day and "checkpoint" alone.
    repo.commit_file("src/main.rs", "fn main() {}\n", "start");
    repo.commit_file("src/lib.rs", "\n", "lib");
    EXPECT_EQ(ai::stash_name_candidates(root, kLate).candidates,
              (std::vector<std::string>{"wip-2026-03-01", "checkpoint"}));
    EXPECT_EQ(ai::stash_name_candidates((env.root() / "nothing").string(), kLate + seconds{1}).candidates,
              (std::vector<std::string>{"wip-2026-03-02", "checkpoint"}));

    repo.write("src/main.rs", "fn main() { }\n");  // unstaged
    repo.write("src/lib.rs", "changed\n");
    repo.git({"add", "src/lib.rs"});  // staged
    repo.write("README.md", "new\n");  // untracked
    repo.write("docs/guide.md", "new\n");
    EXPECT_EQ(ai::stash_name_candidates(root, kLate).candidates,
              (std::vector<std::string>{"wip-README-guide-lib", "2026-03-01-README-guide-lib", "wip-2026-03-01",
                                        "checkpoint"}));
    // Through the command, on today's date.
    const Ordered got = result("ai_stash_name", {{"repo", root}});
    ASSERT_EQ(got["candidates"].size(), 4u);
    EXPECT_EQ(got["candidates"][0], "wip-README-guide-lib");
    EXPECT_EQ(got["candidates"][3], "checkpoint");
    EXPECT_TRUE(failure("ai_stash_name", Ordered::object()).starts_with("invalid args `repo`"));
}

TEST(StashNames, ConflictedFilesAndRepeatedStems) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    const std::string root = repo.path().string();
    repo.commit_file("c.txt", "base\n", "base");
    repo.git({"checkout", "-q", "-b", "other"});
    repo.commit_file("c.txt", "theirs\n", "theirs");
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("c.txt", "ours\n", "ours");
    (void)repo.git_result({"merge", "-q", "other"});
    // Only in conflict: no stem.
    EXPECT_EQ(ai::stash_name_candidates(root, kLate).candidates.size(), 2u);
    repo.write("a/mod.rs", "1\n");
    repo.write("b/mod.rs", "2\n");
    EXPECT_EQ(ai::stash_name_candidates(root, kLate).candidates[0], "wip-mod");
}

TEST(StashNames, FileStems) {
    const std::pair<std::string, std::string> cases[] = {
        {"archive.tar.gz", "archive.tar"}, {".bashrc", ".bashrc"}, {"Makefile", "Makefile"},
        {"dir/Read Me.TXT", "Read Me"},    {"dir/", "dir/"},       {"x/é.rs", "é"},
        {"a.b/c", "c"},
    };
    for (const auto& [path, stem] : cases) EXPECT_EQ(ai::stash_file_stem(path), stem) << path;
    EXPECT_EQ(ai::joined_stash_stems({"b.rs", "B.rs", "a.rs", "b.ts", "c.rs"}), "B-a-b");
}

}  // namespace
}  // namespace qm::test
