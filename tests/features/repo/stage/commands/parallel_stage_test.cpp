// Staging from two program processes at once: two headless drivers in serve mode, each running
// its requests side by side on its blocking pool, stage and unstage files of one repository.
// What reaches the index is read back with git. Every writer used to read the index, change it
// and write it back unguarded, so of a dozen such requests answered "staged", only a few files
// reached the index; `git add` run as often in parallel loses nothing.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git_repo.hpp"
#include "serve_session.hpp"
#include "temp_env.hpp"
#include "text.hpp"
#include "work_tree_shape.hpp"

namespace qm {
namespace {
namespace fs = std::filesystem;
using test::GitRepo;
using Json = nlohmann::ordered_json;

std::set<std::string> index_names(const GitRepo& repo) {
    auto parts = test::split(repo.git({"ls-files", "-z"}), '\0');
    return {parts.begin(), parts.end()};
}

// Under core.splitIndex each staging splits the index anew or writes on its shared index, while
// the other process waits for the lock: what it reads next names a shared index that stands.
TEST(ParallelStage, TwoProcessesStagingAndUnstagingAtOnceLoseNoChange) {
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "core.splitIndex on" : "a plain index");
        test::TempEnv env;
        GitRepo repo(fs::canonical(env.root()) / "r");
        repo.commit_file("base.txt", "base\n", "base");
        if (split) repo.git({"config", "core.splitIndex", "true"});
        const std::string path = repo.path().string();

        // Staged beforehand, to be unstaged while the others are staged.
        constexpr int kUnstaged = 8;
        for (int i = 0; i < kUnstaged; ++i) repo.write("u" + std::to_string(i) + ".txt", "u\n");
        repo.git({"add", "."});

        constexpr int kPerProcess = 24;
        test::ServeSession drivers[2];
        std::set<std::string> expected{"base.txt"};
        for (int p = 0; p < 2; ++p) {
            for (int i = 0; i < kPerProcess; ++i) {
                const std::string name = "p" + std::to_string(p) + "-" + std::to_string(i) + ".txt";
                repo.write(name, name + "\n");
                expected.insert(name);
            }
        }
        // Sent in turns, so that both processes are writing the index at the same time.
        int sent[2] = {0, 0};
        for (int i = 0; i < kPerProcess; ++i) {
            for (int p = 0; p < 2; ++p) {
                const std::string name = "p" + std::to_string(p) + "-" + std::to_string(i) + ".txt";
                drivers[p].send("repo_stage", Json{{"path", path}, {"files", {name}}}, ++sent[p]);
                if (i < kUnstaged / 2) {
                    const std::string staged = "u" + std::to_string(p * kUnstaged / 2 + i) + ".txt";
                    drivers[p].send("repo_unstage", Json{{"path", path}, {"files", {staged}}}, ++sent[p]);
                }
            }
        }
        for (int p = 0; p < 2; ++p) {
            for (int n = 0; n < sent[p]; ++n) {
                Json answer = drivers[p].next_answer();
                EXPECT_EQ(answer["ok"], true) << answer.dump();
            }
        }
        EXPECT_EQ(index_names(repo), expected);
        EXPECT_FALSE(fs::exists(repo.path() / ".git/index.lock"));
        // What git reads is a whole index, not only a list of names.
        EXPECT_EQ(repo.git_result({"fsck", "--no-progress", "--cache"}).exit_code, 0);
        // No part of a shared index left behind; and a staging after the others (an unstaging leaves
        // the index whole) leaves it split as git's add leaves it.
        repo.write("base.txt", "edited\n");
        drivers[0].send("repo_stage", Json{{"path", path}, {"files", {"base.txt"}}}, ++sent[0]);
        EXPECT_EQ(drivers[0].next_answer()["ok"], true);
        EXPECT_EQ(repo.git_result({"fsck", "--no-progress", "--cache"}).exit_code, 0);
        EXPECT_EQ(test::index_extensions(repo.path()).find(" link") != std::string::npos, split)
            << test::index_extensions(repo.path());
        for (const auto& entry : fs::directory_iterator(repo.path() / ".git"))
            EXPECT_FALSE(entry.path().filename().string().starts_with("sharedindex_")) << entry.path();
    }
}

}  // namespace
}  // namespace qm
