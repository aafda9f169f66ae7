// The rules for typed git command lines: which subcommands run, and which options are refused in
// every spelling git accepts for them.
#include "git/raw_git.hpp"

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::git {
namespace {

TEST(RawGitRules, Subcommands) {
    for (const char* allowed : {"diff", "push", "clean", "merge", "reset", "branch", "rebase", "revert", "archive",
                                "checkout", "worktree", "cherry-pick"})
        EXPECT_TRUE(is_raw_git_subcommand(allowed)) << allowed;
    for (const char* refused : {"status", "log", "fetch", "pull", "commit", "stash", "config", "Push", "DIFF", "-c",
                                "--exec-path", "", " push", "push "})
        EXPECT_FALSE(is_raw_git_subcommand(refused)) << refused;
}

TEST(RawGitRules, RefusedAndAllowedArguments) {
    const struct {
        const char* subcommand;
        const char* arg;
        bool refused;
    } cases[] = {
        // Refused long options, alone and with a value, for every subcommand.
        {"rebase", "--exec", true},
        {"rebase", "--exec=touch x", true},
        {"push", "--upload-pack=x", true},
        {"push", "--receive-pack", true},
        {"push", "--exec=/bin/sh", true},
        {"archive", "--remote", true},
        {"archive", "--remote=ssh://h/r", true},
        {"diff", "--output", true},
        {"diff", "--output=/tmp/x", true},
        {"diff", "--ext-diff", true},
        {"merge", "--strategy", true},
        {"merge", "--strategy=ours", true},
        {"cherry-pick", "--strategy=ours", true},
        {"checkout", "--exec", true},
        // Abbreviations git expands to those options.
        {"rebase", "--exe=touch x", true},
        {"rebase", "--ex", true},
        {"rebase", "--e", true},
        {"push", "--upload=x", true},
        {"push", "--receive-p", true},
        {"archive", "--rem=ssh://h/r", true},
        {"diff", "--out=/tmp/x", true},
        {"diff", "--o", true},
        {"diff", "--ext", true},
        {"merge", "--strat=ours", true},
        {"merge", "--s", true},
        // Short forms: -s and -x for rebase, -s for merge, -o for archive; also in clusters.
        {"merge", "-s", true},
        {"merge", "-sours", true},
        {"merge", "-vs", true},
        {"merge", "-nsours", true},
        {"rebase", "-x", true},
        {"rebase", "-ix", true},
        {"rebase", "-xtouch", true},
        {"rebase", "-s", true},
        {"rebase", "-isours", true},
        {"archive", "-o", true},
        {"archive", "-o/tmp/x", true},
        {"archive", "-vo", true},
        // Allowed: other long options, also when their names hold the letters or begin like a
        // refused one but go on.
        {"merge", "--squash", false},
        {"merge", "--stat", false},
        {"merge", "--strategy-option=theirs", false},
        {"merge", "--no-stat", false},
        {"diff", "--no-ext-diff", false},
        {"diff", "--output-indicator-new=+", false},
        {"diff", "--stat", false},
        {"branch", "--remotes", false},
        {"push", "--force-with-lease", false},
        {"push", "--set-upstream", false},
        {"rebase", "--onto", false},
        {"rebase", "--exec-", false},  // not a beginning of "exec": git has no such option
        {"rebase", "-Xours", false},   // a strategy option: the s belongs to its value
        {"merge", "-Xours", false},    // the same for merge
        {"merge", "-Xtheirs", false},
        {"merge", "-vXsubtree=s", false},
        {"merge", "-msquash this", false},  // -m, -F and -S take the rest as their value
        {"merge", "-Fsummary.txt", false},
        {"merge", "-Ssign", false},
        {"merge", "-nev", false},
        {"rebase", "-i", false},
        {"rebase", "-Ssign", false},
        {"cherry-pick", "-s", false},  // --signoff here
        {"revert", "-s", false},
        {"diff", "-s", false},
        {"archive", "-l", false},
        {"checkout", "-b", false},
        {"merge", "main", false},
        {"rebase", "x", false},
        {"diff", "-", false},
        {"diff", "--", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_raw_git_args(c.subcommand, c.arg), c.refused) << c.subcommand << " " << c.arg;
}

// Every long option of the allowed subcommands that git itself lists is either one of the
// refused options or allowed: the prefix rule refuses no real option by accident.
TEST(RawGitRules, NoRealOptionIsRefusedByThePrefixRule) {
    const std::vector<std::string> refused{"--exec", "--upload-pack", "--receive-pack", "--remote",
                                           "--output", "--ext-diff", "--strategy"};
    for (const char* sub : {"push", "clean", "merge", "reset", "branch", "rebase", "revert", "archive", "checkout",
                            "worktree", "cherry-pick"}) {
        auto r = test::run_command({"git", sub, "--git-completion-helper"});
        std::string word;
        std::istringstream in(r.out);
        while (in >> word) {
            if (!word.starts_with("--")) continue;
            while (word.ends_with("=")) word.pop_back();
            bool is_refused = std::find(refused.begin(), refused.end(), word) != refused.end();
            EXPECT_EQ(check_raw_git_args(sub, word), is_refused) << sub << " " << word;
        }
    }
}

}  // namespace
}  // namespace qm::git
