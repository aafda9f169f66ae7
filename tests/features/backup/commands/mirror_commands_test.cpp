// Mirror flavors and forge migrations through the headless driver: the list kept by id, plans
// built step by step with their warnings, and every git step of a plan run by the test (never by
// the program) against real repositories, so the arguments are ones git accepts and the refs that
// arrive are the ones the flavor names.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "git_repo.hpp"
#include "invoke.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Fixture for the tests below. Commands go through the base's ok(), whose JSON answer the tests
// inspect, or failure(), whose error text they compare.
class Mirrors : public InvokeTest {
protected:
    // The file the mirror flavors are kept in. Tests look at whether it exists to tell a command
    // that wrote from one that was refused first.
    fs::path store_file() const { return env_.program_data_dir() / "sync" / "sync_policies.toml"; }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Builds a flavor from the five required keys, then lays `extra` over it. A key already there is
// replaced, so {"repo_path", "\t"} overrides "/r", while a new key such as "tags_only" is added.
Json flavor(const std::string& id, const std::string& target, Json extra = Json::object()) {
    Json f = {{"id", id}, {"repo_path", "/r"}, {"target_url", target}, {"direction", "one_way"}, {"role", "standard"}};
    for (auto& [k, v] : extra.items()) f[k] = v;
    return f;
}

// Keeps the list's order, so comparing against it checks position as well as presence.
std::vector<std::string> ids(const Json& list) {
    std::vector<std::string> out;
    for (const auto& f : list) out.push_back(f["id"]);
    return out;
}

TEST_F(Mirrors, FlavorsAreKeptByExactIdAndRefusedWhenBlank) {
    struct Refused {
        Json flavor;
        const char* text;
    } refused[] = {
        {flavor("  ", ""), "invalid argument: mirror id required"},  // the id is tested first
        {flavor("a", "t", {{"repo_path", "\t"}}), "invalid argument: repo_path required"},
        {flavor("a", " "), "invalid argument: target_url required"},
    };
    for (const auto& r : refused) EXPECT_EQ(failure("mirror_flavor_upsert", {{"flavor", r.flavor}}), r.text);
    // Validation comes before any write: three refusals leave no file behind.
    EXPECT_FALSE(fs::exists(store_file()));
    // Variant names are matched case-sensitively. Only this part of the message is pinned, hence
    // has() rather than equality.
    EXPECT_TRUE(has(failure("mirror_flavor_upsert", {{"flavor", flavor("a", "t", {{"direction", "One_Way"}})}}),
                    "unknown variant `One_Way`, expected `one_way` or `two_way`"));

    // Read before the upsert, in the same unit as the stamp, so a stamp taken by the command
    // cannot be smaller. The 5 sent below would fail the comparison.
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    ok("mirror_flavor_upsert", {{"flavor", flavor("a", "t1", {{"last_change_ms", 5}})}});
    // Whitespace counts only for the blank check. " a " is not blank, and it is not equal to "a"
    // either, so it becomes a second entry.
    ok("mirror_flavor_upsert", {{"flavor", flavor(" a ", "t2")}});
    auto list = ok("mirror_flavor_upsert", {{"flavor", flavor("b", "t3")}});
    EXPECT_EQ(ids(list), (std::vector<std::string>{"a", " a ", "b"}));
    EXPECT_GE(list[0]["last_change_ms"].get<std::int64_t>(), before);  // stamped, not taken as given
    // Only the required keys: the switches take their defaults.
    EXPECT_EQ(list[2], (Json{{"id", "b"}, {"repo_path", "/r"}, {"target_url", "t3"}, {"direction", "one_way"},
                             {"role", "standard"}, {"include_lfs", true}, {"include_hooks", true},
                             {"include_tags", true}, {"branch_globs", Json::array()}, {"tags_only", false},
                             {"exclude_pr_refs", true}, {"cross_account_label", ""},
                             {"last_change_ms", list[2]["last_change_ms"]}}));
    // An upsert under a known id overwrites that entry where it stands: "a" stays at index 0 with
    // its new target instead of moving behind "b".
    list = ok("mirror_flavor_upsert", {{"flavor", flavor("a", "t9")}});
    EXPECT_EQ(ids(list), (std::vector<std::string>{"a", " a ", "b"}));
    EXPECT_EQ(list[0]["target_url"], "t9");
    EXPECT_EQ(ids(ok("mirror_flavor_remove", {{"id", "a"}})), (std::vector<std::string>{" a ", "b"}));
    // With the file gone the store reads as empty, so removing "zz" changes nothing. Finding the
    // file again afterwards shows that the removal writes even then.
    fs::remove(store_file());
    EXPECT_EQ(ok("mirror_flavor_remove", {{"id", "zz"}}), Json::array());  // still written
    EXPECT_TRUE(fs::exists(store_file()));
    EXPECT_EQ(ok("mirror_flavor_list"), Json::array());
    EXPECT_EQ(failure("mirror_flavor_plan", {{"id", "zz"}}), "invalid argument: no mirror flavor zz");
}

// The part of a plan step that gets executed. The "explain" text is left out and checked
// separately where it matters.
struct Step {
    std::string kind;
    std::vector<std::string> args;
};

std::vector<Step> steps_of(const Json& plan) {
    std::vector<Step> out;
    for (const auto& s : plan["steps"]) out.push_back({s["kind"], s["args"].get<std::vector<std::string>>()});
    return out;
}

// Lets EXPECT_EQ compare whole vectors of steps, so order and count are checked along with the
// contents.
bool operator==(const Step& a, const Step& b) { return a.kind == b.kind && a.args == b.args; }
std::ostream& operator<<(std::ostream& os, const Step& s) {
    os << s.kind;
    for (const auto& a : s.args) os << " [" << a << "]";
    return os;
}

TEST_F(Mirrors, PlansFollowTheSwitchesInOrder) {
    // The remote is named "mirror-" plus the flavor id, here "m". The "--" ends git's options, so
    // a name or target starting with a dash is not read as one.
    const std::vector<std::string> add = {"remote", "add", "--", "mirror-m", "/t.git"};
    auto push = [](const std::string& refspec) { return Step{"git_push", {"push", "--", "mirror-m", refspec}}; };
    const Step lfs{"git_lfs", {"lfs", "push", "--all", "--", "mirror-m"}};
    const Step hooks{"copy_hooks", {".git/hooks", "/t.git"}};
    const Step fetch{"git_fetch", {"fetch", "--", "mirror-m"}};
    const std::string pr = "PR refs (refs/pull/*, refs/merge-requests/*) are excluded.";
    const std::string two = "Two-way mirror: incoming refs are merged. Conflicts will block sync.";
    // These four switches default to true, so a case that wants a minimal plan has to turn each
    // off explicitly.
    const Json off = {{"include_lfs", false}, {"include_hooks", false}, {"include_tags", false}, {"exclude_pr_refs", false}};
    // Starts from `off` and applies the case's own keys. It works on a copy, so one row's settings
    // do not leak into the next.
    auto with = [&](Json extra) {
        Json f = off;
        for (auto& [k, v] : extra.items()) f[k] = v;
        return f;
    };
    // `extra` goes on top of the basic flavor, and `steps` and `warnings` are compared in order.
    // The "everything" row names none of the four switches, so it also covers their defaults:
    // tags, LFS, hooks and the PR warning all appear.
    struct Case {
        const char* name;
        Json extra;
        std::vector<Step> steps;
        std::vector<std::string> warnings;
    } cases[] = {
        {"bare", off, {{"git_remote_add", add}, push("+refs/heads/*:refs/heads/*")}, {}},
        {"tags only wins over globs and tags",
         with({{"tags_only", true}, {"include_tags", true}, {"branch_globs", {"main", "dev"}}}),
         {{"git_remote_add", add}, push("+refs/tags/*:refs/tags/*")}, {}},
        {"globs then tags, an empty glob kept",
         with({{"include_tags", true}, {"branch_globs", {"main", ""}}}),
         {{"git_remote_add", add}, push("+refs/heads/main:refs/heads/main"), push("+refs/heads/:refs/heads/"),
          push("+refs/tags/*:refs/tags/*")}, {}},
        {"everything, two way, disaster recovery",
         {{"direction", "two_way"}, {"role", "disaster_recovery"}},
         {{"git_remote_add", add}, push("+refs/heads/*:refs/heads/*"), push("+refs/tags/*:refs/tags/*"), lfs, hooks, fetch},
         {pr, two, "Disaster recovery mirror: full refs + LFS + hooks. Run weekly at minimum."}},
        {"the role adds no steps", with({{"role", "disaster_recovery"}}),
         {{"git_remote_add", add}, push("+refs/heads/*:refs/heads/*")},
         {"Disaster recovery mirror: full refs + LFS + hooks. Run weekly at minimum."}},
        {"public", with({{"role", "public_read_only"}}), {{"git_remote_add", add}, push("+refs/heads/*:refs/heads/*")},
         {"Public read-only mirror: target should reject force-push from anyone but us."}},
        {"cross account, blank label", with({{"role", "cross_account"}, {"cross_account_label", "   "}}),
         {{"git_remote_add", add}, push("+refs/heads/*:refs/heads/*")},
         {"Cross-account mirror without a label set. Label it for clarity."}},
        {"cross account, labelled", with({{"role", "cross_account"}, {"cross_account_label", " x "}}),
         {{"git_remote_add", add}, push("+refs/heads/*:refs/heads/*")}, {}},
    };
    // All cases share the id "m", so each upsert replaces the previous flavor whole. If it merged
    // instead, the "everything" row would inherit switches turned off by the rows before it.
    for (const auto& c : cases) {
        ok("mirror_flavor_upsert", {{"flavor", flavor("m", "/t.git", c.extra)}});
        auto plan = ok("mirror_flavor_plan", {{"id", "m"}});
        EXPECT_EQ(plan["id"], "m") << c.name;
        EXPECT_EQ(steps_of(plan), c.steps) << c.name;
        EXPECT_EQ(plan["warnings"].get<std::vector<std::string>>(), c.warnings) << c.name;
        EXPECT_EQ(plan["steps"][0]["explain"], "Register the mirror target as a push-only mirror remote.");
    }
    // "m" still holds the last row of the table, whose second step is the push of all branches.
    // Adding a row at the end with a different push changes what this expects.
    auto plan = ok("mirror_flavor_plan", {{"id", "m"}});
    EXPECT_EQ(plan["steps"][1]["explain"], "Push refs matching +refs/heads/*:refs/heads/*");
}

// Runs the plan's git steps in `repo` as a user reviewing it would; other kinds are not git.
void run_plan(const GitRepo& repo, const Json& plan) {
    for (const auto& s : plan["steps"]) {
        const std::string kind = s["kind"];
        // LFS, hook and API export steps are skipped. A new git step kind has to be listed here,
        // or it is passed over without any failure.
        if (kind != "git_remote_add" && kind != "git_push" && kind != "git_fetch") continue;
        // The arguments hold everything after "git" itself and are passed on unchanged. A failing
        // step is reported, but the later ones still run.
        auto r = repo.git_result(s["args"].get<std::vector<std::string>>());
        EXPECT_EQ(r.exit_code, 0) << s.dump() << ": " << r.err;
    }
}

// for-each-ref sorts by full ref name, so expected lists must be written in that order: refs/heads
// before refs/tags, and feature before main.
std::vector<std::string> refs_in(const fs::path& repo) {
    return split_lines(run_command({"git", "for-each-ref", "--format=%(refname)"}, repo).out);
}

TEST_F(Mirrors, PlansRunByHandCarryTheRefsTheyName) {
    fs::create_directories(base_);
    GitRepo src(base_ / "src");
    src.commit_file("a", "1", "one");
    src.git({"branch", "feature/x/y"});
    src.git({"branch", "release-10"});
    src.git({"tag", "-a", "v1", "-m", "v1"});
    // A ref outside both refs/heads and refs/tags, as a forge keeps for a pull request. It must
    // not turn up in any target.
    src.git({"update-ref", "refs/pull/1/head", "HEAD"});
    // Each plan gets a target of its own, so a ref pushed by one cannot hide that another failed
    // to push it.
    GitRepo globbed(base_ / "globbed.git", true);
    GitRepo tags(base_ / "tags.git", true);

    ok("mirror_flavor_upsert", {{"flavor", flavor("g", globbed.path().string(),
                                                  {{"include_lfs", false}, {"include_hooks", false},
                                                   {"branch_globs", {"main", "feature/*"}}, {"include_tags", true},
                                                   {"direction", "two_way"}})}});
    ok("mirror_flavor_upsert", {{"flavor", flavor("t", tags.path().string(),
                                                  {{"include_lfs", false}, {"include_hooks", false}, {"tags_only", true}})}});
    // Both plans run in the same source repository. Their remotes are called mirror-g and
    // mirror-t, so the second "remote add" does not collide with the first.
    run_plan(src, ok("mirror_flavor_plan", {{"id", "g"}}));
    run_plan(src, ok("mirror_flavor_plan", {{"id", "t"}}));
    // A star runs across "/"; release-10 is named by no glob and pull-request refs by no refspec.
    EXPECT_EQ(refs_in(globbed.path()),
              (std::vector<std::string>{"refs/heads/feature/x/y", "refs/heads/main", "refs/tags/v1"}));
    // The two-way step fetched the mirror side back.
    EXPECT_FALSE(src.git({"for-each-ref", "refs/remotes/mirror-g"}).empty());
    // Only the tag is expected: its commit travels with it, but no branch ref is created.
    EXPECT_EQ(refs_in(tags.path()), (std::vector<std::string>{"refs/tags/v1"}));

    // The migration plan pushes every branch and tag to its target, and keeps its flavor.
    GitRepo dest(base_ / "dest.git", true);
    auto plan = ok("forge_migration_plan",
                   {{"req", {{"repo_path", src.path().string()}, {"source", "git_hub"}, {"source_url", "https://a/x"},
                             {"target", "forgejo"}, {"target_url", dest.path().string()}}}});
    run_plan(src, plan);
    // By now the source also holds refs/remotes/mirror-g from the fetch above. Neither that nor
    // the pull ref arrives, since the refspecs cover heads and tags alone.
    EXPECT_EQ(refs_in(dest.path()), (std::vector<std::string>{"refs/heads/feature/x/y", "refs/heads/main",
                                                              "refs/heads/release-10", "refs/tags/v1"}));
    // The id joins both forge names without the underscore of the request: "git_hub" becomes
    // "github".
    EXPECT_EQ(plan["mirror_flavor_id"], "forge_migration_github_to_forgejo");
}

TEST_F(Mirrors, MigrationKeepsOneFlavorPerPairOfForges) {
    // The request may also be an array, read by position: repo_path, source, source_url, target,
    // target_url. The optional switches can be left off the end.
    EXPECT_EQ(failure("forge_migration_plan",
                      {{"req", Json::array({"/r", "git_hub", "u", "git_lab", "   "})}}),
              "invalid argument: target_url required");
    EXPECT_FALSE(fs::exists(store_file()));
    EXPECT_TRUE(has(failure("forge_migration_plan", {{"req", Json::array({"/r", "GitHub", "u", "git_lab", "t"})}}),
                    "unknown variant `GitHub`, expected one of `git_hub`, `git_lab`, `gitea`, `bitbucket`, `forgejo`, "
                    "`codeberg`, `other`"));

    // Stored ahead of the migration flavor, with "last" added after it, so that replacing in place
    // can be told from removing and appending.
    ok("mirror_flavor_upsert", {{"flavor", flavor("first", "t0")}});
    const Json req = {{"repo_path", "/r"}, {"source", "git_hub"}, {"source_url", " https://gh/x "},
                      {"target", "git_lab"}, {"target_url", "https://gl/x"}};
    auto plan = ok("forge_migration_plan", {{"req", req}});
    EXPECT_EQ(plan["mirror_flavor_id"], "forge_migration_github_to_gitlab");
    // Unlike a flavor's own plan, the remote is always "migration-target" and there is no hooks
    // step, matching the include_hooks value stored below.
    EXPECT_EQ(steps_of(plan), (std::vector<Step>{
                                  {"git_remote_add", {"remote", "add", "--", "migration-target", "https://gl/x"}},
                                  {"git_push", {"push", "--", "migration-target", "+refs/heads/*:refs/heads/*"}},
                                  {"git_push", {"push", "--", "migration-target", "+refs/tags/*:refs/tags/*"}},
                                  {"git_lfs", {"lfs", "push", "--all", "--", "migration-target"}},
                              }));
    EXPECT_EQ(plan["warnings"], Json::array());

    // The user's edits to the migration flavor are replaced in place by the next plan.
    auto stored = ok("mirror_flavor_list");
    ASSERT_EQ(ids(stored), (std::vector<std::string>{"first", "forge_migration_github_to_gitlab"}));
    EXPECT_EQ(stored[1]["role"], "cross_account");
    EXPECT_EQ(stored[1]["include_hooks"], false);
    EXPECT_EQ(stored[1]["cross_account_label"], "github -> gitlab");
    Json edited = stored[1];
    edited["branch_globs"] = {"main"};
    edited["role"] = "standard";
    ok("mirror_flavor_upsert", {{"flavor", edited}});
    ok("mirror_flavor_upsert", {{"flavor", flavor("last", "t1")}});

    // Same pair of forges, different repository: the flavor id does not depend on repo_path, so
    // this plan takes over the stored entry.
    Json all = req;
    all["repo_path"] = "/other";
    all["include_issues"] = true;
    all["include_labels"] = true;
    all["include_releases"] = true;
    plan = ok("forge_migration_plan", {{"req", all}});
    // Four basic steps plus three exports. ASSERT stops the test here if the count is off, before
    // the fixed indexes below are used.
    ASSERT_EQ(plan["steps"].size(), 7u);
    EXPECT_EQ(plan["steps"][4]["kind"], "api_issues_export");
    EXPECT_EQ(plan["steps"][5]["kind"], "api_labels_export");
    EXPECT_EQ(plan["steps"][6]["kind"], "api_releases_export");
    // The spaces around the source URL survive, so it is passed on as given, not trimmed.
    EXPECT_EQ(plan["steps"][4]["args"], (Json{"source= https://gh/x ", "target=https://gl/x"}));
    // Three exports but two warnings: exporting labels adds none.
    EXPECT_EQ(plan["warnings"], (Json{"Issue export depends on source-forge API limits. Comments are best-effort.",
                                      "Release assets must be re-uploaded; cross-host links break."}));
    stored = ok("mirror_flavor_list");
    EXPECT_EQ(ids(stored), (std::vector<std::string>{"first", "forge_migration_github_to_gitlab", "last"}));
    EXPECT_EQ(stored[1]["repo_path"], "/other");
    EXPECT_EQ(stored[1]["branch_globs"], Json::array());
    EXPECT_EQ(stored[1]["role"], "cross_account");

    // Copied from `req`, not `all`, so only labels are exported: 4 basic steps + 1 = 5. The same
    // forge on both sides is accepted.
    Json labels = req;
    labels["include_labels"] = true;
    labels["source"] = "other";
    labels["target"] = "other";
    plan = ok("forge_migration_plan", {{"req", labels}});
    EXPECT_EQ(plan["mirror_flavor_id"], "forge_migration_other_to_other");
    EXPECT_EQ(plan["steps"].size(), 5u);
    EXPECT_EQ(plan["warnings"], Json::array());
    // The stored flavor has an ordinary mirror plan of its own.
    auto own = ok("mirror_flavor_plan", {{"id", "forge_migration_other_to_other"}});
    // Index 3 is the remote name, after "remote", "add" and "--". Planned as an ordinary flavor,
    // it is named from the id rather than "migration-target".
    EXPECT_EQ(own["steps"][0]["args"][3], "mirror-forge_migration_other_to_other");
    // The flavor is cross-account, so the lack of a second warning here also shows that its label
    // was filled in.
    EXPECT_EQ(own["warnings"], (Json{"PR refs (refs/pull/*, refs/merge-requests/*) are excluded."}));
}

}  // namespace
}  // namespace qm::test
