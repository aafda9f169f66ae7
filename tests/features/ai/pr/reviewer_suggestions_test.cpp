// Reviewers for a pull request from real repositories with commits by several authors: who is
// counted (beside `git log --format=%ae -n 20 -- f`), how they rank, the user left out, and what
// is answered when there is nothing to compare.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_call.hpp"
#include "core/records/record.hpp"
#include "features/ai/pr/reviewer_suggestions.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

class Reviewers : public ::testing::Test {
protected:
    Reviewers() : repo_(env_.root() / "r") {
        repo_.commit_file("README.md", "start\n", "start");
        repo_.git({"branch", "base"});
    }
    // One commit by `author` changing each of `files`.
    void commit_as(const std::string& author, const std::vector<std::string>& files) {
        for (const std::string& f : files) repo_.write(f, "by " + author + " " + std::to_string(++n_) + "\n");
        repo_.git({"add", "-A"});
        repo_.git({"commit", "-q", "-m", "work", "--author", author + " <" + author + ">"});
    }
    std::vector<std::string> order(const Ordered& got) {
        std::vector<std::string> out;
        for (const auto& c : got["candidates"]) out.push_back(c["author"]);
        return out;
    }
    Ordered suggest(Ordered extra = Ordered::object()) {
        Ordered args = {{"repo", repo_.path().string()}, {"baseRef", "base"}};
        args.update(extra);
        return result("ai_pr_reviewer_suggestions", args);
    }

    TempEnv env_;
    GitRepo repo_;
    int n_ = 0;
};

TEST_F(Reviewers, AuthorsRankByFilesThenCommits) {
    // A: 3 files, 4 commits; B: 3 files, 9 commits; C: 5 files, 1 commit each.
    commit_as("a@x", {"f1", "f2", "f3"});
    commit_as("a@x", {"f1"});
    for (int i = 0; i < 3; ++i) commit_as("b@x", {"f1", "f2", "f3"});
    for (const char* f : {"f1", "f2", "f3", "f4", "f5"}) commit_as("c@x", {f});
    const Ordered got = suggest();
    EXPECT_EQ(got["source"], "git log --pretty=%ae across changed files");
    EXPECT_EQ(order(got), (std::vector<std::string>{"c@x", "b@x", "a@x"}));
    EXPECT_EQ(got["candidates"][0].dump(), R"({"author":"c@x","recent_commits":5,"touched_files":5})");
    EXPECT_EQ(got["candidates"][1]["recent_commits"], 9);
    EXPECT_EQ(got["candidates"][2]["recent_commits"], 4);

    // The counts are those of git's own log of each file.
    std::uint32_t a_in_f1 = 0;
    const std::string log = repo_.git({"log", "--format=%ae", "-n", "20", "--", "f1"});
    for (std::size_t at = 0; (at = log.find("a@x", at)) != std::string::npos; ++at) ++a_in_f1;
    EXPECT_EQ(a_in_f1, 2u);

    // The user is left out whatever the case of `me`; a blank in front is not trimmed away.
    EXPECT_EQ(order(suggest({{"me", "C@X"}})), (std::vector<std::string>{"b@x", "a@x"}));
    EXPECT_EQ(order(suggest({{"me", " c@x"}})).size(), 3u);
}

TEST_F(Reviewers, TiesKeepAddressOrderAndEightAreAnswered) {
    for (const char* who : {"j@x", "B@x", "i@x", "h@x", "g@x", "f@x", "e@x", "d@x", "c@x", "a@x"})
        commit_as(who, {"same.txt"});
    const Ordered got = suggest();
    EXPECT_EQ(order(got), (std::vector<std::string>{"B@x", "a@x", "c@x", "d@x", "e@x", "f@x", "g@x", "h@x"}));

    // One author with every one of a file's last 20 commits.
    for (int i = 0; i < 25; ++i) commit_as("solo@x", {"solo.txt"});
    const Ordered solo = suggest({{"me", "nobody"}});
    EXPECT_EQ(solo["candidates"][0].dump(), R"({"author":"solo@x","recent_commits":20,"touched_files":1})");
}

TEST_F(Reviewers, OnlyTheFirst60FilesAreExamined) {
    std::vector<std::string> files;
    for (int i = 0; i < 75; ++i) files.push_back(fmt::format("f{:02}", i));
    commit_as("all@x", files);
    commit_as("late@x", {"f70"});
    EXPECT_EQ(order(suggest()), (std::vector<std::string>{"all@x"}));
    EXPECT_EQ(suggest()["candidates"][0]["touched_files"], 60);
}

TEST_F(Reviewers, NothingToCompare) {
    const std::string none = R"({"candidates":[],"source":"no files in diff"})";
    EXPECT_EQ(suggest().dump(), none);  // no commit since the base
    EXPECT_EQ(result("ai_pr_reviewer_suggestions", {{"repo", (env_.root() / "missing").string()}}).dump(), none);
    // An unknown base falls back to the working tree, clean here.
    EXPECT_EQ(suggest({{"baseRef", "no-such-branch"}}).dump(), none);
    // A file new in the working tree has no history to offer.
    repo_.write("new.txt", "x\n");
    EXPECT_EQ(suggest({{"baseRef", nullptr}}).dump(), R"({"candidates":[],"source":"git log --pretty=%ae across changed files"})");
    EXPECT_TRUE(failure("ai_pr_reviewer_suggestions", {{"repo", 1}}).starts_with("invalid args `repo`"));
    EXPECT_EQ(records::to_json(ai::ReviewerCandidate{"amy", 4, 9}), R"({"author":"amy","recent_commits":4,"touched_files":9})");
}

}  // namespace
}  // namespace qm::test
