/*
 * Runs the offline queue's commands through call::run_body and checks their answers against the
 * stored queue, the audit log and the calls git received. Most tests follow one path: offline mode
 * is switched on, a git operation throws AppError and lands in the queue, and offline_queue_replay
 * then hands the entry to git. The mode has to be on before the git call, or the operation would
 * not be held back. Entries that succeed leave the queue, while failed ones stay with their error
 * text. The fixture gives each test its own store scope and directory.
 */
#include "features/offline/commands/offline_commands.hpp"

#include <gtest/gtest.h>

#include "git_env.hpp"
#include "capture.hpp"
#include "clock.hpp"
#include "features/security/audit.hpp"
#include "features/offline/offline_queue.hpp"
#include "core/error/app_error.hpp"
#include "git/merge_landing.hpp"
#include "git/runner.hpp"
#include "git_repo.hpp"
#include "merge_watch.hpp"

namespace qm::offline::commands {
namespace {
namespace fs = std::filesystem;
using call::Json;

// On success value is the command's result; on failure it is the error as a plain JSON string.
struct Reply {
    bool ok;
    Json value;
};

// The function shares its name with the namespace call. Name lookup before :: ignores functions,
// so call::run_body still finds the namespace.
Reply call(const std::string& name, call::BodyFn body, Json args = Json::object()) {
    auto [c, responder] = test::capture_call(name, std::move(args));
    call::run_body(c, body);
    auto answers = responder->answers();
    // ASSERT_EQ can't be used in a function that returns a value. If there is no answer, at(0)
    // below throws and ends the test instead of reading past the end.
    EXPECT_EQ(answers.size(), 1u);
    return {answers.at(0).ok, answers.at(0).value};
}

// The raw JSON text a command answers, to check key order.
std::string raw(const std::string& name, call::BodyFn body, Json args = Json::object()) {
    struct Raw : call::Responder {
        std::string text;
        void deliver(const call::WireAnswer& a) override { text = a.json; }
    };
    auto responder = std::make_shared<Raw>();
    call::Call c;
    c.name = name;
    c.payload = std::move(args);
    c.reply = std::make_shared<call::Reply>(name, responder);
    call::run_body(c, body);
    // Gives up this function's hold on the reply before the text is read. The local responder
    // pointer keeps Raw, and with it the text, alive.
    c.reply.reset();
    return responder->text;
}

class OfflineCommands : public ::testing::Test {
protected:
    // Creating a directory that already exists is no error, so a test can call repo("b") again
    // later just to get the same path for a comparison.
    std::string repo(const std::string& name) {
        fs::create_directories(dir_.path() / name);
        return (dir_.path() / name).string();
    }
    test::OfflineStoreScope store_;
    test::TempDir dir_{"qm-offline-cmd"};
};

TEST_F(OfflineCommands, StateSwitchAndDrop) {
    EXPECT_EQ(raw("offline_queue_state", offline_queue_state), R"({"enabled":false,"queue":[]})");

    Reply r = call("offline_queue_set_enabled", offline_queue_set_enabled, {{"enabled", true}});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.value, true);
    EXPECT_TRUE(offline::offline_mode_enabled());

    // This git would succeed if it were started, so the throw below and the empty call list at the
    // end both show that the push was held back.
    test::FakeGit fake("exit 0\n");
    std::string path = repo("app");
    EXPECT_THROW(git::run_git(path, {"push", "origin", "main"}), AppError);
    // The id and the time are made when the push is queued, so they are read back from the
    // snapshot and spliced into the expected text. The path is spliced in without escaping, which
    // works as long as it has no characters that JSON escapes.
    std::string id = offline::offline_queue_snapshot().queue.at(0).id;
    std::string ts = std::to_string(offline::offline_queue_snapshot().queue.at(0).created_ts);
    EXPECT_EQ(raw("offline_queue_state", offline_queue_state),
              R"({"enabled":true,"queue":[{"id":")" + id + R"(","created_ts":)" + ts + R"(,"repo_path":")" + path +
                  R"(","repo_name":"app","op":"push","args":["push","origin","main"],"replayed_ts":null,)"
                  R"("last_error":null}]})");

    // An unknown id changes nothing; the known one goes.
    r = call("offline_queue_drop", offline_queue_drop, {{"id", "nope"}});
    // A drop answers with the whole state after the change, so the reply alone shows whether an
    // entry went.
    EXPECT_EQ(r.value["queue"].size(), 1u);
    r = call("offline_queue_drop", offline_queue_drop, {{"id", id}});
    EXPECT_EQ(r.value, (Json{{"enabled", true}, {"queue", Json::array()}}));
    EXPECT_TRUE(fake.calls().empty());

    r = call("offline_queue_set_enabled", offline_queue_set_enabled, Json::object());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value,
              "invalid args `enabled` for command `offline_queue_set_enabled`: command offline_queue_set_enabled "
              "missing required key enabled");
}

TEST_F(OfflineCommands, SwitchingIsAudited) {
    for (bool enabled : {true, false, true})
        call("offline_queue_set_enabled", offline_queue_set_enabled, {{"enabled", enabled}});
    // A refused call changes nothing and leaves no entry.
    call("offline_queue_set_enabled", offline_queue_set_enabled, {{"enabled", "yes"}});

    std::vector<std::string> seen;
    // Every entry of the day is checked, so an entry of another kind would fail here, and one for
    // the refused "yes" call would make the list four long instead of three.
    for (const auto& e : security::read_whole_audit_day(test::today())) {
        EXPECT_EQ(e.kind, "perf");
        EXPECT_EQ(e.repo, std::nullopt);
        EXPECT_EQ(e.action, "offline-set-enabled");
        seen.push_back(e.outcome);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"enabled", "disabled", "enabled"}));
}

// Queued pushes replay through the push path; their judgement is tested with it.
TEST_F(OfflineCommands, ReplayRunsQueuedOperationsPastTheGate) {
    // The script chooses by working directory: in a path ending in /b it fails with an address
    // that holds a user and password, elsewhere it prints its arguments. That lets one fake git
    // give both outcomes within a single replay.
    test::FakeGit fake(
        "case \"$(pwd)\" in\n"
        "  */b) printf 'rejected https://u:p@example.com/r.git\\n' >&2; exit 1 ;;\n"
        "esac\n"
        "printf 'fetched %s\\n' \"$*\"\n");
    offline::set_offline_mode(true);
    for (const char* name : {"a", "b", "c"}) EXPECT_THROW(git::run_git(repo(name), {"fetch", "origin", name}), AppError);
    ASSERT_TRUE(fake.calls().empty());

    Reply r = call("offline_queue_replay", offline_queue_replay);
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value["total"], 3);
    EXPECT_EQ(r.value["ok"], 2);
    EXPECT_EQ(r.value["failed"], 1);
    const Json& outs = r.value["outputs"];
    // The queued arguments were fetch, origin and a; --progress is added on the way to git and
    // isn't part of the stored entry.
    EXPECT_EQ(outs[0]["stdout"], "fetched fetch --progress origin a\n");
    EXPECT_EQ(outs[0]["exit_code"], 0);
    EXPECT_EQ(outs[1]["ok"], false);
    EXPECT_EQ(outs[1]["exit_code"], 1);
    // The "u:p@" part is gone from the reply. The same shortened text is checked below as the
    // entry's last_error.
    EXPECT_EQ(outs[1]["stderr"], "rejected https://example.com/r.git\n");
    EXPECT_EQ(outs[2]["repo_path"], repo("c"));
    // The calls come in queue order, and the failure in b doesn't keep c from running.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{"fetch --progress origin a", "fetch --progress origin b", "fetch --progress origin c"}));

    // Offline mode stays on, nothing was queued again, the failed fetch waits for the next replay.
    auto state = offline::offline_queue_snapshot();
    EXPECT_TRUE(state.enabled);
    ASSERT_EQ(state.queue.size(), 1u);
    EXPECT_EQ(state.queue[0].repo_path, repo("b"));
    EXPECT_EQ(state.queue[0].last_error, "rejected https://example.com/r.git\n");

    r = call("offline_queue_replay", offline_queue_replay);
    EXPECT_EQ(r.value["total"], 1);
    // Three calls from the first replay plus one for b, the entry that was left.
    EXPECT_EQ(fake.calls().size(), 4u);
}

// A pull held back while offline is replayed as the program's own pull: git fetches, and the
// fetched work is merged through the work tree's writer, without asking the gate again.
TEST_F(OfflineCommands, AQueuedPullReplaysThroughTheWorkTreeWriter) {
    test::TempDir dir("qm-offline-pull");
    // No FakeGit here: the pull has to fetch and move HEAD in a real work tree, which is then
    // compared with the upstream commit.
    test::UpstreamAhead up(dir.path());
    const std::string path = up.work.path().string();
    offline::set_offline_mode(true);
    EXPECT_THROW(git::pull_like_git(path, {"pull", "--ff-only"}), AppError);
    ASSERT_EQ(offline::offline_queue_snapshot().queue.size(), 1u);

    test::MergeWatch watch;
    Reply r = call("offline_queue_replay", offline_queue_replay);
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value["ok"], 1) << r.value;
    EXPECT_NE(r.value["outputs"][0]["stdout"].get<std::string>().find("Fast-forward"), std::string::npos) << r.value;
    EXPECT_EQ(watch.calls(), "");
    EXPECT_EQ(test::trimmed(up.work.git({"rev-parse", "HEAD"})), up.upstream);
    EXPECT_TRUE(offline::offline_queue_snapshot().queue.empty());
}

TEST_F(OfflineCommands, AReplayThatCannotStartGitReportsTheError) {
    test::FakeGit fake("exit 0\n");
    offline::set_offline_mode(true);
    std::string gone = repo("gone");
    EXPECT_THROW(git::run_git(gone, {"fetch"}), AppError);
    // The directory exists while the fetch is queued and is gone when it is replayed, so git can't
    // be started in it.
    fs::remove(gone);
    Reply r = call("offline_queue_replay", offline_queue_replay);
    const Json& out = r.value["outputs"][0];
    EXPECT_EQ(out["stdout"], "");
    // Null tells "git did not start" apart from an exit code, which is a number. The error takes
    // the place of stderr and is also kept on the entry, which stays queued.
    EXPECT_EQ(out["exit_code"], nullptr);
    EXPECT_EQ(out["stderr"], "io error: No such file or directory (os error 2)");
    EXPECT_EQ(offline::offline_queue_snapshot().queue.at(0).last_error, out["stderr"]);
}

}  // namespace
}  // namespace qm::offline::commands
