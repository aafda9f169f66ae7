/*
 * Exercises the policy store from end to end: text read into a set, the cached load from disk,
 * changes written back, and the lookups for one repository. The fixture gives each test a
 * temporary environment and clears the process-wide cache around it, so what is read after a reset
 * has come from the file. A damaged file stops lookups and single changes alike, whereas saving a
 * whole set replaces it and keeps the old text aside. Entries belong to a folder and not to a
 * spelling of its path, so some tests store under one spelling and look up under another.
 */
#include "features/security/policy_set.hpp"

#include <sys/stat.h>

#include <thread>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "error_text.hpp"
#include "temp_env.hpp"

namespace qm::security {
namespace {
namespace fs = std::filesystem;

class PolicyFile : public ::testing::Test {
protected:
    // The cache outlives the fixture, so it is cleared on both sides: no set from an earlier test
    // is seen here, and none from here is seen later. As a member, env_ is already built when this
    // body runs and still stands while the destructor's body does.
    PolicyFile() { reset_policy_cache_for_tests(); }
    ~PolicyFile() override { reset_policy_cache_for_tests(); }
    fs::path file() const { return env_.program_config_dir() / "security-policies.toml"; }
    // The file as a fresh process would read it.
    PolicySet reread() {
        // Without the reset the load could answer from the set that the last change left in
        // memory, and a wrong write would go unnoticed.
        reset_policy_cache_for_tests();
        return load_policy_set();
    }

    test::TempEnv env_;
};

// The pointer to member lets the caller name the one switch to turn on. The others keep the
// struct's initial values, which are not those of the standard policy: there both force-push
// guards are on, here they are off unless named.
RepoPolicy policy_with(bool RepoPolicy::*flag) {
    RepoPolicy p;
    p.*flag = true;
    return p;
}

TEST_F(PolicyFile, NoFileGivesTheDefaultSetAndCreatesNone) {
    PolicySet set = load_policy_set();
    EXPECT_EQ(set.protected_branches, (std::vector<std::string>{"main", "master", "trunk", "production", "release"}));
    EXPECT_EQ(set.idle_lock_minutes, 30u);
    EXPECT_FALSE(set.global_block_force_push);
    EXPECT_TRUE(set.repo_policies.empty());
    EXPECT_FALSE(fs::exists(file()));

    RepoPolicy standard = repo_policy_for("/never/configured");
    EXPECT_EQ(standard, standard_repo_policy());
    EXPECT_TRUE(standard.force_push_requires_confirm);
    EXPECT_TRUE(standard.block_force_push_to_protected);
    // Starting from a blank policy with just the two force guards on, this comparison also fails
    // if the standard policy ever turns on a further switch.
    EXPECT_EQ(standard, [] {
        RepoPolicy p;
        p.force_push_requires_confirm = p.block_force_push_to_protected = true;
        return p;
    }());
}

TEST_F(PolicyFile, TextsReadKeyByKey) {
    PolicySet only_idle;
    only_idle.idle_lock_minutes = 10;
    PolicySet only_locked;
    only_locked.repo_policies["/r"] = policy_with(&RepoPolicy::locked);  // the force guards read false
    PolicySet two;
    two.repo_policies["/a"] = RepoPolicy{};
    two.repo_policies["/b"] = policy_with(&RepoPolicy::read_only);
    PolicySet positional;
    positional.repo_policies["/r"] = policy_with(&RepoPolicy::read_only);

    // A blank text gives the whole default set. A table for a repository starts from all switches
    // off, not from the standard policy, and turns on what it names. Unknown keys are passed over,
    // both at the top and inside a repository's table. In the last row an array fills the fields
    // by position: [true, false] sets read_only, the first, and leaves the second off.
    const std::vector<std::pair<std::string, PolicySet>> cases = {
        {"idle_lock_minutes = 10\n", only_idle},
        {" \n\t\n", default_policy_set()},
        {"[repo_policies.\"/r\"]\nlocked = true\n", only_locked},
        {"future = [1, {a = 2}]\n[repo_policies.\"/r\"]\nnew_switch = \"x\"\nlocked = true\n", only_locked},
        {"repo_policies = { \"/b\" = { read_only = true }, \"/a\" = {} }\n", two},
        {"[repo_policies]\n\"/r\" = [true, false]\n", positional},
    };
    for (const auto& [text, expected] : cases) {
        // Each text is parsed directly and then loaded from disk, so the two ways in cannot drift
        // apart.
        EXPECT_EQ(read_policy_set_text(text), expected) << text;
        test::write_file(file(), text);
        EXPECT_EQ(reread(), expected) << text;
    }
}

TEST_F(PolicyFile, ADamagedFileIsAnErrorUntilItIsFixed) {
    // The rows cover wrong types, a number below the range, a fraction, a key given twice, a table
    // header without its closing bracket, and the byte 0xFF, which is not valid UTF-8 even inside
    // a comment. Any one of them makes the load throw; no default is put in its place.
    const std::vector<std::string> damaged = {
        "idle_lock_minutes = \"10\"\n",
        "idle_lock_minutes = -1\n",
        "idle_lock_minutes = 1.5\n",
        "protected_branches = \"main\"\n",
        "idle_lock_minutes = 5\nidle_lock_minutes = 6\n",
        "[repo_policies.\"/r\"]\nlocked = \"true\"\n",
        "[repo_policies.\"/r\"\nlocked = true\n",
        "idle_lock_minutes = 5 # \xff\n",
    };
    RepoPolicy locked = policy_with(&RepoPolicy::locked);
    for (const auto& text : damaged) {
        reset_policy_cache_for_tests();
        test::write_file(file(), text);
        std::string error = test::error_of([] { load_policy_set(); });
        EXPECT_TRUE(error.starts_with("security-policies.toml could not be read (")) << text << "\n" << error;
        EXPECT_TRUE(error.ends_with("Fix or remove the file; until then what it guards is refused.")) << error;
        // The lookup and the commit check must fail with the very text of the load, so neither
        // takes a damaged file for one without rules.
        EXPECT_EQ(test::error_of([] { repo_policy_for("/r"); }), error);
        EXPECT_EQ(test::error_of([] { check_commit_policy("/r"); }), error);
        // A change would replace the user's text with defaults: it is refused and nothing is written.
        EXPECT_EQ(test::error_of([&] { update_repo_policy("/r", locked); }), error);
        EXPECT_EQ(test::read_file(file()), text);
    }
    // The failed reads were not cached: the fixed file counts at once.
    test::write_file(file(), "[repo_policies.\"/r\"]\nlocked = true\n");
    // No cache reset comes before this call, on purpose: had the last failure been remembered, it
    // would be thrown again here.
    EXPECT_EQ(repo_policy_for("/r"), locked);
    // A folder where the file belongs cannot be read either.
    reset_policy_cache_for_tests();
    fs::remove(file());
    fs::create_directories(file());
    EXPECT_TRUE(test::error_of([] { load_policy_set(); }).starts_with("security-policies.toml could not be read (io error: "));
}

TEST_F(PolicyFile, SavingOverADamagedFileKeepsItAside) {
    const std::string text = "idle_lock_minutes = \"10\"\n";
    test::write_file(file(), text);
    // This call is handed a complete set and so can go ahead, while update_repo_policy builds on
    // what the file says and refuses a damaged one. The old text moves to the same name with
    // .invalid added.
    save_policy_set(default_policy_set());
    EXPECT_EQ(test::read_file(fs::path(file().string() + ".invalid")), text);
    reset_policy_cache_for_tests();
    EXPECT_EQ(load_policy_set(), default_policy_set());
}

TEST_F(PolicyFile, ChangesAreWrittenWholeAndPrivately) {
    RepoPolicy mine = policy_with(&RepoPolicy::locked);
    mine.protected_branches = {"prod"};
    PolicySet saved = update_repo_policy("/r", mine);
    EXPECT_EQ(saved.repo_policies.at("/r"), mine);
    // The whole text is compared, so the order of the keys is fixed too, and switches that are off
    // are written out as false. The general protected_branches at the top and the repository's own
    // list at the end are separate keys.
    EXPECT_EQ(test::read_file(file()),
              "protected_branches = [\"main\", \"master\", \"trunk\", \"production\", \"release\"]\n"
              "idle_lock_minutes = 30\n"
              "global_block_force_push = false\n"
              "\n"
              "[repo_policies]\n"
              "\n"
              "[repo_policies.\"/r\"]\n"
              "read_only = false\n"
              "confirm_before_push = false\n"
              "block_push_to_main = false\n"
              "force_push_requires_confirm = false\n"
              "block_force_push_to_protected = false\n"
              "require_signed_commits = false\n"
              "locked = true\n"
              "two_fa_destructive = false\n"
              "scan_on_pre_commit = false\n"
              "protected_branches = [\"prod\"]\n");
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    // The mask 0777 drops the file type bits from st_mode and leaves the permissions; 0600 means
    // that the owner alone may read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(reread(), saved);

    // A path with a trailing slash is the same repository: its entry replaces the first.
    PolicySet respelled = update_repo_policy("/r/", policy_with(&RepoPolicy::read_only));
    EXPECT_EQ(respelled.repo_policies.size(), 1u);
    EXPECT_EQ(repo_policy_for("/r"), policy_with(&RepoPolicy::read_only));
    EXPECT_EQ(repo_policy_for("/r/"), policy_with(&RepoPolicy::read_only));

    // The standard policy is never stored: setting it removes the entry.
    PolicySet after = update_repo_policy("/r", standard_repo_policy());
    EXPECT_FALSE(after.repo_policies.contains("/r"));
    EXPECT_EQ(reread(), after);
    EXPECT_EQ(test::read_file(file()).find("[repo_policies.\"/r\"]"), std::string::npos);

    // Only the file is left in the folder (beside the lock file processes take in turn around
    // their changes): no temporary siblings.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(file().parent_path())) names.push_back(e.path().filename().string());
    // Erasing by value does nothing when the name is absent, so the check holds with or without a
    // lock file in the folder.
    std::erase(names, "security-policies.toml.lock");
    EXPECT_EQ(names, std::vector<std::string>{"security-policies.toml"});
}

// The file is written whole at each change, so two changes that started from the same set would
// lose one of the entries. Eight threads with five paths each make 40 different entries, and the
// count is taken from the file, not from memory.
TEST_F(PolicyFile, OverlappingChangesAreAllKept) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 5; ++i)
                update_repo_policy(fmt::format("/repo/{}/{}", t, i), policy_with(&RepoPolicy::read_only));
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(reread().repo_policies.size(), 40u);
}

// Every spelling of a repository finds its policy, also one stored under another spelling by an
// earlier version; storing a policy again leaves one entry, under the canonical spelling.
TEST_F(PolicyFile, EverySpellingOfARepositoryFindsItsPolicy) {
    test::TempDir dir;
    // The temporary folder may itself be reached through a link. Resolving it first makes r and s
    // the canonical spellings, which the lookup by key near the end depends on.
    const fs::path base = fs::canonical(dir.path());
    fs::create_directories(base / "R");
    fs::create_directories(base / "S");
    // This folder makes x/../R a path that really exists, and it later serves as a repository
    // without an entry.
    fs::create_directories(base / "x");
    fs::create_directory_symlink(base / "S", base / "link-to-S");
    const std::string r = (base / "R").string();
    const std::string s = (base / "S").string();
    // Written before paths were made canonical: R with a trailing slash, S through a link.
    test::write_file(file(), "[repo_policies.\"" + r + "/\"]\nread_only = true\n\n[repo_policies.\"" + s +
                                 "/../link-to-S\"]\nlocked = true\n");
    reset_policy_cache_for_tests();

    const std::string r_spellings[] = {r, r + "/", r + "/.", r + "//", (base / "x/../R").string(), base.string() + "//R/"};
    for (const auto& spelling : r_spellings) {
        EXPECT_TRUE(repo_policy_for(spelling).read_only) << spelling;
        EXPECT_FALSE(check_commit_policy(spelling).allowed) << spelling;
    }
    // The link appears only after the file was loaded and is not mentioned in it, yet R's entry
    // has to be found through it.
    fs::create_directory_symlink(base / "R", base / "link-to-R");
    EXPECT_TRUE(repo_policy_for((base / "link-to-R").string()).read_only);
    EXPECT_TRUE(repo_policy_for(s).locked);
    EXPECT_TRUE(repo_policy_for(s + "/").locked);
    EXPECT_EQ(repo_policy_for((base / "x").string()), standard_repo_policy());

    // Lifting the rule through any spelling lifts it: the old entry does not come back.
    PolicySet lifted = update_repo_policy((base / "link-to-R").string(), standard_repo_policy());
    // The entry left is the one for S. R's was stored with a trailing slash and is removed here
    // through a link, so neither spelling equals the stored key.
    EXPECT_EQ(lifted.repo_policies.size(), 1u);
    for (const auto& spelling : r_spellings) EXPECT_FALSE(repo_policy_for(spelling).read_only) << spelling;
    PolicySet relocked = update_repo_policy(s + "//", policy_with(&RepoPolicy::read_only));
    // S was still stored under its link spelling with locked on. Had that entry stayed beside the
    // new one, there would be two, and a lookup could still meet the old rule.
    EXPECT_EQ(relocked.repo_policies.size(), 1u);
    EXPECT_EQ(relocked.repo_policies.at(s), policy_with(&RepoPolicy::read_only));
    EXPECT_EQ(reread(), relocked);
}

TEST_F(PolicyFile, LookupsForOneRepository) {
    RepoPolicy own = policy_with(&RepoPolicy::read_only);
    own.locked = true;
    own.scan_on_pre_commit = true;
    own.protected_branches = {"prod", "main"};
    update_repo_policy("/own", own);
    update_repo_policy("/none", policy_with(&RepoPolicy::require_signed_commits));

    // A repository's own list replaces the general one instead of adding to it, and keeps its
    // order. An entry that names no branches, like a path without an entry, gets the general list.
    EXPECT_EQ(effective_protected_branches("/own"), (std::vector<std::string>{"prod", "main"}));
    EXPECT_EQ(effective_protected_branches("/none"), default_policy_set().protected_branches);
    EXPECT_EQ(effective_protected_branches("/unknown"), default_policy_set().protected_branches);

    CommitPolicyCheck both = check_commit_policy("/own");
    // The check gathers each reason instead of stopping at the first, with read-only before
    // locked. Either one forbids the commit.
    EXPECT_EQ(both.reasons, (std::vector<std::string>{"Repo is marked read-only.", "Repo is locked."}));
    EXPECT_FALSE(both.allowed);
    EXPECT_TRUE(both.scan_on_pre_commit);
    EXPECT_FALSE(both.require_signed_commits);
    CommitPolicyCheck signed_only = check_commit_policy("/none");
    // Requiring signed commits is no reason against a commit: allowed stays true and the demand is
    // passed on in its own field.
    EXPECT_TRUE(signed_only.reasons.empty());
    EXPECT_TRUE(signed_only.allowed);
    EXPECT_TRUE(signed_only.require_signed_commits);
    // The text is compared as a whole, so the names and the order of the JSON fields are fixed as
    // well.
    EXPECT_EQ(records::to_json(both),
              R"({"reasons":["Repo is marked read-only.","Repo is locked."],"allowed":false,"scan_on_pre_commit":true,)"
              R"("require_signed_commits":false})");
}

}  // namespace
}  // namespace qm::security
