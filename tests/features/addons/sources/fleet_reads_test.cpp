// The fleet read of every saved repository in real git repositories: the exact text, changed
// paths equal to git's own, the cache (reused while nothing changed, read afresh after a commit
// or an edit that changes what is changed, pruned when a repository is no longer saved), its
// limits, and the saved repositories found under the settings' roots.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/platform/digest.hpp"
#include "features/addons/sources/fleet_reads.hpp"
#include "features/addons/sources/repository_reads.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::test {
namespace {

using namespace addons;
namespace fs = std::filesystem;

// Builds small git repositories, reads them through a FleetCache and compares the result with
// git's own status and with the counters the cache reports. The fixture's read() keeps the add-on
// and the source fixed, so only the repositories and the saved list vary. One cache lives through
// a whole test, so the refreshed, reused and evicted counts depend on the reads before and the
// steps must run in order. The last test goes through the host's reads, which find the saved
// repositories from the settings.
const FleetSource kSource{"fleet", {"src/**"}, ChangedAgainst::WorkingTree};

class FleetRead : public ::testing::Test {
protected:
    TempEnv env;
    // Built from env.root(), so env must be declared above it. The last test names this folder as
    // the settings' root.
    fs::path repos = env.root() / "repos";
    FleetCache cache;

    GitRepo repo(const std::string& name) {
        GitRepo r(repos / name);
        r.commit_file("src/" + name + ".txt", name + " source\n", "start");
        r.commit_file("README", "read me\n", "readme");
        return r;
    }
    std::expected<FleetReadResult, SourceReadError> read(const std::vector<fs::path>& saved) {
        return cache.read("acme.tools", "impact", saved, kSource);
    }
    // git's working-tree changes of the repository, prefixed with its label.
    static std::vector<std::string> oracle(const GitRepo& r) {
        // In porcelain v1 a record is two status characters, a space and the path, so " M
        // src/a.txt" gives its path from offset 3. With -z names are not quoted, -uall lists
        // untracked files one by one instead of their folder, and --no-renames avoids the extra
        // path field of a rename. The length test drops the empty piece after the last NUL.
        std::vector<std::string> out;
        for (auto line : split(r.git({"status", "--porcelain=v1", "-z", "-uall", "--no-renames"}), '\0'))
            if (line.size() > 3) out.push_back(repository_label(r.path()) + "/" + line.substr(3));
        return out;
    }
};

TEST_F(FleetRead, OneTextOfEveryRepositoryWithChangesAsGitSeesThem) {
    const auto a = repo("alpha"), b = repo("beta");
    a.write("src/alpha.txt", "alpha edited");
    a.write("notes/new.md", "untracked\n");
    // Untracked yet matched by the pattern, so it appears both as a file block and as a changed
    // path.
    b.write("src/extra/deep.txt", "deep\n");
    fs::create_directories(repos / "plain");  // not a repository: skipped
    const auto la = repository_label(a.path()), lb = repository_label(b.path());

    // Given out of order, with alpha twice and a plain folder among them: the text must still hold
    // two repositories, each once.
    const auto r = read({b.path(), a.path(), repos / "plain", a.path()});
    ASSERT_TRUE(r) << r.error().code;

    std::vector<std::pair<std::string, std::string>> files = {
        {la + "/src/alpha.txt", "alpha edited"}, {lb + "/src/beta.txt", "beta source\n"},
        {lb + "/src/extra/deep.txt", "deep\n"}};
    // Blocks are ordered by labelled path, not by the saved list. The labels are computed, so
    // their order is not known here and has to be sorted.
    std::ranges::sort(files);
    std::vector<std::string> changed = oracle(a);
    for (auto& p : oracle(b)) changed.push_back(p);
    std::ranges::sort(changed);
    std::string expected;
    for (const auto& [path, text] : files) append_file_block(expected, path, text);
    expected += "=== changed ===\n";
    for (const auto& p : changed) expected += p + "\n";

    EXPECT_EQ(r->input, expected);
    // The status is the SHA-256 of the whole text, which lets the next test use it as a
    // fingerprint of the content.
    EXPECT_EQ(r->graph_status, digest::sha256_hex(expected));
    EXPECT_EQ(r->repositories, 2u);
    EXPECT_EQ(r->files, 3u);
    EXPECT_EQ(r->changed_paths, changed.size());
    EXPECT_EQ(r->refreshed, 2u);
    EXPECT_EQ(r->evicted, 1u);
}

TEST_F(FleetRead, TheCacheIsReusedUntilARepositoryChanges) {
    const auto a = repo("alpha"), b = repo("beta"), c = repo("gamma");
    const auto first = read({a.path(), b.path(), c.path()});
    ASSERT_TRUE(first) << first.error().code;
    // With nothing changed the header is still written and ends the text; it is 16 characters long
    // with its newline.
    EXPECT_EQ(first->input.substr(first->input.size() - 16), "=== changed ===\n");

    // change runs just before the read, and the three counters are what that one read must report,
    // starting from the state the earlier steps left.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<fs::path> saved;
        std::uint64_t refreshed, reused, evicted;
    };
    // README lies outside the pattern. Its first edit adds a path to the changed list, so alpha is
    // refreshed; the second leaves both list and matched text alone, so all three are reused. An
    // edit to src/alpha.txt refreshes because its text is part of the read.
    const std::vector<Step> steps = {
        {"nothing changed", [] {}, {a.path(), b.path(), c.path()}, 0, 3, 0},
        {"a commit", [&] { b.commit_file("src/beta.txt", "beta two\n", "two"); }, {a.path(), b.path(), c.path()}, 1, 2, 0},
        {"an unmatched file becomes changed", [&] { a.write("README", "edited\n"); }, {a.path(), b.path(), c.path()}, 1, 2,
         0},
        {"an unmatched changed file edited again", [&] { a.write("README", "edited twice\n"); },
         {a.path(), b.path(), c.path()}, 0, 3, 0},
        {"a changed matching file edited", [&] { a.write("src/alpha.txt", "x\n"); }, {a.path(), b.path(), c.path()}, 1, 2,
         0},
        // What a changed link leads to outside the repository is no state of it, and never read.
        {"a changed link leading out appears",
         [&] {
             // The link lies under src/ and is untracked, so its path joins the changed ones and
             // alpha is refreshed once. Editing the target afterwards changes nothing that git
             // reports for alpha.
             write_file(env.root() / "outside.txt", "one\n");
             fs::create_symlink(env.root() / "outside.txt", a.path() / "src/out.txt");
         },
         {a.path(), b.path(), c.path()}, 1, 2, 0},
        {"the file outside it edited", [&] { write_file(env.root() / "outside.txt", "two\n"); },
         {a.path(), b.path(), c.path()}, 0, 3, 0},
        {"a repository no longer saved", [] {}, {a.path(), b.path()}, 0, 2, 1},
    };
    std::string graph = first->graph_status;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        const auto r = read(s.saved);
        ASSERT_TRUE(r) << r.error().code;
        EXPECT_EQ(r->refreshed, s.refreshed);
        EXPECT_EQ(r->reused, s.reused);
        EXPECT_EQ(r->evicted, s.evicted);
        // The fingerprint must stay equal exactly when nothing was refreshed or evicted. It is
        // compared with the previous step's value, not the first one.
        EXPECT_EQ(r->graph_status == graph, s.refreshed == 0 && s.evicted == 0);
        graph = r->graph_status;
    }
    // A dropped add-on reads everything afresh.
    cache.drop_addon("acme.tools");
    EXPECT_EQ(read({a.path(), b.path()})->refreshed, 2u);
}

TEST_F(FleetRead, LimitsAndTooFewRepositories) {
    const auto a = repo("alpha"), b = repo("beta");
    // A real repository with a commit, but without a file the pattern matches, so it does not
    // count towards the minimum of two.
    GitRepo empty(repos / "empty");
    empty.commit_file("docs/readme.md", "no source\n", "docs");
    // 33 entries but only two different repositories: the refusal shows that the limit applies to
    // the list as given, before repeats are dropped.
    std::vector<fs::path> many(33, a.path());
    many[32] = b.path();
    const std::vector<std::pair<std::vector<fs::path>, std::string>> cases = {
        {many, "fleet_repository_limit_exceeded"},
        {{a.path(), empty.path()}, "fleet_repository_count_too_small"},
        {{a.path(), repos / "missing"}, "fleet_repository_count_too_small"},
    };
    for (const auto& [saved, code] : cases) {
        const auto r = read(saved);
        ASSERT_FALSE(r) << code;
        EXPECT_EQ(r.error().code, code);
    }
    // The refusals above leave the cache usable, and two repositories are enough.
    EXPECT_EQ(read({a.path(), b.path()})->repositories, 2u);
}

TEST_F(FleetRead, TheSavedRepositoriesAreThoseUnderTheSettingsRoots) {
    const auto a = repo("alpha"), b = repo("beta");
    // No list is passed in this test: the host finds alpha and beta under the root named here.
    write_file(env.program_config_dir() / "config.toml",
               "roots = [\"" + repos.string() + "\"]\nextra_paths = []\nmax_depth = 6\nrefresh_interval_secs = 60\n"
               "auto_fetch = false\ntheme = \"dark\"\n");
    // This object keeps its cache between calls, so the second read reuses both repositories until
    // forget_fleet_reads() makes the third read them afresh.
    const auto reads = host_repository_reads();
    const auto first = reads->read_fleet_source("acme.tools", "impact", kSource);
    ASSERT_TRUE(first) << first.error().code;
    EXPECT_EQ(first->repositories, 2u);
    EXPECT_NE(first->input.find(repository_label(b.path()) + "/src/beta.txt"), std::string::npos);
    EXPECT_EQ(reads->read_fleet_source("acme.tools", "impact", kSource)->reused, 2u);
    reads->forget_fleet_reads("acme.tools");
    EXPECT_EQ(reads->read_fleet_source("acme.tools", "impact", kSource)->refreshed, 2u);
}

}  // namespace
}  // namespace qm::test
