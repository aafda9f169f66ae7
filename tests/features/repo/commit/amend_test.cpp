// Amending through the git executable, checked with git's own view of the new commit.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "git_env.hpp"
#include "capture.hpp"
#include "features/repo/commit/commands/amend_commands.hpp"
#include "features/repo/commit/git_commit.hpp"
#include "core/error/app_error.hpp"
#include "git_repo.hpp"
#include "text.hpp"

namespace qm::commit_amend {
namespace {
using Json = nlohmann::json;
using test::chomp;
using test::GitRepo;
using test::TempDir;

// `expected` is the whole text, or its start when it ends in "…".
void expect_text(const std::string& actual, const std::string& expected) {
    const std::string_view ellipsis = "…";
    if (expected.ends_with(ellipsis)) {
        EXPECT_TRUE(actual.starts_with(expected.substr(0, expected.size() - ellipsis.size()))) << actual;
    } else {
        EXPECT_EQ(actual, expected);
    }
}

// A repository whose last commit has an author other than the committer configured now.
class AmendRepo {
public:
    AmendRepo() : repo_(dir_.path() / "work") {
        first = repo_.commit_file("a.txt", "one\n", "first");
        repo_.write("a.txt", "two\n");
        repo_.git({"add", "a.txt"});
        repo_.git({"commit", "-q", "--author=Original Author <original@example.com>", "-m", "second"});
    }
    const GitRepo& repo() const { return repo_; }
    std::string path() const { return repo_.path().string(); }
    std::string head() const { return chomp(repo_.git({"rev-parse", "HEAD"})); }
    std::string log1(const std::string& format) const { return chomp(repo_.git({"log", "-1", "--format=" + format})); }
    void hook(const std::string& name, const std::string& body) const {
        auto path = repo_.path() / ".git/hooks" / name;
        test::write_file(path, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
    }

    std::string first;

private:
    TempDir dir_{"qm-amend"};
    GitRepo repo_;
};

TEST(Amend, ReplacesTheLastCommitWithTheStagedContentAndKeepsItsAuthor) {
    AmendRepo fx;
    fx.repo().write("a.txt", "three\n");
    fx.repo().write("new.txt", "added\n");
    fx.repo().git({"add", "a.txt", "new.txt"});
    fx.repo().write("a.txt", "four, not staged\n");

    std::string id = git_commit(fx.path(), "New subject\n\nBody line", true);

    EXPECT_EQ(id, fx.head());
    EXPECT_EQ(fx.log1("%P"), fx.first) << "amended in place, not committed on top";
    EXPECT_EQ(fx.log1("%B"), "New subject\n\nBody line");
    EXPECT_EQ(fx.log1("%an <%ae>"), "Original Author <original@example.com>");
    EXPECT_EQ(fx.log1("%cn <%ce>"), "Test User <test@example.com>");
    EXPECT_EQ(fx.repo().git({"show", "HEAD:a.txt"}), "three\n");
    EXPECT_EQ(fx.repo().git({"show", "HEAD:new.txt"}), "added\n");
    EXPECT_EQ(fx.repo().git({"diff", "--cached", "--name-only"}), "") << "the whole index went in";
    EXPECT_EQ(fx.repo().git({"diff", "--name-only"}), "a.txt\n") << "the unstaged edit stays out";
}

TEST(Amend, TheMessageGoesToGitAsItIs) {
    AmendRepo fx;
    for (std::string message : {"  leading spaces stay", "-m looks like an option", "--no-verify", "#not a comment", "ünïcødé"}) {
        SCOPED_TRACE(message);
        std::string id = git_commit(fx.path(), message, true);
        EXPECT_EQ(id, fx.head());
        EXPECT_EQ(fx.log1("%B"), message);
        EXPECT_EQ(fx.log1("%P"), fx.first);
    }
}

TEST(Amend, RefusalsLeaveTheLastCommitAsItWas) {
    TempDir dir;
    GitRepo unborn(dir.path() / "unborn");
    const struct {
        std::string name;
        std::string message;
        std::function<void(const AmendRepo&)> prepare;
        bool amend = true;
        ErrorKind kind;
        std::string text;
        bool hook_ran;
    } cases[] = {
        {"empty message", "", nullptr, true, ErrorKind::Invalid, "invalid argument: commit message is empty", false},
        {"blank message", " \n\t \r\n", nullptr, true, ErrorKind::Invalid, "invalid argument: commit message is empty", false},
        {"unicode blank message", "\u00a0\u3000", nullptr, true, ErrorKind::Invalid,
         "invalid argument: commit message is empty", false},
        {"hook rejects", "msg",
         [](const AmendRepo& fx) { fx.hook("pre-commit", "touch .git/hook-ran\necho '  policy says no  ' >&2\nexit 1\n"); },
         true, ErrorKind::Other, "Git did not make the commit: policy says no", true},
        {"merge in progress", "msg",
         [](const AmendRepo& fx) {
             fx.repo().git({"checkout", "-q", "-b", "other", fx.first});
             fx.repo().commit_file("a.txt", "other\n", "other");
             fx.repo().git({"checkout", "-q", "main"});
             fx.repo().git_result({"merge", "-q", "other"});
         },
         true, ErrorKind::Other, "Git did not make the commit: fatal: You are in the middle of a merge -- cannot amend.",
         false},
        {"index in conflict", "msg",
         [](const AmendRepo& fx) {
             fx.repo().write("a.txt", "stashed\n");
             fx.repo().git({"stash", "-q"});
             fx.repo().commit_file("a.txt", "committed\n", "clash");
             fx.repo().git_result({"stash", "apply", "-q"});
         },
         true, ErrorKind::Other, "Git did not make the commit: error: Committing is not possible because you have unmerged files.…",
         false},
        // Git says why on standard output only.
        {"nothing staged, plain commit", "msg", nullptr, false, ErrorKind::Other,
         "Git did not make the commit: On branch main\nnothing to commit, working tree clean", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AmendRepo fx;
        if (c.prepare) c.prepare(fx);
        if (!std::filesystem::exists(fx.repo().path() / ".git/hooks/pre-commit")) fx.hook("pre-commit", "touch .git/hook-ran\n");
        const std::string head = fx.head();
        try {
            git_commit(fx.path(), c.message, c.amend);
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            expect_text(e.text(), c.text);
        }
        EXPECT_EQ(fx.head(), head);
        EXPECT_EQ(std::filesystem::exists(fx.repo().path() / ".git/hook-ran"), c.hook_ran);
    }

    try {
        git_commit(unborn.path().string(), "msg", true);
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), "Git did not make the commit: fatal: You have nothing to amend.");
    }
}

// A message of white space alone is git's to judge: it refuses one its cleanup empties, and keeps
// it where commit.cleanup is verbatim (only a message of no bytes is empty then). Each row is
// committed by git itself on one copy and through git_commit on another, both amending and not.
TEST(Amend, AMessageOfWhiteSpaceIsRefusedWhereGitRefusesIt) {
    const std::optional<std::string> modes[] = {std::nullopt, "verbatim", "whitespace", "strip", "default"};
    const std::string messages[] = {"", " ", "\n\n", "\t \r\n", "# only a comment"};
    int kept = 0, refused = 0;
    for (const std::optional<std::string>& mode : modes)
        for (const std::string& message : messages)
            for (const bool amend : {false, true}) {
                SCOPED_TRACE(mode.value_or("<unset>") + " " + testing::PrintToString(message) + (amend ? " amend" : ""));
                AmendRepo git_copy, copy;
                for (const AmendRepo* fx : {&git_copy, &copy}) {
                    if (mode) fx->repo().git({"config", "commit.cleanup", *mode});
                    fx->repo().write("a.txt", "staged\n");
                    fx->repo().git({"add", "a.txt"});
                }
                std::vector<std::string> args{"commit", "-q", "-m", message};
                if (amend) args.insert(args.begin() + 1, "--amend");
                const std::string before = git_copy.head();
                const bool git_kept = git_copy.repo().git_result(args).exit_code == 0;
                ASSERT_EQ(git_kept, git_copy.head() != before);
                ++(git_kept ? kept : refused);

                const std::string head = copy.head();
                try {
                    const std::string id = git_commit(copy.path(), message, amend);
                    EXPECT_TRUE(git_kept) << "committed where git refuses";
                    EXPECT_EQ(id, copy.head());
                    EXPECT_EQ(copy.log1("%B"), git_copy.log1("%B"));
                    EXPECT_EQ(copy.repo().git({"cat-file", "-p", "HEAD^{tree}"}),
                              git_copy.repo().git({"cat-file", "-p", "HEAD^{tree}"}));
                } catch (const AppError& e) {
                    EXPECT_FALSE(git_kept) << "refused where git commits: " << e.text();
                    EXPECT_EQ(copy.head(), head);
                    // Refused before git's commit runs, or in git's own words.
                    if (e.kind() == ErrorKind::Invalid) EXPECT_EQ(e.text(), "invalid argument: commit message is empty");
                    else EXPECT_EQ(e.text(), "Git did not make the commit: Aborting commit due to empty commit message.");
                }
            }
    EXPECT_GT(kept, 0);
    EXPECT_GT(refused, 0);
}

TEST(Amend, GitThatCannotBeStartedIsAnIoError) {
    AmendRepo fx;
    TempDir empty;
    test::ScopedVar path("PATH", empty.path().string());
    try {
        git_commit(fx.path(), "msg", true);
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io) << e.text();
    }
}

test::CaptureResponder::Answer amend_call(Json args) {
    auto [call, responder] = test::capture_call("repo_commit_amend", call::Payload(std::move(args)));
    call::run_body(call, &repo_commit_amend);
    auto answers = responder->answers();
    EXPECT_EQ(answers.size(), 1u);
    return answers.at(0);
}

TEST(Amend, CommandAnswersTheNewIdOrTheFailureText) {
    AmendRepo fx;
    auto done = amend_call({{"path", fx.path()}, {"message", "via the command"}});
    ASSERT_TRUE(done.ok) << done.value;
    EXPECT_EQ(done.value, Json(fx.head()));
    EXPECT_EQ(fx.log1("%s"), "via the command");

    const struct {
        Json args;
        std::string text;
    } failures[] = {
        {{{"path", fx.path()}, {"message", "   "}}, "invalid argument: commit message is empty"},
        {{{"path", fx.path()}}, "invalid args `message` for command `repo_commit_amend`: …"},
        {{{"path", fx.path()}, {"message", nullptr}}, "invalid args `message` for command `repo_commit_amend`: …"},
        {{{"message", "m"}}, "invalid args `path` for command `repo_commit_amend`: …"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.args.dump());
        auto answer = amend_call(f.args);
        EXPECT_FALSE(answer.ok);
        auto text = answer.value.get<std::string>();
        expect_text(text, f.text);
    }
    EXPECT_EQ(fx.log1("%s"), "via the command");
}

}  // namespace
}  // namespace qm::commit_amend
