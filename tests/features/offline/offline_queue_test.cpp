/*
 * Tests the offline queue's store and its replay without running git. The store part covers
 * loading a file, setting a damaged one aside, refusing duplicates and merging changes made by
 * several processes. The replay part writes a queue file first, then passes a Runner's function to
 * replay_offline_queue, which calls it for the entries it accepts and turns its answers into
 * outputs and remaining entries. Many checks compare the snapshot with the file, since both must
 * show the same state after a change. Each test opens an OfflineStoreScope before it touches the
 * queue.
 */
#include "features/offline/offline_queue.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "core/error/app_error.hpp"
#include "offline_scope.hpp"
#include "core/records/read_error.hpp"
#include "core/records/record.hpp"
#include "child_processes.hpp"

namespace qm::offline {
namespace {
namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using test::run_in_children;

// The order of the assignments matters: repo_name is taken from op.repo_path after the move, and
// op from args before args is moved away. The fixed time makes whole entries comparable, and
// replayed_ts and last_error stay unset. A path ending in a slash, such as "/w/r/", gets an empty
// repo_name here, because its filename part is empty.
QueuedOp entry(std::string id, std::string repo, Args args) {
    QueuedOp op;
    op.id = std::move(id);
    op.created_ts = 100;
    op.repo_path = std::move(repo);
    op.repo_name = fs::path(op.repo_path).filename().string();
    op.op = args.empty() ? "" : args.front();
    op.args = std::move(args);
    return op;
}

// Writes a queue file by hand, as another version (or a damaged disk) might have left it.
void write_queue(const test::OfflineStoreScope& scope, const OfflineState& state) {
    // The write goes around the store, so the tests do it before their first use of the queue, and
    // the first load finds this content.
    fs::create_directories(scope.queue_file().parent_path());
    test::write_file(scope.queue_file(), records::to_json(state, {.pretty = true}));
}

// A runner that records its calls and answers from a table (exit 0 when the path is not in it).
struct Runner {
    std::map<std::string, ReplayRun> answers;
    std::vector<std::pair<std::string, Args>> calls;
    // Optional hook, run after the call is recorded and before its answer is looked up. It lets a
    // test change the queue in the middle of a replay.
    std::function<void(const std::string&)> during;

    // The returned function holds a pointer to this Runner, so the Runner must stay in place and
    // outlive it. The tests keep it as a local variable for the whole replay.
    ReplayRunner fn() {
        return [this](const std::string& path, const Args& args) {
            calls.emplace_back(path, args);
            if (during) during(path);
            auto it = answers.find(path);
            return it == answers.end() ? ReplayRun{"done", "", 0} : it->second;
        };
    }
};

TEST(OfflineQueueFile, MissingOrBlankGivesTheDefaultsAndNothingIsWritten) {
    // A null pointer means that no file is written. The cast is needed because all elements of a
    // braced list must have one type, and a bare nullptr would have its own.
    for (const char* content : {static_cast<const char*>(nullptr), "", " \n\t "}) {
        test::OfflineStoreScope scope;
        if (content) {
            fs::create_directories(scope.queue_file().parent_path());
            test::write_file(scope.queue_file(), content);
        }
        EXPECT_EQ(offline_queue_snapshot(), OfflineState{});
        EXPECT_FALSE(offline_mode_enabled());
        // Reading leaves the disk as it was: a blank file stays, a missing one isn't created.
        // Blank content isn't treated as damage, hence no ".invalid" copy.
        EXPECT_EQ(fs::exists(scope.queue_file()), content != nullptr);
        EXPECT_FALSE(fs::exists(scope.queue_file().string() + ".invalid"));
    }
}

TEST(OfflineQueueFile, AnUnreadableFileIsMovedAsideNotEmptied) {
    // These range from cut-off JSON to a single wrong detail: a missing `enabled` or `queue`, an
    // entry without its required members, an array entry with seven values, and a time written as
    // 1.0 instead of 1. One bad entry is enough to set the whole file aside.
    const char* damaged[] = {
        "{\"enabled\": tru",
        "{}",
        "{\"queue\": []}",
        "{\"enabled\": true}",
        "{\"enabled\": true, \"queue\": [{\"id\": \"x\"}]}",
        "{\"enabled\": true, \"queue\": [[\"x\", 1, \"/r\", \"r\", \"push\", [\"push\"], null]]}",
        "{\"enabled\": true, \"queue\": [{\"id\": \"x\", \"created_ts\": 1.0, \"repo_path\": \"/r\", "
        "\"repo_name\": \"r\", \"op\": \"push\", \"args\": [\"push\"]}]}",
    };
    for (const char* content : damaged) {
        // Declared inside the loop so that each damaged text meets a store that hasn't loaded
        // anything yet.
        test::OfflineStoreScope scope;
        fs::create_directories(scope.queue_file().parent_path());
        test::write_file(scope.queue_file(), content);

        EXPECT_EQ(offline_queue_snapshot(), OfflineState{}) << content;
        EXPECT_FALSE(fs::exists(scope.queue_file())) << content;
        EXPECT_EQ(test::read_file(scope.queue_file().string() + ".invalid"), content);
        // The next change writes a fresh file and leaves the set-aside copy alone.
        set_offline_mode(true);
        // The fresh file has the new switch and an empty queue: nothing is salvaged from the
        // damaged content, which can still be found in the copy.
        EXPECT_EQ(records::from_json<OfflineState>(test::read_file(scope.queue_file())), (OfflineState{true, {}}));
        EXPECT_EQ(test::read_file(scope.queue_file().string() + ".invalid"), content);
    }
}

TEST(OfflineQueueFile, EntryForms) {
    // Missing or null optional members read as none; unknown members are skipped; the array form
    // needs all eight values.
    const QueuedOp expected = entry("a1", "/w/r", {"push", "origin", "main"});
    // Members may come in any order in the object form. The array form goes by position: id,
    // created_ts, repo_path, repo_name, op, args, replayed_ts, last_error.
    const char* same[] = {
        R"({"id":"a1","created_ts":100,"repo_path":"/w/r","repo_name":"r","op":"push","args":["push","origin","main"]})",
        R"({"args":["push","origin","main"],"op":"push","extra":{"x":1},"repo_name":"r","repo_path":"/w/r",)"
        R"("created_ts":100,"id":"a1","replayed_ts":null,"last_error":null})",
        R"(["a1",100,"/w/r","r","push",["push","origin","main"],null,null])",
    };
    for (const char* text : same) EXPECT_EQ(records::from_json<QueuedOp>(text), expected) << text;
    // Seven values are refused although the missing one could be null: in the array form even
    // optional members need their place.
    EXPECT_THROW(records::from_json<QueuedOp>(R"(["a1",100,"/w/r","r","push",["push"],null])"), records::ReadError);
    try {
        records::from_json<QueuedOp>(R"({"created_ts":1,"repo_path":"/r","repo_name":"r","op":"x"})");
        ADD_FAILURE();
    } catch (const records::ReadError& e) {
        // Both `id` and `args` are missing from this object; the error names `id`, the earlier of
        // the two.
        EXPECT_EQ(e.message(), "missing field `id`");
    }
}

TEST(OfflineQueueStore, AppendKeepsOneEntryPerRepositoryOperationAndArguments) {
    test::OfflineStoreScope scope;
    // The id plays no part in the comparison, so "2" is refused as a repeat of "1". Fewer
    // arguments or a trailing slash on the path make a different entry. The return value tells
    // whether the entry was added.
    EXPECT_TRUE(append_queued_op(entry("1", "/w/r", {"push", "origin", "main"})));
    EXPECT_FALSE(append_queued_op(entry("2", "/w/r", {"push", "origin", "main"})));
    EXPECT_TRUE(append_queued_op(entry("3", "/w/r", {"push", "origin"})));
    EXPECT_TRUE(append_queued_op(entry("4", "/w/r/", {"push", "origin", "main"})));
    auto queue = offline_queue_snapshot().queue;
    ASSERT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue[0].id, "1");
    EXPECT_EQ(queue[1].id, "3");
    EXPECT_EQ(queue[2].id, "4");
    EXPECT_EQ(records::from_json<OfflineState>(test::read_file(scope.queue_file())).queue, queue);

    remove_queued_op("3");
    // Removing an unknown id is not an error and leaves the other entries alone.
    remove_queued_op("not-there");
    queue = offline_queue_snapshot().queue;
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[1].id, "4");
    EXPECT_EQ(records::from_json<OfflineState>(test::read_file(scope.queue_file())).queue, queue);
}

// Processes that each hold the queue in memory and change it at the same time: every queued
// operation is in the file at the end, and this process sees them all too.
TEST(OfflineQueueStore, ChangesFromSeveralProcessesAreAllKept) {
    test::OfflineStoreScope scope;
    EXPECT_FALSE(offline_mode_enabled());  // loaded first, as in a running window
    constexpr int kProcesses = 6;
    constexpr int kChanges = 15;
    int ok = run_in_children(kProcesses, [](int p) {
        for (int i = 0; i < kChanges; ++i) {
            // The process number and the counter make each id and path unique, from "0-0" to
            // "5-14". Nothing is dropped as a duplicate, so 6 times 15 gives exactly 90 entries.
            std::string id = std::to_string(p) + "-" + std::to_string(i);
            // A throw rather than an EXPECT: a failed expectation is recorded in the child's own
            // memory and would not show up in this process's test result.
            if (!append_queued_op(entry(id, "/w/" + id, {"push"}))) throw std::runtime_error("not queued");
        }
    });
    ASSERT_EQ(ok, kProcesses);
    const std::size_t all = kProcesses * kChanges;
    EXPECT_EQ(records::from_json<OfflineState>(test::read_file(scope.queue_file())).queue.size(), all);
    // This process loaded an empty queue before the children started, so seeing 90 entries means
    // that the snapshot doesn't rest on the old copy in memory.
    EXPECT_EQ(offline_queue_snapshot().queue.size(), all) << "the other processes' saves are read";

    // A change made here goes on top of theirs.
    remove_queued_op("0-0");
    set_offline_mode(true);
    OfflineState saved = records::from_json<OfflineState>(test::read_file(scope.queue_file()));
    EXPECT_TRUE(saved.enabled);
    EXPECT_EQ(saved.queue.size(), all - 1);
}

TEST(OfflineReplay, SuccessesLeaveTheQueueFailuresStayWithTheirError) {
    test::OfflineStoreScope scope;
    write_queue(scope, {true,
                        {entry("1", "/w/a", {"push", "origin", "main"}), entry("2", "/w/b", {"pull", "--ff-only"}),
                         entry("3", "/w/c", {"fetch", "--all", "--prune"})}});
    Runner runner;
    // Just the middle entry fails, which shows that the replay goes on after a failure and that
    // its neighbours are the ones taken out.
    runner.answers["/w/b"] = ReplayRun{"", "rejected\n", 1};
    OfflineReplayResult result = replay_offline_queue(runner.fn());

    EXPECT_EQ(result.total, 3u);
    EXPECT_EQ(result.ok, 2u);
    EXPECT_EQ(result.failed, 1u);
    ASSERT_EQ(result.outputs.size(), 3u);
    // Outputs keep the queue's order, so index 1 is the pull. The fields are id, path, operation,
    // success, stdout, stderr and exit code.
    EXPECT_EQ(result.outputs[1], (OfflineReplayOutput{"2", "/w/b", "pull", false, "", "rejected\n", 1}));
    EXPECT_EQ(result.outputs[2], (OfflineReplayOutput{"3", "/w/c", "fetch", true, "done", "", 0}));
    ASSERT_EQ(runner.calls.size(), 3u);
    EXPECT_EQ(runner.calls[0], (std::pair<std::string, Args>{"/w/a", {"push", "origin", "main"}}));

    OfflineState after = offline_queue_snapshot();
    EXPECT_TRUE(after.enabled);
    ASSERT_EQ(after.queue.size(), 1u);
    // Everything but last_error must be unchanged: a failed attempt doesn't set replayed_ts
    // either.
    QueuedOp kept = entry("2", "/w/b", {"pull", "--ff-only"});
    kept.last_error = "rejected\n";
    EXPECT_EQ(after.queue[0], kept);
    EXPECT_EQ(records::from_json<OfflineState>(test::read_file(scope.queue_file())), after);
}

TEST(OfflineReplay, RunFailuresAndSignalsAreKept) {
    test::OfflineStoreScope scope;
    // The mode is off in this file: a replay doesn't depend on offline mode being on.
    write_queue(scope, {false, {entry("1", "/w/gone", {"fetch"}), entry("2", "/w/killed", {"fetch"})}});
    ReplayRunner run = [](const std::string& path, const Args&) -> ReplayRun {
        // An exception from the runner counts as a failure of that one entry. Its text, with the
        // "io error: " prefix, takes the place of stderr, and the next entry still runs.
        if (path == "/w/gone") throw AppError::io("No such file or directory (os error 2)");
        return ReplayRun{"partial", "", std::nullopt};
    };
    OfflineReplayResult result = replay_offline_queue(run);
    EXPECT_EQ(result.failed, 2u);
    EXPECT_EQ(result.outputs[0],
              (OfflineReplayOutput{"1", "/w/gone", "fetch", false, "", "io error: No such file or directory (os error 2)",
                                   std::nullopt}));
    // Without an exit code a run counts as failed, even though it printed something and left
    // stderr empty.
    EXPECT_EQ(result.outputs[1], (OfflineReplayOutput{"2", "/w/killed", "fetch", false, "partial", "", std::nullopt}));
    auto queue = offline_queue_snapshot().queue;
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].last_error, "io error: No such file or directory (os error 2)");
    // An empty text is not the same as none: the entry was tried and failed without an error
    // message, while an entry that wasn't tried has no last_error at all.
    EXPECT_EQ(queue[1].last_error, "");
}

TEST(OfflineReplay, WorkDoneMeanwhileIsNeitherLostNorUndone) {
    test::OfflineStoreScope scope;
    write_queue(scope, {true, {entry("1", "/w/a", {"push"}), entry("2", "/w/b", {"push"}), entry("3", "/w/c", {"push"})}});
    Runner runner;
    // All three paths answer with a failure, so an entry can be missing at the end only because it
    // was dropped, not because it succeeded.
    for (const char* p : {"/w/a", "/w/b", "/w/c"}) runner.answers[p] = ReplayRun{"", "offline", 1};
    // The hook acts during the first entry's run, while "2" and "3" are still waiting. Both calls
    // change the queue from inside the runner, so the replay must leave the queue open to changes
    // while an operation runs.
    runner.during = [](const std::string& path) {
        if (path != "/w/a") return;
        // While the replay runs: the gate queues a new operation and the user drops another.
        append_queued_op(entry("4", "/w/d", {"fetch"}));
        remove_queued_op("3");
    };
    OfflineReplayResult result = replay_offline_queue(runner.fn());
    // The total counts the entries present at the start: "4" doesn't raise it and dropping "3"
    // doesn't lower it.
    EXPECT_EQ(result.total, 3u);

    auto queue = offline_queue_snapshot().queue;
    // "3" stays away: the replay updates the current queue instead of writing back the list it
    // began with, which would restore "3" and lose "4".
    ASSERT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue[0].id, "1");
    EXPECT_EQ(queue[0].last_error, "offline");
    EXPECT_EQ(queue[1].id, "2");
    EXPECT_EQ(queue[2].id, "4");  // queued during the replay: kept, never run
    EXPECT_EQ(queue[2].last_error, std::nullopt);
    EXPECT_EQ(records::from_json<OfflineState>(test::read_file(scope.queue_file())).queue, queue);
}

TEST(OfflineReplay, OnlyTheProgramsOwnPullPushAndFetchReachGit) {
    test::OfflineStoreScope scope;
    // Stored arguments are checked again before a replay, because the file can be edited outside
    // the program. Forms that pass include a lease-guarded force, a mirror to an address, a
    // refspec with a leading plus and a depth with a number.
    const std::vector<QueuedOp> allowed = {
        entry("p1", "/w/r", {"push", "-u", "origin", "main"}),
        entry("p2", "/w/r", {"push", "--force-with-lease"}),
        entry("p3", "/w/r", {"push", "origin", "--tags"}),
        entry("p4", "/w/r", {"push", "--mirror", "https://example.com/m.git"}),
        entry("p5", "/w/r", {"push", "origin", "+refs/heads/*:refs/heads/*"}),
        entry("l1", "/w/r", {"pull", "--rebase", "--autostash"}),
        entry("f1", "/w/r", {"fetch", "origin", "--depth=50", "--prune"}),
    };
    // Each entry breaks one rule: x1 isn't a pull, push or fetch; x2 to x4 carry options that
    // aren't accepted; x5 has a depth without a number; x6 uses plain --force, although
    // --force-with-lease passes.
    std::vector<QueuedOp> refused = {
        entry("x1", "/w/r", {"status"}),
        entry("x2", "/w/r", {"push", "--receive-pack=touch /tmp/pwned"}),
        entry("x3", "/w/r", {"fetch", "--upload-pack", "evil"}),
        entry("x4", "/w/r", {"pull", "--rebase", "-c", "core.sshCommand=evil"}),
        entry("x5", "/w/r", {"fetch", "--depth=", "origin"}),
        entry("x6", "/w/r", {"push", "--force"}),
    };
    QueuedOp mismatched = entry("x7", "/w/r", {"-c", "core.pager=evil", "push"});
    // entry() took "-c" as the operation. Setting it to push makes the label look right while the
    // first argument still isn't the operation, so the label alone must not be enough.
    mismatched.op = "push";
    refused.push_back(mismatched);
    QueuedOp empty = entry("x8", "/w/r", {});
    // Here the label is valid but there are no arguments at all.
    empty.op = "fetch";
    refused.push_back(empty);

    std::vector<QueuedOp> all = allowed;
    // The allowed entries come first, so the output for refused[i] sits at allowed.size() + i.
    // With seven allowed entries, index 8 is x2.
    all.insert(all.end(), refused.begin(), refused.end());
    write_queue(scope, {false, all});
    Runner runner;
    OfflineReplayResult result = replay_offline_queue(runner.fn());

    // The runner is called seven times, so none of the eight refused entries gets to it. They
    // still count as failed and have an output with the reason in stderr.
    ASSERT_EQ(runner.calls.size(), allowed.size());
    for (size_t i = 0; i < allowed.size(); ++i) EXPECT_EQ(runner.calls[i].second, allowed[i].args);
    EXPECT_EQ(result.ok, allowed.size());
    EXPECT_EQ(result.failed, refused.size());
    EXPECT_EQ(result.outputs[allowed.size() + 1].stderr,
              "The option --receive-pack=touch /tmp/pwned is not one this program queues, so this push was not "
              "replayed. Drop it from the queue.");
    EXPECT_EQ(result.outputs[allowed.size()].stderr,
              "Only pull, push and fetch are replayed, with the operation first, so this queued entry was not run. "
              "Drop it from the queue.");
    auto queue = offline_queue_snapshot().queue;
    ASSERT_EQ(queue.size(), refused.size());
    for (size_t i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(queue[i].id, refused[i].id);
        EXPECT_EQ(queue[i].last_error, result.outputs[allowed.size() + i].stderr);
        // replay_refusal gives the same text for an entry on its own, without a replay, so the two
        // can't drift apart unnoticed.
        EXPECT_EQ(replay_refusal(refused[i]), queue[i].last_error);
    }
}

TEST(OfflineReplay, AnEmptyQueueStillRewritesTheFile) {
    test::OfflineStoreScope scope;
    Runner runner;
    // Nothing is written beforehand, so the file checked below was created by the replay itself,
    // with the default state. The runner has no entry to be called for.
    OfflineReplayResult result = replay_offline_queue(runner.fn());
    EXPECT_EQ(records::to_json(result), R"({"total":0,"ok":0,"failed":0,"outputs":[]})");
    EXPECT_EQ(test::read_file(scope.queue_file()), "{\n  \"enabled\": false,\n  \"queue\": []\n}");
}

}  // namespace
}  // namespace qm::offline
