/*
 * Checks which git calls the offline gate holds back and what it stores for them. run_git asks the
 * gate first: with offline mode off, or for a command other than pull, push or fetch, git runs at
 * once; otherwise the call is put in the queue, saved to the file and ended with an AppError.
 * hold_if_offline asks the same question without running git, and spawn_git runs git without
 * asking. The tests read the outcome from the fake git's call list together with the queue
 * snapshot.
 */
#include "features/offline/offline_gate.hpp"

#include <chrono>
#include <regex>

#include <gtest/gtest.h>

#include "features/offline/offline_queue.hpp"
#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "git/runner.hpp"
#include "git_env.hpp"

namespace qm::offline {
namespace {
namespace fs = std::filesystem;
using offline::OfflineState;
using offline::QueuedOp;
using test::FakeGit;
using Args = std::vector<std::string>;

// Whole seconds since the epoch, the unit created_ts is compared in.
std::int64_t now_secs() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class OfflineGate : public ::testing::Test {
protected:
    std::string repo(const std::string& name) {
        fs::create_directories(dir_.path() / name);
        return (dir_.path() / name).string();
    }
    // The error run_git ends with; fails the test when it returns.
    AppError run_error(const std::string& path, const Args& args) {
        try {
            git::run_git(path, args);
        } catch (const AppError& e) {
            return e;
        }
        // ADD_FAILURE marks the test as failed but doesn't leave the function, so a placeholder
        // error is still returned.
        ADD_FAILURE() << "ran";
        return AppError::other("");
    }

    test::OfflineStoreScope store_;
    test::TempDir dir_{"qm-gate"};
    // A stdout of "ran\n" is therefore proof that the call got through to git.
    FakeGit fake_{"echo ran\n"};
};

TEST_F(OfflineGate, OfflineModeOffRunsAtOnceAndQueuesNothing) {
    std::string path = repo("r");
    for (const Args& args : {Args{"pull"}, Args{"fetch", "--all", "--prune"}}) {
        EXPECT_EQ(git::run_git(path, args).stdout, "ran\n");
    }
    // A push asks the gate the same way before the push path runs it.
    EXPECT_NO_THROW(git::hold_if_offline(path, {"push", "origin", "main"}));
    // Two calls, for the pull and the fetch: asking about the push started nothing. The missing
    // file below shows that asking the gate doesn't write one either.
    EXPECT_EQ(fake_.calls().size(), 2u);
    EXPECT_TRUE(offline::offline_queue_snapshot().queue.empty());
    EXPECT_FALSE(fs::exists(store_.queue_file()));
}

TEST_F(OfflineGate, QueuedOnceWithTheExactTextAndNoGitRun) {
    offline::set_offline_mode(true);
    std::string path = repo("app");
    std::int64_t before = now_secs();
    // The second round gets the same refusal but adds no entry. With the fetch and the
    // trailing-slash push, four refused calls leave three entries.
    for (int i = 0; i < 2; ++i) {
        AppError e = run_error(path, {"push", "origin", "main"});
        EXPECT_EQ(e.kind(), ErrorKind::Other);
        EXPECT_EQ(e.text(),
                  "Offline mode is on, so this push was saved for later. Replay it from Settings, Performance, when "
                  "you are back online.");
    }
    std::int64_t after = now_secs();
    EXPECT_EQ(run_error(path, {"fetch"}).text(),
              "Offline mode is on, so this fetch was saved for later. Replay it from Settings, Performance, when you "
              "are back online.");
    // The same repository written with a trailing slash is another entry.
    run_error(path + "/", {"push", "origin", "main"});
    EXPECT_TRUE(fake_.calls().empty());

    OfflineState state = offline::offline_queue_snapshot();
    ASSERT_EQ(state.queue.size(), 3u);
    const QueuedOp& push = state.queue[0];
    // A random (version 4) UUID without dashes: 32 hex digits, with the version digit 4 in 13th
    // place and the variant digit 8, 9, a or b in 17th.
    EXPECT_TRUE(std::regex_match(push.id, std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"))) << push.id;
    // The clock counts whole seconds, so the entry may carry the same value as either bound.
    EXPECT_GE(push.created_ts, before);
    EXPECT_LE(push.created_ts, after);
    EXPECT_EQ(push.repo_path, path);
    EXPECT_EQ(push.repo_name, "app");
    EXPECT_EQ(push.op, "push");
    EXPECT_EQ(push.args, (Args{"push", "origin", "main"}));
    EXPECT_EQ(push.replayed_ts, std::nullopt);
    EXPECT_EQ(push.last_error, std::nullopt);
    EXPECT_EQ(state.queue[1].op, "fetch");
    EXPECT_EQ(state.queue[1].args, (Args{"fetch"}));
    EXPECT_EQ(state.queue[2].repo_path, path + "/");
    // The path differs by its slash but the name doesn't: the trailing slash is ignored when the
    // name is taken.
    EXPECT_EQ(state.queue[2].repo_name, "app");
    EXPECT_NE(state.queue[0].id, state.queue[2].id);

    // Saved at once, two-space indented, no line feed at the end.
    std::string file = test::read_file(store_.queue_file());
    EXPECT_EQ(records::from_json<OfflineState>(file), state);
    EXPECT_TRUE(file.starts_with("{\n  \"enabled\": true,\n  \"queue\": [\n    {\n      \"id\": \"" + push.id +
                                 "\",\n      \"created_ts\": "))
        << file;
    EXPECT_NE(file.find("\"replayed_ts\": null,\n      \"last_error\": null\n    }"), std::string::npos) << file;
    EXPECT_TRUE(file.ends_with("\n  ]\n}")) << file;
}

// git's command is found past git's own options, so none before it takes a pull, a push or a
// fetch past the gate.
TEST_F(OfflineGate, OnlyAPullPushOrFetchIsHeldBackWhateverGitsOptionsBeforeIt) {
    offline::set_offline_mode(true);
    std::string path = repo("r");
    // None of these is held back. The command is matched by exact case, so "Push" passes; in "lfs
    // push" the command is lfs; and "x=push" is the value of -c, not a command.
    for (const Args& args : {Args{"Push"}, Args{"lfs", "push"}, Args{"-c", "x=push", "status"}, Args{"remote"}}) {
        EXPECT_EQ(git::run_git(path, args).stdout, "ran\n") << ::testing::PrintToString(args);
    }
    // The replay's road: no gate.
    EXPECT_EQ(git::spawn_git(path, {"fetch", "--all"}).stdout, "ran\n");
    // Four calls through run_git and one through spawn_git.
    EXPECT_EQ(fake_.calls().size(), 5u);
    EXPECT_TRUE(offline::offline_queue_snapshot().queue.empty());

    // Options such as -c, -C and --git-dir take the next word as their value, while --no-pager
    // takes none. In the last row the search has to step over ".git" as a value to arrive at pull.
    const struct {
        Args args;
        std::string op;
    } held[] = {
        {{"-c", "x=y", "push", "origin"}, "push"},
        {{"-C", ".", "fetch"}, "fetch"},
        {{"--no-pager", "--git-dir", ".git", "pull", "--ff-only"}, "pull"},
    };
    for (const auto& h : held)
        EXPECT_EQ(run_error(path, h.args).text(), git::offline_queued_message(h.op)) << ::testing::PrintToString(h.args);
    EXPECT_NO_THROW(git::hold_if_offline(path, {"-c", "x=y", "status"}));
    EXPECT_EQ(fake_.calls().size(), 5u);
    const OfflineState state = offline::offline_queue_snapshot();
    ASSERT_EQ(state.queue.size(), std::size(held));
    for (std::size_t i = 0; i < std::size(held); ++i) {
        // op is the command that was found, not the first argument, while args keeps the full list
        // with the options in front.
        EXPECT_EQ(state.queue[i].op, held[i].op);
        EXPECT_EQ(state.queue[i].args, held[i].args);
    }
}

TEST_F(OfflineGate, RepoNameFallsBackToTheWholePath) {
    offline::set_offline_mode(true);
    // The last part of this path is "..", which gives no usable name, so the path is stored as
    // written, without being resolved.
    std::string path = repo("x") + "/..";
    run_error(path, {"pull"});
    EXPECT_EQ(offline::offline_queue_snapshot().queue.at(0).repo_name, path);
}

TEST_F(OfflineGate, AFailedSaveIsTheErrorAndGitDoesNotRun) {
    // Switching the mode saves the file, so it has to happen before the file is replaced by a
    // directory; afterwards this save would fail too.
    offline::set_offline_mode(true);
    // Something that cannot be replaced by a rename now stands where the file goes.
    fs::remove(store_.queue_file());
    test::write_file(store_.queue_file() / "occupied", "x");
    AppError e = run_error(repo("r"), {"push"});
    EXPECT_EQ(e.kind(), ErrorKind::Io) << e.text();
    EXPECT_TRUE(fake_.calls().empty());
    // The entry stays queued in memory for the next successful save.
    EXPECT_EQ(offline::offline_queue_snapshot().queue.size(), 1u);
}

}  // namespace
}  // namespace qm::offline
