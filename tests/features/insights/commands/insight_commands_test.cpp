// The insight commands as the window asks for them, each driver run a process of its own on the
// test's HOME: four processes sharing one analytics store at the same moment, and the hot and
// cold files of the tree as it is now.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "invoke.hpp"

namespace fs = std::filesystem;

namespace qm::test {
namespace {

using Json = nlohmann::ordered_json;

struct Served {
    CommandResult run;
    std::vector<Json> replies;  // in the order of the requests
};

// The requests sent at once to one serving driver process.
Served serve_at_once(const std::vector<std::pair<std::string, Json>>& requests) {
    std::string input;
    for (std::size_t i = 0; i < requests.size(); ++i)
        input += Json{{"id", i}, {"cmd", requests[i].first}, {"args", requests[i].second}}.dump() + "\n";
    Served served{run_invoke({"--serve"}, input), std::vector<Json>(requests.size())};
    std::istringstream out(served.run.out);
    for (std::string line; std::getline(out, line);) {
        Json reply = Json::parse(line);
        const auto at = reply["id"].get<std::size_t>();
        if (at < served.replies.size()) served.replies[at] = std::move(reply);
    }
    return served;
}

class InsightCommands : public InvokeTest {
protected:
    fs::path analytics_dir() const { return env_.config_home() / "quillmoor" / "analytics"; }
};

TEST_F(InsightCommands, FourProcessesShareOneStoreAsItIsMadeAndAfterwards) {
    GitRepo repo(base_ / "repo");
    repo.import_commits(40);
    const std::string path = repo.path().string();
    // Each process asks for every store-backed report at once; no report is in the cache.
    const std::vector<std::pair<std::string, Json>> reports = {
        {"repo_insights_bus_factor", {{"path", path}, {"windowDays", 36500}}},
        {"repo_insights_dora_metrics", {{"path", path}, {"windowDays", 36500}}},
        {"repo_insights_trends", {{"path", path}, {"windowDays", 36500}, {"bucket", "month"}}},
        {"repo_insights_hot_cold", {{"path", path}, {"windowDays", 36500}}},
    };
    // Rounds on a store none of them has opened yet (the first start of the window beside
    // headless runs: all of them set the file up) and rounds on the store they made.
    for (int round = 0; round < 12; ++round) {
        if (round % 2 == 0) fs::remove_all(analytics_dir());
        else fs::remove(analytics_dir() / "cache.json");
        std::vector<Served> served(4);
        {
            std::vector<std::jthread> processes;
            for (Served& s : served) processes.emplace_back([&s, &reports] { s = serve_at_once(reports); });
        }
        for (std::size_t p = 0; p < served.size(); ++p) {
            const Served& s = served[p];
            SCOPED_TRACE(fmt::format("round {}, process {}", round, p));
            EXPECT_EQ(s.run.exit_code, 0) << s.run.err;
            // A process that could not use the file would answer from a store of its own in
            // memory, and its history would go with it: it must wait for the others instead.
            EXPECT_EQ(s.run.err.find("analytics store init failed"), std::string::npos) << s.run.err;
            for (std::size_t r = 0; r < reports.size(); ++r) {
                const Json& reply = s.replies[r];
                ASSERT_TRUE(reply.is_object() && reply.value("ok", false)) << reports[r].first << ": " << reply.dump();
            }
            EXPECT_EQ(s.replies[0]["value"]["total_commits"], 40);
            EXPECT_EQ(s.replies[1]["value"]["total_commits"], 40);
            EXPECT_EQ(s.replies[2]["value"]["total_commits"], 40);
            EXPECT_EQ(s.replies[3]["value"]["scanned_commits"], 40);
        }
    }
    // All of it reached the file.
    const CommandResult rows = run_command(
        {"sqlite3", "-batch", "-noheader", (analytics_dir() / "store.db").string(), "SELECT COUNT(*) FROM commits"});
    EXPECT_EQ(rows.out, "40\n") << rows.err;
}

// The cold files and the count of tracked files are those of the tree HEAD has now (what
// `git ls-files` lists), not every path the history ever held: a deleted file is neither.
TEST_F(InsightCommands, HotAndColdFilesAreThoseOfTheCurrentTree) {
    GitRepo repo(base_ / "repo");
    // Long before the window: the cold side.
    const auto commit_on = [&](const std::string& when, const std::string& message) {
        const CommandResult r = run_command({"env", "GIT_AUTHOR_DATE=" + when, "GIT_COMMITTER_DATE=" + when, "git", "-c",
                                             "user.name=Ann", "-c", "user.email=ann@example.com", "commit", "-q", "-m",
                                             message},
                                            repo.path());
        ASSERT_EQ(r.exit_code, 0) << r.err;
    };
    for (const char* name : {"kept.txt", "gone.txt", "dir/deep.txt"}) repo.write(name, std::string(name) + "\n");
    repo.git({"add", "-A"});
    commit_on("2001-02-03T10:00:00Z", "old files");
    repo.git({"rm", "-q", "gone.txt"});
    commit_on("2001-03-03T10:00:00Z", "drop gone");
    repo.commit_file("new.txt", "new\n", "new file");

    const Json report = ok("repo_insights_hot_cold", {{"path", repo.path().string()}, {"windowDays", 30}});
    const std::string listed = repo.git({"ls-files"});
    EXPECT_EQ(report["tracked_files"], std::count(listed.begin(), listed.end(), '\n'));
    EXPECT_EQ(report["tracked_files"], 3);
    std::vector<std::string> cold;
    for (const Json& f : report["cold"]) cold.push_back(f["path"].get<std::string>());
    std::sort(cold.begin(), cold.end());
    EXPECT_EQ(cold, (std::vector<std::string>{"dir/deep.txt", "kept.txt"}));
    ASSERT_EQ(report["hot"].size(), 1u);
    EXPECT_EQ(report["hot"][0]["path"], "new.txt");
}

}  // namespace
}  // namespace qm::test
