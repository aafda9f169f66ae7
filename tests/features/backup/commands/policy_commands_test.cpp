// The backup policy commands through the headless driver: throttle rules kept in priority order
// and refused when malformed, the power rules stored and judged, bucket presets, branch policies
// previewed on a real repository against git's own branch list, and retention over a long
// manifest keeping the newest snapshots. Every run reads "sync_policies.toml" afresh.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "git/wildcard.hpp"
#include "git_repo.hpp"
#include "invoke.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class PolicyCommands : public InvokeTest {
protected:
    fs::path store_file() const { return env_.program_data_dir() / "sync" / "sync_policies.toml"; }

};

Json rule(const std::string& id, int start, int end, int kbps = 100) {
    return Json{{"id", id}, {"start_min", start}, {"end_min", end}, {"max_kbps", kbps}};
}

std::vector<std::string> ids(const Json& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r["id"]);
    return out;
}

TEST_F(PolicyCommands, ThrottleRulesKeepTheirPlaceAndMalformedOnesAreRefused) {
    EXPECT_EQ(ok("sync_throttle_rule_list"), Json::array());
    struct Refused {
        Json rule;
        const char* text;
    } refused[] = {
        {rule("   ", 5000, 9000), "invalid argument: throttle id required"},  // the id is tested first
        {rule("", 0, 10), "invalid argument: throttle id required"},
        {rule("a", 1440, 10), "invalid argument: minute-of-day out of range"},
        {rule("a", 0, 1441), "invalid argument: minute-of-day out of range"},
    };
    for (const auto& r : refused) EXPECT_EQ(failure("sync_throttle_rule_upsert", {{"rule", r.rule}}), r.text);
    EXPECT_FALSE(fs::exists(store_file()));  // refused before the store is touched

    ok("sync_throttle_rule_upsert", {{"rule", rule("a", 0, 1440)}});
    ok("sync_throttle_rule_upsert", {{"rule", rule(" a", 1320, 360)}});  // a distinct id, kept untrimmed
    auto list = ok("sync_throttle_rule_upsert", {{"rule", rule("b", 60, 120)}});
    EXPECT_EQ(ids(list), (std::vector<std::string>{"a", " a", "b"}));
    // Replacing "a" keeps it first, every field replaced.
    list = ok("sync_throttle_rule_upsert", {{"rule", rule("a", 10, 20, 0)}});
    EXPECT_EQ(ids(list), (std::vector<std::string>{"a", " a", "b"}));
    EXPECT_EQ(list[0], (Json{{"id", "a"}, {"job_id", ""}, {"days", Json::array()}, {"start_min", 10},
                             {"end_min", 20}, {"max_kbps", 0}, {"enabled", true}}));
    EXPECT_EQ(ok("sync_throttle_rule_list"), list);

    // Removing an unknown id answers the same list and still writes the file.
    fs::remove(store_file());
    EXPECT_EQ(ok("sync_throttle_rule_remove", {{"id", "zz"}}), Json::array());
    EXPECT_TRUE(fs::exists(store_file()));
    ok("sync_throttle_rule_upsert", {{"rule", rule("x", 0, 1440)}});
    ok("sync_throttle_rule_upsert", {{"rule", rule("y", 0, 1440)}});
    EXPECT_EQ(ids(ok("sync_throttle_rule_remove", {{"id", "x"}})), std::vector<std::string>{"y"});
}

TEST_F(PolicyCommands, ThrottleEvaluationReportsTheFirstRuleInForceNow) {
    env_.set("TZ", "UTC");
    auto eval = ok("sync_throttle_eval", {{"jobId", "j"}});
    EXPECT_EQ(eval["rule_id"], nullptr);
    EXPECT_EQ(eval["max_kbps"], nullptr);
    EXPECT_EQ(eval["paused"], false);
    // Every key is there, in order.
    std::vector<std::string> keys;
    for (auto it = eval.begin(); it != eval.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"rule_id", "max_kbps", "paused", "now_min", "now_dow"}));

    Json other_job = rule("other", 0, 1440, 7);
    other_job["job_id"] = "nightly";
    ok("sync_throttle_rule_upsert", {{"rule", other_job}});
    ok("sync_throttle_rule_upsert", {{"rule", rule("all-day", 0, 1440, 0)}});
    ok("sync_throttle_rule_upsert", {{"rule", rule("later", 0, 1440, 9)}});
    eval = ok("sync_throttle_eval", {{"jobId", ""}});
    EXPECT_EQ(eval["rule_id"], "all-day");
    EXPECT_EQ(eval["max_kbps"], 0);
    EXPECT_EQ(eval["paused"], true);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto minute = std::chrono::duration_cast<std::chrono::minutes>(now).count() % 1440;
    const int m = eval["now_min"].get<int>();
    EXPECT_TRUE(m == minute || m == (minute + 1439) % 1440) << m;  // the minute may turn between
    EXPECT_EQ(ok("sync_throttle_eval", {{"jobId", "nightly"}})["rule_id"], "other");
}

TEST_F(PolicyCommands, PowerPoliciesAreStoredWholeAndJudgedWithHints) {
    Json defaults = Json::array(
        {Json{{"defer_on_metered", false}, {"metered_ssids", Json::array()}, {"override_active", false},
              {"override_until_ms", nullptr}},
         Json{{"defer_on_battery", false}, {"min_battery_pct", 0}, {"override_active", false},
              {"override_until_ms", nullptr}}});
    EXPECT_EQ(ok("sync_power_policy_get"), defaults);
    auto eval = ok("sync_power_eval", {{"hints", Json{{"is_metered", true}, {"on_battery", true}}}});
    EXPECT_EQ(eval["sync_allowed"], true);
    EXPECT_EQ(eval["reason"], "ok");
    EXPECT_EQ(eval["network"], defaults[0]);

    // A present policy with the defer key left out defers; names are stored as given.
    auto network = ok("sync_network_policy_set", {{"policy", Json{{"metered_ssids", {" Cafe ", "Cafe"}}}}});
    EXPECT_EQ(network, (Json{{"defer_on_metered", true}, {"metered_ssids", {" Cafe ", "Cafe"}},
                             {"override_active", false}, {"override_until_ms", nullptr}}));
    auto battery = ok("sync_battery_policy_set", {{"policy", Json{{"min_battery_pct", 150}}}});
    EXPECT_EQ(battery["min_battery_pct"], 150);
    EXPECT_EQ(ok("sync_power_policy_get"), Json::array({network, battery}));

    eval = ok("sync_power_eval", {{"hints", Json{{"ssid", "CAFE"}}}});
    EXPECT_EQ(eval["reason"], "metered network (SSID CAFE)");
    eval = ok("sync_power_eval", {{"hints", Json::array({false, true, 100})}});  // the array form
    EXPECT_EQ(eval["reason"], "on battery at 100% (min 150%)");
    EXPECT_EQ(eval["battery"], battery);
    // Out of its width, the hint fails before anything runs.
    EXPECT_EQ(invoke("sync_power_eval", {{"hints", Json{{"battery_pct", 256}}}}).exit_code, 1);
    EXPECT_EQ(invoke("sync_battery_policy_set", {{"policy", Json{{"min_battery_pct", -1}}}}).exit_code, 1);
    EXPECT_EQ(ok("sync_power_policy_get"), Json::array({network, battery}));
}

TEST_F(PolicyCommands, BucketPresets) {
    const Json presets = ok("cloud_bucket_presets");
    ASSERT_EQ(presets.size(), 5u);
    const std::vector<std::string> regions = {"us-east-1", "us-east-2", "us-west-1", "eu-central-1",
                                              "ap-northeast-1"};
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const Json& p = presets[i];
        const std::string endpoint = p["endpoint"];
        EXPECT_EQ(p["id"], "wasabi:" + regions[i]);
        EXPECT_EQ(p["display"], "Wasabi (" + regions[i] + ")");
        EXPECT_EQ(p["kind"], "wasabi");
        EXPECT_EQ(p["region"], regions[i]);
        EXPECT_EQ(p["notes"], "S3-compatible. Use bucket access key + secret.");
        // What the S3 transport takes: a host, no scheme (the transport always speaks https).
        EXPECT_EQ(endpoint.find("://"), std::string::npos) << endpoint;
        EXPECT_TRUE(endpoint.ends_with(".wasabisys.com")) << endpoint;
        // The default region's host carries no region; every other host names its own.
        EXPECT_EQ(endpoint.find(regions[i]) != std::string::npos, i != 0) << endpoint;
    }
    EXPECT_EQ(ok("cloud_bucket_presets"), presets);
}

// A repository with nested, numbered, old, tagged and remote-tracking branches.
class BranchPreview : public PolicyCommands {
protected:
    void SetUp() override {
        PolicyCommands::SetUp();
        repo_.emplace(base_ / "repo");
        env_.set("GIT_COMMITTER_DATE", "2001-01-01T00:00:00Z");
        repo_->commit_file("a.txt", "1", "old");
        repo_->git({"branch", "old"});
        repo_->git({"tag", "-a", "v-old", "-m", "old release"});
        env_.set("GIT_COMMITTER_DATE", std::nullopt);
        repo_->commit_file("a.txt", "2", "new");
        for (const char* b : {"feature/a/b", "feature/x", "release-1", "release-10", "tagged"}) repo_->git({"branch", b});
        repo_->git({"checkout", "-q", "tagged"});
        repo_->commit_file("t.txt", "t", "tagged tip");
        repo_->git({"tag", "v-tip"});
        repo_->git({"checkout", "-q", "main"});
        repo_->git({"update-ref", "refs/remotes/origin/main", "HEAD"});
    }
    std::string path() const { return repo_->path().string(); }
    std::set<std::string> git_branches() const {
        std::set<std::string> out;
        std::string text = repo_->git({"for-each-ref", "--format=%(refname:short)", "refs/heads"});
        std::size_t at = 0;
        while (at < text.size()) {
            auto nl = text.find('\n', at);
            out.insert(text.substr(at, nl - at));
            at = nl + 1;
        }
        return out;
    }
    Json preview() {
        auto got = ok("sync_branch_policy_preview", {{"repoPath", path()}});
        EXPECT_EQ(got["repo_path"], path());
        return got;
    }
    Json set(const Json& policy) { return ok("sync_branch_policy_set", {{"policy", policy}}); }

    std::optional<GitRepo> repo_;
};

TEST_F(BranchPreview, DecisionsCoverGitsLocalBranchesAndFollowScopeThenGlobs) {
    // No policy: every local branch git lists, and nothing else, with "scope=all".
    Json p = preview();
    EXPECT_EQ(p["scope"], "all");
    std::set<std::string> seen;
    for (const auto& d : p["decisions"]) {
        seen.insert(d["branch"].get<std::string>());
        EXPECT_EQ(d["included"], true);
        EXPECT_EQ(d["reason"], "scope=all");
    }
    EXPECT_EQ(seen, git_branches());
    EXPECT_FALSE(seen.contains("origin/main"));

    // Globs on scope all: an exclude wins over a matching include; the matcher decides alone.
    const std::vector<std::string> include = {"feature/*", "release-?", "main"};
    const std::vector<std::string> exclude = {"feature/x"};
    set({{"repo_path", path()}, {"scope", "all"}, {"include_globs", include}, {"exclude_globs", exclude}});
    p = preview();
    ASSERT_EQ(p["decisions"].size(), git_branches().size());
    for (const auto& d : p["decisions"]) {
        const std::string b = d["branch"];
        bool excluded = git::wildcard_match(exclude[0], b);
        bool included = false;
        for (const auto& g : include) included = included || git::wildcard_match(g, b);
        EXPECT_EQ(d["included"], !excluded && included) << b;
        EXPECT_EQ(d["reason"], excluded ? "excluded by glob feature/x" : included ? "scope=all" : "no include glob matched")
            << b;
    }
    // The star runs across "/", the question mark is one byte.
    for (const auto& d : p["decisions"]) {
        if (d["branch"] == "feature/a/b" || d["branch"] == "release-1") {
            EXPECT_EQ(d["included"], true);
        }
        if (d["branch"] == "release-10") {
            EXPECT_EQ(d["included"], false);
        }
    }
}

TEST_F(BranchPreview, ScopesAdmitByHeadActivityAndTags) {
    struct Case {
        Json policy;
        std::set<std::string> included;
        std::string excluded_reason;  // a prefix of the reason of every excluded branch
    } cases[] = {
        {{{"scope", "default_only"}}, {"main"}, "default branch is main"},
        {{{"scope", "active_only"}, {"active_days", 30}}, {"main", "feature/a/b", "feature/x", "release-1", "release-10", "tagged"},
         "active cutoff "},
        {{{"scope", "tagged_only"}}, {"tagged", "old"}, "scope=tagged_only"},
        // A branch the scope excludes never shows a glob reason.
        {{{"scope", "default_only"}, {"exclude_globs", {"*"}}}, {}, "default branch is main"},
    };
    for (auto& c : cases) {
        c.policy["repo_path"] = path();
        set(c.policy);
        Json p = preview();
        EXPECT_EQ(p["scope"], c.policy["scope"]);
        std::set<std::string> included;
        for (const auto& d : p["decisions"]) {
            const std::string reason = d["reason"];
            if (d["included"] == true) {
                included.insert(d["branch"].get<std::string>());
            } else if (d["branch"] == "main" && !c.policy["exclude_globs"].is_null()) {
                EXPECT_EQ(reason, "excluded by glob *");
            } else {
                EXPECT_EQ(reason.rfind(c.excluded_reason, 0), 0u) << d;
            }
        }
        EXPECT_EQ(included, c.included) << c.policy;
    }
    // A policy stored under the path with a trailing "/" is not this repository's.
    set({{"repo_path", path()}, {"scope", "all"}});
    auto list = set({{"repo_path", path() + "/"}, {"scope", "tagged_only"}});
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["repo_path"], path());  // replaced in place, the new one appended
    EXPECT_EQ(preview()["scope"], "all");
    EXPECT_EQ(failure("sync_branch_policy_set", {{"policy", {{"repo_path", "   "}, {"scope", "all"}}}}),
              "invalid argument: repo_path required");
    EXPECT_EQ(ok("sync_branch_policy_list"), list);
}

TEST_F(PolicyCommands, BranchPreviewOfAnUnbornRepositoryAndOfNoRepository) {
    GitRepo empty(base_ / "empty");
    ok("sync_branch_policy_set", {{"policy", {{"repo_path", empty.path().string()}, {"scope", "default_only"}}}});
    auto p = ok("sync_branch_policy_preview", {{"repoPath", empty.path().string()}});
    EXPECT_EQ(p["decisions"], Json::array());
    // HEAD on an unborn branch beside a real one: there is no default branch to admit.
    GitRepo orphan(base_ / "orphan");
    orphan.commit_file("a.txt", "a", "first");
    orphan.git({"checkout", "-q", "--orphan", "fresh"});
    ok("sync_branch_policy_set", {{"policy", {{"repo_path", orphan.path().string()}, {"scope", "default_only"}}}});
    p = ok("sync_branch_policy_preview", {{"repoPath", orphan.path().string()}});
    EXPECT_EQ(p["decisions"], Json::parse(R"([{"branch":"main","included":false,"reason":"default branch is <none>"}])"));
    const std::string missing = (base_ / "nope").string();
    EXPECT_EQ(failure("sync_branch_policy_preview", {{"repoPath", missing}}).find("repo not found"), 0u);
}

TEST_F(PolicyCommands, RetentionPoliciesKeptByPathAndPreviewedOverTheManifest) {
    EXPECT_EQ(ok("snapshot_retention_list"), Json::array());
    EXPECT_EQ(failure("snapshot_retention_set", {{"policy", {{"repo_path", " \t"}}}}),
              "invalid argument: repo_path required");
    ok("snapshot_retention_set", {{"policy", {{"repo_path", "/a"}, {"keep_daily", 1}}}});
    ok("snapshot_retention_set", {{"policy", {{"repo_path", "/b"}}}});
    auto list = ok("snapshot_retention_set", {{"policy", {{"repo_path", "/a"}, {"keep_last_n", 2}}}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (Json{{"repo_path", "/a"}, {"keep_last_n", 2}, {"keep_days", 0}, {"keep_daily", 0},
                             {"keep_weekly", 0}, {"keep_monthly", 0}, {"keep_yearly", 0}}));
    EXPECT_EQ(ok("snapshot_retention_list"), list);

    // No manifest yet: nothing examined.
    EXPECT_EQ(ok("snapshot_retention_preview", {{"repoPath", "/a"}}),
              (Json{{"repo_path", "/a"}, {"kept", 0}, {"dropped", 0}, {"decisions", Json::array()}}));
    // Three snapshots of /a appended oldest first: the two newest are kept, each as it was written.
    std::string lines;
    for (int i = 1; i <= 3; ++i) {
        lines += Json{{"ts", 1000 * i}, {"repo_path", "/a"}, {"destination_id", "d"}, {"engine", "bundle"},
                      {"key", "k" + std::to_string(i)}, {"bytes", 1}, {"sha256_hex", ""}, {"ok", true},
                      {"error", nullptr}}
                     .dump() +
                 "\n";
    }
    write_file(store_file().parent_path() / "manifest.jsonl", lines);
    auto p = ok("snapshot_retention_preview", {{"repoPath", "/a"}});
    EXPECT_EQ(p["kept"], 2);
    EXPECT_EQ(p["dropped"], 1);
    ASSERT_EQ(p["decisions"].size(), 3u);
    EXPECT_EQ(p["decisions"][0]["entry"]["key"], "k3");
    EXPECT_EQ(p["decisions"][0]["bucket"], "last_n");
    EXPECT_EQ(p["decisions"][1]["entry"]["key"], "k2");
    EXPECT_EQ(p["decisions"][2]["bucket"], "drop");
    EXPECT_EQ(p["decisions"][2]["entry"], Json::parse(lines.substr(0, lines.find('\n'))));
}

// The older file name is taken over by the first command; a damaged file fails every command,
// is set aside once with its content kept, and is never overwritten by a change.
TEST_F(PolicyCommands, OlderFileTakenOverAndDamagedFileSetAside) {
    const fs::path folder = store_file().parent_path();
    fs::create_directories(folder);
    write_file(folder / "sync_w9d.toml", "[[retention_policies]]\nrepo_path = \"/r\"\nkeep_daily = 3\n");
    auto list = ok("snapshot_retention_list");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["keep_daily"], 3);
    EXPECT_FALSE(fs::exists(folder / "sync_w9d.toml"));

    // Every command reports the damage; the file is moved aside (earlier copies kept), so the
    // command after it starts from an empty store instead of overwriting the user's settings.
    const std::string damaged = "throttle_rules = [\n";
    const std::vector<std::pair<std::string, Json>> calls = {
        {"sync_throttle_rule_upsert", {{"rule", rule("a", 0, 10)}}},
        {"snapshot_retention_list", Json::object()},
        {"sync_power_eval", {{"hints", Json::object()}}},
    };
    for (const auto& [name, args] : calls) {
        write_file(store_file(), damaged + name);
        EXPECT_EQ(failure(name, args).rfind("toml parse error: ", 0), 0u) << name;
        EXPECT_FALSE(fs::exists(store_file())) << name;
    }
    EXPECT_EQ(read_file(fs::path(store_file().string() + ".invalid")), damaged + "sync_throttle_rule_upsert");
    EXPECT_EQ(ids(ok("sync_throttle_rule_upsert", {{"rule", rule("a", 0, 10)}})), std::vector<std::string>{"a"});
    EXPECT_EQ(read_file(fs::path(store_file().string() + ".invalid")), damaged + "sync_throttle_rule_upsert");
}

}  // namespace
}  // namespace qm::test
