// The history commands as the front end calls them: recent commits, a search over the history and
// the history of one file, each checked against `git log` on a real repository.
#include "features/repo/log/commands/log_commands.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <future>
#include <memory>
#include <utility>

#include "command_call.hpp"
#include "dispatch_call.hpp"
#include "recording_app.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "text.hpp"

namespace qm::repo::commands {
namespace {
using call::Json;
using test::call;
using test::GitRepo;
using test::keys_of;
using test::Ordered;
using test::result;
using test::split_lines;
using test::TempDir;
using test::trimmed;
using test::Wire;

const std::vector<std::string> kCommitKeys = {"oid",          "short_oid", "summary", "author_name",
                                              "author_email", "timestamp", "parents"};

class LogCommands : public ::testing::Test {
protected:
    TempDir dir_{"qm-log-cmd"};
};

TEST_F(LogCommands, LogAndSearchAnswerAsGitLogs) {
    GitRepo repo(dir_.path() / "log");
    repo.commit_file("a.txt", "1\n", "first");
    repo.git({"commit", "-q", "--allow-empty", "--author=Ann Smith <ann@example.com>", "-m", "second by Ann"});
    repo.commit_file("a.txt", "3\n", "third");
    const std::string path = repo.path().string();
    const std::vector<std::string> git_ids = split_lines(repo.git({"log", "--format=%H"}));

    EXPECT_EQ(call("repo_log", {{"path", path}, {"limit", 0}}).text, "[]");
    Ordered two = result("repo_log", {{"path", path}, {"limit", 2}});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(keys_of(two[0]), kCommitKeys);
    EXPECT_EQ(two[0]["oid"], git_ids[0]);
    EXPECT_EQ(two[1]["oid"], git_ids[1]);
    EXPECT_EQ(two[0]["parents"], Ordered::array({git_ids[1]}));
    EXPECT_EQ(result("repo_log", {{"path", path}, {"limit", 4294967295u}}).size(), 3u);

    Ordered sha = result("repo_log_search", {{"path", path}, {"query", git_ids[2].substr(0, 6)}, {"mode", "SHA"}, {"limit", 0}});
    EXPECT_EQ(keys_of(sha), (std::vector<std::string>{"mode", "query", "limit", "scanned", "matched", "truncated", "commits"}));
    EXPECT_EQ(sha["mode"], "oid");
    EXPECT_EQ(sha["limit"], 500);
    EXPECT_EQ(sha["scanned"], 3);
    ASSERT_EQ(sha["commits"].size(), 1u);
    EXPECT_EQ(keys_of(sha["commits"][0]), kCommitKeys);
    EXPECT_EQ(sha["commits"][0]["oid"], git_ids[2]);

    Ordered ann = result("repo_log_search", {{"path", path}, {"query", " SMITH "}, {"mode", "author"}, {"limit", 1}});
    EXPECT_EQ(ann["query"], "SMITH");
    EXPECT_EQ(ann["commits"][0]["oid"], trimmed(repo.git({"log", "-1", "--format=%H", "--author=Smith"})));
    EXPECT_EQ(ann["truncated"], true);

    // A blank query answers at once, even where there is no repository.
    Wire blank = call("repo_log_search", {{"path", (dir_.path() / "nowhere").string()}, {"query", " \n"}, {"mode", "msg"}, {"limit", 9}});
    EXPECT_TRUE(blank.ok);
    EXPECT_EQ(blank.text, R"({"mode":"message","query":"","limit":9,"scanned":0,"matched":0,"truncated":false,"commits":[]})");
}

// A commit on another branch only: found with `all`, not from HEAD alone.
TEST_F(LogCommands, SearchesEveryBranchWhenAskedTo) {
    GitRepo repo(dir_.path() / "branches");
    repo.commit_file("a.txt", "1\n", "first");
    repo.git({"switch", "-q", "-c", "side"});
    const std::string side = repo.commit_file("b.txt", "2\n", "only on the side");
    repo.git({"switch", "-q", "main"});
    const std::string path = repo.path().string();
    Ordered head = result("repo_log_search", {{"path", path}, {"query", "side"}, {"mode", "message"}, {"limit", 0}});
    EXPECT_EQ(head["matched"], 0);
    for (const Json& all : {Json(true), Json(nullptr)}) {
        Json args{{"path", path}, {"query", "side"}, {"mode", "message"}, {"limit", 0}, {"all", all}};
        Ordered found = result("repo_log_search", args);
        EXPECT_EQ(found["matched"], all.is_null() ? 0 : 1) << args.dump();
        if (!all.is_null()) EXPECT_EQ(found["commits"][0]["oid"], side);
    }
}

// An app that holds the search at its first progress event until the test has done its part.
class HeldApp : public test::RecordingApp {
public:
    bool emit(std::string_view event, const call::Json& payload) override {
        RecordingApp::emit(event, payload);
        if (event == kLogSearchProgressEvent && !held_.exchange(true)) {
            reached_.set_value();
            go_on_.get_future().wait();
        }
        return true;
    }
    std::promise<void> reached_, go_on_;

private:
    std::atomic<bool> held_{false};
};

// A named search reports how far it got, and a blank query under the same name stops it: it
// answers with what it found so far.
TEST_F(LogCommands, ANamedSearchReportsProgressAndIsStoppedByName) {
    GitRepo repo(dir_.path() / "many");
    std::string stream;
    constexpr int kCommits = 6000;
    for (int i = 1; i <= kCommits; ++i) {
        stream += fmt::format("commit refs/heads/main\nmark :{}\ncommitter T <t@e> {} +0000\ndata 3\nc{}\n", i,
                              1600000000 + i, i % 10);
        if (i > 1) stream += fmt::format("from :{}\n", i - 1);
        stream += fmt::format("M 100644 inline f{}.txt\ndata 2\n{}\n\n", i % 7, i % 10);
    }
    auto imported = test::run_command({"git", "fast-import", "--quiet"}, repo.path(), stream);
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    const std::string path = repo.path().string();

    auto app = std::make_shared<HeldApp>();
    auto searching = test::start_call<Ordered>(
        "repo_log_search",
        {{"path", path}, {"query", "nowhere"}, {"mode", "all"}, {"limit", 0}, {"search_id", "history-view"}}, app);
    app->reached_.get_future().wait();
    // Another search's name stops nothing; its own name with a blank query stops it.
    EXPECT_TRUE(call("repo_log_search", {{"path", path}, {"query", " "}, {"mode", "all"}, {"limit", 0}, {"search_id", "other"}}).ok);
    Wire stop = call("repo_log_search", {{"path", path}, {"query", " "}, {"mode", "all"}, {"limit", 0}, {"search_id", "history-view"}});
    EXPECT_TRUE(stop.ok);
    EXPECT_EQ(stop.value()["scanned"], 0);
    app->go_on_.set_value();
    const test::BasicWire<Ordered> stopped = searching->wait();
    ASSERT_TRUE(stopped.ok) << stopped.text;
    const Ordered r = stopped.value();
    EXPECT_EQ(r["truncated"], true);
    EXPECT_LT(r["scanned"].get<int>(), kCommits);

    const auto events = app->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, kLogSearchProgressEvent);
    EXPECT_EQ(events[0].second["search_id"], "history-view");
    EXPECT_EQ(events[0].second["path"], path);
    EXPECT_EQ(events[0].second["scanned"], r["scanned"]);
    EXPECT_EQ(events[0].second["matched"], 0);

    // Unnamed and unstopped, the same search goes to the end.
    Ordered whole = result("repo_log_search", {{"path", path}, {"query", "nowhere"}, {"mode", "all"}, {"limit", 0}});
    EXPECT_EQ(whole["scanned"], kCommits);
    EXPECT_EQ(whole["truncated"], false);
}

// Holds the first search job that starts at its very start, before the search looks at anything,
// until release(); the jobs after it run as usual.
class HeldSearchStart {
public:
    HeldSearchStart() {
        set_search_job_start_hook([state = state_] {
            if (state->held.exchange(true)) return;
            state->reached.set_value();
            state->go_on.wait();
        });
    }
    ~HeldSearchStart() {
        release();
        set_search_job_start_hook({});
    }
    void wait_until_held() { state_->reached_future.wait(); }
    void release() {
        if (!std::exchange(released_, true)) state_->release.set_value();
    }

private:
    struct State {
        std::atomic<bool> held{false};
        std::promise<void> reached, release;
        std::shared_future<void> reached_future = reached.get_future().share();
        std::shared_future<void> go_on = release.get_future().share();
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    bool released_ = false;
};

// A named search is stopped by a stop that comes while its job has not begun yet, whether the
// stop is a blank query under its name or a new search under its name; and a stop, once its
// search has ended, stops nothing that comes later under the same name.
TEST_F(LogCommands, AStopBeforeTheSearchHasBegunIsHonouredAndOutlivesNothing) {
    GitRepo repo(dir_.path() / "short");
    repo.commit_file("a.txt", "1\n", "first");
    repo.commit_file("a.txt", "2\n", "second");
    repo.commit_file("a.txt", "3\n", "third");
    const std::string path = repo.path().string();
    auto search = [&](const std::string& query) {
        return Json{{"path", path}, {"query", query}, {"mode", "all"}, {"limit", 0}, {"search_id", "history-view"}};
    };

    struct Case {
        const char* what;
        std::string stopping_query;  // blank: only stops
        int stopping_scanned;
    };
    for (const Case& c : {Case{"a blank query", " ", 0}, Case{"a new search", "second", 3}}) {
        SCOPED_TRACE(c.what);
        HeldSearchStart held;
        auto first = test::start_call<Ordered>("repo_log_search", search("nowhere"));
        held.wait_until_held();
        Wire stopping = call("repo_log_search", search(c.stopping_query));
        ASSERT_TRUE(stopping.ok) << stopping.text;
        EXPECT_EQ(stopping.value()["scanned"], c.stopping_scanned);
        held.release();
        const test::BasicWire<Ordered> stopped = first->wait();
        ASSERT_TRUE(stopped.ok) << stopped.text;
        EXPECT_EQ(stopped.value()["truncated"], true);
        EXPECT_EQ(stopped.value()["scanned"], 0);
        EXPECT_EQ(stopped.value()["commits"], Ordered::array());
    }

    // Nothing of those stops is left for the next search under the name, nor of a stop sent when
    // no search of that name runs.
    EXPECT_TRUE(call("repo_log_search", search("")).ok);
    Ordered whole = result("repo_log_search", search("ir"));
    EXPECT_EQ(whole["scanned"], 3);
    EXPECT_EQ(whole["matched"], 2);
    EXPECT_EQ(whole["truncated"], false);
}

TEST_F(LogCommands, FileHistoryDefaultsTo200Entries) {
    // 205 commits that each change f.txt, made by fast-import.
    GitRepo repo(dir_.path() / "long");
    std::string stream;
    for (int i = 1; i <= 205; ++i) {
        std::string msg = fmt::format("change {}\n", i), content = fmt::format("{}\n", i);
        stream += fmt::format("commit refs/heads/main\nmark :{}\ncommitter T <t@e> {} +0000\ndata {}\n{}", i,
                              1600000000 + i, msg.size(), msg);
        if (i > 1) stream += fmt::format("from :{}\n", i - 1);
        stream += fmt::format("M 100644 inline f.txt\ndata {}\n{}\n", content.size(), content);
    }
    auto imported = test::run_command({"git", "fast-import", "--quiet"}, repo.path(), stream);
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    const std::string path = repo.path().string();

    for (const Json& args : {Json{{"path", path}, {"file", "f.txt"}},
                             Json{{"path", path}, {"file", "f.txt"}, {"limit", nullptr}},
                             Json{{"path", path}, {"file", "f.txt"}, {"limit", 0}}}) {
        EXPECT_EQ(result("file_history", args).size(), 200u) << args.dump();
    }
    Ordered three = result("file_history", {{"path", path}, {"file", "f.txt"}, {"limit", 3}});
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(keys_of(three[0]), (std::vector<std::string>{"commit", "change_kind", "old_path"}));
    EXPECT_EQ(keys_of(three[0]["commit"]), kCommitKeys);
    EXPECT_EQ(three[0]["change_kind"], "modified");
    EXPECT_EQ(three[0]["old_path"], nullptr);
    const std::vector<std::string> git_ids = split_lines(repo.git({"log", "-3", "--format=%H", "--", "f.txt"}));
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(three[i]["commit"]["oid"], git_ids[i]);

    Ordered all = result("file_history", {{"path", path}, {"file", "f.txt"}, {"limit", 1000}});
    ASSERT_EQ(all.size(), 205u);
    EXPECT_EQ(all[204]["change_kind"], "added");
}

}  // namespace
}  // namespace qm::repo::commands
